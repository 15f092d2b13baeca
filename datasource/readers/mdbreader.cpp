/*
 * Lists a database's tables or one table's columns, opening the file anew for each call and
 * returning only Qt strings, so the libmdb handle closes on return.
 */
#include "datasource/readers/mdbreader.h"

#include "datasource/readers/mdbdatabase.h"
#include "datasource/readers/mdbformat.h"

#include <algorithm>
#include <optional>

namespace lumacard::readers {

TablesResult mdbTables(const QString& path, const QString& password)
{
    TablesResult result;
    std::optional<Database> db = openDatabase(path, password, &result.error);
    if (!db)
        return result;

    for (const UserTable& table : db->tables)
        result.tables.append(table.name);
    // Names that differ only in letter case compare equal; the stable sort keeps them in catalog
    // order.
    std::stable_sort(
        result.tables.begin(), result.tables.end(),
        [](const QString& a, const QString& b) { return mdb::compareObjectNames(a, b) < 0; });
    result.opened = true;
    return result;
}

FieldsResult mdbFields(const QString& path, const QString& table, const QString& password)
{
    FieldsResult result;
    std::optional<OpenedTable> opened = openTable(path, table, password, &result.error);
    if (!opened)
        return result;
    result.fields = std::move(opened->columns);
    // Set only on success; on failure openTable has already put the reason in result.error.
    result.opened = true;
    return result;
}

} // namespace lumacard::readers
