#pragma once

// What the probe reads each kind of source with: the readers behind the commands of the
// kind's description (datasource/sourcekinds.cpp). Each is called with the source and table
// that the command line names, and the password on standard input where the kind takes one.

#include "datasource/readerresults.h"
#include "datasource/source.h"

#include <QByteArray>
#include <QList>

namespace lumacard::probe {

struct KindReaders
{
    SourceKind kind;
    // The encoded answers (datasource/probeprotocol.h) of the tables and fields commands;
    // no tables reader for a kind without a tables command.
    QByteArray (*tables)(const Source& source);
    QByteArray (*fields)(const Source& source, const TableRef& table);
    RowsResult (*rows)(const Source& source, const TableRef& table, const QList<int>& columns,
                       const RowSink& sink);
};

const KindReaders& readersOf(SourceKind kind);

} // namespace lumacard::probe
