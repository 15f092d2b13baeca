#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Just enough of the compound file format (the container of .xls files) to
// fetch one stream of the root storage.
namespace lumacard::readers::biff {

enum class CompoundStatus {
    Ok,
    NotCompound, // no compound file signature
    Damaged,     // a sector chain, the directory or a header field is broken
    NoStream,    // none of the wanted streams is in the root storage
};

struct CompoundStream
{
    CompoundStatus status = CompoundStatus::NotCompound;
    QString name; // the stream found, as spelt in the file
    QByteArray data;
    QString error;
};

// The first of wantedNames (compared case-insensitively, in the order given)
// that the root storage holds.
CompoundStream readCompoundStream(const QByteArray& file, const QStringList& wantedNames);

} // namespace lumacard::readers::biff
