#pragma once

#include "datasource/readerresults.h"

class QIODevice;

namespace lumacard::readers {

// The worksheets of an Excel 97-2003 (BIFF8) or Excel 5/95 (BIFF5) workbook
// in the workbook's own tab order, named as the ODBC Excel driver names
// sheets ("Sheet1$", "'My Sheet$'").
// Hidden sheets are listed; chart, macro and module sheets are not, nor are
// defined names. An Excel 2.1-4.0 file holds one worksheet, named after the
// file. An encrypted workbook, an .xlsx or anything that is not a workbook
// gives opened == false.
TablesResult xlsTables(const QString& path);

// Row 1 of worksheet sheetNumber (counted from 1 over the worksheets listed by
// xlsTables), from column A to the sheet's last column, each cell as the text
// Excel shows for its value ("" for an empty cell). A sheet number beyond the
// worksheets gives opened == true and no cells. Only that sheet's records are
// read, and of them only as far as row 1 can still change.
HeaderRowResult xlsHeaderRow(const QString& path, int sheetNumber);

// The same for a file that is already open for reading; fileName is the
// file's name, which names the sheet of an Excel 2.1-4.0 file.
TablesResult xlsTables(QIODevice& file, const QString& fileName);
HeaderRowResult xlsHeaderRow(QIODevice& file, const QString& fileName, int sheetNumber);

} // namespace lumacard::readers
