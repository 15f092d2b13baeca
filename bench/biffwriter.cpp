#include "bench/biffwriter.h"

#include "biffbuilder.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <optional>

namespace lumacard::bench {

namespace {

using namespace biffbuild;

constexpr quint16 kBof = 0x0809;
constexpr quint16 kEof = 0x000A;
constexpr quint16 kCodePage = 0x0042;
constexpr quint16 kDateMode = 0x0022;
constexpr quint16 kFont = 0x0031;
constexpr quint16 kXf = 0x00E0;
constexpr quint16 kBoundSheet = 0x0085;
constexpr quint16 kDimensions = 0x0200;
constexpr quint16 kLabelSst = 0x00FD;
constexpr quint16 kNumber = 0x0203;
constexpr quint16 kRk = 0x027E;
constexpr quint16 kIndex = 0x020B;
constexpr quint16 kRow = 0x0208;
constexpr quint16 kDbCell = 0x00D7;
constexpr int kRowsPerBlock = 32;
constexpr quint16 kCellXf = 15;

QByteArray bof(quint16 substream)
{
    QByteArray data;
    data += u16(0x0600);
    data += u16(substream);
    data += u16(0x0DBB);
    data += u16(0x07CC);
    data += u32(0);
    data += u32(0x06);
    return data;
}

bool asNumber(const QString& text, double& number)
{
    if (text.isEmpty() || text.size() > 15)
        return false;
    bool ok = false;
    number = text.toDouble(&ok);
    return ok && text.front().isDigit();
}

class SharedStrings
{
public:
    quint32 indexOf(const QString& text)
    {
        const auto found = m_index.constFind(text);
        if (found != m_index.cend())
            return *found;
        const quint32 index = quint32(m_strings.size());
        m_index.insert(text, index);
        m_strings.append(text);
        return index;
    }

    // The SST record and its CONTINUE records.
    QByteArray records(SheetLayout layout) const
    {
        return sharedStringTable(m_strings, 8224, layout == SheetLayout::LibreOffice);
    }

private:
    QHash<QString, quint32> m_index;
    QStringList m_strings;
};

// A whole number of 30 bits as an RK value (the integer flag set), or nothing.
std::optional<quint32> rkInteger(double number)
{
    constexpr double kLimit = 1 << 29;
    if (number != std::floor(number) || number >= kLimit || number < -kLimit)
        return std::nullopt;
    return (quint32(qint32(number)) << 2) | 0x02;
}

void writeRow(QByteArray& out, int row, const QStringList& cells, SharedStrings& sst,
              SheetLayout layout)
{
    for (qsizetype col = 0; col < cells.size(); ++col) {
        if (cells[col].isEmpty())
            continue; // as Excel writes it: no record for a cell without a value
        QByteArray data;
        data += u16(quint16(row));
        data += u16(quint16(col));
        data += u16(kCellXf);
        double number = 0;
        const bool isNumber = asNumber(cells[col], number);
        const std::optional<quint32> rk =
            isNumber && layout == SheetLayout::LibreOffice ? rkInteger(number) : std::nullopt;
        if (rk) {
            data += u32(*rk);
            out += record(kRk, data);
        } else if (isNumber) {
            data += f64(number);
            out += record(kNumber, data);
        } else {
            data += u32(sst.indexOf(cells[col]));
            out += record(kLabelSst, data);
        }
    }
}

// A sheet substream laid out as Excel writes it: BOF, INDEX, DIMENSIONS, then blocks of 32
// rows, each its ROW records, its cells and a DBCELL record, then EOF. The INDEX record
// names each DBCELL by its offset in the workbook stream, which is known only once the
// globals are written: indexAt and dbCells say where to put them. LibreOffice's layout
// leaves out the INDEX and DBCELL records.
struct SheetStream
{
    QByteArray bytes;
    qsizetype indexAt = 0;  // where the INDEX record's DBCELL offsets start
    QList<quint32> dbCells; // the DBCELL records' offsets in the substream
};

SheetStream sheetStream(const GeneratedSheet& sheet, SharedStrings& sst, SheetLayout layout)
{
    const bool indexed = layout == SheetLayout::Excel;
    SheetStream s;
    QByteArray& out = s.bytes;
    out += record(kBof, bof(0x0010));
    const int rows = sheet.rowCount + 1;
    const int blocks = (rows + kRowsPerBlock - 1) / kRowsPerBlock;
    QByteArray index;
    index += u32(0);
    index += u32(0);             // first row
    index += u32(quint32(rows)); // last row + 1
    index += u32(0);             // offset of DEFCOLWIDTH: not written
    if (indexed) {
        s.indexAt = out.size() + 4 + index.size();
        index.append(qsizetype(4) * blocks, '\0');
        out += record(kIndex, index);
    }
    QByteArray dimensions;
    dimensions += u32(0);
    dimensions += u32(quint32(rows));
    dimensions += u16(0);
    dimensions += u16(quint16(sheet.header.size()));
    dimensions += u16(0);
    out += record(kDimensions, dimensions);
    for (int block = 0; block < blocks; ++block) {
        const int first = block * kRowsPerBlock, end = std::min(rows, first + kRowsPerBlock);
        const qsizetype firstRowAt = out.size();
        for (int r = first; r < end; ++r) {
            QByteArray row;
            row += u16(quint16(r));
            row += u16(0);                            // first column
            row += u16(quint16(sheet.header.size())); // last column + 1
            row += u16(0x00FF);                       // default height
            row += u32(0);
            row += u32(0x00000100);
            out += record(kRow, row);
        }
        QList<qsizetype> cellsAt;
        for (int r = first; r < end; ++r) {
            cellsAt.append(out.size());
            writeRow(out, r, r == 0 ? sheet.header : sheet.row(r), sst, layout);
        }
        if (!indexed)
            continue;
        // DBCELL: back to the block's first ROW record, then each row's first cell from
        // the one before (the first from the second ROW record).
        const qsizetype dbCellAt = out.size();
        QByteArray dbCell;
        dbCell += u32(quint32(dbCellAt - firstRowAt));
        qsizetype from = firstRowAt + 4 + 16;
        for (qsizetype at : cellsAt) {
            dbCell += u16(quint16(at - from));
            from = at;
        }
        s.dbCells.append(quint32(dbCellAt));
        out += record(kDbCell, dbCell);
    }
    out += record(kEof, {});
    return s;
}

QByteArray globals(const QList<GeneratedSheet>& sheets, const QList<quint32>& offsets,
                   const SharedStrings& sst, SheetLayout layout)
{
    QByteArray out;
    out += record(kBof, bof(0x0005));
    QByteArray codePage;
    codePage += u16(1200);
    out += record(kCodePage, codePage);
    QByteArray dateMode;
    dateMode += u16(0);
    out += record(kDateMode, dateMode);
    // LibreOffice's fifth font (index 5, as 4 is never used) is that of the runs of CJK text.
    const int fonts = layout == SheetLayout::LibreOffice ? 5 : 4;
    for (int i = 0; i < fonts; ++i) {
        QByteArray font;
        font += u16(200);    // height in twips
        font += u16(0);      // attributes
        font += u16(0x7FFF); // automatic colour
        font += u16(400);    // weight
        font += u16(0);      // escapement
        font.append(4, '\0');
        font += unicodeString(QStringLiteral("Arial"), 1);
        out += record(kFont, font);
    }
    for (int i = 0; i <= kCellXf; ++i) {
        QByteArray xf;
        xf += u16(0);                             // font
        xf += u16(0);                             // number format: General
        xf += u16(i < kCellXf ? 0xFFF5 : 0x0001); // style XF, or a locked cell XF
        xf.append(char(0x20));                    // bottom aligned
        xf.append(13, '\0');
        out += record(kXf, xf);
    }
    for (qsizetype i = 0; i < sheets.size(); ++i) {
        QByteArray bound;
        bound += u32(offsets.value(i));
        bound.append('\0'); // visible
        bound.append('\0'); // worksheet
        bound += unicodeString(sheets[i].name, 1);
        out += record(kBoundSheet, bound);
    }
    out.append(sst.records(layout));
    out += record(kEof, {});
    return out;
}

} // namespace

QByteArray writeWorkbook(const QList<GeneratedSheet>& sheets, SheetLayout layout)
{
    SharedStrings sst;
    QList<SheetStream> streams;
    for (const GeneratedSheet& sheet : sheets)
        streams.append(sheetStream(sheet, sst, layout));

    const qsizetype globalsSize = globals(sheets, {}, sst, layout).size();
    QList<quint32> offsets;
    qsizetype at = globalsSize;
    for (SheetStream& s : streams) {
        offsets.append(quint32(at));
        for (qsizetype b = 0; b < s.dbCells.size(); ++b)
            qToLittleEndian(quint32(at + s.dbCells[b]), s.bytes.data() + s.indexAt + 4 * b);
        at += s.bytes.size();
    }
    QByteArray stream = globals(sheets, offsets, sst, layout);
    for (const SheetStream& s : streams)
        stream.append(s.bytes);
    return compoundFile(std::move(stream));
}

} // namespace lumacard::bench
