/*
 * Gives the field names of a dBASE or FoxPro table, either from a file in a folder or from header
 * bytes already in memory. Both ways leave the parsing to the dbf functions, and fieldsOf turns
 * their outcome into a FieldsResult.
 */
#include "datasource/readers/dbfreader.h"

#include "datasource/readers/dbfformat.h"

namespace lumacard::readers {

namespace {

FieldsResult fieldsOf(const std::optional<dbf::Table>& table, QString error)
{
    FieldsResult result;
    result.error = std::move(error);
    // Without a table the result carries just the error.
    if (!table)
        return result;
    result.opened = true;
    for (const dbf::Field& field : table->fields)
        result.fields.append(field.name);
    return result;
}

} // namespace

FieldsResult dbfFields(const QString& folder, const QString& fileName)
{
    QString error;
    const std::optional<dbf::Table> table = dbf::openTable(folder, fileName, &error);
    return fieldsOf(table, error);
}

FieldsResult dbfFieldsFromHeader(QByteArrayView header, qint64 fileSize)
{
    QString error;
    const std::optional<dbf::Table> table = dbf::parseTable(header, fileSize, &error);
    return fieldsOf(table, error);
}

} // namespace lumacard::readers
