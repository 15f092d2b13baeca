#include "datasource/readers/textrecords.h"

#include "datasource/readers/textcodepage.h"

#include <QIODevice>

namespace lumacard::readers {

namespace {

constexpr qint64 kReadBlock = 64 * 1024;
// Undecoded bytes held back at most while no safe place to cut them turns up.
constexpr qsizetype kMaxPending = 1024 * 1024;

// How many of the bytes can be decoded now without cutting a character in two. In every
// byte-oriented code page the driver knows (GBK, GB18030, Big5, Shift-JIS, UHC, the
// single-byte ones) a byte below 0x30 is never part of a multi-byte character, and line
// breaks, blanks, commas and quotes are such bytes. UTF-8 and UTF-16 are cut exactly.
qsizetype decodableLength(const QByteArray& bytes, int codePage)
{
    if (codePage == kUtf16LECodePage || codePage == kUtf16BECodePage) {
        qsizetype length = bytes.size() & ~qsizetype(1);
        if (length >= 2) {
            const int high = codePage == kUtf16LECodePage ? 1 : 0;
            const uchar lead = uchar(bytes[length - 2 + high]);
            if (lead >= 0xD8 && lead <= 0xDB) // a high surrogate waits for its partner
                length -= 2;
        }
        return length;
    }
    if (codePage == kUtf8CodePage) {
        // The last lead byte among the last three, when its sequence is not complete yet.
        for (qsizetype i = bytes.size() - 1; i >= 0 && i >= bytes.size() - 3; --i) {
            const uchar byte = uchar(bytes[i]);
            if (byte < 0x80)
                break;
            if (byte >= 0xC0) {
                const qsizetype needed = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
                return bytes.size() - i < needed ? i : bytes.size();
            }
        }
        return bytes.size();
    }
    for (qsizetype i = bytes.size() - 1; i >= 0; --i) {
        if (uchar(bytes[i]) < 0x30)
            return i + 1;
    }
    return bytes.size() >= kMaxPending ? bytes.size() : 0;
}

} // namespace

DelimitedRecords::DelimitedRecords(const TextFormat& format, int maxColumns,
                                   qsizetype maxCellLength)
    : m_delimiter(format.delimiter), m_qualifier(format.qualifier),
      m_fixedLength(format.fixedLength), m_maxColumns(maxColumns), m_maxCellLength(maxCellLength)
{
}

void DelimitedRecords::keepOnly(const QList<int>& positions)
{
    m_kept.clear();
    for (const int position : positions) {
        if (position < 0 || position >= m_maxColumns)
            continue;
        if (position >= m_kept.size())
            m_kept.resize(position + 1, false);
        m_kept[position] = true;
    }
    if (m_kept.isEmpty()) // nothing wanted: keep one empty cell, to tell lines from blank ones
        m_kept.append(false);
}

void DelimitedRecords::endCell()
{
    const qsizetype stored = m_kept.isEmpty() ? m_maxColumns : m_kept.size();
    if (m_cellIndex < stored)
        m_cells.append(m_cell);
    m_cell.clear();
    ++m_cellIndex;
    m_cellStart = true;
}

bool DelimitedRecords::endRecord(const RecordSink& sink)
{
    if (m_anything)
        endCell();
    const bool more = sink(m_cells);
    m_cells.clear();
    m_cell.clear();
    m_cellIndex = 0;
    m_cellStart = true;
    m_anything = false;
    m_quoted = false;
    m_quoteInQuoted = false;
    return more;
}

bool DelimitedRecords::feed(QStringView text, bool atEnd, const RecordSink& sink)
{
    for (const QChar c : text) {
        if (m_afterCarriageReturn) {
            m_afterCarriageReturn = false;
            if (c == u'\n')
                continue;
        }
        const bool kept = m_kept.isEmpty() ? m_cellIndex < m_maxColumns
                                           : m_cellIndex < m_kept.size() && m_kept[m_cellIndex];
        if (m_quoted) {
            if (m_quoteInQuoted) {
                m_quoteInQuoted = false;
                if (c == *m_qualifier) {
                    if (kept && m_cell.size() < m_maxCellLength)
                        m_cell.append(c);
                    continue;
                }
                m_quoted = false; // that qualifier closed the cell; c follows it
            } else {
                if (c == *m_qualifier)
                    m_quoteInQuoted = true;
                else if (kept && m_cell.size() < m_maxCellLength)
                    m_cell.append(c);
                continue;
            }
        }
        if (c == u'\r' || c == u'\n') {
            m_afterCarriageReturn = c == u'\r';
            if (!endRecord(sink))
                return false;
            continue;
        }
        m_anything = true;
        if (!m_fixedLength && c == m_delimiter) {
            endCell();
            continue;
        }
        if (m_cellStart && m_qualifier && c == *m_qualifier) {
            m_quoted = true;
            m_cellStart = false;
            continue;
        }
        m_cellStart = false;
        if (kept && m_cell.size() < m_maxCellLength)
            m_cell.append(c);
    }
    if (atEnd && (m_anything || m_quoted))
        return endRecord(sink);
    return true;
}

RecordsRead readText(QIODevice& file, int codePage, qint64 maxBytes, qint64 blockSize,
                     const TextSink& sink)
{
    QByteArray pending;
    QByteArray block(std::max(blockSize, qint64(1)), Qt::Uninitialized);
    qint64 total = 0;
    while (true) {
        qint64 wanted = block.size();
        if (maxBytes >= 0)
            wanted = std::min(wanted, maxBytes - total);
        const qint64 count = wanted > 0 ? file.read(block.data(), wanted) : 0;
        if (count < 0)
            return RecordsRead::Unreadable;
        total += count;
        const bool atEnd = count == 0 || file.atEnd() || (maxBytes >= 0 && total >= maxBytes);
        pending.append(block.constData(), count);
        const qsizetype length = atEnd ? pending.size() : decodableLength(pending, codePage);
        const QString text = decodeCodePage(QByteArrayView(pending).first(length), codePage);
        pending.remove(0, length);
        if (!sink(text, atEnd))
            return RecordsRead::Stopped;
        if (atEnd)
            return RecordsRead::ToTheEnd;
    }
}

RecordsRead readRecords(QIODevice& file, const TextFormat& format, qint64 maxBytes,
                        DelimitedRecords& parser, const RecordSink& sink)
{
    return readText(file, format.codePage, maxBytes, kReadBlock,
                    [&](QStringView text, bool atEnd) { return parser.feed(text, atEnd, sink); });
}

} // namespace lumacard::readers
