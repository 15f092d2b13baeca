#pragma once

#include "datasource/readerresults.h"

namespace lumacard::readers {

// The local user tables of an Access database (Jet 3, Jet 4, or ACE: .accdb), sorted by name
// as the tables schema rowset sorts them; no queries, links or system tables.
// opened is false when the file is no such database, is damaged, is an ACE file
// encrypted with a password, or when the database has a password and `password`
// is not it.
TablesResult mdbTables(const QString& path, const QString& password);

// Column names of one user table (found case-insensitively) in the table's
// design order. An unknown table gives opened == false, as the query would fail.
FieldsResult mdbFields(const QString& path, const QString& table, const QString& password);

} // namespace lumacard::readers
