#pragma once

#include "datasource/readers/rowreader.h"
#include "fuzzcheck.h"

#include <algorithm>

// The rows of a sheet below its header, as the workbook targets read them: the first
// three columns and the last one of the header asked for; rows must come in order, one
// value per column asked for, none past the cut, and no further than maxRowNumber.
// read(columns, sink) runs the reading; at most maxRows rows are taken.
template <typename Read>
void checkSheetRows(int headerCells, qint64 maxRows, qint64 maxRowNumber, Read read)
{
    using namespace lumacard;
    using namespace lumacard::readers;
    QList<int> columns;
    for (int c = 0; c < std::min(headerCells, 3); ++c)
        columns.append(c);
    if (headerCells > 3)
        columns.append(headerCells - 1);
    qint64 handed = 0;
    qint64 last = 1;
    const RowsResult rows = read(columns, [&](qint64 row, const QStringList& values) {
        check(row > last && row <= maxRowNumber && values.size() == columns.size());
        for (const QString& value : values)
            check(value.size() <= kMaxValueLength);
        last = row;
        return ++handed < maxRows;
    });
    check(rows.rowsRead == handed);
    check(rows.opened || handed == 0);
}
