#pragma once

#include "datasource/readers/readerresult.h"

namespace lumacard::readers {

// Tables schema of an Access database (Jet 3, Jet 4, or ACE: .accdb): the local
// user tables as "TABLE" rows, sorted by type and then by name as the schema rowset is.
// opened is false when the file is no such database, is damaged, is an ACE file
// encrypted with a password, or when the database has a password and `password`
// is not it.
TablesResult mdbTables(const QString& path, const QString& password);

// Column names of one user table (found case-insensitively) in the table's
// design order. An unknown table gives opened == false, as the query would fail.
FieldsResult mdbFields(const QString& path, const QString& table, const QString& password);

} // namespace lumacard::readers
