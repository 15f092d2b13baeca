#pragma once

#include "datasource/readers/rowreader.h"

class QIODevice;

namespace lumacard::readers {

// xlsRows for a file already open for reading; fileName names the sheet of
// an Excel 2.1-4.0 file. memoryBudget bounds the bytes of values held at a
// time: a sheet whose rows cannot be given in order as they are read is read
// again for each part of its rows that fits.
RowsResult xlsRows(QIODevice& file, const QString& fileName, int sheetNumber,
                   const QList<int>& columns, const RowSink& sink,
                   qsizetype memoryBudget = qsizetype(8) * 1024 * 1024);

} // namespace lumacard::readers
