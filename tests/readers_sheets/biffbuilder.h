#pragma once

// Builds small .xls files record by record, for cases no fixture covers.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtEndian>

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
// EOF) followed by the sheet substreams. version 8 (BIFF8) or 5 (BIFF5,
// names as bytes of the given code page's encoding, already encoded).
inline QByteArray workbookStream(const QList<Sheet>& sheets, const QByteArray& globals,
                                 int version = 8, const QList<QByteArray>& biff5Names = {})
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
    qsizetype globalsSize = head.size() + 4;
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
    head += record(0x000A, {});
    return head + body;
}

// A version 3 compound file holding one stream in regular sectors (the
// stream is padded to 4096 bytes so that it never goes to the mini stream).
inline QByteArray compoundFile(QByteArray stream,
                               const QString& streamName = QStringLiteral("Workbook"))
{
    constexpr int sector = 512;
    constexpr quint32 endOfChain = 0xFFFFFFFE, freeSect = 0xFFFFFFFF, fatSect = 0xFFFFFFFD;
    const quint64 size = quint64(std::max<qsizetype>(stream.size(), 4096));
    stream.append(QByteArray(qsizetype(size) - stream.size(), '\0'));
    const int streamSectors = int((size + sector - 1) / sector);
    int fatSectors = 1;
    while (fatSectors * (sector / 4) < fatSectors + 1 + streamSectors)
        ++fatSectors;
    const int dirSector = fatSectors;
    const int firstStream = fatSectors + 1;

    QList<quint32> fat(fatSectors * (sector / 4), freeSect);
    for (int i = 0; i < fatSectors; ++i)
        fat[i] = fatSect;
    fat[dirSector] = endOfChain;
    for (int i = 0; i < streamSectors; ++i)
        fat[firstStream + i] = i + 1 < streamSectors ? quint32(firstStream + i + 1) : endOfChain;

    QByteArray header;
    header += QByteArray::fromHex("D0CF11E0A1B11AE1") + QByteArray(16, '\0');
    header += u16(0x003E) + u16(3) + u16(0xFFFE) + u16(9) + u16(6) + QByteArray(6, '\0');
    header += u32(0) + u32(quint32(fatSectors)) + u32(quint32(dirSector)) + u32(0) + u32(4096);
    header += u32(endOfChain) + u32(0) + u32(endOfChain) + u32(0);
    for (int i = 0; i < 109; ++i)
        header += u32(i < fatSectors ? quint32(i) : freeSect);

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
                     entry(streamName, 2, 0xFFFFFFFF, quint32(firstStream), quint32(size));
    dir.append(QByteArray(sector - dir.size(), '\0'));

    QByteArray file = header;
    for (quint32 v : fat)
        file += u32(v);
    file += dir + stream;
    return file;
}

} // namespace biffbuild
