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

// How the sheets' records are laid out. Both write the rows in blocks of 32, each block's ROW
// records before its cells, and the shared strings in the order of their first use.
enum class SheetLayout {
    // An INDEX record before the cells and a DBCELL record after each block.
    Excel,
    // As LibreOffice writes it: no INDEX and no DBCELL records; whole numbers as RK values.
    LibreOffice,
};

// An Excel 97-2003 (BIFF8) workbook in a compound file, as bytes.
QByteArray writeWorkbook(const QList<GeneratedSheet>& sheets,
                         SheetLayout layout = SheetLayout::Excel);

} // namespace lumacard::bench
