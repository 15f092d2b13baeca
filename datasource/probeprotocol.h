#pragma once

// How the program and lumacard-probe talk. The program starts the probe once per reading
// with a command and its operands (datasource/sourcekinds.cpp says which), each one
// command-line argument, and a password, if any, on its standard input.
//
// A tables, fields or header row reading answers with one JSON object on standard output:
//   tables:     {"opened": bool, "error": text, "tables": [text, ...]}
//   fields:     {"opened": bool, "error": text, "fields": [text, ...]}
//   header row: {"opened": bool, "error": text, "cells": [text, ...]}
// The readers of a malformed answer reject it as a whole.
//
// The rows commands answer as they read, one compact JSON object per line (UTF-8, "\n"):
//   per row:    {"row": number, "values": [text, ...]}
//   last line:  {"opened": bool, "error": text, "rowsRead": number, "stopped": bool}
// A row line comes for each row, in the order of the table: "row" is the row number of
// RowSink (from 1, rising), "values" one text per requested position, in the order
// requested. The last line is RowsResult: rowsRead equals the number of row lines;
// without "opened" there are none; "error" set with "opened" means the reading broke off
// after those rows; "stopped" means the limit was reached (more rows may follow in the file).
// An answer without its last line (the probe crashed, hung and was ended, or could not
// write) is no answer. RowsDecoder takes such an answer as it arrives.

#include "datasource/readerresults.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <utility>

namespace lumacard::probeprotocol {

// One run of the probe: what it is started with.
struct Request
{
    QString command;
    QStringList operands;
    QString password; // written to its standard input; nothing when empty
};

// The one-object answers.
enum class Answer { Tables, Fields, HeaderRow };

QByteArray encodeAnswer(Answer answer, bool opened, const QString& error, const QStringList& names);
QByteArray encodeTables(const TablesResult& result);
QByteArray encodeFields(const FieldsResult& result);
QByteArray encodeHeaderRow(const HeaderRowResult& result);

// A result that was not opened comes back without tables, fields or cells.
std::optional<TablesResult> decodeTables(const QByteArray& json);
std::optional<FieldsResult> decodeFields(const QByteArray& json);
std::optional<HeaderRowResult> decodeHeaderRow(const QByteArray& json);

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

// One line of a rows answer, with its "\n". Written directly: the line is the canonical
// compact form that QJsonDocument writes, without its cost per row.
QByteArray encodeRow(qint64 rowNumber, const QStringList& values);
QByteArray encodeRowsEnd(const RowsResult& result);

// The probe ends a reading that runs past its time or memory limit itself: it answers with
// a failure whose error is the limit's text (a rows answer: the rows written so far, then
// a last line with that error) and exits with the limit's code. Its limits come from these
// environment variables when they hold a plain number from 1: milliseconds of wall time,
// and MiB of memory.
enum class Limit { Time, Memory };
inline constexpr char timeLimitVariable[] = "LUMACARD_PROBE_TIME_LIMIT";
inline constexpr char memoryLimitVariable[] = "LUMACARD_PROBE_MEMORY_LIMIT";
inline constexpr int timeLimitExitCode = 20;
inline constexpr int memoryLimitExitCode = 21;

QString limitText(Limit limit);

// Takes a rows answer in pieces as they arrive, hands its rows to a sink and checks the
// whole: any line that is not a well-formed row or last line, row numbers that do not
// rise, a value count other than the one requested, a last line that does not match the
// rows, bytes after it, or an answer that ends without it makes the answer malformed.
// Rows handed out before the fault then belong to a failed reading. Memory holds at most
// one line.
class RowsDecoder
{
public:
    enum class State {
        Reading,   // more lines are due
        Finished,  // the last line came; result() holds it
        Stopped,   // the sink wanted no more rows; the caller ends the probe
        Malformed, // the answer is rejected
    };

    static constexpr qsizetype maxLine = 8 * 1024 * 1024;

    explicit RowsDecoder(qsizetype columnCount) : m_columnCount(columnCount) {}

    State feed(QByteArrayView bytes, const RowSink& sink);
    // The answer has ended.
    State finish();

    State state() const { return m_state; }
    // The last line once Finished; before that, the rows handed out so far.
    const RowsResult& result() const { return m_result; }

private:
    void takeLine(const RowSink& sink);
    void takeRow(qint64 row, const QStringList& values, const RowSink& sink);

    qsizetype m_columnCount;
    QByteArray m_line;
    qint64 m_lastRow = 0;
    RowsResult m_result;
    State m_state = State::Reading;
};

namespace detail {

// A row line (without its "\n") in the canonical form encodeRow writes, read without the
// JSON classes; nullopt for any other line, which the full JSON reader then judges.
std::optional<std::pair<qint64, QStringList>> readPlainRow(QByteArrayView line,
                                                           qsizetype columnCount);

} // namespace detail

} // namespace lumacard::probeprotocol
