#include "datasource/readers/biffworkbook.h"

#include "datasource/readers/biffcelltext.h"
#include "datasource/readers/textcodepage.h"

#include <QByteArrayView>
#include <QMap>
#include <QSet>
#include <QtEndian>

#include <algorithm>
#include <cstring>

using namespace Qt::StringLiterals;

namespace lumacard::readers::biff {

namespace {

enum RecordType : quint16 {
    kFormula = 0x0006,
    kEof = 0x000A,
    kDateMode = 0x0022,
    kFilePass = 0x002F,
    kContinue = 0x003C,
    kCodePage = 0x0042,
    kBoundSheet = 0x0085,
    kMulRk = 0x00BD,
    kRString = 0x00D6,
    kXf = 0x00E0,
    kSst = 0x00FC,
    kLabelSst = 0x00FD,
    kDimensions = 0x0200,
    kNumber = 0x0203,
    kLabel = 0x0204,
    kBoolErr = 0x0205,
    kString = 0x0207,
    kRk = 0x027E,
    kFormat = 0x041E,
    kBof = 0x0809,
};

constexpr quint16 kGlobalsSubstream = 0x0005;
constexpr int kMaxColumns = 256; // IV, the last column of an .xls sheet

struct Record
{
    quint16 type = 0;
    QByteArrayView body;
};

quint16 u16(QByteArrayView b, qsizetype at)
{
    return qFromLittleEndian<quint16>(b.data() + at);
}

quint32 u32(QByteArrayView b, qsizetype at)
{
    return qFromLittleEndian<quint32>(b.data() + at);
}

double f64(QByteArrayView b, qsizetype at)
{
    const quint64 bits = qFromLittleEndian<quint64>(b.data() + at);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Walks the records of a stream; stops at the end or at a record cut short.
class Records
{
public:
    Records(const QByteArray& stream, qsizetype pos) : m_stream(stream), m_pos(pos) {}

    bool next(Record& r)
    {
        if (m_pos < 0 || m_pos + 4 > m_stream.size())
            return false;
        const QByteArrayView all(m_stream);
        const quint16 type = u16(all, m_pos);
        const qsizetype size = u16(all, m_pos + 2);
        if (m_pos + 4 + size > m_stream.size())
            return false;
        r.type = type;
        r.body = all.sliced(m_pos + 4, size);
        m_pos += 4 + size;
        return true;
    }

    quint16 peekType() const
    {
        return m_pos + 4 <= m_stream.size() ? u16(QByteArrayView(m_stream), m_pos) : 0;
    }

private:
    const QByteArray& m_stream;
    qsizetype m_pos;
};

// Reads data that may run on from a record into the CONTINUE records after
// it. Character data that runs on starts each continuation with a fresh
// option byte telling whether its characters take one byte or two.
class Continued
{
public:
    explicit Continued(QList<QByteArrayView> segments) : m_segments(std::move(segments)) {}

    bool u8(quint8& v)
    {
        if (!ensure())
            return false;
        v = quint8(m_segments[m_seg][m_pos++]);
        return true;
    }

    bool u16(quint16& v)
    {
        quint8 lo, hi;
        if (!u8(lo) || !u8(hi))
            return false;
        v = quint16(lo | (hi << 8));
        return true;
    }

    bool u32(quint32& v)
    {
        quint16 lo, hi;
        if (!u16(lo) || !u16(hi))
            return false;
        v = quint32(lo) | (quint32(hi) << 16);
        return true;
    }

    bool skip(quint64 n)
    {
        while (n > 0) {
            if (!ensure())
                return false;
            const quint64 here = std::min<quint64>(n, quint64(m_segments[m_seg].size() - m_pos));
            m_pos += qsizetype(here);
            n -= here;
        }
        return true;
    }

    bool chars(int count, bool twoBytes, QString& out)
    {
        out.reserve(out.size() + count);
        while (count > 0) {
            if (m_seg >= m_segments.size())
                return false;
            const QByteArrayView seg = m_segments[m_seg];
            if (m_pos >= seg.size()) {
                ++m_seg;
                m_pos = 0;
                if (m_seg >= m_segments.size() || m_segments[m_seg].isEmpty())
                    return false;
                twoBytes = (quint8(m_segments[m_seg][0]) & 0x01) != 0;
                m_pos = 1;
                continue;
            }
            if (twoBytes) {
                if (m_pos + 2 > seg.size())
                    return false;
                out.append(QChar(char16_t(quint8(seg[m_pos]) | (quint8(seg[m_pos + 1]) << 8))));
                m_pos += 2;
            } else {
                out.append(QChar(char16_t(quint8(seg[m_pos]))));
                m_pos += 1;
            }
            --count;
        }
        return true;
    }

private:
    bool ensure()
    {
        while (m_seg < m_segments.size() && m_pos >= m_segments[m_seg].size()) {
            ++m_seg;
            m_pos = 0;
        }
        return m_seg < m_segments.size();
    }

    QList<QByteArrayView> m_segments;
    qsizetype m_seg = 0;
    qsizetype m_pos = 0;
};

// A BIFF8 string: character count (one or two bytes), option byte, optional
// run and phonetic sizes, characters, then the runs and phonetic data.
bool unicodeString(Continued& in, int countBytes, QString& out)
{
    quint16 count = 0;
    if (countBytes == 1) {
        quint8 c;
        if (!in.u8(c))
            return false;
        count = c;
    } else if (!in.u16(count)) {
        return false;
    }
    quint8 options;
    if (!in.u8(options))
        return false;
    quint16 runs = 0;
    quint32 phonetic = 0;
    if ((options & 0x08) && !in.u16(runs))
        return false;
    if ((options & 0x04) && !in.u32(phonetic))
        return false;
    if (!in.chars(count, (options & 0x01) != 0, out))
        return false;
    return in.skip(quint64(runs) * 4) && in.skip(phonetic);
}

// A BIFF5 string: character count (one or two bytes), then the bytes in the
// workbook's code page.
QString byteString(QByteArrayView body, qsizetype at, int countBytes, int codePage)
{
    if (at + countBytes > body.size())
        return {};
    const qsizetype count = countBytes == 1 ? quint8(body[at]) : u16(body, at);
    const qsizetype start = at + countBytes;
    return decodeCodePage(body.sliced(start, std::min(count, body.size() - start)), codePage);
}

QString stringAt(const Workbook& book, QByteArrayView body, qsizetype at, int countBytes)
{
    if (at > body.size())
        return {};
    if (book.version == 5)
        return byteString(body, at, countBytes, book.codePage);
    Continued in({body.sliced(at)});
    QString text;
    unicodeString(in, countBytes, text);
    return text;
}

int workbookCodePage(quint16 recorded)
{
    if (recorded == 0)
        return kAnsiCodePage;
    return recorded; // 32768 and 32769 (Mac Roman, Windows 1252) are mapped by the decoder
}

double rkValue(quint32 rk)
{
    double value;
    if (rk & 0x02) {
        value = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return (rk & 0x01) ? value / 100.0 : value;
}

QString numberCellText(const Workbook& book, quint16 xf, double value)
{
    const quint16 format = xf < book.xfFormats.size() ? book.xfFormats.at(xf) : 0;
    const auto custom = book.formats.constFind(format);
    const bool date =
        custom != book.formats.constEnd() ? isDateFormat(*custom) : isBuiltInDateFormat(format);
    return date ? dateText(value, book.date1904) : numberText(value);
}

QHash<quint32, QString> sharedStrings(const Workbook& book, const QSet<quint32>& wanted)
{
    QHash<quint32, QString> found;
    if (wanted.isEmpty() || book.sstRecords.isEmpty())
        return found;
    QList<QByteArrayView> segments;
    for (qsizetype at : book.sstRecords) {
        Records rs(book.stream, at);
        Record r;
        if (rs.next(r))
            segments.append(r.body);
    }
    Continued in(segments);
    if (!in.skip(8)) // total and unique string counts
        return found;
    const quint32 last = *std::max_element(wanted.begin(), wanted.end());
    for (quint32 i = 0; i <= last; ++i) {
        QString text;
        if (!unicodeString(in, 2, text))
            break;
        if (wanted.contains(i))
            found.insert(i, text);
    }
    return found;
}

} // namespace

WorkbookParse parseWorkbook(QByteArray stream, const QString& streamName)
{
    WorkbookParse result;
    Workbook& book = result.book;
    book.stream = std::move(stream);

    Records records(book.stream, 0);
    Record r;
    if (!records.next(r) || r.type != kBof || r.body.size() < 4) {
        result.error = u"the workbook stream does not start with a BOF record"_s;
        return result;
    }
    const quint16 version = u16(r.body, 0);
    if (version == 0x0600)
        book.version = 8;
    else if (version == 0x0500)
        book.version = 5;
    else
        book.version = streamName.compare(u"Book"_s, Qt::CaseInsensitive) == 0 ? 5 : 8;
    if (u16(r.body, 2) != kGlobalsSubstream) {
        result.error = u"the workbook stream does not start with the workbook globals"_s;
        return result;
    }

    QList<QByteArrayView> sheetRecords;
    QList<QByteArrayView> formatRecords;
    quint16 codePage = 0;
    bool inSst = false;
    qsizetype recordStart = 4 + r.body.size();
    while (records.next(r)) {
        const qsizetype thisRecord = recordStart;
        recordStart += 4 + r.body.size();
        if (r.type == kEof || r.type == kBof)
            break;
        if (r.type != kContinue)
            inSst = false;
        switch (r.type) {
        case kFilePass:
            book.encrypted = true;
            result.ok = true;
            return result;
        case kCodePage:
            if (r.body.size() >= 2)
                codePage = u16(r.body, 0);
            break;
        case kDateMode:
            if (r.body.size() >= 2)
                book.date1904 = u16(r.body, 0) == 1;
            break;
        case kBoundSheet:
            sheetRecords.append(r.body);
            break;
        case kFormat:
            formatRecords.append(r.body);
            break;
        case kXf:
            if (r.body.size() >= 4)
                book.xfFormats.append(u16(r.body, 2));
            break;
        case kSst:
            book.sstRecords = {thisRecord};
            inSst = true;
            break;
        case kContinue:
            if (inSst)
                book.sstRecords.append(thisRecord);
            break;
        default:
            break;
        }
    }

    book.codePage = workbookCodePage(codePage);
    for (QByteArrayView body : sheetRecords) {
        if (body.size() < 7)
            continue;
        BoundSheet sheet;
        sheet.offset = u32(body, 0);
        sheet.visibility = quint8(body[4]) & 0x03;
        sheet.type = quint8(body[5]);
        sheet.name = stringAt(book, body, 6, 1);
        const qsizetype at = qsizetype(sheet.offset);
        if (at + 4 > book.stream.size() || u16(QByteArrayView(book.stream), at) != kBof) {
            result.error = u"a sheet's offset does not lead to its BOF record"_s;
            return result;
        }
        book.sheets.append(sheet);
    }
    for (QByteArrayView body : formatRecords) {
        if (body.size() < 3)
            continue;
        book.formats.insert(u16(body, 0), stringAt(book, body, 2, book.version == 5 ? 1 : 2));
    }
    result.ok = true;
    return result;
}

FirstRow readFirstRow(const Workbook& book, const BoundSheet& sheet)
{
    FirstRow result;
    Records records(book.stream, qsizetype(sheet.offset));
    Record r;
    if (qsizetype(sheet.offset) >= book.stream.size() || !records.next(r) || r.type != kBof) {
        result.error = u"the sheet's offset does not lead to a BOF record"_s;
        return result;
    }

    struct Cell
    {
        QString text;
        qint64 sharedString = -1;
    };
    QMap<int, Cell> cells;
    int lastColumn = 0;     // one past the last column
    int pendingString = -1; // column of a formula whose text result follows
    int depth = 1;
    auto put = [&](int column, QString text) {
        if (column >= kMaxColumns)
            return;
        cells[column] = Cell{std::move(text), -1};
        lastColumn = std::max(lastColumn, column + 1);
    };

    while (depth > 0 && records.next(r)) {
        if (r.type == kBof) {
            ++depth; // an embedded chart's substream
            continue;
        }
        if (r.type == kEof) {
            --depth;
            continue;
        }
        if (depth > 1)
            continue;
        const QByteArrayView b = r.body;

        if (r.type == kString) {
            if (pendingString < 0)
                continue;
            QString text;
            if (book.version == 5) {
                text = byteString(b, 0, 2, book.codePage);
            } else {
                QList<QByteArrayView> segments{b};
                while (records.peekType() == kContinue && records.next(r))
                    segments.append(r.body);
                Continued in(segments);
                unicodeString(in, 2, text);
            }
            put(pendingString, text);
            pendingString = -1;
            continue;
        }
        if (r.type == kDimensions) {
            const qsizetype at = book.version == 8 ? 10 : 6;
            if (b.size() >= at + 2)
                lastColumn = std::max(lastColumn, std::min<int>(u16(b, at), kMaxColumns));
            continue;
        }
        if (b.size() < 6 || u16(b, 0) != 0)
            continue;
        const int column = u16(b, 2);
        const quint16 xf = u16(b, 4);
        switch (r.type) {
        case kLabelSst:
            if (b.size() >= 10 && column < kMaxColumns) {
                cells[column] = Cell{QString(), qint64(u32(b, 6))};
                lastColumn = std::max(lastColumn, column + 1);
            }
            break;
        case kLabel:
        case kRString:
            put(column, stringAt(book, b, 6, 2));
            break;
        case kNumber:
            if (b.size() >= 14)
                put(column, numberCellText(book, xf, f64(b, 6)));
            break;
        case kRk:
            if (b.size() >= 10)
                put(column, numberCellText(book, xf, rkValue(u32(b, 6))));
            break;
        case kMulRk:
            for (qsizetype i = 0; 4 + 6 * i + 6 <= b.size() - 2; ++i)
                put(column + int(i),
                    numberCellText(book, u16(b, 4 + 6 * i), rkValue(u32(b, 6 + 6 * i))));
            break;
        case kBoolErr:
            if (b.size() >= 8)
                put(column, b[7] ? errorText(quint8(b[6])) : booleanText(b[6] != 0));
            break;
        case kFormula:
            if (b.size() < 14)
                break;
            pendingString = -1;
            if (u16(b, 12) != 0xFFFF) {
                put(column, numberCellText(book, xf, f64(b, 6)));
                break;
            }
            switch (quint8(b[6])) {
            case 0: // the text follows in a STRING record
                put(column, QString());
                pendingString = column;
                break;
            case 1:
                put(column, booleanText(b[8] != 0));
                break;
            case 2:
                put(column, errorText(quint8(b[8])));
                break;
            default:
                put(column, QString());
                break;
            }
            break;
        default:
            break;
        }
    }

    QSet<quint32> wanted;
    for (const Cell& cell : std::as_const(cells)) {
        if (cell.sharedString >= 0)
            wanted.insert(quint32(cell.sharedString));
    }
    const QHash<quint32, QString> strings = sharedStrings(book, wanted);

    result.cells.reserve(lastColumn);
    for (int column = 0; column < lastColumn; ++column) {
        const auto it = cells.constFind(column);
        if (it == cells.constEnd())
            result.cells.append(QString());
        else if (it->sharedString >= 0)
            result.cells.append(strings.value(quint32(it->sharedString)));
        else
            result.cells.append(it->text);
    }
    result.ok = true;
    return result;
}

} // namespace lumacard::readers::biff
