// A worksheet part's XML, as the sheet reader streams it: rows in ascending order within
// the sheet's limits, values cut to their length, the dimension within the columns; no
// DTD, no token without bound, whatever the bytes.
#include "datasource/readers/rowreader.h"
#include "datasource/readers/xlsxsheet.h"
#include "fuzzcheck.h"

#include <QBuffer>

#include <cstdint>

using namespace Qt::StringLiterals;
using namespace lumacard;
using namespace lumacard::readers;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);

    static const xlsx::CellStyles styles{{0, 14, 164, 21, 10},
                                         {{164, u"yyyy\"年\"m\"月\"d\"日\""_s}}};
    static const xlsx::SharedStrings strings;
    const xlsx::SheetEntry sheet{u"Sheet1"_s, u"xl/worksheets/sheet1.xml"_s, 0};
    xlsx::SheetRows rows(buffer, sheet, xlsx::CellContext{size % 2 == 1, styles, strings},
                         [](int column) { return column < 8 || column % 1024 == 0; });
    int last = -1;
    for (auto row = rows.next(); row; row = rows.next()) {
        check(row->row > last && row->row < xlsx::kMaxRows);
        last = row->row;
        for (auto it = row->values.cbegin(); it != row->values.cend(); ++it)
            check(it.key() >= 0 && it.key() < xlsx::kMaxColumns && it->size() <= kMaxValueLength);
        check(rows.declaredColumns() <= xlsx::kMaxColumns);
    }
    return 0;
}
