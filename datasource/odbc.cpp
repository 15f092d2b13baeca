/*
 * Turns an ODBC-style connection string into a checked driver, path and password, then answers a
 * single form of query with a table's field names. The connection's open() only parses the string
 * and checks that the path exists. A recordset must be bound to an open connection before its own
 * open(), which takes the table name out of the query and hands it to the probe reader for the
 * connection's driver. The names are kept in the recordset, so they stay readable after the
 * connection closes.
 */
#include "datasource/odbc.h"

#include "datasource/connectionstring.h"
#include "datasource/probeclient.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace lumacard {

namespace {

DatabaseConnection::Driver driverNamed(const QString& name)
{
    static const std::pair<QString, DatabaseConnection::Driver> drivers[] = {
        {u"Microsoft Access Driver (*.mdb)"_s, DatabaseConnection::Driver::Access},
        {u"Microsoft Text Driver (*.txt; *.csv)"_s, DatabaseConnection::Driver::Text},
        {u"Microsoft dBASE Driver (*.dbf)"_s, DatabaseConnection::Driver::DBase},
    };
    // The whole name must match, apart from case; anything else yields None, which open() reports
    // as an error.
    for (const auto& [driverName, driver] : drivers) {
        if (name.compare(driverName, Qt::CaseInsensitive) == 0)
            return driver;
    }
    return DatabaseConnection::Driver::None;
}

} // namespace

DatabaseConnection::DatabaseConnection(QObject* parent) : QObject(parent) {}

DatabaseConnection::~DatabaseConnection() = default;

bool DatabaseConnection::open(const QString& connectionString)
{
    // Closing first means that a failure below leaves the connection closed, since the members are
    // set only after every check has passed.
    close();
    const std::optional<ConnectionParts> parts = parseConnectionString(connectionString);
    if (!parts) {
        m_lastError = u"The connection string is malformed"_s;
        return false;
    }
    const Driver driver = driverNamed(parts->value(u"Driver"_s));
    if (driver == Driver::None) {
        m_lastError = u"Data source name not found and no default driver specified"_s;
        return false;
    }
    const QString database = parts->value(u"DBQ"_s);
    const QFileInfo info(database);
    // An Access database is one file, while the Text and dBASE drivers take a folder whose files
    // are the tables.
    const bool found = driver == Driver::Access ? info.isFile() : info.isDir();
    if (database.isEmpty() || !found) {
        m_lastError = driver == Driver::Access ? u"Could not find the database file"_s
                                               : u"Could not find the folder of the tables"_s;
        return false;
    }
    m_driver = driver;
    m_database = database;
    m_password = parts->value(u"Password"_s);
    m_lastError.clear();
    return true;
}

void DatabaseConnection::close()
{
    // None is what makes isOpen() false. The last error is kept, so it can still be read after
    // closing.
    m_driver = Driver::None;
    m_database.clear();
    m_password.clear();
}

Recordset::Recordset(QObject* parent) : QObject(parent) {}

Recordset::~Recordset() = default;

void Recordset::bind(DatabaseConnection& connection)
{
    m_connection = &connection;
}

QString Recordset::tableOfQuery(const QString& query)
{
    // The anchors make the pattern cover the whole text, so a WHERE clause or a trailing semicolon
    // is refused. Inside the brackets a ']' counts only when doubled: [a]]b] captures a]]b, which
    // becomes a]b below.
    static const QRegularExpression pattern(
        u"\\A\\s*SELECT\\s+\\*\\s+FROM\\s+\\[((?:[^\\]]|\\]\\])+)\\]\\s*\\z"_s,
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(query);
    if (!match.hasMatch())
        return {};
    return match.captured(1).replace(u"]]"_s, u"]"_s);
}

bool Recordset::open(const QString& query, int option)
{
    close();
    if (!m_connection || !m_connection->isOpen()) {
        m_lastError = u"The recordset is not bound to an open connection"_s;
        return false;
    }
    if (option != 1) {
        m_lastError = u"Only open option 1 is supported"_s;
        return false;
    }
    const QString table = tableOfQuery(query);
    if (table.isEmpty()) {
        m_lastError = u"Only SELECT * FROM [table] can be opened"_s;
        return false;
    }

    const DatabaseConnection& connection = *m_connection;
    readers::FieldsResult result;
    // The None case is there for completeness: isOpen() has already ruled it out.
    switch (connection.driver()) {
    case DatabaseConnection::Driver::Access:
        result = probe::mdbFields(connection.database(), table, connection.password());
        break;
    case DatabaseConnection::Driver::Text:
        result = probe::textFields(connection.database(), table);
        break;
    case DatabaseConnection::Driver::DBase:
        result = probe::dbfFields(connection.database(), table);
        break;
    case DatabaseConnection::Driver::None:
        break;
    }
    if (!result.opened) {
        m_lastError = result.error.isEmpty() ? u"The table could not be opened"_s : result.error;
        return false;
    }
    m_fields = result.fields;
    m_open = true;
    m_lastError.clear();
    return true;
}

void Recordset::close()
{
    m_open = false;
    m_fields.clear();
}

int Recordset::fieldCount() const
{
    // An open table without fields also gives 0; isOpen() tells the two apart.
    return m_open ? int(m_fields.size()) : 0;
}

QString Recordset::fieldName(int index) const
{
    if (!m_open || index < 0 || index >= m_fields.size())
        return {};
    return m_fields.at(index);
}

} // namespace lumacard
