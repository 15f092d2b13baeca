#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace lumacard::readers {
// One data row: rowNumber is the number by which the user finds the row in the file's usual
// program (worksheet row number for workbooks, so the first row below the header row is 2;
// for text files the record's line-based row as a spreadsheet shows the file, header = 1;
// record number from 1 for Access and dBASE). values: one text per requested column, in
// the order requested, "" for an empty/NULL value, each as the field readers' text rules
// make it (numbers shortest, dates 2024/1/15, ...).
// Return false to stop reading (e.g. after a few sample rows, or on cancel).
using RowSink = std::function<bool(qint64 rowNumber, const QStringList& values)>;
struct RowsResult
{
    bool opened = false;
    QString error;
    qint64 rowsRead = 0;
    bool stopped = false;
};
// columns: positions (from 0) in the field list that the table's field reading returns.
RowsResult mdbRows(const QString& path, const QString& table, const QString& password,
                   const QList<int>& columns, const RowSink& sink);
RowsResult textRows(const QString& folder, const QString& fileName, const QList<int>& columns,
                    const RowSink& sink);
RowsResult dbfRows(const QString& folder, const QString& fileName, const QList<int>& columns,
                   const RowSink& sink);
RowsResult xlsRows(const QString& path, int sheetNumber, const QList<int>& columns,
                   const RowSink& sink); // by the readers engineer
} // namespace lumacard::readers
