#pragma once

// A table saved as a .csv file for the capture program's Text driver: GBK text, the field
// names first, a value in double quotes where it needs them (RFC 4180), CRLF after every
// record.

#include "datasource/readingcontrol.h"
#include "datasource/source.h"
#include "datasource/sourcereader.h"
#include "datasource/textdrivernames.h"
#include "settings/filesafety.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace lumacard {

// The most fields a saved table may have: the Text driver reads no more.
inline constexpr qsizetype kMaxCsvFields = textdriver::kMaxColumns;
static_assert(kMaxCsvFields <= kMaxRowFields, "one rows reading takes every field");

inline constexpr qsizetype kMaxUnwritableExamples = 5;

// The file beside the one at path that its tables are saved as: the same name with the
// extension ".csv" ("名单.xlsx" gives "名单.csv").
QString csvFileBeside(const QString& path);

// A field that the Text driver reads by another name than the one written for it.
struct RenamedField
{
    QString name;
    QString readAs;
};
// The fields of a table that a .csv file of it names differently, in their order.
QList<RenamedField> renamedInCsv(const QStringList& fields);

// One record as written, CRLF included.
QString csvRecord(const QStringList& values);

struct CsvExport
{
    Source source;
    TableRef table;
    QStringList fields; // the table's, as fieldNames() gave them
    QString target;     // the .csv file to write
    // The user has agreed to replace a file of the target's name.
    bool replaceExisting = false;
};

// A value that GBK cannot hold, by the row the user finds it in (as RowSink numbers rows);
// row 0: the field's name.
struct UnwritableValue
{
    qint64 row = 0;
    QString field;
    QString value;
};

enum class CsvExportEnd {
    Written,
    NoFields,
    TooManyFields, // more than kMaxCsvFields
    TargetExists,  // and it was not to be replaced
    NotGbk,        // values that GBK cannot hold
    ReadFailed,
    WriteFailed,
    Cancelled,
};

struct CsvExportResult
{
    CsvExportEnd end = CsvExportEnd::Cancelled;
    qint64 rows = 0; // the rows read
    qint64 unwritableCount = 0;
    QList<UnwritableValue> unwritable; // the first kMaxUnwritableExamples
    QString readFailure;
    FileFailure writeFailure;
};

// Reads the rows of the table once and writes the field names and the rows into a new file
// that takes the target's place whole (ReplacementFile) once every row is written. Nothing
// is written while a value cannot be held in GBK: the rest of the rows are read only to
// count such values. On any end but Written the target is as it was (a file there, or none),
// and no temporary file stays. The source is only read.
CsvExportResult exportCsv(const SourceReader& reader, const CsvExport& request,
                          const ReadingControl& control = {});

} // namespace lumacard
