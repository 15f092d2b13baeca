#pragma once

// Builds small .xls files record by record, for cases no fixture covers.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace biffbuild {

inline QByteArray u8(quint8 v)
{
    return QByteArray(1, char(v));
}

inline QByteArray u16(quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    return QByteArray(b, 2);
}

inline QByteArray u32(quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    return QByteArray(b, 4);
}

inline QByteArray f64(double v)
{
    quint64 bits;
    std::memcpy(&bits, &v, sizeof bits);
    char b[8];
    qToLittleEndian(bits, b);
    return QByteArray(b, 8);
}

inline QByteArray record(quint16 type, const QByteArray& body)
{
    return u16(type) + u16(quint16(body.size())) + body;
}

inline QByteArray utf16(const QString& text)
{
    QByteArray out;
    for (QChar c : text)
        out += u16(c.unicode());
    return out;
}

// BIFF8 string with a one- or two-byte character count, characters in UTF-16.
inline QByteArray unicodeString(const QString& text, int countBytes = 2)
{
    const QByteArray count = countBytes == 1 ? u8(quint8(text.size())) : u16(quint16(text.size()));
    return count + u8(0x01) + utf16(text);
}

// Cell records: row, column, XF index, then the value.
inline QByteArray cellHead(int row, int column, int xf = 0)
{
    return u16(quint16(row)) + u16(quint16(column)) + u16(quint16(xf));
}

inline QByteArray labelCell(int row, int column, const QString& text, int xfIndex = 0)
{
    return record(0x0204, cellHead(row, column, xfIndex) + unicodeString(text));
}

inline QByteArray numberCell(int row, int column, double value, int xfIndex = 0)
{
    return record(0x0203, cellHead(row, column, xfIndex) + f64(value));
}

// LABELSST: shared string `index`.
inline QByteArray sharedCell(int row, int column, quint32 index)
{
    return record(0x00FD, cellHead(row, column) + u32(index));
}

// FORMULA with a special result: type 0 text (a STRING record follows),
// 1 boolean, 2 error, 3 empty text.
inline QByteArray formulaCell(int row, int column, quint8 type, quint8 value)
{
    const QByteArray result = u8(type) + u8(0) + u8(value) + u8(0) + u16(0) + u16(0xFFFF);
    return record(0x0006, cellHead(row, column) + result + u16(0) + u32(0) + u16(3) +
                              QByteArray::fromHex("1E0100"));
}

inline QByteArray numberFormulaCell(int row, int column, double value, int xfIndex)
{
    return record(0x0006, cellHead(row, column, xfIndex) + f64(value) + u16(0) + u32(0) + u16(3) +
                              QByteArray::fromHex("1E0700"));
}

inline QByteArray xf(quint16 format)
{
    return record(0x00E0, u16(0) + u16(format) + QByteArray(16, '\0'));
}

struct Sheet
{
    QString name;
    quint8 type = 0; // 0 worksheet, 1 macro sheet, 2 chart, 6 module
    quint8 visibility = 0;
    QByteArray records; // between the sheet's BOF and EOF
};

// A workbook stream: globals (BOF, extra records, one BOUNDSHEET per sheet,
// the records that go after them, EOF) followed by the sheet substreams. version 8 (BIFF8) or 5
// (BIFF5, names as bytes of the given code page's encoding, already encoded).
inline QByteArray workbookStream(const QList<Sheet>& sheets, const QByteArray& globals,
                                 int version = 8, const QList<QByteArray>& biff5Names = {},
                                 const QByteArray& afterSheets = {})
{
    auto bof = [&](quint16 type) {
        return version == 8 ? record(0x0809, u16(0x0600) + u16(type) + u16(0x0DBB) + u16(0x07CC) +
                                                 u32(0) + u32(0x06))
                            : record(0x0809, u16(0x0500) + u16(type) + u16(0x0DBB) + u16(0x07CC));
    };
    auto boundSheet = [&](int i, quint32 offset) {
        const QByteArray name = version == 8 ? unicodeString(sheets[i].name, 1)
                                             : u8(quint8(biff5Names[i].size())) + biff5Names[i];
        return record(0x0085, u32(offset) + u8(sheets[i].visibility) + u8(sheets[i].type) + name);
    };
    QByteArray head = bof(0x0005) + globals;
    qsizetype globalsSize = head.size() + afterSheets.size() + 4;
    for (int i = 0; i < sheets.size(); ++i)
        globalsSize += boundSheet(i, 0).size();
    QByteArray body;
    QList<quint32> offsets;
    for (const Sheet& s : sheets) {
        offsets.append(quint32(globalsSize + body.size()));
        const quint16 type = s.type == 2 ? 0x0020 : s.type == 1 ? 0x0040 : 0x0010;
        body += bof(type) + s.records + record(0x000A, {});
    }
    for (int i = 0; i < sheets.size(); ++i)
        head += boundSheet(i, offsets[i]);
    head += afterSheets + record(0x000A, {});
    return head + body;
}

// Excel 2.1 to 4.0 (BIFF2 to BIFF4): a worksheet file of its own, no
// container. Cells name their number format: BIFF2 in the cell attributes,
// BIFF3 and 4 through an XF record (legacyXf(n) for format n, in order).
namespace legacy {

inline QByteArray file(int version, const QByteArray& records, quint16 substream = 0x0010)
{
    const QByteArray bof =
        version == 2 ? record(0x0009, u16(2) + u16(substream))
                     : record(version == 3 ? 0x0209 : 0x0409, u16(0) + u16(substream) + u16(0));
    return bof + records + record(0x000A, {});
}

inline QByteArray head(int version, int row, int column, int format)
{
    if (version == 2)
        return u16(quint16(row)) + u16(quint16(column)) + u8(0) + u8(quint8(format)) + u8(0);
    return cellHead(row, column, format);
}

inline QByteArray format(int version, const QByteArray& text)
{
    const QByteArray string = u8(quint8(text.size())) + text;
    return version == 4 ? record(0x041E, u16(0) + string) : record(0x001E, string);
}

inline QByteArray xf(int version, int format)
{
    if (version == 2)
        return {};
    return record(version == 3 ? 0x0243 : 0x0443,
                  u8(0) + u8(quint8(format)) + QByteArray(10, '\0'));
}

inline QByteArray label(int version, int row, int column, const QByteArray& bytes)
{
    if (version == 2)
        return record(0x0004, head(2, row, column, 0) + u8(quint8(bytes.size())) + bytes);
    return record(0x0204, head(version, row, column, 0) + u16(quint16(bytes.size())) + bytes);
}

inline QByteArray number(int version, int row, int column, double value, int format = 0)
{
    return record(version == 2 ? 0x0003 : 0x0203, head(version, row, column, format) + f64(value));
}

inline QByteArray boolErr(int version, int row, int column, quint8 value, bool error)
{
    return record(version == 2 ? 0x0005 : 0x0205,
                  head(version, row, column, 0) + u8(value) + u8(error ? 1 : 0));
}

// A formula (=1+2 as tokens) with its cached result: a number, or with
// text a STRING record after it.
inline QByteArray formula(int version, int row, int column, double value,
                          const QByteArray* text = nullptr)
{
    const QByteArray result = text ? QByteArray::fromHex("000000000000FFFF") : f64(value);
    const QByteArray tokens = QByteArray::fromHex("1E01001E02000300");
    if (version == 2)
        return record(0x0006,
                      head(2, row, column, 0) + result + u8(0) + u8(tokens.size()) + tokens) +
               (text ? record(0x0007, u8(quint8(text->size())) + *text) : QByteArray());
    return record(version == 3 ? 0x0206 : 0x0406,
                  head(version, row, column, 0) + result + u16(0) + u16(tokens.size()) + tokens) +
           (text ? record(0x0207, u16(quint16(text->size())) + *text) : QByteArray());
}

} // namespace legacy

struct CompoundOptions
{
    int minFatSectors = 0;  // more FAT sectors than needed, to need DIFAT sectors
    bool scattered = false; // the stream's sectors in reverse file order
};

// A version 3 compound file holding one stream in regular sectors (the
// stream is padded to 4096 bytes so that it never goes to the mini stream).
// FAT sector numbers past the header's 109 go to a chain of DIFAT sectors.
inline QByteArray compoundFile(QByteArray stream,
                               const QString& streamName = QStringLiteral("Workbook"),
                               CompoundOptions options = {})
{
    constexpr int sector = 512, perSector = sector / 4, headerDifat = 109;
    constexpr quint32 endOfChain = 0xFFFFFFFE, freeSect = 0xFFFFFFFF, fatSect = 0xFFFFFFFD,
                      difatSect = 0xFFFFFFFC;
    const quint64 size = quint64(std::max<qsizetype>(stream.size(), 4096));
    stream.append(QByteArray(qsizetype(size) - stream.size(), '\0'));
    const int streamSectors = int((size + sector - 1) / sector);
    int fatSectors = std::max(1, options.minFatSectors);
    auto difatFor = [&](int fat) {
        return fat > headerDifat ? (fat - headerDifat + perSector - 2) / (perSector - 1) : 0;
    };
    while (fatSectors * perSector < fatSectors + difatFor(fatSectors) + 1 + streamSectors)
        ++fatSectors;
    const int difatSectors = difatFor(fatSectors);
    const int dirSector = fatSectors + difatSectors;
    const int firstStream = dirSector + 1;

    QList<quint32> fat(qsizetype(fatSectors) * perSector, freeSect);
    for (int i = 0; i < fatSectors; ++i)
        fat[i] = fatSect;
    for (int i = 0; i < difatSectors; ++i)
        fat[fatSectors + i] = difatSect;
    fat[dirSector] = endOfChain;
    // Stream sector k of the stream lies in file sector place(k).
    auto place = [&](int k) {
        return quint32(firstStream + (options.scattered ? streamSectors - 1 - k : k));
    };
    for (int k = 0; k < streamSectors; ++k)
        fat[place(k)] = k + 1 < streamSectors ? place(k + 1) : endOfChain;

    QByteArray header;
    header += QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(16, '\0');
    header += u16(0x003E) + u16(3) + u16(0xFFFE) + u16(9) + u16(6) + QByteArray(6, '\0');
    header += u32(0) + u32(quint32(fatSectors)) + u32(quint32(dirSector)) + u32(0) + u32(4096);
    header += u32(endOfChain) + u32(0);
    header += u32(difatSectors ? quint32(fatSectors) : endOfChain) + u32(quint32(difatSectors));
    for (int i = 0; i < headerDifat; ++i)
        header += u32(i < fatSectors ? quint32(i) : freeSect);

    QByteArray difat;
    for (int d = 0; d < difatSectors; ++d) {
        for (int i = 0; i < perSector - 1; ++i) {
            const int id = headerDifat + d * (perSector - 1) + i;
            difat += u32(id < fatSectors ? quint32(id) : freeSect);
        }
        difat += u32(d + 1 < difatSectors ? quint32(fatSectors + d + 1) : endOfChain);
    }

    auto entry = [](const QString& name, quint8 type, quint32 child, quint32 start, quint32 bytes) {
        QByteArray e = utf16(name);
        e.append(QByteArray(64 - e.size(), '\0'));
        e += u16(quint16((name.size() + 1) * 2)) + u8(type) + u8(1);
        e += u32(0xFFFFFFFF) + u32(0xFFFFFFFF) + u32(child);
        e += QByteArray(16 + 4 + 16, '\0');
        e += u32(start) + u32(bytes) + u32(0);
        return e;
    };
    QByteArray dir = entry(QStringLiteral("Root Entry"), 5, 1, endOfChain, 0) +
                     entry(streamName, 2, 0xFFFFFFFF, place(0), quint32(size));
    dir.append(QByteArray(sector - dir.size(), '\0'));

    QByteArray file = header;
    file.reserve(qsizetype(header.size() + fat.size() * 4 + difat.size() + sector + size));
    for (quint32 v : fat)
        file += u32(v);
    file += difat + dir;
    stream.append(QByteArray(qsizetype(streamSectors) * sector - stream.size(), '\0'));
    for (int k = 0; k < streamSectors; ++k) {
        const int from = options.scattered ? streamSectors - 1 - k : k;
        file += stream.mid(qsizetype(from) * sector, sector);
    }
    return file;
}

// SST and CONTINUE records for strings, no record body longer than maxBody
// bytes; characters that do not fit run on into the next record behind a
// fresh option byte. Text without characters past U+00FF takes one byte a
// character. With scriptRuns, as LibreOffice writes them, text that mixes
// characters past U+00FF with others has a formatting run at each change
// between the two (font 5 for the wide ones, 0 for the others); the runs
// too run on into the next record.
inline QByteArray sharedStringTable(const QStringList& strings, int maxBody = 8224,
                                    bool scriptRuns = false)
{
    QList<QByteArray> bodies{u32(quint32(strings.size())) + u32(quint32(strings.size()))};
    auto room = [&] { return maxBody - int(bodies.last().size()); };
    for (const QString& text : strings) {
        auto isWide = [](QChar c) { return c > u'\xFF'; };
        const bool wide = std::any_of(text.begin(), text.end(), isWide);
        const int width = wide ? 2 : 1;
        QByteArray runs;
        for (qsizetype i = 0; scriptRuns && wide && i < text.size(); ++i) {
            if (i == 0 || isWide(text.at(i)) != isWide(text.at(i - 1)))
                runs += u16(quint16(i)) + u16(isWide(text.at(i)) ? 5 : 0);
        }
        if (runs.size() == 4)
            runs.clear(); // one script throughout
        const quint8 options = (wide ? 0x01 : 0) | (runs.isEmpty() ? 0 : 0x08);
        QByteArray head = u16(quint16(text.size())) + u8(options);
        if (!runs.isEmpty())
            head += u16(quint16(runs.size() / 4));
        if (room() < int(head.size()) + width)
            bodies.append(QByteArray());
        bodies.last() += head;
        for (qsizetype i = 0; i < text.size();) {
            const qsizetype fit = std::min<qsizetype>(room() / width, text.size() - i);
            if (fit == 0) {
                bodies.append(u8(wide ? 1 : 0));
                continue;
            }
            for (qsizetype k = i; k < i + fit; ++k)
                bodies.last() +=
                    wide ? u16(text.at(k).unicode()) : u8(quint8(text.at(k).unicode()));
            i += fit;
        }
        for (qsizetype at = 0; at < runs.size(); at += 4) {
            if (room() < 4)
                bodies.append(QByteArray());
            bodies.last() += runs.mid(at, 4);
        }
    }
    QByteArray out = record(0x00FC, bodies.front());
    for (qsizetype i = 1; i < bodies.size(); ++i)
        out += record(0x003C, bodies.at(i));
    return out;
}

inline QByteArray dimensions(quint32 rows, quint16 columns)
{
    return record(0x0200, u32(0) + u32(rows) + u16(0) + u16(columns) + u16(0));
}

// The cell records of a sheet laid out in blocks of 32 rows as Excel writes
// them: INDEX and DIMENSIONS records first, then for each block its ROW
// records, its cells and a DBCELL record. cellsOf(row) gives the cell
// records of a row. (The INDEX record's DBCELL offsets are left zero.)
// Without withIndex, as some other programs write sheets: no INDEX record.
template <typename CellsOf>
QByteArray indexedSheet(int rows, int columns, CellsOf cellsOf, bool withIndex = true)
{
    const int blocks = (rows + 31) / 32;
    QByteArray out = withIndex ? record(0x020B, u32(0) + u32(0) + u32(quint32(rows)) + u32(0) +
                                                    QByteArray(qsizetype(4) * blocks, '\0'))
                               : QByteArray();
    out += dimensions(quint32(rows), quint16(columns));
    for (int block = 0; block < blocks; ++block) {
        const int first = block * 32, last = std::min(rows, first + 32);
        QByteArray rowRecords, cells;
        for (int row = first; row < last; ++row)
            rowRecords += record(0x0208, u16(quint16(row)) + u16(0) + u16(quint16(columns)) +
                                             u16(0x00FF) + u32(0) + u32(0x00000100));
        QByteArray offsets;
        for (int row = first; row < last; ++row) {
            offsets += u16(quint16(row == first ? rowRecords.size() : 0));
            cells += cellsOf(row);
        }
        out += rowRecords + cells +
               record(0x00D7, u32(quint32(rowRecords.size() + cells.size())) + offsets);
    }
    return out;
}

} // namespace biffbuild
