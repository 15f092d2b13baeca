/*
 * Turns the probe's answer into bytes and back. An answer is a run of frames, each a type byte, a
 * little-endian 32-bit payload length and the payload; the encoders size a frame first and fill it
 * through FrameWriter. AnswerDecoder takes the bytes in pieces of whatever size, cuts them into
 * frames and moves m_part through tables, fields and rows, as far as the shape asks for them, each
 * frame being checked against the part that is due. feed() comes first, finish() once no more
 * bytes will come, and failRest() puts an error into the part at which a run broke off.
 */
#include "datasource/probeprotocol.h"

#include <QtEndian>

#include <cstring>
#include <utility>

using namespace Qt::StringLiterals;

namespace lumacard::probeprotocol {

namespace {

// Numbers pass through qToLittleEndian, but the UTF-16 units of a text are copied raw with memcpy,
// so on a big-endian machine the two would disagree.
static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "texts go as the memory holds them");

constexpr char kProgress = 'P';
constexpr char kNames = 'N';
constexpr char kRow = 'R';
constexpr char kRowsEnd = 'E';
constexpr char kLimit = 'L';
// The length in the header leaves out the header itself: a payload of 10 bytes makes a frame of
// 15.
constexpr qsizetype kHeader = 5; // type, payload length

// Writes a frame into bytes that were sized for it.
class FrameWriter
{
public:
    // Nothing checks the end of the buffer. The caller must have sized it with the same sums as
    // the writes that follow, so a field added to a frame needs its bytes added to that frame's
    // payload sum too.
    explicit FrameWriter(char* at) : m_at(at) {}

    void header(char type, qsizetype payload)
    {
        *m_at++ = type;
        number<quint32>(quint32(payload));
    }
    template <typename T> void number(T value)
    {
        qToLittleEndian(value, m_at);
        m_at += sizeof(T);
    }
    void text(const QString& value)
    {
        number<quint32>(quint32(value.size()));
        std::memcpy(m_at, value.constData(), size_t(value.size()) * 2);
        m_at += value.size() * 2;
    }

private:
    char* m_at;
};

// The bytes FrameWriter::text() writes: a 4-byte count of UTF-16 units, then 2 bytes a unit. "abc"
// takes 4 + 6 = 10.
qsizetype textSize(const QString& value)
{
    return 4 + value.size() * 2;
}

// Leaves out the count in front of the list, because its width differs: 4 bytes in a names frame,
// 2 in a row frame.
qsizetype textsSize(const QStringList& values)
{
    qsizetype size = 0;
    for (const QString& value : values)
        size += textSize(value);
    return size;
}

// Reads a payload; any read past its end, or a payload left over, makes it bad.
class FrameReader
{
public:
    // Holds a view, so the payload's bytes must outlive the reader. Once bad it stays bad, which
    // lets callers read a whole frame's fields in a row and ask ok() once before they use them.
    explicit FrameReader(QByteArrayView payload) : m_rest(payload) {}

    template <typename T> T number()
    {
        if (m_rest.size() < qsizetype(sizeof(T))) {
            m_bad = true;
            return T{};
        }
        const T value = qFromLittleEndian<T>(m_rest.data());
        m_rest = m_rest.sliced(sizeof(T));
        return value;
    }
    bool flag()
    {
        // A byte other than 0 or 1 makes the frame bad instead of passing for true.
        const quint8 value = number<quint8>();
        m_bad = m_bad || value > 1;
        return value == 1;
    }
    QString text()
    {
        QString value;
        textInto(value);
        return value;
    }
    // A text into value, in its buffer when nobody else holds it.
    void textInto(QString& value)
    {
        const quint32 units = number<quint32>();
        // The length is checked before the resize, so a false one cannot ask for more memory than
        // the payload could fill. With 5 bytes left, 5 / 2 = 2 units fit and a count of 3 is
        // refused.
        if (m_bad || qsizetype(units) > m_rest.size() / 2) {
            m_bad = true;
            return;
        }
        // When a sink has kept a copy of the text, starting from a new string spares copying old
        // contents that are overwritten at once, and leaves the sink's copy alone.
        if (!value.isDetached())
            value = QString();
        value.resize(qsizetype(units));
        std::memcpy(value.data(), m_rest.data(), size_t(units) * 2);
        m_rest = m_rest.sliced(qsizetype(units) * 2);
    }
    // Texts into values, written over the texts of the last call that nobody else holds;
    // count comes first in the given width.
    template <typename Count> void texts(QStringList& values)
    {
        const Count count = number<Count>();
        // Each text takes 4 bytes at least: a larger count cannot be right.
        if (m_bad || qsizetype(count) > m_rest.size() / 4) {
            m_bad = true;
            values.clear();
            return;
        }
        if (!values.isDetached())
            values = QStringList();
        values.resize(qsizetype(count));
        for (QString& value : values) {
            // After a break the remaining entries may still hold texts of an earlier call, so the
            // list must not be used unless ok() is true.
            if (m_bad)
                break;
            textInto(value);
        }
    }
    bool ok() const { return !m_bad && m_rest.isEmpty(); }

private:
    QByteArrayView m_rest;
    bool m_bad = false;
};

// The member pointer names the list to fill, as the result types call it tables, fields or cells.
// Bytes that could not be decoded stay nullopt, while a failure the probe reported comes through
// as opened == false with its error.
template <typename Result>
std::optional<Result> resultOf(const std::optional<Names>& names, QStringList Result::*list)
{
    if (!names)
        return std::nullopt;
    Result result;
    result.opened = names->opened;
    result.error = names->error;
    result.*list = names->names;
    return result;
}

} // namespace

// Fields and header row share the fields part; the value stored there is the list number that
// takeNames() demands of the frame.
AnswerShape namesShape(Answer which)
{
    AnswerShape shape;
    if (which == Answer::Tables)
        shape.tables = true;
    else
        shape.fields = which;
    return shape;
}

// No names frame comes before these rows, so the column count has to be given here.
AnswerShape rowsShape(qsizetype columns)
{
    AnswerShape shape;
    shape.rows = true;
    shape.columns = columns;
    return shape;
}

std::optional<Names> decodeNames(const QByteArray& answer, Answer which)
{
    AnswerDecoder decoder(namesShape(which));
    decoder.feed(answer, {});
    // finish() turns an answer that was cut short, or empty, into Malformed. One that ended in a
    // limit frame counts as finished and gives names with the limit's text as error.
    if (decoder.finish() != AnswerDecoder::State::Finished)
        return std::nullopt;
    return which == Answer::Tables ? decoder.parts().tables : decoder.parts().fields;
}

QByteArray encodeAnswer(Answer answer, bool opened, const QString& error, const QStringList& names)
{
    // A list that was not opened goes out without names, since takeNames() refuses a frame that
    // has both.
    const QStringList& listed = opened ? names : QStringList();
    // The list number and the opened flag, the error, the 4-byte count, the names. With no error
    // and the one name "ab" that is 2 + 4 + 4 + 8 = 18, a frame of 23 bytes.
    const qsizetype payload = 2 + textSize(error) + 4 + textsSize(listed);
    QByteArray frame(kHeader + payload, Qt::Uninitialized);
    FrameWriter out(frame.data());
    out.header(kNames, payload);
    out.number<quint8>(quint8(answer));
    out.number<quint8>(opened ? 1 : 0);
    out.text(error);
    out.number<quint32>(quint32(listed.size()));
    for (const QString& name : listed)
        out.text(name);
    return frame;
}

QByteArray encodeTables(const TablesResult& result)
{
    return encodeAnswer(Answer::Tables, result.opened, result.error, result.tables);
}

QByteArray encodeFields(const FieldsResult& result)
{
    return encodeAnswer(Answer::Fields, result.opened, result.error, result.fields);
}

QByteArray encodeHeaderRow(const HeaderRowResult& result)
{
    return encodeAnswer(Answer::HeaderRow, result.opened, result.error, result.cells);
}

std::optional<TablesResult> decodeTables(const QByteArray& answer)
{
    return resultOf(decodeNames(answer, Answer::Tables), &TablesResult::tables);
}

std::optional<FieldsResult> decodeFields(const QByteArray& answer)
{
    return resultOf(decodeNames(answer, Answer::Fields), &FieldsResult::fields);
}

std::optional<HeaderRowResult> decodeHeaderRow(const QByteArray& answer)
{
    return resultOf(decodeNames(answer, Answer::HeaderRow), &HeaderRowResult::cells);
}

QStringList encodeRowsOperands(const RowsOperands& rows)
{
    QStringList operands{encodePositions(rows.positions)};
    // A limit below 1 is left out, because decodeRowsOperands() refuses it when written.
    if (rows.limit > 0)
        operands.append(QString::number(rows.limit));
    return operands;
}

std::optional<RowsOperands> decodeRowsOperands(const QStringList& operands)
{
    if (operands.isEmpty() || operands.size() > 2)
        return std::nullopt;
    const std::optional<QList<int>> positions = decodePositions(operands.front());
    if (!positions)
        return std::nullopt;
    RowsOperands rows{*positions};
    if (operands.size() == 2) {
        bool ok = false;
        rows.limit = operands[1].toLongLong(&ok);
        // Comparing with the number written anew refuses other spellings such as "+5" or "007", so
        // each limit has one form.
        if (!ok || rows.limit < 1 || operands[1] != QString::number(rows.limit))
            return std::nullopt;
    }
    return rows;
}

QString encodePositions(const QList<int>& positions)
{
    QStringList parts;
    for (const int position : positions)
        parts.append(QString::number(position));
    return parts.join(u',');
}

// Order and duplicates are kept: "3,0,3" gives 3, 0, 3. Empty text splits into one empty part,
// which is no number, so an empty list from encodePositions() is refused here.
std::optional<QList<int>> decodePositions(QStringView text)
{
    QList<int> positions;
    for (const QStringView part : text.split(u',')) {
        bool ok = false;
        const int position = part.toInt(&ok);
        if (!ok || position < 0 || position > 0xFFFF || part != QString::number(position) ||
            positions.size() >= maxRowPositions)
            return std::nullopt;
        positions.append(position);
    }
    return positions;
}

// Adds the frame behind what out already holds, so that rows can be gathered in one buffer. The
// values "a" and "" make a payload of 10 + 6 + 4 = 20 bytes.
void appendRow(QByteArray& out, qint64 rowNumber, const QStringList& values)
{
    const qsizetype payload = 8 + 2 + textsSize(values);
    const qsizetype at = out.size();
    out.resize(at + kHeader + payload);
    // The pointer is taken after the resize, which may move the buffer.
    FrameWriter frame(out.data() + at);
    frame.header(kRow, payload);
    frame.number<quint64>(quint64(rowNumber));
    frame.number<quint16>(quint16(values.size()));
    for (const QString& value : values)
        frame.text(value);
}

QByteArray encodeRow(qint64 rowNumber, const QStringList& values)
{
    QByteArray frame;
    appendRow(frame, rowNumber, values);
    return frame;
}

QByteArray encodeRowsEnd(const RowsResult& result)
{
    const qsizetype payload = 1 + textSize(result.error) + 8 + 1;
    QByteArray frame(kHeader + payload, Qt::Uninitialized);
    FrameWriter out(frame.data());
    out.header(kRowsEnd, payload);
    out.number<quint8>(result.opened ? 1 : 0);
    out.text(result.error);
    // takeRowsEnd() compares this count with the rows that arrived, so it must equal the number of
    // row frames sent.
    out.number<quint64>(quint64(result.rowsRead));
    out.number<quint8>(result.stopped ? 1 : 0);
    return frame;
}

QByteArray encodeProgress(qint64 bytesRead)
{
    QByteArray frame(kHeader + 8, Qt::Uninitialized);
    FrameWriter out(frame.data());
    out.header(kProgress, 8);
    out.number<quint64>(quint64(bytesRead));
    return frame;
}

// Fills the caller's array without allocating, so it also works after an allocation has failed.
void writeLimitFrame(char (&frame)[limitFrameSize], Limit limit)
{
    FrameWriter out(frame);
    out.header(kLimit, 1);
    out.number<quint8>(quint8(limit));
}

QByteArray encodeLimit(Limit limit)
{
    char frame[limitFrameSize];
    writeLimitFrame(frame, limit);
    return QByteArray(frame, limitFrameSize);
}

// The decoder puts this text into the failed part, and the client takes the same one for the exit
// code, so the user reads one message either way.
QString limitText(Limit limit)
{
    return limit == Limit::Stall ? u"读取停滞，文件可能已损坏。"_s
                                 : u"文件可能已损坏，读取超出了内存限制。"_s;
}

// A shape that asks for nothing is finished from the start, and the first byte fed to it makes it
// malformed.
AnswerDecoder::AnswerDecoder(AnswerShape shape) : m_shape(std::move(shape))
{
    m_columns = m_shape.columns;
    m_part = m_shape.tables   ? Part::Tables
             : m_shape.fields ? Part::Fields
             : m_shape.rows   ? Part::Rows
                              : Part::Done;
    if (m_part == Part::Done)
        m_state = State::Finished;
}

AnswerDecoder::State AnswerDecoder::feed(QByteArrayView bytes, const RowSink& sink)
{
    const auto frameSize = [](const char* header) {
        return kHeader + qsizetype(qFromLittleEndian<quint32>(header + 1));
    };
    while (!bytes.isEmpty() && m_state == State::Reading) {
        if (m_held.isEmpty() && bytes.size() >= kHeader) {
            const qsizetype whole = frameSize(bytes.data());
            // Checked before anything is gathered, so that a false length cannot make m_held grow
            // past maxFrame.
            if (whole > maxFrame)
                return m_state = State::Malformed;
            if (bytes.size() >= whole) {
                takeFrame(bytes[0], bytes.sliced(kHeader, whole - kHeader), sink);
                bytes = bytes.sliced(whole);
                continue;
            }
        }
        // A frame cut by the end of a piece waits for the rest.
        const qsizetype wanted = m_held.size() < kHeader
                                     ? kHeader - m_held.size()
                                     : frameSize(m_held.constData()) - m_held.size();
        // First the header is completed, then the frame it announces. With 3 bytes held, 2 are
        // wanted; if the header then tells a payload of 20, the next round wants 25 - 5 = 20.
        const qsizetype taken = std::min(wanted, bytes.size());
        m_held.append(bytes.first(taken));
        bytes = bytes.sliced(taken);
        if (m_held.size() < kHeader)
            break;
        const qsizetype whole = frameSize(m_held.constData());
        if (whole > maxFrame)
            return m_state = State::Malformed;
        if (m_held.size() < whole)
            continue;
        // m_held is emptied before the frame is decoded, so the next frame starts clean, and the
        // local copy keeps the payload alive meanwhile.
        const QByteArray frame = std::exchange(m_held, {});
        takeFrame(frame[0], QByteArrayView(frame).sliced(kHeader), sink);
    }
    // Bytes behind the last frame spoil the answer. After Stopped the rest is ignored instead.
    if (m_state == State::Finished && !bytes.isEmpty())
        m_state = State::Malformed;
    return m_state;
}

AnswerDecoder::State AnswerDecoder::finish()
{
    if (m_state == State::Reading)
        m_state = State::Malformed;
    return m_state;
}

void AnswerDecoder::takeFrame(char type, QByteArrayView payload, const RowSink& sink)
{
    switch (type) {
    case kProgress: {
        FrameReader in(payload);
        const auto bytes = in.number<quint64>();
        // Progress may come at any part and moves none on. The bound keeps the value positive as a
        // qint64.
        if (!in.ok() || bytes > quint64(1) << 62) {
            m_state = State::Malformed;
            return;
        }
        m_bytesRead = qint64(bytes);
        return;
    }
    case kNames:
        return takeNames(payload);
    case kRow:
        return takeRow(payload, sink);
    case kRowsEnd:
        return takeRowsEnd(payload);
    case kLimit: {
        FrameReader in(payload);
        const quint8 limit = in.number<quint8>();
        if (!in.ok() || (limit != quint8(Limit::Stall) && limit != quint8(Limit::Memory))) {
            m_state = State::Malformed;
            return;
        }
        // With m_limit set, a later failRest(), such as the client's after the exit code, leaves
        // the limit's text in place.
        m_limit = Limit(limit);
        failRest(limitText(*m_limit));
        m_state = State::Finished;
        return;
    }
    default:
        m_state = State::Malformed;
    }
}

void AnswerDecoder::takeNames(QByteArrayView payload)
{
    const bool expected = m_part == Part::Tables || m_part == Part::Fields;
    // The fallback has no effect: without a fields part in the shape, expected is false unless
    // tables are due.
    const Answer list =
        m_part == Part::Tables ? Answer::Tables : m_shape.fields.value_or(Answer::Fields);
    FrameReader in(payload);
    const quint8 which = in.number<quint8>();
    Names names;
    names.opened = in.flag();
    names.error = in.text();
    in.texts<quint32>(names.names);
    if (!in.ok() || !expected || which != quint8(list) ||
        (!names.opened && !names.names.isEmpty())) {
        m_state = State::Malformed;
        return;
    }
    if (m_part == Part::Tables) {
        // A list that failed or is empty ends the answer here; the parts after it stay absent. It
        // is worked out before names is moved from.
        const bool more = names.opened && !names.names.isEmpty();
        m_parts.tables = std::move(names);
        const Part next = m_shape.fields ? Part::Fields : m_shape.rows ? Part::Rows : Part::Done;
        partDone(more ? next : Part::Done);
        return;
    }
    // Replaces the shape's own count. Without columnsOf, three names mean that each row must have
    // three values. With no columns, no rows are awaited even if the shape asks for them.
    m_columns = m_shape.columnsOf ? m_shape.columnsOf(names.names) : names.names.size();
    const bool more = names.opened && m_columns > 0 && m_shape.rows;
    m_parts.fields = std::move(names);
    partDone(more ? Part::Rows : Part::Done);
}

void AnswerDecoder::takeRow(QByteArrayView payload, const RowSink& sink)
{
    FrameReader in(payload);
    const auto row = in.number<quint64>();
    in.texts<quint16>(m_values);
    // Row numbers must rise but may leave gaps: 2 then 5 is right, 5 then 5 is malformed.
    if (m_part != Part::Rows || !in.ok() || row <= quint64(m_lastRow) || row > quint64(1) << 53 ||
        m_values.size() != m_columns) {
        m_state = State::Malformed;
        return;
    }
    m_lastRow = qint64(row);
    ++m_rows.rowsRead;
    m_rows.opened = true;
    // The row is counted before the sink sees it, so the one at which the sink stops is in
    // rowsRead. m_values is reused for the next row. An empty sink lets the rows pass, counted
    // only.
    if (sink && !sink(m_lastRow, m_values)) {
        m_rows.stopped = true;
        m_state = State::Stopped;
    }
}

void AnswerDecoder::takeRowsEnd(QByteArrayView payload)
{
    FrameReader in(payload);
    RowsResult end;
    end.opened = in.flag();
    end.error = in.text();
    end.rowsRead = qint64(in.number<quint64>());
    end.stopped = in.flag();
    // The probe's count must match: three rows and an end that says two are malformed. A table
    // that was not opened can have neither rows nor a stop.
    if (m_part != Part::Rows || !in.ok() || end.rowsRead != m_rows.rowsRead ||
        (!end.opened && (end.rowsRead != 0 || end.stopped))) {
        m_state = State::Malformed;
        return;
    }
    m_rows = end;
    m_parts.rows = end;
    partDone(Part::Done);
}

void AnswerDecoder::partDone(Part next)
{
    // Kept for failRest(), which must find the last part again when a run fails after its whole
    // answer.
    m_lastPart = m_part;
    m_part = next;
    if (next == Part::Done)
        m_state = State::Finished;
}

void AnswerDecoder::failRest(const QString& error)
{
    // After the last part, only a limit frame may have ended the answer as it is; else the
    // run failed after a whole answer, or bytes followed it, and the last part fails.
    if (m_part == Part::Done && !m_limit)
        m_part = m_lastPart;
    // Parts that arrived earlier stay as they are: if the run breaks off at the fields, the tables
    // remain, the fields carry the error and the rows stay absent.
    switch (m_part) {
    case Part::Tables:
        m_parts.tables = Names{false, error, {}};
        break;
    case Part::Fields:
        m_parts.fields = Names{false, error, {}};
        break;
    case Part::Rows:
        // Rows already handed out keep the result opened, so the error beside it marks them as an
        // incomplete table.
        m_rows.opened = m_rows.rowsRead > 0;
        m_rows.stopped = false;
        m_rows.error = error;
        m_parts.rows = m_rows;
        break;
    case Part::Done:
        return;
    }
    m_part = Part::Done;
}

} // namespace lumacard::probeprotocol
