#pragma once

#include "datasource/readerresults.h"

class QIODevice;

namespace lumacard::readers {

// The worksheets of an Excel 2007 or later workbook (.xlsx, a zip archive of XML parts),
// with the same rules as xlsTables: workbook tab order, named as the ODBC Excel driver
// names sheets ("Sheet1$", "'My Sheet$'"), hidden sheets listed, chart and macro sheets not. An
// encrypted workbook, an .xls file or anything that is not such a workbook gives opened == false.
TablesResult xlsxTables(const QString& path);

// Row 1 of worksheet sheetNumber (from 1 over the worksheets xlsxTables lists), column A
// to the sheet's last column (its dimension, or row 1's last cell), each cell as the .xls
// reader shows the same value, "" for an empty cell. A sheet number beyond the worksheets
// gives opened == true and no cells. The sheet is read only as far as its row 1.
HeaderRowResult xlsxHeaderRow(const QString& path, int sheetNumber);

// The rows below row 1, as xlsRows gives them: in order, rowNumber the sheet's row number,
// empty rows between two that hold a value handed on empty, one text per column asked for.
// The sheet is streamed: only the row being read is held, and the shared strings.
RowsResult xlsxRows(const QString& path, int sheetNumber, const QList<int>& columns,
                    const RowSink& sink);

// The same for a file already open for reading.
TablesResult xlsxTables(QIODevice& file);
HeaderRowResult xlsxHeaderRow(QIODevice& file, int sheetNumber);
RowsResult xlsxRows(QIODevice& file, int sheetNumber, const QList<int>& columns,
                    const RowSink& sink);

} // namespace lumacard::readers
