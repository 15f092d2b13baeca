#include "datasource/readers/textrecords.h"

#include "datasource/readers/textcodepage.h"

#include <QIODevice>

#include <algorithm>
#include <bit>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace lumacard::readers {

namespace {

constexpr qint64 kReadBlock = qint64(64) * 1024;
// Undecoded bytes held back at most while no safe place to cut them turns up.
constexpr qsizetype kMaxPending = qsizetype(1024) * 1024;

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

void DelimitedRecords::emptyCell()
{
    // A text nobody else holds keeps its buffer for the next cell.
    if (m_cell.isDetached())
        m_cell.resize(0);
    else
        m_cell = QString();
}

void DelimitedRecords::endCell(QStringView rest)
{
    const qsizetype stored = m_kept.isEmpty() ? m_maxColumns : m_kept.size();
    if (m_cellIndex < stored) {
        if (m_cellCount == m_cells.size())
            m_cells.emplace_back();
        QString& place = m_cells[m_cellCount++];
        if (m_cell.isEmpty()) {
            // The whole cell is rest: written over the text the place held before, when
            // nobody else holds it.
            if (!place.isDetached())
                place = QString();
            place.resize(rest.size());
            std::copy(rest.begin(), rest.end(), place.begin());
        } else {
            // What the place held before becomes the next cell's buffer.
            m_cell.append(rest);
            place.swap(m_cell);
            emptyCell();
        }
    }
    ++m_cellIndex;
    m_cellStart = true;
}

bool DelimitedRecords::endRecord(const RecordSink& sink, QStringView rest)
{
    if (m_anything)
        endCell(rest);
    if (m_cells.size() > m_cellCount)
        m_cells.resize(m_cellCount);
    const bool more = sink(m_cells);
    m_cellCount = 0;
    emptyCell();
    m_cellIndex = 0;
    m_cellStart = true;
    m_anything = false;
    m_quoted = false;
    m_quoteInQuoted = false;
    return more;
}

bool DelimitedRecords::feed(QStringView text, bool atEnd, const RecordSink& sink)
{
    // The characters a cell keeps are taken in runs of the text, each added to the cell at
    // once: when the run breaks, the cell ends, and at the end of the text.
    qsizetype runStart = 0;
    qsizetype runEnd = 0;
    const auto flushRun = [&] {
        if (runEnd > runStart)
            m_cell.append(text.sliced(runStart, runEnd - runStart));
        runStart = runEnd = 0;
    };
    // The run not yet added, for the cell that ends now; it is taken.
    const auto takeRun = [&] {
        const QStringView run = text.sliced(runStart, runEnd - runStart);
        runStart = runEnd = 0;
        return run;
    };
    // Keeps text[from, to), as far as the cell has room.
    const auto keep = [&](qsizetype from, qsizetype to) {
        to = std::min(to, from + m_maxCellLength - m_cell.size() - (runEnd - runStart));
        if (to <= from)
            return;
        if (runEnd != from || runEnd == runStart) {
            flushRun();
            runStart = from;
        }
        runEnd = to;
    };
    // Where the plain characters from i end: at a delimiter, a line break or the text's end.
    // A character above all three is none of them.
    const char16_t highest =
        std::max({u'\r', u'\n', m_fixedLength ? u'\n' : m_delimiter.unicode()});
    const auto plainEnd = [&](qsizetype i) {
        while (i < text.size()) {
#ifdef __SSE2__
            // Eight characters at a time up to the first that is not above all three.
            const __m128i bias = _mm_set1_epi16(short(0x8000));
            const __m128i top = _mm_set1_epi16(short(highest ^ 0x8000));
            while (i + 8 <= text.size()) {
                const __m128i eight =
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.utf16() + i));
                const unsigned notAbove =
                    ~unsigned(_mm_movemask_epi8(_mm_cmpgt_epi16(_mm_xor_si128(eight, bias), top))) &
                    0xFFFFu;
                if (notAbove != 0) {
                    i += std::countr_zero(notAbove) / 2;
                    break;
                }
                i += 8;
            }
            if (i == text.size())
                break;
#endif
            const QChar c = text[i];
            if (c.unicode() <= highest &&
                (c == u'\r' || c == u'\n' || (!m_fixedLength && c == m_delimiter)))
                break;
            ++i;
        }
        return i;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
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
                    if (kept)
                        keep(i, i + 1);
                    continue;
                }
                m_quoted = false; // that qualifier closed the cell; c follows it
            } else {
                if (c == *m_qualifier) {
                    m_quoteInQuoted = true;
                    continue;
                }
                // Up to the next qualifier at once.
                qsizetype end = i + 1;
                while (end < text.size() && text[end] != *m_qualifier)
                    ++end;
                if (kept)
                    keep(i, end);
                i = end - 1;
                continue;
            }
        }
        if (c == u'\r' || c == u'\n') {
            m_afterCarriageReturn = c == u'\r';
            if (!endRecord(sink, takeRun()))
                return false;
            continue;
        }
        m_anything = true;
        if (!m_fixedLength && c == m_delimiter) {
            endCell(takeRun());
            continue;
        }
        if (m_cellStart && m_qualifier && c == *m_qualifier) {
            m_quoted = true;
            m_cellStart = false;
            continue;
        }
        m_cellStart = false;
        const qsizetype end = plainEnd(i + 1);
        if (kept)
            keep(i, end);
        i = end - 1;
    }
    flushRun();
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
