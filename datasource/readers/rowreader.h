#pragma once

#include "datasource/readerresults.h"

namespace lumacard::readers {

// A longer value is cut to this many UTF-16 units (no photo or folder name comes near it).
inline constexpr qsizetype kMaxValueLength = 4096;

// columns: positions (from 0) in the field list that the table's field reading returns
// (mdbFields, textFields, dbfFields, xlsHeaderRow); a position past its end gives
// opened == false.
RowsResult mdbRows(const QString& path, const QString& table, const QString& password,
                   const QList<int>& columns, const RowSink& sink);
RowsResult textRows(const QString& folder, const QString& fileName, const QList<int>& columns,
                    const RowSink& sink);
RowsResult dbfRows(const QString& folder, const QString& fileName, const QList<int>& columns,
                   const RowSink& sink);
RowsResult xlsRows(const QString& path, int sheetNumber, const QList<int>& columns,
                   const RowSink& sink); // in the workbook reader's own files

} // namespace lumacard::readers
