#pragma once

#include "datasource/readerresults.h"

namespace lumacard::readers {

// The local user tables of an Access (Jet 3 / Jet 4) database, sorted by name as the
// tables schema rowset sorts them; no queries, links or system tables.
// opened is false when the file is no Jet 3/4 database, is damaged, or when
// the database has a password and `password` is not it.
TablesResult mdbTables(const QString& path, const QString& password);

// Column names of one user table (found case-insensitively) in the table's
// design order. An unknown table gives opened == false, as the query would fail.
FieldsResult mdbFields(const QString& path, const QString& table, const QString& password);

} // namespace lumacard::readers
