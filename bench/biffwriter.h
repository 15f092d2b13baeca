#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace lumacard::bench {

// One worksheet of a generated workbook: its name, its first row, and a function that
// gives row r (from 1) of rowCount rows. Cells that read as a number are written as
// numbers, the rest as shared strings; an empty cell is not written.
struct GeneratedSheet
{
    QString name;
    QStringList header;
    int rowCount = 0;
    std::function<QStringList(int row)> row;
};

// An Excel 97-2003 (BIFF8) workbook in a compound file, as bytes.
QByteArray writeWorkbook(const QList<GeneratedSheet>& sheets);

} // namespace lumacard::bench
