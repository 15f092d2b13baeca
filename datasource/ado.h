#pragma once

#include "datasource/readers/readerresult.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace lumacard {

// ADO-like connection and schema recordset for the two table listings. A connection
// understands the Jet OLE DB string of an Access database and the ODBC string of the
// Excel driver; opening one reads the file's tables schema once through the probe.
// No call throws: a failed call leaves an empty result and records its error on the
// object (lastErrorText(), and for a connection errors()).

inline constexpr int adSchemaTables = 20;

class AdoError
{
public:
    explicit AdoError(QString description) : m_description(std::move(description)) {}
    QString description() const { return m_description; }

private:
    QString m_description;
};

class AdoErrors
{
public:
    qsizetype count() const { return m_errors.size(); }
    // Empty when there is no error at that index.
    std::optional<AdoError> item(qsizetype index) const;

private:
    friend class AdoConnection;
    QList<AdoError> m_errors;
};

class AdoRecordset;

class AdoField
{
public:
    bool exists() const { return m_exists; }
    // "" for a missing field or an empty value.
    QString value() const { return m_value; }

private:
    friend class AdoFields;
    bool m_exists = false;
    QString m_value;
};

// The fields of the recordset's current row.
class AdoFields
{
public:
    // Field names are compared without regard to letter case.
    AdoField item(const QString& name) const;

private:
    friend class AdoRecordset;
    explicit AdoFields(const AdoRecordset* recordset) : m_recordset(recordset) {}
    const AdoRecordset* m_recordset;
};

// The tables schema: columns TABLE_CATALOG, TABLE_SCHEMA, TABLE_NAME, TABLE_TYPE.
class AdoRecordset
{
public:
    // True once the rows are exhausted, and for a closed recordset.
    bool eof() const;
    AdoFields fields() const { return AdoFields(this); }
    bool moveNext();
    bool close();
    QString lastErrorText() const { return m_lastError; }

private:
    friend class AdoConnection;
    friend class AdoFields;
    explicit AdoRecordset(QList<readers::SchemaRow> rows) : m_rows(std::move(rows)) {}
    bool fail(const QString& description) const;

    QList<readers::SchemaRow> m_rows;
    qsizetype m_position = 0;
    bool m_open = true;
    mutable QString m_lastError;
};

class AdoConnection
{
public:
    // Property names are compared without regard to letter case; only
    // "ConnectionString" is known.
    bool setProperty(const QString& name, const QString& value);
    void setConnectionString(const QString& text) { m_connectionString = text; }
    QString connectionString() const { return m_connectionString; }

    bool open();
    bool open(const QString& connectionString);
    bool isOpen() const { return m_open; }
    bool close();

    // adSchemaTables only; an empty holder for any other schema or a closed connection.
    std::unique_ptr<AdoRecordset> openSchema(int schema);

    AdoErrors errors() const { return m_errors; }
    QString lastErrorText() const { return m_lastError; }

private:
    void succeed();
    bool fail(const QString& description);

    QString m_connectionString;
    bool m_open = false;
    QList<readers::SchemaRow> m_schema;
    AdoErrors m_errors;
    QString m_lastError;
};

// The object for a ProgID; only "ADODB.Connection" (letter case aside) is known, any
// other gives an empty holder.
std::unique_ptr<AdoConnection> createObject(const QString& progId);

} // namespace lumacard
