/*
 * Reads Excel workbooks from BIFF2 to BIFF8 and turns their cells into text. openWorkbook()
 * chooses between a compound file and a bare older stream, and the matching parse function gathers
 * version, code page, formats and sheet list. SheetCells then starts at a sheet's offset, using
 * that workbook data, and gives out cells one by one through a queue. Cells that refer to the
 * shared string table carry only an index, which SharedStrings resolves later. readFirstRow() puts
 * these together for the first row of a sheet.
 */
#include "datasource/readers/biffworkbook.h"

#include "datasource/readers/biffcelltext.h"
#include "datasource/readers/littleendian.h"
#include "datasource/readers/textcodepage.h"

#include <QFileInfo>
#include <QIODevice>
#include <QMap>
#include <QtEndian>

#include <algorithm>
#include <cstdint>
#include <cstring>

using namespace Qt::StringLiterals;

namespace lumacard::readers::biff {

namespace {

// The substream kinds are compared with the second 16-bit field of a BOF record's body.
constexpr quint16 kGlobalsSubstream = 0x0005;
constexpr quint16 kWorksheetSubstream = 0x0010;
constexpr quint16 kWorkspaceSubstream = 0x0100; // an Excel 4.0 workbook of several sheets

// A BIFF2 to BIFF5 string: character count (one or two bytes), then the
// bytes in the workbook's code page.
QString byteString(QByteArrayView body, qsizetype at, int countBytes, int codePage)
{
    // A cut-off count gives an empty string, while a count larger than the body is reduced to the
    // bytes present.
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
    if (book.version < 8)
        return byteString(body, at, countBytes, book.codePage);
    // There is no CONTINUE source here, so the string has to end within body. If it is cut short,
    // text keeps the characters read up to that point.
    Continued in(body, at, nullptr);
    QString text;
    unicodeString(in, countBytes, &text);
    return text;
}

int workbookCodePage(quint16 recorded)
{
    // 0 is also what the parse functions start with, so it covers a workbook without a CODEPAGE
    // record.
    if (recorded == 0)
        return kAnsiCodePage;
    return recorded; // 32768 and 32769 (Mac Roman, Windows 1252) are mapped by the decoder
}

// Bit 1 chooses between a 30-bit integer and the upper 30 bits of a double, and bit 0 divides by
// 100. 0xC0E7 is 12345 with both bits set and gives 123.45; 0x3FF00000 has neither and gives 1.0.
double rkValue(quint32 rk)
{
    double value;
    if (rk & 0x02) {
        // The cast to a signed type makes the shift keep the sign: 0xFFFFFFFE becomes -1.
        value = double(qint32(rk) >> 2);
    } else {
        const quint64 bits = quint64(rk & 0xFFFFFFFCu) << 32;
        std::memcpy(&value, &bits, sizeof value);
    }
    return (rk & 0x01) ? value / 100.0 : value;
}

bool isBof(int version, quint16 type)
{
    if (version >= 5)
        return type == kBof;
    // Any of the three older types is accepted, whichever old version is given.
    // parseLegacyWorksheet() relies on this when it asks before it knows the version.
    return type == kBof2 || type == kBof3 || type == kBof4;
}

// Whether a record header lies at `at` and is a BOF record's.
bool bofAt(const Stream& stream, qint64 at, int version)
{
    char head[4];
    return at >= 0 && stream.read(at, head, 4) == 4 && isBof(version, u16(head, 0));
}

// The records that all versions' globals share; false when r is none of
// them. A FILEPASS record marks the workbook encrypted.
bool sharedGlobal(const Record& r, Workbook& book, quint16& codePage)
{
    // A record of one of these types counts as handled even when its body is too short, in which
    // case the earlier value stays.
    switch (r.type) {
    case kFilePass:
        book.encrypted = true;
        return true;
    case kCodePage:
        if (r.body.size() >= 2)
            codePage = u16(r.body, 0);
        return true;
    case kDateMode:
        if (r.body.size() >= 2)
            book.date1904 = u16(r.body, 0) == 1;
        return true;
    default:
        return false;
    }
}

} // namespace

// The first two bytes are a little-endian record type, so these pairs are the BOF types 0x0009,
// 0x0209 and 0x0409.
bool looksLikeLegacyBiff(QByteArrayView start)
{
    return start.size() >= 2 && start[0] == '\x09' &&
           (start[1] == '\x00' || start[1] == '\x02' || start[1] == '\x04');
}

// Makes one pass over the globals and stops at their EOF or at the next BOF. Names and formats are
// decoded only after that pass.
WorkbookParse parseWorkbook(const Stream& stream, const QString& streamName)
{
    WorkbookParse result;
    Workbook& book = result.book;

    Records records(stream, 0);
    Record r;
    if (!records.next(r) || r.type != kBof || r.body.size() < 4) {
        result.error = u"文件已损坏：工作簿数据的开头不是BOF记录。"_s;
        return result;
    }
    const quint16 version = u16(r.body, 0);
    // For any other version number the stream's name decides: "Book" means BIFF5, everything else
    // BIFF8.
    if (version == 0x0600)
        book.version = 8;
    else if (version == 0x0500)
        book.version = 5;
    else
        book.version = streamName.compare(u"Book"_s, Qt::CaseInsensitive) == 0 ? 5 : 8;
    if (u16(r.body, 2) != kGlobalsSubstream) {
        result.error = u"文件已损坏：工作簿数据的开头不是工作簿的全局信息。"_s;
        return result;
    }

    // Bodies are copied because a record's view ends with the next read. They wait here because
    // their text depends on the code page, which is known for certain only after the loop.
    QList<QByteArray> sheetRecords;
    QList<QByteArray> formatRecords;
    quint16 codePage = 0;
    while (records.next(r)) {
        if (r.type == kEof || r.type == kBof)
            break;
        if (sharedGlobal(r, book, codePage)) {
            if (book.encrypted) {
                // An encrypted workbook counts as parsed, and openWorkbook() turns the flag into
                // its own message. Nothing after the FILEPASS record is read.
                result.ok = true;
                return result;
            }
            continue;
        }
        switch (r.type) {
        case kBoundSheet:
            sheetRecords.append(r.body.toByteArray());
            break;
        case kFormat:
            formatRecords.append(r.body.toByteArray());
            break;
        case kXf:
            // A cell's XF index is a position in this list, so the order of the records must be
            // kept.
            if (r.body.size() >= 4)
                book.xfFormats.append(u16(r.body, 2));
            break;
        case kSst:
            // SharedStrings starts at this record, header included, and reads the table only when
            // a string is asked for.
            book.sstOffset = records.recordStart();
            break;
        default:
            break;
        }
    }

    book.codePage = workbookCodePage(codePage);
    for (const QByteArray& body : std::as_const(sheetRecords)) {
        // Six bytes of fixed fields and at least the name's length byte are needed.
        if (body.size() < 7)
            continue;
        BoundSheet sheet;
        sheet.offset = u32(body, 0);
        sheet.visibility = quint8(body[4]) & 0x03;
        sheet.type = quint8(body[5]);
        sheet.name = stringAt(book, body, 6, 1);
        // Checked for every listed sheet, whatever its type, so a single wrong offset makes the
        // whole workbook fail.
        if (!bofAt(stream, qint64(sheet.offset), book.version)) {
            result.error = u"文件已损坏：找不到其中一个工作表的开头。"_s;
            return result;
        }
        book.sheets.append(sheet);
    }
    for (const QByteArray& body : std::as_const(formatRecords)) {
        if (body.size() < 3)
            continue;
        // The format's index comes first, then its text, whose length takes one byte in BIFF5 and
        // two in BIFF8.
        book.formats.insert(u16(body, 0), stringAt(book, body, 2, book.version == 5 ? 1 : 2));
    }
    result.ok = true;
    return result;
}

// These files have no separate globals: formats, XF records and cells share one substream. The
// function therefore reads through to the closing EOF, and SheetCells later walks the same records
// again for the cells.
WorkbookParse parseLegacyWorksheet(const Stream& stream, const QString& sheetName)
{
    WorkbookParse result;
    Workbook& book = result.book;
    Records records(stream, 0);
    Record r;
    if (!records.next(r) || !isBof(2, r.type) || r.body.size() < 4) {
        result.error = u"文件已损坏：不是有效的Excel 2.1-4.0工作表。"_s;
        return result;
    }
    book.version = r.type == kBof2 ? 2 : r.type == kBof3 ? 3 : 4;
    const quint16 substream = u16(r.body, 2);
    if (substream == kWorkspaceSubstream) {
        result.error = u"不能读取含多个工作表的Excel 4.0工作簿，"
                       u"请在Excel中另存为Excel 97-2003工作簿（.xls）。"_s;
        return result;
    }
    if (substream != kWorksheetSubstream) {
        result.error = u"这个Excel 2.1-4.0文件中没有工作表。"_s;
        return result;
    }

    // The formats are numbered in the order of their records.
    QList<QByteArray> formatRecords;
    // Runs parallel to formatRecords and holds the offset at which each format's string starts.
    QList<qsizetype> formatStarts;
    quint16 codePage = 0;
    // The sheet's own BOF has been read already. Embedded substreams raise the depth and their EOF
    // lowers it, and 0 means the sheet is complete.
    int depth = 1;
    while (depth > 0 && records.next(r)) {
        if (isBof(book.version, r.type)) {
            ++depth;
            continue;
        }
        if (r.type == kEof) {
            --depth;
            continue;
        }
        if (depth > 1)
            continue;
        if (sharedGlobal(r, book, codePage)) {
            if (book.encrypted) {
                result.ok = true;
                return result;
            }
            continue;
        }
        switch (r.type) {
        case kFormat2:
            formatRecords.append(r.body.toByteArray());
            formatStarts.append(0);
            break;
        case kFormat:
            formatRecords.append(r.body.toByteArray());
            formatStarts.append(2); // two bytes Excel 4.0 does not use
            break;
        case kXf3:
        case kXf4:
            // A short record still adds an entry, as leaving it out would shift the index of every
            // XF after it.
            book.xfFormats.append(r.body.size() >= 2 ? quint8(r.body[1]) : 0);
            break;
        default:
            break;
        }
    }
    // The stream ended, or a record was cut short, before the sheet's EOF.
    if (depth > 0) {
        result.error = u"文件已损坏：这个Excel 2.1-4.0文件不完整。"_s;
        return result;
    }
    book.codePage = workbookCodePage(codePage);
    for (qsizetype i = 0; i < formatRecords.size(); ++i)
        book.formats.insert(quint16(i),
                            byteString(formatRecords.at(i), formatStarts.at(i), 1, book.codePage));
    // The sheet starts at offset 0, where SheetCells finds the BOF that was checked above.
    book.sheets.append(BoundSheet{sheetName, 0, 0, quint8(SheetType::Worksheet)});
    result.ok = true;
    return result;
}

// The record reader keeps a reference to stream, so stream must outlive this object.
SheetCells::SheetCells(const Workbook& book, const Stream& stream, const BoundSheet& sheet,
                       std::function<bool(int, int)> decode)
    : m_book(book), m_records(stream, qint64(sheet.offset)), m_decode(std::move(decode))
{
}

// Has to succeed before next() is used: it consumes the sheet's BOF and sets the depth to 1, and
// next() reads no records at a depth of 0 or less.
bool SheetCells::open(QString* error)
{
    Record r;
    if (!m_records.next(r) || !isBof(m_book.version, r.type)) {
        *error = u"文件已损坏：找不到这个工作表的开头。"_s;
        return false;
    }
    m_depth = 1;
    return true;
}

SheetCells::Event SheetCells::next(Cell& cell)
{
    // A queue is needed because a record may give no cell, one cell or, with MULRK, many. Records
    // are handled until something is waiting.
    while (m_queueHead >= m_queue.size()) {
        m_queue.clear();
        m_queueHead = 0;
        if (m_ended)
            return Event::End;
        Record r;
        if (m_depth <= 0 || !m_records.next(r)) {
            // The last formula may still be waiting for its text. The loop then runs again to
            // deliver it before End is reported.
            flushPendingFormula();
            m_ended = true;
            continue;
        }
        handle(r);
    }
    Cell& front = m_queue[m_queueHead++];
    // A negative row is the marker that handle() queues at the end of a block, not a cell.
    if (front.row < 0)
        return Event::BlockEnd;
    cell = std::move(front);
    return Event::Cell;
}

int SheetCells::formatOfXf(quint16 xf) const
{
    // An XF index the workbook does not have falls back to format 0.
    return xf < m_book.xfFormats.size() ? m_book.xfFormats.at(xf) : 0;
}

QString SheetCells::numberText(int format, double value) const
{
    const auto custom = m_book.formats.constFind(quint16(format));
    // The last argument lets built-in formats count as dates only from BIFF5 on.
    return formattedNumberText(value, format,
                               custom != m_book.formats.constEnd() ? &*custom : nullptr,
                               m_book.date1904, m_book.version >= 5);
}

// Runs after the STRING record, and also before a new formula, at a block end and at the end of
// the sheet. A formula whose STRING never comes is thus still given out.
void SheetCells::flushPendingFormula()
{
    if (m_pendingFormula) {
        m_queue.append(std::move(*m_pendingFormula));
        m_pendingFormula.reset();
    }
}

// Takes one record and adds whatever it yields to the queue. The structural records come first and
// return early; what remains is treated as a cell record of the sheet itself.
void SheetCells::handle(const Record& r)
{
    const int version = m_book.version;
    if (isBof(version, r.type)) {
        ++m_depth; // an embedded chart's substream
        return;
    }
    if (r.type == kEof) {
        --m_depth;
        return;
    }
    // Only the sheet's own level counts; records of an embedded substream are dropped.
    if (m_depth > 1)
        return;
    const QByteArrayView b = r.body;

    if ((version == 2 && r.type == kString2) || (version > 2 && r.type == kString)) {
        if (!m_pendingFormula)
            return;
        // An unwanted cell skips the decoding but is queued all the same, so that its position is
        // still reported.
        if (m_pendingFormula->decoded) {
            if (version == 8) {
                // A long text may run on, so CONTINUE records are taken straight from m_records,
                // and next() will not see them again.
                Continued in(b, 0, &m_records);
                unicodeString(in, 2, &m_pendingFormula->text);
            } else {
                m_pendingFormula->text = byteString(b, 0, version == 2 ? 1 : 2, m_book.codePage);
            }
        }
        flushPendingFormula();
        return;
    }
    if ((version == 2 && r.type == kDimensions2) || (version > 2 && r.type == kDimensions)) {
        // The end column follows three fields. In BIFF8 the two row fields take 4 bytes each,
        // which puts it at 10; before that every field takes 2, which puts it at 6.
        const qsizetype at = version == 8 ? 10 : 6;
        if (b.size() >= at + 2)
            m_declaredColumns = std::max(m_declaredColumns, std::min<int>(u16(b, at), kMaxColumns));
        return;
    }
    if (version >= 5 && r.type == kIndex) {
        // An INDEX record counts only ahead of the first cell. Without it, DBCELL records are not
        // taken as block ends.
        if (!m_anyCell)
            m_indexed = true;
        return;
    }
    if (version >= 5 && r.type == kDbCell) {
        if (m_indexed) {
            // The waiting formula belongs to this block, so it must enter the queue before the
            // marker.
            flushPendingFormula();
            m_completeThrough = m_maxRow;
            Cell blockEnd;
            blockEnd.row = -1;
            m_queue.append(blockEnd);
        }
        return;
    }

    // Every cell record starts with the row and the column, then the XF
    // index (BIFF2: three bytes of cell attributes).
    const qsizetype head = version == 2 ? 7 : 6;
    if (b.size() < head)
        return;
    const int row = u16(b, 0);
    const int column = u16(b, 2);
    // Called only for number cells that are decoded. BIFF2 keeps the format number in the low six
    // bits of its second attribute byte.
    const auto format = [&] {
        return version == 2 ? (quint8(b[5]) & 0x3F) : formatOfXf(u16(b, 4));
    };
    // A new cell in the queue, or nullptr past the last column.
    auto push = [&](int at) -> Cell* {
        if (at >= kMaxColumns)
            return nullptr;
        m_anyCell = true;
        m_maxRow = std::max(m_maxRow, row);
        // The pointer returned is good only until the queue grows again, so a caller finishes with
        // one cell before it pushes the next.
        Cell& cell = m_queue.emplace_back();
        cell.row = row;
        cell.column = at;
        // The caller's choice is asked once per cell; the number and text branches below skip
        // their conversion when it is false.
        cell.decoded = m_decode(row, at);
        return &cell;
    };
    // result is the offset of the formula's 8-byte cached value: 7 in BIFF2 and 6 otherwise.
    auto formula = [&](qsizetype result) {
        // Flushing first keeps the cells in file order, and it must not happen after push(),
        // because growing the queue could move the new cell.
        flushPendingFormula();
        Cell* cell = push(column);
        if (!cell)
            return;
        // A double whose top 16 bits are all ones is not a number, so this pattern is free to mark
        // other results; the first byte then tells which kind.
        if (u16(b, result + 6) != 0xFFFF) {
            if (cell->decoded)
                cell->text = numberText(format(), f64(b, result));
            return;
        }
        switch (quint8(b[result])) {
        case 0: // the text follows in a STRING record
            // The cell leaves the queue until its STRING record is read, as next() would otherwise
            // give it out without text.
            m_pendingFormula = std::move(*cell);
            m_queue.removeLast();
            break;
        case 1:
            cell->text = booleanText(b[result + 2] != 0);
            break;
        case 2:
            cell->text = errorText(quint8(b[result + 2]));
            break;
        default:
            break;
        }
    };

    if (version == 2) {
        switch (r.type) {
        case kLabel2:
            // push() runs before the test, so cells that are not decoded still count for the row
            // and block tracking.
            if (Cell* cell = push(column); cell && cell->decoded)
                cell->text = byteString(b, 7, 1, m_book.codePage);
            break;
        case kNumber2:
            if (b.size() >= 15)
                if (Cell* cell = push(column); cell && cell->decoded)
                    cell->text = numberText(format(), f64(b, 7));
            break;
        case kInteger2:
            if (b.size() >= 9)
                if (Cell* cell = push(column); cell && cell->decoded)
                    cell->text = numberText(format(), u16(b, 7));
            break;
        case kBoolErr2:
            // The second byte tells an error code from a truth value, and the first byte holds
            // either.
            if (b.size() >= 9)
                if (Cell* cell = push(column); cell && cell->decoded)
                    cell->text = b[8] ? errorText(quint8(b[7])) : booleanText(b[7] != 0);
            break;
        case kFormula:
            if (b.size() >= 15)
                formula(7);
            break;
        default:
            break;
        }
        return;
    }

    switch (r.type) {
    case kLabelSst:
        if (version == 8 && b.size() >= 10)
            if (Cell* cell = push(column); cell && cell->decoded)
                cell->sharedString = qint64(u32(b, 6));
        break;
    case kLabel:
    case kRString:
        if (Cell* cell = push(column); cell && cell->decoded)
            cell->text = stringAt(m_book, b, 6, 2);
        break;
    case kNumber:
        if (b.size() >= 14)
            if (Cell* cell = push(column); cell && cell->decoded)
                cell->text = numberText(format(), f64(b, 6));
        break;
    case kRk:
        if (b.size() >= 10)
            if (Cell* cell = push(column); cell && cell->decoded)
                cell->text = numberText(format(), rkValue(u32(b, 6)));
        break;
    case kMulRk:
        // The body holds row and first column, then pairs of XF index and RK number of 6 bytes
        // each, then 2 bytes for the last column. A body of 18 bytes passes for i = 0 and 1 and
        // stops at 2, so it gives two cells.
        for (qsizetype i = 0; 4 + 6 * i + 6 <= b.size() - 2; ++i) {
            if (Cell* cell = push(column + int(i)); cell && cell->decoded)
                cell->text = numberText(formatOfXf(u16(b, 4 + 6 * i)), rkValue(u32(b, 6 + 6 * i)));
        }
        break;
    case kBoolErr:
        if (b.size() >= 8)
            if (Cell* cell = push(column); cell && cell->decoded)
                cell->text = b[7] ? errorText(quint8(b[6])) : booleanText(b[6] != 0);
        break;
    case kFormula:
    case kFormula3:
    case kFormula4:
        // The record type has to fit the version: 0x0006 from BIFF5 on, the other two only in
        // BIFF3 and 4.
        if (b.size() >= 14 && (r.type == kFormula) == (version >= 5))
            formula(6);
        break;
    default:
        break;
    }
}

namespace {
constexpr qsizetype kSstHeader = 8; // total and unique string counts
} // namespace

// Serves the table's copied bodies as a CONTINUE source and has the table copy another record when
// it runs out. Each instance has its own place, so text() can reread an old string without
// disturbing the walk.
class SharedStrings::Kept final : public ContinueRecords
{
public:
    Kept(SharedStrings& table, qsizetype next) : m_table(table), m_next(next) {}

    bool nextContinue(QByteArrayView& body, qint64& start) override
    {
        if (m_next >= m_table.m_bodies.size() && !m_table.keepNextRecord())
            return false;
        // The view points into a copy held by the table. Adding more bodies does not move those
        // bytes, so earlier views stay valid.
        body = m_table.m_bodies.at(m_next);
        start = m_table.m_bodyStarts.at(m_next);
        ++m_next;
        return true;
    }

private:
    SharedStrings& m_table;
    qsizetype m_next;
};

// Nothing is read yet. The record reader keeps a reference to stream, which must outlive this
// object.
SharedStrings::SharedStrings(const Workbook& book, const Stream& stream)
    : m_sstOffset(book.sstOffset), m_records(stream, book.sstOffset)
{
}

SharedStrings::~SharedStrings() = default;

// The first call takes the SST record itself; later calls take only CONTINUE records directly
// behind it.
bool SharedStrings::keepNextRecord()
{
    Record r;
    if (m_sstOffset < 0 || (!m_bodies.isEmpty() && m_records.peekType() != kContinue) ||
        !m_records.next(r))
        return false;
    // Starts count body bytes alone, without record headers: after an SST body of 8224 bytes the
    // next body starts at 8224.
    const qint64 start = m_bodies.isEmpty() ? 0 : m_bodyStarts.last() + m_bodies.last().size();
    if (start + r.body.size() > qint64(UINT32_MAX))
        return false; // far more than a reading may hold
    m_bodyStarts.append(quint32(start));
    m_bodies.append(r.body.toByteArray());
    return true;
}

// Finds where strings start, up to index, and remembers each place, so no string is walked twice.
// Once the table ends or a string is broken, m_ended stays set and later indexes fail.
bool SharedStrings::walkTo(quint32 index)
{
    if (!m_walk && !m_ended) {
        m_ended = !keepNextRecord();
        if (!m_ended) {
            // Starts at body 1, because the walk is given body 0 directly.
            m_walkSource = std::make_unique<Kept>(*this, 1);
            m_walk.emplace(m_bodies.first(), 0, m_walkSource.get());
            // A new Continued reports -1 for its first record, which would make every start in
            // body 0 one too low.
            m_walk->setRecordStart(0);
            m_ended = !m_walk->skip(kSstHeader);
        }
    }
    while (!m_ended && qint64(index) >= m_stringStarts.size()) {
        // Taken before the string is read. If the previous string ended exactly at the end of a
        // body, this equals the start of the next body, which is where text() looks for it.
        const qint64 at = m_walk->recordStart() + m_walk->offset();
        m_ended = !unicodeString(*m_walk, 2, nullptr);
        if (!m_ended)
            m_stringStarts.append(quint32(at));
    }
    return qint64(index) < m_stringStarts.size();
}

QString SharedStrings::text(quint32 index)
{
    if (!walkTo(index))
        return {};
    const quint32 at = m_stringStarts.at(index);
    // Finds the last body that starts at or before the string. With starts 0, 8224 and 16448, a
    // string at 9000 lies in body 1 at offset 776.
    const qsizetype body = std::upper_bound(m_bodyStarts.cbegin(), m_bodyStarts.cend(), at) -
                           m_bodyStarts.cbegin() - 1;
    Kept more(*this, body + 1);
    Continued in(m_bodies.at(body), qsizetype(at - m_bodyStarts.at(body)), &more);
    QString text;
    unicodeString(in, 2, &text); // it was walked, so it decodes
    return text;
}

FirstRow readFirstRow(const Workbook& book, const Stream& stream, const BoundSheet& sheet)
{
    FirstRow result;
    // Only row 0 has its text decoded; cells of other rows are passed through for their positions.
    SheetCells cells(book, stream, sheet, [](int row, int) { return row == 0; });
    if (!cells.open(&result.error))
        return result;
    // Sorted by column because cells may come in any order; a later cell for the same column
    // replaces the earlier one.
    QMap<int, Cell> row;
    int lastColumn = 0; // one past the last column
    bool blocks = false;
    // Row 0 is handled apart, so 1 is the lowest row the order check can meet.
    int lastRow = 1;
    result.rowsInOrder = true;
    Cell cell;
    for (auto event = cells.next(cell); event != SheetCells::Event::End; event = cells.next(cell)) {
        if (event == SheetCells::Event::BlockEnd) {
            blocks = true;
            // The first row is complete, so the rest of the sheet need not be read.
            if (cells.completeThrough() >= 0)
                break;
            continue;
        }
        if (cell.row != 0) {
            result.rowsInOrder = result.rowsInOrder && cell.row >= lastRow;
            lastRow = cell.row;
            continue;
        }
        lastColumn = std::max(lastColumn, cell.column + 1);
        row.insert(cell.column, cell);
    }
    // The declared width can add empty columns at the end but never cuts off cells that were
    // found.
    lastColumn = std::max(lastColumn, cells.declaredColumns());
    // A walk that stopped at a block end has not seen every row, so the order is confirmed only
    // when no block marker came.
    result.rowsInOrder = result.rowsInOrder && !blocks;

    SharedStrings strings(book, stream);
    result.cells.reserve(lastColumn);
    for (int column = 0; column < lastColumn; ++column) {
        const auto it = row.constFind(column);
        // Columns without a cell get a null string, which keeps list positions equal to column
        // numbers.
        if (it == row.constEnd())
            result.cells.append(QString());
        else if (it->sharedString >= 0)
            result.cells.append(strings.text(quint32(it->sharedString)));
        else
            result.cells.append(it->text);
    }
    result.ok = true;
    return result;
}

std::unique_ptr<OpenedWorkbook> openWorkbook(QIODevice& device, const QString& fileName)
{
    constexpr int kMaxSheetName = 31;
    auto opened = std::make_unique<OpenedWorkbook>();
    // "Workbook" stands first, so it is preferred when a file holds both streams.
    CompoundStream compound = openCompoundStream(device, {u"Workbook"_s, u"Book"_s});
    WorkbookParse parse;
    if (compound.status == CompoundStatus::NotCompound) {
        char start[4] = {};
        const qint64 got = device.seek(0) ? device.read(start, sizeof start) : 0;
        // A failed read counts as zero bytes, and an empty or short head then matches neither of
        // the signatures below.
        const QByteArrayView head(start, std::max<qint64>(got, 0));
        if (head == QByteArrayView("PK\x03\x04", 4)) {
            opened->error = u"这是.xlsx文件，请另存为Excel 97-2003工作簿（.xls）。"_s;
            return opened;
        }
        if (!looksLikeLegacyBiff(head)) {
            opened->error =
                u"这不是Excel工作簿。如果Excel能打开它，请另存为Excel 97-2003工作簿（.xls）。"_s;
            return opened;
        }
        opened->stream = Stream::wholeDevice(device);
        // Excel names the one sheet of such a file after the file.
        parse = parseLegacyWorksheet(opened->stream,
                                     QFileInfo(fileName).completeBaseName().left(kMaxSheetName));
    } else if (compound.status != CompoundStatus::Ok) {
        opened->error = compound.error;
        return opened;
    } else {
        opened->stream = std::move(compound.stream);
        parse = parseWorkbook(opened->stream, compound.name);
    }
    if (!parse.ok) {
        opened->error = parse.error;
        return opened;
    }
    // Tested only after parse.ok, since the parse functions report success for an encrypted
    // workbook.
    if (parse.book.encrypted) {
        opened->error = u"工作簿已加密，请先在Excel中去掉密码。"_s;
        return opened;
    }
    opened->book = std::move(parse.book);
    for (const BoundSheet& sheet : std::as_const(opened->book.sheets)) {
        // Other sheet types stay in book.sheets but are not offered as worksheets.
        if (sheet.type == quint8(SheetType::Worksheet))
            opened->worksheets.append(sheet);
    }
    opened->opened = true;
    return opened;
}

QString unopenedFileError(const QString& path)
{
    // A directory is no file either, so it gets the message that nothing was found.
    return QFileInfo(path).isFile() ? u"无法打开工作簿文件，请检查是否有读取它的权限。"_s
                                    : u"找不到工作簿文件。"_s;
}

} // namespace lumacard::readers::biff
