#include "bench/biffwriter.h"

#include <QHash>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace lumacard::bench {

namespace {

constexpr quint16 kBof = 0x0809;
constexpr quint16 kEof = 0x000A;
constexpr quint16 kCodePage = 0x0042;
constexpr quint16 kDateMode = 0x0022;
constexpr quint16 kFont = 0x0031;
constexpr quint16 kXf = 0x00E0;
constexpr quint16 kBoundSheet = 0x0085;
constexpr quint16 kSst = 0x00FC;
constexpr quint16 kContinue = 0x003C;
constexpr quint16 kDimensions = 0x0200;
constexpr quint16 kLabelSst = 0x00FD;
constexpr quint16 kNumber = 0x0203;
constexpr quint16 kIndex = 0x020B;
constexpr quint16 kRow = 0x0208;
constexpr quint16 kDbCell = 0x00D7;
constexpr int kRowsPerBlock = 32;
constexpr qsizetype kMaxRecordData = 8224;
constexpr quint16 kCellXf = 15;

void put16(QByteArray& out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}

void put32(QByteArray& out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

void putDouble(QByteArray& out, double v)
{
    quint64 bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    char b[8];
    qToLittleEndian(bits, b);
    out.append(b, 8);
}

void record(QByteArray& out, quint16 type, const QByteArray& data)
{
    put16(out, type);
    put16(out, quint16(data.size()));
    out.append(data);
}

bool isLatin1(const QString& text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x100; });
}

// The characters of an XLUnicodeString after its length: the flags byte, then one byte
// per character when all fit, two otherwise.
QByteArray unicodeChars(const QString& text)
{
    QByteArray out;
    if (isLatin1(text)) {
        out.append('\0');
        out.append(text.toLatin1());
    } else {
        out.append('\x01');
        for (QChar c : text)
            put16(out, c.unicode());
    }
    return out;
}

QByteArray bof(quint16 substream)
{
    QByteArray data;
    put16(data, 0x0600);
    put16(data, substream);
    put16(data, 0x0DBB);
    put16(data, 0x07CC);
    put32(data, 0);
    put32(data, 0x06);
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
        ++m_total;
        const auto found = m_index.constFind(text);
        if (found != m_index.cend())
            return *found;
        const quint32 index = quint32(m_strings.size());
        m_index.insert(text, index);
        m_strings.append(text);
        return index;
    }

    // The SST record and its CONTINUE records; no string is split between records.
    QByteArray records() const
    {
        QByteArray out;
        QByteArray data;
        put32(data, m_total);
        put32(data, quint32(m_strings.size()));
        quint16 type = kSst;
        for (const QString& text : m_strings) {
            QByteArray one;
            put16(one, quint16(text.size()));
            one.append(unicodeChars(text));
            if (data.size() + one.size() > kMaxRecordData) {
                record(out, type, data);
                data.clear();
                type = kContinue;
            }
            data.append(one);
        }
        record(out, type, data);
        return out;
    }

private:
    quint32 m_total = 0;
    QHash<QString, quint32> m_index;
    QStringList m_strings;
};

void writeRow(QByteArray& out, int row, const QStringList& cells, SharedStrings& sst)
{
    for (qsizetype col = 0; col < cells.size(); ++col) {
        if (cells[col].isEmpty())
            continue; // as Excel writes it: no record for a cell without a value
        QByteArray data;
        put16(data, quint16(row));
        put16(data, quint16(col));
        put16(data, kCellXf);
        double number = 0;
        if (asNumber(cells[col], number)) {
            putDouble(data, number);
            record(out, kNumber, data);
        } else {
            put32(data, sst.indexOf(cells[col]));
            record(out, kLabelSst, data);
        }
    }
}

// A sheet substream laid out as Excel writes it: BOF, INDEX, DIMENSIONS, then blocks of 32
// rows, each its ROW records, its cells and a DBCELL record, then EOF. The INDEX record
// names each DBCELL by its offset in the workbook stream, which is known only once the
// globals are written: indexAt and dbCells say where to put them.
struct SheetStream
{
    QByteArray bytes;
    qsizetype indexAt = 0;  // where the INDEX record's DBCELL offsets start
    QList<quint32> dbCells; // the DBCELL records' offsets in the substream
};

SheetStream sheetStream(const GeneratedSheet& sheet, SharedStrings& sst)
{
    SheetStream s;
    QByteArray& out = s.bytes;
    record(out, kBof, bof(0x0010));
    const int rows = sheet.rowCount + 1;
    const int blocks = (rows + kRowsPerBlock - 1) / kRowsPerBlock;
    QByteArray index;
    put32(index, 0);
    put32(index, 0);             // first row
    put32(index, quint32(rows)); // last row + 1
    put32(index, 0);             // offset of DEFCOLWIDTH: not written
    s.indexAt = out.size() + 4 + index.size();
    index.append(4 * blocks, '\0');
    record(out, kIndex, index);
    QByteArray dimensions;
    put32(dimensions, 0);
    put32(dimensions, quint32(rows));
    put16(dimensions, 0);
    put16(dimensions, quint16(sheet.header.size()));
    put16(dimensions, 0);
    record(out, kDimensions, dimensions);
    for (int block = 0; block < blocks; ++block) {
        const int first = block * kRowsPerBlock, end = std::min(rows, first + kRowsPerBlock);
        const qsizetype firstRowAt = out.size();
        for (int r = first; r < end; ++r) {
            QByteArray row;
            put16(row, quint16(r));
            put16(row, 0);                            // first column
            put16(row, quint16(sheet.header.size())); // last column + 1
            put16(row, 0x00FF);                       // default height
            put32(row, 0);
            put32(row, 0x00000100);
            record(out, kRow, row);
        }
        QList<qsizetype> cellsAt;
        for (int r = first; r < end; ++r) {
            cellsAt.append(out.size());
            writeRow(out, r, r == 0 ? sheet.header : sheet.row(r), sst);
        }
        // DBCELL: back to the block's first ROW record, then each row's first cell from
        // the one before (the first from the second ROW record).
        const qsizetype dbCellAt = out.size();
        QByteArray dbCell;
        put32(dbCell, quint32(dbCellAt - firstRowAt));
        qsizetype from = firstRowAt + 4 + 16;
        for (qsizetype at : cellsAt) {
            put16(dbCell, quint16(at - from));
            from = at;
        }
        s.dbCells.append(quint32(dbCellAt));
        record(out, kDbCell, dbCell);
    }
    record(out, kEof, {});
    return s;
}

QByteArray globals(const QList<GeneratedSheet>& sheets, const QList<quint32>& offsets,
                   const SharedStrings& sst)
{
    QByteArray out;
    record(out, kBof, bof(0x0005));
    QByteArray codePage;
    put16(codePage, 1200);
    record(out, kCodePage, codePage);
    QByteArray dateMode;
    put16(dateMode, 0);
    record(out, kDateMode, dateMode);
    for (int i = 0; i < 4; ++i) {
        QByteArray font;
        put16(font, 200);    // height in twips
        put16(font, 0);      // attributes
        put16(font, 0x7FFF); // automatic colour
        put16(font, 400);    // weight
        put16(font, 0);      // escapement
        font.append(4, '\0');
        font.append(char(5));
        font.append(unicodeChars(QStringLiteral("Arial")));
        record(out, kFont, font);
    }
    for (int i = 0; i <= kCellXf; ++i) {
        QByteArray xf;
        put16(xf, 0);                             // font
        put16(xf, 0);                             // number format: General
        put16(xf, i < kCellXf ? 0xFFF5 : 0x0001); // style XF, or a locked cell XF
        xf.append(char(0x20));                    // bottom aligned
        xf.append(13, '\0');
        record(out, kXf, xf);
    }
    for (qsizetype i = 0; i < sheets.size(); ++i) {
        QByteArray bound;
        put32(bound, offsets.value(i));
        bound.append('\0'); // visible
        bound.append('\0'); // worksheet
        bound.append(char(sheets[i].name.size()));
        bound.append(unicodeChars(sheets[i].name));
        record(out, kBoundSheet, bound);
    }
    out.append(sst.records());
    record(out, kEof, {});
    return out;
}

// A compound file of 512-byte sectors holding one stream, "Workbook": the stream's
// sectors, the directory, the FAT and, when the header's 109 FAT places do not suffice,
// DIFAT sectors.
QByteArray compoundFile(QByteArray stream)
{
    constexpr quint32 kFree = 0xFFFFFFFF, kEnd = 0xFFFFFFFE, kFatSect = 0xFFFFFFFD,
                      kDifSect = 0xFFFFFFFC;
    constexpr qsizetype kSector = 512;
    constexpr quint32 kPerSector = kSector / 4;
    // A stream under 4096 bytes would belong in the mini stream: pad it past that.
    constexpr qsizetype kMiniStreamCutoff = 4096;
    if (stream.size() < kMiniStreamCutoff)
        stream.resize(kMiniStreamCutoff, '\0');
    const quint32 streamSize = quint32(stream.size());
    stream.resize((stream.size() + kSector - 1) / kSector * kSector, '\0');
    const quint32 dataSectors = quint32(stream.size() / kSector);
    const quint32 dirSector = dataSectors;

    quint32 fatCount = 1, difatCount = 0;
    for (;;) {
        const quint32 total = dataSectors + 1 + fatCount + difatCount;
        const quint32 needFat = (total + kPerSector - 1) / kPerSector;
        const quint32 needDifat = needFat > 109 ? (needFat - 109 + 126) / 127 : 0;
        if (needFat == fatCount && needDifat == difatCount)
            break;
        fatCount = needFat;
        difatCount = needDifat;
    }
    const quint32 firstFat = dirSector + 1;
    const quint32 firstDifat = firstFat + fatCount;

    QList<quint32> fat(fatCount * kPerSector, kFree);
    for (quint32 s = 0; s < dataSectors; ++s)
        fat[s] = s + 1 < dataSectors ? s + 1 : kEnd;
    fat[dirSector] = kEnd;
    for (quint32 i = 0; i < fatCount; ++i)
        fat[firstFat + i] = kFatSect;
    for (quint32 i = 0; i < difatCount; ++i)
        fat[firstDifat + i] = kDifSect;

    QByteArray out;
    out.append("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    out.append(16, '\0');
    put16(out, 0x003E);
    put16(out, 0x0003);
    put16(out, 0xFFFE);
    put16(out, 9);
    put16(out, 6);
    out.append(6, '\0');
    put32(out, 0); // directory sectors (0 for 512-byte sectors)
    put32(out, fatCount);
    put32(out, dirSector);
    put32(out, 0);
    put32(out, 4096);
    put32(out, kEnd); // no mini FAT
    put32(out, 0);
    put32(out, difatCount ? firstDifat : kEnd);
    put32(out, difatCount);
    for (quint32 i = 0; i < 109; ++i)
        put32(out, i < fatCount ? firstFat + i : kFree);

    out.append(stream);

    QByteArray dir;
    const auto entry = [&dir](const QString& name, quint8 type, quint32 child, quint32 start,
                              quint32 size) {
        QByteArray e;
        for (QChar c : name)
            put16(e, c.unicode());
        e.resize(64, '\0');
        put16(e, quint16((name.size() + 1) * 2));
        e.append(char(type));
        e.append(char(1)); // black
        put32(e, kFree);   // left sibling
        put32(e, kFree);   // right sibling
        put32(e, child);
        e.append(16 + 4 + 16, '\0'); // class, state bits, times
        put32(e, start);
        put32(e, size);
        put32(e, 0);
        dir.append(e);
    };
    entry(QStringLiteral("Root Entry"), 5, 1, kEnd, 0);
    entry(QStringLiteral("Workbook"), 2, kFree, 0, streamSize);
    dir.resize(kSector, '\0');
    // unused entries: siblings and child must read as none
    for (qsizetype e = 2; e < 4; ++e)
        for (qsizetype k = 0x44; k < 0x50; ++k)
            dir[e * 128 + k] = '\xFF';
    out.append(dir);

    for (quint32 v : fat)
        put32(out, v);
    for (quint32 d = 0; d < difatCount; ++d) {
        for (quint32 i = 0; i < 127; ++i) {
            const quint32 fatIndex = 109 + d * 127 + i;
            put32(out, fatIndex < fatCount ? firstFat + fatIndex : kFree);
        }
        put32(out, d + 1 < difatCount ? firstDifat + d + 1 : kEnd);
    }
    return out;
}

} // namespace

QByteArray writeWorkbook(const QList<GeneratedSheet>& sheets)
{
    SharedStrings sst;
    QList<SheetStream> streams;
    for (const GeneratedSheet& sheet : sheets)
        streams.append(sheetStream(sheet, sst));

    const qsizetype globalsSize = globals(sheets, {}, sst).size();
    QList<quint32> offsets;
    qsizetype at = globalsSize;
    for (SheetStream& s : streams) {
        offsets.append(quint32(at));
        for (qsizetype b = 0; b < s.dbCells.size(); ++b)
            qToLittleEndian(quint32(at + s.dbCells[b]), s.bytes.data() + s.indexAt + 4 * b);
        at += s.bytes.size();
    }
    QByteArray stream = globals(sheets, offsets, sst);
    for (const SheetStream& s : streams)
        stream.append(s.bytes);
    return compoundFile(std::move(stream));
}

} // namespace lumacard::bench
