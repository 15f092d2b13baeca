#pragma once

#include "datasource/readers/biffcompound.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The record structure of a BIFF stream: a 2-byte type, a 2-byte length and
// the body, read through a window of the stream so that a large stream is
// never held whole.
namespace lumacard::readers::biff {

enum RecordType : quint16 {
    kDimensions2 = 0x0000, // BIFF2
    kBlank2 = 0x0001,
    kInteger2 = 0x0002,
    kNumber2 = 0x0003,
    kLabel2 = 0x0004,
    kBoolErr2 = 0x0005,
    kFormula = 0x0006, // BIFF2, and BIFF5 to 8
    kString2 = 0x0007,
    kBof2 = 0x0009,
    kEof = 0x000A,
    kFormat2 = 0x001E, // BIFF2 and 3
    kDateMode = 0x0022,
    kFilePass = 0x002F,
    kContinue = 0x003C,
    kCodePage = 0x0042,
    kXf2 = 0x0043,
    kBoundSheet = 0x0085,
    kMulRk = 0x00BD,
    kDbCell = 0x00D7,
    kRString = 0x00D6,
    kXf = 0x00E0,
    kSst = 0x00FC,
    kLabelSst = 0x00FD,
    kDimensions = 0x0200,
    kBlank = 0x0201,
    kNumber = 0x0203,
    kLabel = 0x0204,
    kBoolErr = 0x0205,
    kFormula3 = 0x0206,
    kString = 0x0207,
    kBof3 = 0x0209,
    kIndex = 0x020B,
    kXf3 = 0x0243,
    kRk = 0x027E,
    kFormula4 = 0x0406,
    kBof4 = 0x0409,
    kFormat = 0x041E, // BIFF4 to 8
    kXf4 = 0x0443,
    kBof = 0x0809,
};

struct Record
{
    quint16 type = 0;
    QByteArrayView body; // valid until the next call on the Records that gave it
};

// Where data that runs on past its record finds the CONTINUE records after it.
class ContinueRecords
{
public:
    // The body of the next CONTINUE record and where it starts (a stream
    // offset, or a place the source counts in); false when none follows.
    virtual bool nextContinue(QByteArrayView& body, qint64& start) = 0;

protected:
    ~ContinueRecords() = default;
};

// Walks the records of a stream from a position; stops at the end or at a
// record cut short.
class Records final : public ContinueRecords
{
public:
    Records(const Stream& stream, qint64 pos) : m_stream(stream), m_pos(pos) {}

    bool next(Record& r);
    // The type of the record next() gives next; 0 at the end.
    quint16 peekType();
    qint64 recordStart() const { return m_last; } // of the record next() gave last
    bool nextContinue(QByteArrayView& body, qint64& start) override;

private:
    // Makes bytes [pos, pos + n) of the stream lie in the window.
    bool fill(qint64 pos, qint64 n);

    const Stream& m_stream;
    qint64 m_pos;
    qint64 m_last = -1;
    QByteArray m_window;
    qint64 m_windowStart = 0;
};

// Reads data that may run on from a record into the CONTINUE records after
// it. Character data that runs on starts each continuation with a fresh
// option byte telling whether its characters take one byte or two.
class Continued
{
public:
    // first: the body the data starts in (from `offset`); more: where the
    // CONTINUE records come from, or nullptr when the data ends with first.
    Continued(QByteArrayView first, qsizetype offset, ContinueRecords* more)
        : m_segment(first), m_pos(offset), m_more(more)
    {
    }

    bool u8(quint8& v);
    bool u16(quint16& v);
    bool u32(quint32& v);
    bool skip(quint64 n);
    // count characters; out == nullptr skips them.
    bool chars(int count, bool twoBytes, QString* out);

    // Where the next byte is: where the record that holds it starts, as its
    // source counts (-1 for the first), and the offset in its body.
    qint64 recordStart() const { return m_segmentStart; }
    qsizetype offset() const { return m_pos; }
    void setRecordStart(qint64 at) { m_segmentStart = at; }

private:
    bool nextSegment();
    bool ensure();

    QByteArrayView m_segment;
    qsizetype m_pos;
    ContinueRecords* m_more;
    qint64 m_segmentStart = -1;
};

// A BIFF8 string: character count (one or two bytes), option byte, optional
// run and phonetic sizes, characters, then the runs and phonetic data.
// out == nullptr skips the string.
bool unicodeString(Continued& in, int countBytes, QString* out);

} // namespace lumacard::readers::biff
