#pragma once

// Every kind of source described once (kinds() in sourcekinds.cpp): the files it takes, how
// it holds its tables, and the probe's command of each of its readings. The description
// decides a file's kind, what the source reader asks the probe and how it takes the answer,
// and what the probe makes of a command line (the readers it calls are in
// datasource/probe/kindreaders.cpp).

#include "datasource/probeprotocol.h"
#include "datasource/source.h"

#include <QStringList>
#include <QStringView>

#include <cstddef>
#include <optional>
#include <span>

namespace lumacard {

// How a kind holds its tables, and so how a reading names the one it reads.
enum class TableStore {
    Named,        // in the file, by name
    Numbered,     // in the file, by number from 1 in the listing
    FileInFolder, // each a file in the source's folder; the source names the one it reads
};

// The readings of a source. Preview: a table's field names and its first rows of those
// fields (kMaxRowFields at most); Overview: the tables, and the first one's preview. Each is
// one run of the probe.
enum class Reading { Tables, Fields, Rows, Preview, Overview };

struct FileExtension
{
    QStringView name; // lower case, without the dot
    // Its tabs are turned into commas even when that is not asked for.
    bool alwaysCorrected = false;
    // The capture program's drivers (Jet 4.0 and its Access, Excel, Text and dBASE drivers)
    // read such a file.
    bool captureProgramReads = true;
};

struct KindDescription
{
    SourceKind kind;
    std::span<const FileExtension> extensions;
    TableStore store;
    // Its readings take the source's password (on the probe's standard input).
    bool password = false;
    // The failure when the file is not there (not for FileInFolder).
    QStringView missingFile = {};
    // The probe's commands; no tables command: the source's one table file is listed and
    // nothing is read.
    const char* tablesCommand = nullptr;
    const char* fieldsCommand = nullptr;
    const char* rowsCommand = nullptr;
    // What the fields command answers with: the names, or a worksheet's header row.
    probeprotocol::Answer fieldsAnswer = probeprotocol::Answer::Fields;

    // nullptr when the kind makes that reading without the probe, and for Preview and Overview.
    const char* command(Reading reading) const;
};

std::span<const KindDescription> kinds();
const KindDescription& describe(SourceKind kind);

// The extensions of the files that the capture program reads, in the order of the kinds,
// each with its dot: ".mdb", ".xls", ...
QStringList captureProgramExtensions();

// A table of one row per kind has them in the order of SourceKind.
template <typename Row, std::size_t count> constexpr bool inKindOrder(const Row (&rows)[count])
{
    for (std::size_t i = 0; i < count; ++i) {
        if (std::size_t(rows[i].kind) != i)
            return false;
    }
    return true;
}

// What a reading of the source asks the probe: the kind's command; the source's operands
// (its file, or its folder and the table's file); for Fields and Rows the table's (its
// name, or its number); for Rows then the rows'. Preview and Overview: "preview" with the
// Fields command and its operands, "overview" with the Tables command and its operands, then
// the rows' limit (from 1). The password goes when the kind takes one. The kind has a command
// for the reading.
probeprotocol::Request probeRequest(Reading reading, const Source& source,
                                    const TableRef& table = {},
                                    const probeprotocol::RowsOperands& rows = {});

// A reading as the probe's command line (the command first) asks for it, the inverse of
// probeRequest; the password is not part of it.
struct ProbeReading
{
    const KindDescription* kind = nullptr;
    Reading reading = Reading::Tables;
    Source source;
    TableRef table;
    probeprotocol::RowsOperands rows;
};
// nullopt for an unknown command, a wrong number of operands, a sheet number that is not
// a plain number from 1, or rows operands that decodeRowsOperands refuses.
std::optional<ProbeReading> probeReadingOf(const QStringList& arguments);

// The answer of a one-object reading (Tables or Fields).
probeprotocol::Answer answerOf(const KindDescription& kind, Reading reading);

// The field names that the kind's fields answer gives: the names, or for a header row its
// cells up to the first blank one, columns A to ZZ at most.
QStringList fieldNamesOf(const KindDescription& kind, const QStringList& answered);
// How many fields a preview reads the rows of.
qsizetype previewColumns(const KindDescription& kind, const QStringList& answered);

// What the probe answers the reading with; columns: the values of a row of Rows.
probeprotocol::AnswerShape answerShape(const KindDescription& kind, Reading reading,
                                       qsizetype columns = 0);

} // namespace lumacard
