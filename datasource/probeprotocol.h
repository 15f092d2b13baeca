#pragma once

// How the program and lumacard-probe talk. The program starts the probe once per reading
// with a command and its operands (datasource/sourcekinds.cpp says which), each one
// command-line argument, and a password, if any, on its standard input.
//
// The probe answers on standard output with frames, written as it reads: a type byte, the
// length of the payload (4 bytes), the payload. Numbers are little-endian; a text is its
// length in UTF-16 units (4 bytes) and those units, so every text comes back as it was.
//   'P' progress:  bytes read so far (8): the reading moves; it may come between any others
//   'N' names:     which list (1: Answer), opened (1), error, count (4), that many texts
//   'R' row:       row number (8), count (2), that many texts
//   'E' rows end:  opened (1), error, rowsRead (8), stopped (1)
//   'L' limit:     the Limit (1) at which the probe ended the reading; nothing follows it
// What an answer holds, in order, is its reading's AnswerShape: a table listing, the
// field names (or header row) of a table, the rows of a table. A part that was not opened
// ends the answer, and so does a listing without tables. Rows come one frame each, in the
// order of the table: "row" is the row number of RowSink (from 1, rising), the texts one per
// column, in the order requested; their rows end says RowsResult: rowsRead equals the
// number of row frames; not opened means none; an error with opened means the reading broke
// off after those rows; stopped means the limit was reached (more rows may follow in the
// file). An answer that ends before its last part (the probe crashed, hung and was ended, or
// could not write) is no answer. AnswerDecoder takes an answer as it arrives.

#include "datasource/readerresults.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <optional>

namespace lumacard::probeprotocol {

// One run of the probe: what it is started with.
struct Request
{
    QString command;
    QStringList operands;
    QString password; // written to its standard input; nothing when empty
};

// The lists a names frame holds.
enum class Answer { Tables, Fields, HeaderRow };

// A names frame: the tables, the field names or the header row cells.
struct Names
{
    bool opened = false;
    QString error;
    QStringList names; // none when not opened
};

QByteArray encodeAnswer(Answer answer, bool opened, const QString& error, const QStringList& names);
QByteArray encodeTables(const TablesResult& result);
QByteArray encodeFields(const FieldsResult& result);
QByteArray encodeHeaderRow(const HeaderRowResult& result);

// A whole answer of that one part (or its limit frame, which fails it); nullopt when it is
// anything else. A result that was not opened comes back without tables, fields or cells.
std::optional<Names> decodeNames(const QByteArray& answer, Answer which);
std::optional<TablesResult> decodeTables(const QByteArray& answer);
std::optional<FieldsResult> decodeFields(const QByteArray& answer);
std::optional<HeaderRowResult> decodeHeaderRow(const QByteArray& answer);

// The operands of a rows command after those of its table: <positions> [<limit>].
// positions: field positions from 0, comma-separated ("0,3,1"); limit: a number from 1,
// the most rows to read (a few samples), left out for every row.
inline constexpr qsizetype maxRowPositions = 255;
struct RowsOperands
{
    QList<int> positions;
    qint64 limit = 0; // every row
};
QStringList encodeRowsOperands(const RowsOperands& rows);
// 1 to maxRowPositions plain decimal positions below 65536, and a plain limit from 1.
std::optional<RowsOperands> decodeRowsOperands(const QStringList& operands);

// "0,3,1" for {0, 3, 1}, and back.
QString encodePositions(const QList<int>& positions);
std::optional<QList<int>> decodePositions(QStringView text);

// A row frame, written into out as one piece (its size is known before).
void appendRow(QByteArray& out, qint64 rowNumber, const QStringList& values);
QByteArray encodeRow(qint64 rowNumber, const QStringList& values);
QByteArray encodeRowsEnd(const RowsResult& result);
QByteArray encodeProgress(qint64 bytesRead);

// The probe ends a reading itself that makes no progress (no row, no byte read) for its
// stall limit, or that passes its memory limit: it writes a limit frame after what it
// has written so far and exits with the limit's code. Its limits come from these
// environment variables when they hold a plain number from 1: milliseconds without
// progress, and MiB of memory.
enum class Limit : quint8 { Stall = 1, Memory = 2 };
inline constexpr char stallLimitVariable[] = "LUMACARD_PROBE_STALL_LIMIT";
inline constexpr char memoryLimitVariable[] = "LUMACARD_PROBE_MEMORY_LIMIT";
inline constexpr int memoryLimitExitCode = 21;
inline constexpr int stallLimitExitCode = 22;
inline constexpr qsizetype limitFrameSize = 6;
// The limit frame, written where nothing may be allocated.
void writeLimitFrame(char (&frame)[limitFrameSize], Limit limit);
QByteArray encodeLimit(Limit limit);

QString limitText(Limit limit);

// What an answer holds, in order.
struct AnswerShape
{
    bool tables = false;
    std::optional<Answer> fields; // Fields or HeaderRow
    bool rows = false;
    // The values of each row: without a fields part, columns; after one, columnsOf its names
    // (no rows follow when that is 0).
    qsizetype columns = 0;
    std::function<qsizetype(const QStringList& names)> columnsOf = {};
};

// An answer of one names part; of rows alone, each of columns values.
AnswerShape namesShape(Answer which);
AnswerShape rowsShape(qsizetype columns);

// The parts of an answer as far as they came.
struct AnswerParts
{
    std::optional<Names> tables;
    std::optional<Names> fields;
    std::optional<RowsResult> rows;
};

// Takes an answer in pieces as they arrive, hands its rows to a sink and checks the whole:
// a frame of an unknown type, of the wrong part or cut short, texts or numbers that do not
// fill their frame exactly, row numbers that do not rise, a value count other than the
// part's, a rows end that does not match the rows, bytes after the last part, or an answer
// that ends before it makes the answer malformed. Rows handed out before the fault then
// belong to a failed reading. Memory holds at most one frame.
class AnswerDecoder
{
public:
    enum class State {
        Reading,   // more frames are due
        Finished,  // the last part came, or a limit frame
        Stopped,   // the sink wanted no more rows; the caller ends the probe
        Malformed, // the answer is rejected
    };

    // Far more than any real answer needs (a header row of long cells); a longer frame is a fault.
    static constexpr qsizetype maxFrame = qsizetype(64) * 1024 * 1024;

    explicit AnswerDecoder(AnswerShape shape);

    State feed(QByteArrayView bytes, const RowSink& sink);
    // The answer has ended.
    State finish();

    State state() const { return m_state; }
    const AnswerParts& parts() const { return m_parts; }
    // The rows handed out so far, and once Finished the rows end.
    const RowsResult& rows() const { return m_rows; }
    // The limit frame's, once one came.
    std::optional<Limit> limit() const { return m_limit; }
    // The bytes read as the last progress frame said.
    qint64 bytesRead() const { return m_bytesRead; }
    bool rowsArrived() const { return m_rows.rowsRead > 0; }

    // The first part that has not come fails with error (a run that failed, or a limit),
    // or after a whole answer its last part (a run that failed all the same, or bytes after
    // it); after a limit frame nothing changes. Rows handed out stay counted.
    void failRest(const QString& error);

private:
    enum class Part { Tables, Fields, Rows, Done };
    void takeFrame(char type, QByteArrayView payload, const RowSink& sink);
    void takeNames(QByteArrayView payload);
    void takeRow(QByteArrayView payload, const RowSink& sink);
    void takeRowsEnd(QByteArrayView payload);
    void partDone(Part next);

    AnswerShape m_shape;
    Part m_part = Part::Done;
    Part m_lastPart = Part::Done;
    qsizetype m_columns = 0;
    QByteArray m_held; // a frame cut by the end of a piece
    QStringList m_values;
    qint64 m_lastRow = 0;
    RowsResult m_rows;
    AnswerParts m_parts;
    std::optional<Limit> m_limit;
    qint64 m_bytesRead = 0;
    State m_state = State::Reading;
};

// An answer of rows alone, each of columns values.
class RowsDecoder : public AnswerDecoder
{
public:
    explicit RowsDecoder(qsizetype columns) : AnswerDecoder(rowsShape(columns)) {}
    // The rows end once Finished; before that, the rows handed out so far.
    const RowsResult& result() const { return rows(); }
};

} // namespace lumacard::probeprotocol
