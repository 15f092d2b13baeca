/*
 * Walks a BIFF stream record by record through a sliding window and decodes values that may spill
 * over into CONTINUE records. Records moves the window forward and hands out views into it, which
 * the next call may invalidate. Continued reads numbers and characters from one record body and
 * asks its ContinueRecords source for the next body when that one is used up. unicodeString builds
 * on it to read or skip a whole string.
 */
#include "datasource/readers/biffrecords.h"

#include <QtEndian>

#include <algorithm>

namespace lumacard::readers::biff {

namespace {
// The usual window, not a limit: a record can take 4 + 65535 = 65539 bytes, and fill() then
// enlarges the window to fit.
constexpr qint64 kWindow = qint64(64) * 1024;
constexpr qint64 kRecordHeader = 4;
} // namespace

bool Records::fill(qint64 pos, qint64 n)
{
    if (pos < 0 || pos + n > m_stream.size())
        return false;
    if (pos >= m_windowStart && pos + n <= m_windowStart + m_window.size())
        return true;
    const qint64 want = std::min(std::max(n, kWindow), m_stream.size() - pos);
    m_window.resize(qsizetype(want));
    m_windowStart = pos;
    if (m_stream.read(pos, m_window.data(), want) != want) {
        // An empty window matches no later request, so bytes from a failed read are never handed
        // out.
        m_window.clear();
        return false;
    }
    return true;
}

bool Records::next(Record& r)
{
    if (!fill(m_pos, kRecordHeader))
        return false;
    const char* head = m_window.constData() + (m_pos - m_windowStart);
    // Both header fields are copied out before the second fill(), which may replace the buffer
    // that head points into.
    const quint16 type = qFromLittleEndian<quint16>(head);
    const qint64 size = qFromLittleEndian<quint16>(head + 2);
    // Asks again from the header on, so that header and body lie together in the window. If the
    // body is cut short, m_pos has not moved.
    if (!fill(m_pos, kRecordHeader + size))
        return false;
    r.type = type;
    r.body = QByteArrayView(m_window.constData() + (m_pos - m_windowStart) + kRecordHeader,
                            qsizetype(size));
    m_last = m_pos;
    m_pos += kRecordHeader + size;
    return true;
}

quint16 Records::peekType()
{
    if (!fill(m_pos, kRecordHeader))
        return 0;
    return qFromLittleEndian<quint16>(m_window.constData() + (m_pos - m_windowStart));
}

bool Records::nextContinue(QByteArrayView& body, qint64& start)
{
    Record r;
    // Looks before it takes, so a record of another type stays there for next().
    if (peekType() != kContinue || !next(r))
        return false;
    body = r.body;
    start = m_last;
    return true;
}

bool Continued::nextSegment()
{
    QByteArrayView body;
    qint64 start = 0;
    if (!m_more || !m_more->nextContinue(body, start))
        return false;
    m_segment = body;
    m_segmentStart = start;
    m_pos = 0;
    return true;
}

bool Continued::ensure()
{
    // A loop, because CONTINUE records with empty bodies have to be passed over.
    while (m_pos >= m_segment.size()) {
        if (!nextSegment())
            return false;
    }
    return true;
}

bool Continued::u8(quint8& v)
{
    if (!ensure())
        return false;
    v = quint8(m_segment[m_pos++]);
    return true;
}

// Goes byte by byte, so the two halves may lie in different records.
bool Continued::u16(quint16& v)
{
    quint8 lo, hi;
    if (!u8(lo) || !u8(hi))
        return false;
    v = quint16(lo | (hi << 8));
    return true;
}

bool Continued::u32(quint32& v)
{
    quint16 lo, hi;
    if (!u16(lo) || !u16(hi))
        return false;
    v = quint32(lo) | (quint32(hi) << 16);
    return true;
}

bool Continued::skip(quint64 n)
{
    while (n > 0) {
        if (!ensure())
            return false;
        const quint64 here = std::min<quint64>(n, quint64(m_segment.size() - m_pos));
        m_pos += qsizetype(here);
        n -= here;
    }
    return true;
}

// Five two-byte characters with 6 bytes left in the record give 3 here; the other 2 come from the
// next record in the width its option byte states.
bool Continued::chars(int count, bool twoBytes, QString* out)
{
    if (out)
        out->reserve(out->size() + count);
    while (count > 0) {
        if (m_pos >= m_segment.size()) {
            if (!nextSegment() || m_segment.isEmpty())
                return false;
            twoBytes = (quint8(m_segment[0]) & 0x01) != 0;
            m_pos = 1;
            continue;
        }
        const qsizetype width = twoBytes ? 2 : 1;
        const qsizetype here = std::min<qsizetype>(count, (m_segment.size() - m_pos) / width);
        if (here == 0)
            return false; // half a character at the end of a record
        if (out) {
            const char* p = m_segment.data() + m_pos;
            if (twoBytes) {
                const qsizetype at = out->size();
                out->resize(at + here);
                qFromLittleEndian<char16_t>(p, here, out->data() + at);
            } else {
                out->append(QLatin1StringView(p, here));
            }
        }
        m_pos += here * width;
        count -= int(here);
    }
    return true;
}

// The sizes of the runs and phonetic data stand before the characters, but the data itself comes
// after them. It must be skipped so that the next string starts at the right place.
bool unicodeString(Continued& in, int countBytes, QString* out)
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
    // Each run takes 4 bytes; both sizes stay 0 when their option bit is clear.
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

} // namespace lumacard::readers::biff
