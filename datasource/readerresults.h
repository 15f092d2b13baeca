#pragma once

// What the readers give, and so what the probe's answers carry (datasource/probeprotocol.h).
// opened is false when the file or table could not be read; error then says why, in a text
// for the user.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace lumacard {

// The tables to choose from, in their order: the names to list and to read them by.
struct TablesResult
{
    bool opened = false;
    QString error;
    QStringList tables;
};

struct FieldsResult
{
    bool opened = false;
    QString error;
    QStringList fields;
};

// Row 1 of a worksheet, column A to the sheet's last column, "" for an empty cell.
struct HeaderRowResult
{
    bool opened = false;
    QString error;
    QStringList cells;
};

// One data row: rowNumber is the number by which the user finds the row in the file's usual
// program (worksheet row number for workbooks, so the first row below the header row is 2;
// for text files the record's row as a spreadsheet shows the file, header = 1; record
// number from 1 for Access and dBASE, deleted dBASE records counted as dBASE counts them).
// values: one text per requested column, in the order requested, "" for an empty/NULL value,
// each as the field readers' text rules make it (numbers shortest, dates 2024/1/15, ...).
// Return false to stop reading (e.g. after a few sample rows, or on cancel).
using RowSink = std::function<bool(qint64 rowNumber, const QStringList& values)>;

// opened: the table was found and its rows could be started; error: why not, or why the
// reading broke off part way (rows handed to the sink before that must not be taken for
// the whole table). A reading went through to the last row exactly when opened is true,
// error is empty and stopped is false. rowsRead counts the rows handed to the sink;
// stopped is set when the sink returned false.
struct RowsResult
{
    bool opened = false;
    QString error;
    qint64 rowsRead = 0;
    bool stopped = false;
};

} // namespace lumacard
