/*
 * Imitates a small part of ADO: a connection that reads a file's table list when it opens, and
 * recordsets that walk over that list. Opening parses the connection string, picks the Access or
 * the Excel probe from its keys and keeps the returned rows. openSchema() then hands out
 * recordsets holding their own copy of those rows. Failures return false or an empty result and
 * leave a description on the object; a later success clears it.
 */
#include "datasource/ado.h"

#include "datasource/connectionstring.h"
#include "datasource/probeclient.h"

using namespace Qt::StringLiterals;

namespace lumacard {

namespace {

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

std::optional<AdoError> AdoErrors::item(qsizetype index) const
{
    if (index < 0 || index >= m_errors.size())
        return std::nullopt;
    return m_errors.at(index);
}

AdoField AdoFields::item(const QString& name) const
{
    // Starts as a missing field with an empty value, which is what both failure paths below
    // return.
    AdoField field;
    const AdoRecordset& recordset = *m_recordset;
    // This check has to come before the row lookup: a closed or exhausted recordset has no row at
    // m_position.
    if (recordset.eof()) {
        recordset.fail(u"Either BOF or EOF is True, or the current record has been deleted"_s);
        return field;
    }
    const readers::SchemaRow& row = recordset.m_rows.at(recordset.m_position);
    if (sameName(name, u"TABLE_NAME"_s)) {
        field.m_value = row.tableName;
    } else if (sameName(name, u"TABLE_TYPE"_s)) {
        // The catalog and schema columns are accepted but have no data behind them, so they come
        // back as existing fields with an empty value. Any other name is an error.
        field.m_value = row.tableType;
    } else if (!sameName(name, u"TABLE_CATALOG"_s) && !sameName(name, u"TABLE_SCHEMA"_s)) {
        recordset.fail(u"Item cannot be found in the collection"_s);
        return field;
    }
    field.m_exists = true;
    recordset.m_lastError.clear();
    return field;
}

bool AdoRecordset::eof() const
{
    return !m_open || m_position >= m_rows.size();
}

bool AdoRecordset::moveNext()
{
    if (eof())
        return fail(u"Either BOF or EOF is True, or the current record has been deleted"_s);
    // Stepping off the last row still succeeds and makes eof() true; only the next call fails.
    // With two rows, the calls return true, true, false.
    ++m_position;
    m_lastError.clear();
    return true;
}

bool AdoRecordset::close()
{
    if (!m_open)
        return fail(u"Operation is not allowed when the object is closed"_s);
    m_open = false;
    m_rows.clear();
    m_lastError.clear();
    return true;
}

// Const, with m_lastError mutable, because AdoFields reports its errors through a pointer to a
// const recordset.
bool AdoRecordset::fail(const QString& description) const
{
    m_lastError = description;
    return false;
}

bool AdoConnection::setProperty(const QString& name, const QString& value)
{
    if (!sameName(name, u"ConnectionString"_s))
        return fail(u"Item cannot be found in the collection"_s);
    if (m_open)
        return fail(u"Operation is not allowed when the object is open"_s);
    m_connectionString = value;
    succeed();
    return true;
}

bool AdoConnection::open(const QString& connectionString)
{
    // Checked here as well as in open(), so that a refused call leaves the stored string of the
    // open connection unchanged.
    if (m_open)
        return fail(u"Operation is not allowed when the object is open"_s);
    m_connectionString = connectionString;
    return open();
}

bool AdoConnection::open()
{
    if (m_open)
        return fail(u"Operation is not allowed when the object is open"_s);
    // Cleared only once a real attempt starts. The collection therefore describes the latest
    // attempt to open, while errors from other calls go to m_lastError alone.
    m_errors.m_errors.clear();

    const std::optional<ConnectionParts> parts = parseConnectionString(m_connectionString);
    readers::TablesResult schema;
    if (!parts) {
        // The refusals in this chain only fill in the error text; the test of schema.opened below
        // turns them into a failed call. Provider is looked at before Driver, so a string with
        // both is treated as an OLE DB string.
        schema.error = u"The connection string is malformed"_s;
    } else if (parts->contains(u"Provider"_s)) {
        if (!sameName(parts->value(u"Provider"_s), u"Microsoft.Jet.OLEDB.4.0"_s))
            schema.error = u"Provider cannot be found"_s;
        else if (parts->value(u"Data Source"_s).isEmpty())
            schema.error = u"No database file was named"_s;
        else
            schema = probe::mdbTables(parts->value(u"Data Source"_s),
                                      parts->value(u"Jet OLEDB:Database Password"_s));
    } else if (sameName(parts->value(u"Driver"_s), u"Microsoft Excel Driver (*.xls)"_s)) {
        if (parts->value(u"DBQ"_s).isEmpty())
            schema.error = u"No workbook was named"_s;
        else
            schema = probe::xlsTables(parts->value(u"DBQ"_s));
    } else {
        schema.error = u"Data source name not found and no default driver specified"_s;
    }

    // The description goes both into the errors collection and into m_lastError, with a general
    // text when the probe gave none.
    if (!schema.opened) {
        const QString description =
            schema.error.isEmpty() ? u"The database could not be opened"_s : schema.error;
        m_errors.m_errors.append(AdoError(description));
        return fail(description);
    }
    m_schema = std::move(schema.rows);
    m_open = true;
    succeed();
    return true;
}

bool AdoConnection::close()
{
    if (!m_open)
        return fail(u"Operation is not allowed when the object is closed"_s);
    // The connection string is kept, so open() without an argument can open the same source again.
    m_open = false;
    m_schema.clear();
    succeed();
    return true;
}

std::unique_ptr<AdoRecordset> AdoConnection::openSchema(int schema)
{
    if (!m_open) {
        fail(u"Operation is not allowed when the object is closed"_s);
        return nullptr;
    }
    if (schema != adSchemaTables) {
        fail(u"Object or provider is not capable of performing requested operation"_s);
        return nullptr;
    }
    succeed();
    // The private constructor is open to this class as a friend but not to std::make_unique, hence
    // the plain new. The recordset has its own rows and stays readable after the connection
    // closes.
    return std::unique_ptr<AdoRecordset>(new AdoRecordset(m_schema));
}

void AdoConnection::succeed()
{
    m_lastError.clear();
}

bool AdoConnection::fail(const QString& description)
{
    m_lastError = description;
    return false;
}

std::unique_ptr<AdoConnection> createObject(const QString& progId)
{
    if (!sameName(progId, u"ADODB.Connection"_s))
        return nullptr;
    return std::make_unique<AdoConnection>();
}

} // namespace lumacard
