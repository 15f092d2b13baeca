#include "datasource/readers/dbfreader.h"

#include "datasource/readers/dbfformat.h"

namespace lumacard::readers {

FieldsResult dbfFields(const QString& folder, const QString& fileName)
{
    FieldsResult result;
    const std::optional<dbf::Table> table = dbf::openTable(folder, fileName, &result.error);
    if (!table)
        return result;
    result.opened = true;
    for (const dbf::Field& field : table->fields)
        result.fields.append(field.name);
    return result;
}

} // namespace lumacard::readers
