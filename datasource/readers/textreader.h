#pragma once

#include "datasource/readerresults.h"
#include "datasource/readers/textschema.h"

class QIODevice;

namespace lumacard::readers {

// The column names of a delimited text table as the Jet Text driver reports
// them: the header line of folder/fileName (GBK unless a schema.ini in the
// folder says otherwise), or the ColN names of the file's schema.ini section.
// folder ends with a separator; fileName is the table name as written in the
// query ("people.csv"), matched case-insensitively. A missing file gives
// opened == false.
FieldsResult textFields(const QString& folder, const QString& fileName);

// The path of the table's file in folder (see textFields), or why there is none.
struct TextFile
{
    QString path;
    QString error; // when path is empty
};
TextFile findTextFile(const QString& folder, const QString& fileName);

// The same for a file already open for reading (nullptr: it cannot be
// read) in a given format, from where it stands: the start of its text
// (see settleEncoding).
FieldsResult textFields(const TextFormat& format, QIODevice* file);

// The field names of a table in format whose file's first record has these cells.
QStringList textFieldNames(const TextFormat& format, const QStringList& firstRecord);

} // namespace lumacard::readers
