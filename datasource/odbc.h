#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

namespace lumacard {

// The database connection component. It accepts ODBC connection strings for the
// Access, Text and dBASE drivers:
//   ODBC;DBQ=<file>;Driver={Microsoft Access Driver (*.mdb)}; ...;Password=<pw>;
//   ODBC;DBQ=<folder>;Driver={Microsoft Text Driver (*.txt; *.csv)};...
//   ODBC;DBQ=<folder>;Driver={Microsoft dBASE Driver (*.dbf)};...
// Nothing is read on open; the recordset reads when it is opened. A failed call
// returns false, records lastErrorText() and never throws.
class DatabaseConnection : public QObject
{
    Q_OBJECT
public:
    enum class Driver { None, Access, Text, DBase };

    explicit DatabaseConnection(QObject* parent = nullptr);
    ~DatabaseConnection() override;

    // Opening again first closes what was open.
    bool open(const QString& connectionString);
    void close();
    bool isOpen() const { return m_driver != Driver::None; }

    Driver driver() const { return m_driver; }
    // The DBQ value: the database file (Access) or the folder of the tables (Text, dBASE).
    QString database() const { return m_database; }
    QString lastErrorText() const { return m_lastError; }

private:
    friend class Recordset;
    QString password() const { return m_password; }

    Driver m_driver = Driver::None;
    QString m_database;
    QString m_password;
    QString m_lastError;
};

// The recordset component. open() accepts exactly "SELECT * FROM [name]" (a ']' in the
// name doubled) with option 1 and reads the table's field names through the probe.
class Recordset : public QObject
{
    Q_OBJECT
public:
    explicit Recordset(QObject* parent = nullptr);
    ~Recordset() override;

    void bind(DatabaseConnection& connection);
    // Opening again first closes what was open.
    bool open(const QString& query, int option);
    void close();
    bool isOpen() const { return m_open; }

    // 0 when the recordset is not open.
    int fieldCount() const;
    // "" outside 0 .. fieldCount() - 1.
    QString fieldName(int index) const;
    QString lastErrorText() const { return m_lastError; }

    // The table a "SELECT * FROM [name]" query names; empty for any other text.
    static QString tableOfQuery(const QString& query);

private:
    QPointer<DatabaseConnection> m_connection;
    bool m_open = false;
    QStringList m_fields;
    QString m_lastError;
};

} // namespace lumacard
