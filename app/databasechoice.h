#pragma once

#include "datasource/outcome.h"
#include "datasource/readers/textencoding.h"
#include "datasource/source.h"

#include <QDateTime>
#include <QFileInfo>
#include <QStringList>

#include <optional>

namespace lumacard {

// A file as it was when it was read: the reading holds as long as this stays the same.
struct FileStamp
{
    QDateTime modified;
    qint64 size = -1;

    static FileStamp of(const QString& path)
    {
        const QFileInfo info(path);
        return {info.lastModified(), info.exists() ? info.size() : -1};
    }
    bool operator==(const FileStamp&) const = default;
};

// The fields of one table as a reading gave them.
struct TableReading
{
    TableRef table;
    Outcome<QStringList> fields = Outcome<QStringList>::success({});
    QStringList samples; // per field: its sample values as one text, or ""
    FileStamp stamp;     // of the file read, from before the reading
};

// A text file in a Unicode encoding that choosing it left as it was: the capture program
// will read it garbled.
struct UnconvertedText
{
    readers::TextEncoding encoding = readers::TextEncoding::Ansi; // Ansi: none
    bool declined = false; // the user chose not to convert it; else the conversion failed
};

// A database as choosing it read it. A choice is made whole by its readings and taken by the
// window only when they have all succeeded; until then the window keeps the one it has.
struct DatabaseChoice
{
    QString boxText; // the database box's text it was read for
    Source source;   // its password is kept in memory only
    QStringList tableList;
    QString listingFailure;            // why the tables could not be listed; empty when they were
    std::optional<TableReading> shown; // the table whose fields the page shows
    UnconvertedText unconverted;

    bool isFor(const QString& text) const { return !source.path.isEmpty() && boxText == text; }
    // Of the shown table; a failed reading has no fields.
    QStringList fieldList() const { return shown ? shown->fields.valueOr({}) : QStringList(); }
    QStringList fieldSamples() const { return shown ? shown->samples : QStringList(); }
};

} // namespace lumacard
