#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace lumacard::readers {
struct SchemaRow
{
    QString tableType;
    QString tableName;
}; // a row of the tables schema
struct TablesResult
{
    bool opened = false;
    QString error;
    QList<SchemaRow> rows;
};
struct FieldsResult
{
    bool opened = false;
    QString error;
    QStringList fields;
};
struct HeaderRowResult
{
    bool opened = false;
    QString error;
    QStringList cells;
}; // row 1, column A to the sheet's last column, "" for an empty cell
} // namespace lumacard::readers
