/*
 * Reads table names from a database's schema through ADO. Both listings clear the caller's list,
 * open a connection, walk the tables schema row by row and close everything at the end; they
 * differ in how a failed open is handled and in which rows they keep.
 */
#include "datasource/tablelisting.h"

#include "datasource/ado.h"
#include "datasource/connectionstring.h"

using namespace Qt::StringLiterals;

namespace lumacard {

namespace {

// A schema that could not be read at all counts as one without rows.
bool atEnd(const std::unique_ptr<AdoRecordset>& recordset)
{
    return !recordset || recordset->eof();
}

void closeBoth(std::unique_ptr<AdoRecordset>& recordset, std::unique_ptr<AdoConnection>& connection)
{
    // The recordset goes before the connection it came from. It may be null here, the connection
    // may not.
    if (recordset)
        recordset->close();
    connection->close();
    recordset.reset();
    connection.reset();
}

} // namespace

void accessTableListing(const QString& path, const QString& password, QStringList& tableList)
{
    tableList.clear();
    std::unique_ptr<AdoConnection> connection = createObject(u"ADODB.Connection"_s);
    if (!connection)
        return;
    connection->setProperty(u"connectionstring"_s, accessListingConnectionString(path, password));
    connection->open();
    // An entry in the error collection means that the open failed; the list is left empty.
    if (connection->errors().item(0))
        return;

    std::unique_ptr<AdoRecordset> schema = connection->openSchema(adSchemaTables);
    while (!atEnd(schema)) {
        if (schema->fields().item(u"TABLE_TYPE"_s).value() == u"TABLE"_s)
            tableList.append(schema->fields().item(u"TABLE_NAME"_s).value());
        schema->moveNext();
    }
    closeBoth(schema, connection);
}

void spreadsheetTableListing(const QString& path, QStringList& tableList,
                             const std::function<void()>& remindBeforeRetry)
{
    tableList.clear();
    std::unique_ptr<AdoConnection> connection = createObject(u"ADODB.Connection"_s);
    if (!connection)
        return;
    const QString connectionString = spreadsheetListingConnectionString(path);
    connection->open(connectionString);
    if (!connection->lastErrorText().isEmpty()) {
        // An empty callback must not be called, as std::function would throw. The second attempt
        // starts only when the callback has returned.
        if (remindBeforeRetry)
            remindBeforeRetry();
        connection->open(connectionString);
    }

    std::unique_ptr<AdoRecordset> schema = connection->openSchema(adSchemaTables);
    while (!atEnd(schema)) {
        tableList.append(schema->fields().item(u"TABLE_NAME"_s).value());
        schema->moveNext();
    }
    closeBoth(schema, connection);
}

} // namespace lumacard
