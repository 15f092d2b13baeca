// The BIFF record reader, for every version: a whole file (a compound file,
// or an Excel 2.1-4.0 worksheet file), or else the bytes of a workbook
// stream as a compound file holds it. Sheet list, first rows and the rows
// below them must give a result or a clean failure, never more than 256
// cells a row. A shared string reads the same whether the table's walk
// reaches it or it is looked up again after the walk passed it.
#include "datasource/readers/biffworkbook.h"
#include "datasource/readers/xlsreader.h"
#include "datasource/readers/xlsrows.h"
#include "fuzzcheck.h"
#include "fuzzrows.h"

#include <QBuffer>

#include <cstdint>

using namespace Qt::StringLiterals;
using namespace lumacard;
using namespace lumacard::readers;

namespace {

constexpr int kMaxSheets = 8;
constexpr qint64 kMaxRows = 3000;

// The rows below the header; a small budget makes large sheets take passes.
void readRows(QBuffer& buffer, const QString& name, int sheet, int headerCells)
{
    checkSheetRows(headerCells, kMaxRows, 65536,
                   [&](const QList<int>& columns, const RowSink& sink) {
                       return xlsRows(buffer, name, sheet, columns, sink, 4096);
                   });
}

constexpr quint32 kStringsLookedUp = 64;

void checkSharedStrings(const biff::Workbook& book, const biff::Stream& stream)
{
    if (book.version != 8)
        return;
    biff::SharedStrings walked(book, stream);
    QStringList texts;
    for (quint32 i = 0; i < kStringsLookedUp; ++i)
        texts.append(walked.text(i));
    biff::SharedStrings lookedUpAgain(book, stream);
    check(lookedUpAgain.text(0xFFFFFFFF).isEmpty());
    for (quint32 i = kStringsLookedUp; i-- > 0;)
        check(lookedUpAgain.text(i) == texts.at(i));
}

bool wholeFile(QByteArrayView bytes)
{
    return bytes.startsWith("\xD0\xCF\x11\xE0") || biff::looksLikeLegacyBiff(bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const QString name = u"fuzz.xls"_s;
    if (wholeFile(bytes)) {
        if (const auto opened = biff::openWorkbook(buffer, name); opened->opened)
            checkSharedStrings(opened->book, opened->stream);
        const TablesResult tables = xlsTables(buffer, name);
        check(tables.opened || !tables.error.isEmpty());
        const int sheets = std::min<int>(int(tables.tables.size()) + 1, kMaxSheets);
        for (int sheet = 1; sheet <= sheets; ++sheet) {
            const HeaderRowResult header = xlsHeaderRow(buffer, name, sheet);
            // A sheet can be damaged where the sheet list is not.
            check(tables.opened || !header.opened);
            check(header.cells.size() <= biff::kMaxColumns);
            if (!header.cells.isEmpty())
                readRows(buffer, name, sheet, int(header.cells.size()));
        }
        return 0;
    }
    const biff::Stream stream = biff::Stream::wholeDevice(buffer);
    const biff::WorkbookParse parse = biff::parseWorkbook(stream, u"Workbook"_s);
    if (!parse.ok || parse.book.encrypted)
        return 0;
    checkSharedStrings(parse.book, stream);
    for (qsizetype i = 0; i < parse.book.sheets.size() && i < kMaxSheets; ++i) {
        const biff::FirstRow row = biff::readFirstRow(parse.book, stream, parse.book.sheets.at(i));
        check(row.cells.size() <= biff::kMaxColumns);
    }
    return 0;
}
