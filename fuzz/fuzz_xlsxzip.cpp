// The .xlsx reader from its zip archive up: the entries of a workbook, each read to its end
// or to its reason, never past the limit it was opened with; then the sheet list, each
// sheet's header row and the rows below it.
#include "datasource/readers/xlsxreader.h"
#include "datasource/readers/xlsxworkbook.h"
#include "datasource/readers/xlsxzip.h"
#include "fuzzcheck.h"
#include "fuzzrows.h"

#include <QBuffer>

#include <cstdint>

using namespace Qt::StringLiterals;
using namespace lumacard;
using namespace lumacard::readers;

namespace {

constexpr int kMaxSheets = 4;
constexpr qint64 kMaxRows = 3000;
// 1 << 20 is 1048576 bytes, the most that one entry may give.
constexpr qint64 kEntryLimit = 1 << 20;

void readEntries(QBuffer& buffer)
{
    xlsx::ZipArchive zip(buffer);
    QString error;
    if (!zip.open(&error)) {
        check(!error.isEmpty());
        return;
    }
    for (const QString& name : {u"[Content_Types].xml"_s, u"_rels/.rels"_s, u"xl/workbook.xml"_s,
                                u"xl/_rels/workbook.xml.rels"_s, u"xl/styles.xml"_s,
                                u"xl/sharedStrings.xml"_s, u"xl/worksheets/sheet1.xml"_s}) {
        // An archive may lack any of these parts, so a missing one is passed over and not counted
        // as a failure.
        if (!zip.contains(name))
            continue;
        const std::unique_ptr<QIODevice> entry = zip.openEntry(name, kEntryLimit, &error);
        if (!entry) {
            check(!error.isEmpty());
            continue;
        }
        qint64 total = 0;
        char chunk[16384];
        // A read of 0 ends the entry. A negative one is a failure, which must come with a reason
        // and ends this entry only; the next name is still tried.
        for (qint64 got = entry->read(chunk, sizeof chunk); got != 0;
             got = entry->read(chunk, sizeof chunk)) {
            if (got < 0) {
                check(!entry->errorString().isEmpty());
                break;
            }
            total += got;
            // Checked after each chunk, so an entry that would run on far past the limit stops the
            // run at the first chunk beyond it.
            check(total <= kEntryLimit);
        }
    }
}

void readRows(QBuffer& buffer, int sheet, int headerCells)
{
    checkSheetRows(headerCells, kMaxRows, xlsx::kMaxRows,
                   [&](const QList<int>& columns, const RowSink& sink) {
                       return xlsxRows(buffer, sheet, columns, sink);
                   });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    // The buffer works on bytes, which itself only points at the fuzzer's data. All the readings
    // below share it, each starting from the position the last one left.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    readEntries(buffer);
    const TablesResult tables = xlsxTables(buffer);
    // Exactly one holds: the workbook opened, or there is an error text.
    check(tables.opened != !tables.error.isEmpty());
    // One sheet beyond the list is tried as well: 2 listed sheets give 1 to 3, and an empty list
    // still gives sheet 1. From 4 listed sheets on, the cap leaves no number beyond the list.
    const int sheets = std::min<int>(int(tables.tables.size()) + 1, kMaxSheets);
    for (int sheet = 1; sheet <= sheets; ++sheet) {
        const HeaderRowResult header = xlsxHeaderRow(buffer, sheet);
        check(tables.opened || !header.opened);
        check(header.cells.size() <= xlsx::kMaxColumns);
        if (!header.cells.isEmpty())
            readRows(buffer, sheet, int(header.cells.size()));
    }
    return 0;
}
