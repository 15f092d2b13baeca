/*
 * Answers the two schema questions about an Access file, its tables and one table's columns, by
 * opening the database anew for each call. A failed open leaves opened false and its message in
 * result.error.
 */
#include "datasource/readers/mdbreader.h"

#include "datasource/readers/mdbdatabase.h"
#include "datasource/readers/mdbformat.h"

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace lumacard::readers {

namespace {

bool schemaRowLess(const SchemaRow& a, const SchemaRow& b)
{
    if (a.tableType != b.tableType)
        return a.tableType < b.tableType;
    // Reached only for equal types; mdbTables gives every row "TABLE", so there the name alone
    // decides.
    return mdb::compareObjectNames(a.tableName, b.tableName) < 0;
}

} // namespace

TablesResult mdbTables(const QString& path, const QString& password)
{
    TablesResult result;
    std::optional<Database> db = openDatabase(path, password, &result.error);
    if (!db)
        return result;

    for (const UserTable& table : db->tables)
        result.rows.append({u"TABLE"_s, table.name});
    std::stable_sort(result.rows.begin(), result.rows.end(), schemaRowLess);
    result.opened = true;
    return result;
}

FieldsResult mdbFields(const QString& path, const QString& table, const QString& password)
{
    FieldsResult result;
    std::optional<OpenedTable> opened = openTable(path, table, password, &result.error);
    if (!opened)
        return result;
    // The names are already in design order and are moved out; the database itself closes when
    // opened goes out of scope.
    result.fields = std::move(opened->columns);
    result.opened = true;
    return result;
}

} // namespace lumacard::readers
