#pragma once

// The answer lumacard-probe prints on standard output: one JSON object per run.
//   tables:     {"opened": bool, "error": text, "rows": [{"type": text, "name": text}, ...]}
//   fields:     {"opened": bool, "error": text, "fields": [text, ...]}
//   header row: {"opened": bool, "error": text, "cells": [text, ...]}
// The readers of a malformed answer reject it as a whole.
//
// The rows commands answer as they read, one compact JSON object per line (UTF-8, "\n"):
//   per row:    {"row": number, "values": [text, ...]}
//   last line:  {"opened": bool, "error": text, "rowsRead": number, "stopped": bool}
// A row line comes for each row, in the order of the table: "row" is the row number of
// readers::RowSink (from 1, rising), "values" one text per requested position, in the order
// requested. The last line is readers::RowsResult: rowsRead equals the number of row lines;
// without "opened" there are none; "error" set with "opened" means the reading broke off
// after those rows; "stopped" means the limit was reached (more rows may follow in the file).
// An answer without its last line (the probe crashed, hung and was ended, or could not
// write) is no answer. RowsDecoder takes such an answer as it arrives.

#include "datasource/readers/readerresult.h"
#include "datasource/readers/rowreader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QStringView>
#include <optional>

namespace lumacard::probeprotocol {

inline constexpr char mdbTablesCommand[] = "mdb-tables";        // <path>, password on stdin
inline constexpr char mdbFieldsCommand[] = "mdb-fields";        // <path> <table>, password on stdin
inline constexpr char xlsTablesCommand[] = "xls-tables";        // <path>
inline constexpr char xlsHeaderRowCommand[] = "xls-header-row"; // <path> <sheet from 1>
inline constexpr char textFieldsCommand[] = "text-fields";      // <folder> <file>
inline constexpr char dbfFieldsCommand[] = "dbf-fields";        // <folder> <file>
// <positions>: field positions from 0, comma-separated ("0,3,1"); <limit>, optional: a
// number from 1, the most rows to read (a few samples).
inline constexpr char mdbRowsCommand[] = "mdb-rows";   // <path> <table> <positions> [<limit>], pw
inline constexpr char textRowsCommand[] = "text-rows"; // <folder> <file> <positions> [<limit>]
inline constexpr char dbfRowsCommand[] = "dbf-rows";   // <folder> <file> <positions> [<limit>]
inline constexpr char xlsRowsCommand[] = "xls-rows"; // <path> <sheet from 1> <positions> [<limit>]
inline constexpr qsizetype maxRowPositions = 255;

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

inline QString limitText(Limit limit)
{
    return limit == Limit::Time ? QStringLiteral("文件可能已损坏，读取超出了时间限制。")
                                : QStringLiteral("文件可能已损坏，读取超出了内存限制。");
}

namespace detail {

inline QJsonArray toArray(const QStringList& texts)
{
    QJsonArray array;
    for (const QString& text : texts)
        array.append(text);
    return array;
}

inline QByteArray encode(bool opened, const QString& error, const char* listKey, QJsonArray list)
{
    QJsonObject object;
    object.insert(QLatin1StringView("opened"), opened);
    object.insert(QLatin1StringView("error"), error);
    object.insert(QLatin1StringView(listKey), list);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

inline bool hasExactlyKeys(const QJsonObject& object, std::initializer_list<const char*> keys)
{
    if (object.size() != qsizetype(keys.size()))
        return false;
    for (const char* key : keys) {
        if (!object.contains(QLatin1StringView(key)))
            return false;
    }
    return true;
}

// The common part of every answer; the list under listKey when the rest is well formed.
inline std::optional<QJsonArray> decodeCommon(const QByteArray& json, const char* listKey,
                                              bool& opened, QString& error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    if (!hasExactlyKeys(object, {"opened", "error", listKey}))
        return std::nullopt;
    const QJsonValue openedValue = object.value(QLatin1StringView("opened"));
    const QJsonValue errorValue = object.value(QLatin1StringView("error"));
    const QJsonValue listValue = object.value(QLatin1StringView(listKey));
    if (!openedValue.isBool() || !errorValue.isString() || !listValue.isArray())
        return std::nullopt;
    opened = openedValue.toBool();
    error = errorValue.toString();
    return listValue.toArray();
}

inline std::optional<QStringList> decodeTexts(const QJsonArray& array)
{
    QStringList texts;
    texts.reserve(array.size());
    for (const QJsonValue& value : array) {
        if (!value.isString())
            return std::nullopt;
        texts.append(value.toString());
    }
    return texts;
}

// utf8 inside a JSON string: '"', '\' and the control characters escaped.
inline void appendEscapedUtf8(QByteArray& out, QByteArrayView utf8)
{
    static constexpr char hex[] = "0123456789abcdef";
    for (const char c : utf8) {
        const auto byte = uchar(c);
        if (byte == '"' || byte == '\\') {
            out += '\\';
            out += c;
        } else if (byte >= 0x20) {
            out += c;
        } else if (byte == '\n') {
            out += "\\n";
        } else if (byte == '\r') {
            out += "\\r";
        } else if (byte == '\t') {
            out += "\\t";
        } else if (byte == '\b') {
            out += "\\b";
        } else if (byte == '\f') {
            out += "\\f";
        } else {
            out += "\\u00";
            out += hex[byte >> 4];
            out += hex[byte & 0xF];
        }
    }
}

// value as a JSON string: UTF-8, with '"', '\' and the control characters escaped. A lone
// half of a surrogate pair has no UTF-8 form: it goes as its escape, as QJsonDocument
// writes it, and comes back as it was.
inline void appendJsonString(QByteArray& out, const QString& value)
{
    out.reserve(out.size() + value.size() + 2);
    out += '"';
    qsizetype run = 0;
    if (!value.isValidUtf16()) {
        for (qsizetype i = 0; i < value.size(); ++i) {
            const QChar c = value[i];
            if (c.isHighSurrogate() && i + 1 < value.size() && value[i + 1].isLowSurrogate()) {
                ++i;
            } else if (c.isSurrogate()) {
                appendEscapedUtf8(out, QStringView(value).sliced(run, i - run).toUtf8());
                out += "\\u" + QByteArray::number(c.unicode(), 16);
                run = i + 1;
            }
        }
    }
    appendEscapedUtf8(out, QStringView(value).sliced(run).toUtf8());
    out += '"';
}

// Length of the well-formed UTF-8 sequence at the start of bytes (no overlong forms, no
// surrogates, nothing past U+10FFFF), 0 when there is none.
inline qsizetype utf8SequenceLength(QByteArrayView bytes)
{
    const auto at = [&bytes](qsizetype i) { return uchar(bytes[i]); };
    const uchar lead = at(0);
    qsizetype length = 0;
    uchar low = 0x80;
    uchar high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (bytes.size() < length || at(1) < low || at(1) > high)
        return 0;
    for (qsizetype i = 2; i < length; ++i) {
        if (at(i) < 0x80 || at(i) > 0xBF)
            return 0;
    }
    return length;
}

// Reads the JSON string at the start of text (after its opening quote has been checked)
// in the forms appendJsonString writes; nullopt for anything else, which the full JSON
// reader then judges. Moves text past the closing quote.
inline std::optional<QString> readPlainJsonString(QByteArrayView& text)
{
    QString value;
    qsizetype i = 1;
    qsizetype runStart = 1;
    const auto flush = [&](qsizetype end) {
        value += QString::fromUtf8(text.sliced(runStart, end - runStart));
    };
    while (i < text.size()) {
        const auto byte = uchar(text[i]);
        if (byte == '"') {
            flush(i);
            text = text.sliced(i + 1);
            return value;
        }
        if (byte < 0x20)
            return std::nullopt;
        if (byte < 0x80 && byte != '\\') {
            ++i;
            continue;
        }
        if (byte >= 0x80) {
            const qsizetype length = utf8SequenceLength(text.sliced(i));
            if (length == 0)
                return std::nullopt;
            i += length;
            continue;
        }
        if (i + 1 >= text.size())
            return std::nullopt;
        flush(i);
        const char escaped = text[i + 1];
        static constexpr QByteArrayView from = "\"\\/bfnrt";
        static constexpr char16_t to[] = u"\"\\/\b\f\n\r\t";
        const qsizetype simple = from.indexOf(escaped);
        if (simple >= 0) {
            value += QChar(to[simple]);
            i += 2;
        } else if (escaped == 'u' && i + 6 <= text.size()) {
            uint code = 0;
            for (const char digit : text.sliced(i + 2, 4)) {
                const qsizetype nibble =
                    QByteArrayView("0123456789abcdef")
                        .indexOf(char(digit >= 'A' && digit <= 'F' ? digit - 'A' + 'a' : digit));
                if (nibble < 0)
                    return std::nullopt;
                code = code * 16 + uint(nibble);
            }
            if (code >= 0xD800 && code <= 0xDFFF) // pairs and lone halves: the full reader
                return std::nullopt;
            value += QChar(char16_t(code));
            i += 6;
        } else {
            return std::nullopt;
        }
        runStart = i;
    }
    return std::nullopt;
}

// A row line in the canonical form encodeRow writes; nullopt for any other line.
inline std::optional<std::pair<qint64, QStringList>> readPlainRow(QByteArrayView line,
                                                                  qsizetype columnCount)
{
    constexpr QByteArrayView start = "{\"row\":";
    constexpr QByteArrayView middle = ",\"values\":[";
    if (!line.startsWith(start))
        return std::nullopt;
    line = line.sliced(start.size());
    qsizetype digits = 0;
    while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9')
        ++digits;
    if (digits == 0 || digits > 16 || (digits > 1 && line[0] == '0'))
        return std::nullopt;
    const qint64 row = line.first(digits).toLongLong();
    if (row > (qint64(1) << 53))
        return std::nullopt;
    line = line.sliced(digits);
    if (!line.startsWith(middle))
        return std::nullopt;
    line = line.sliced(middle.size());
    QStringList values;
    values.reserve(columnCount);
    while (!line.isEmpty() && line[0] == '"') {
        std::optional<QString> value = readPlainJsonString(line);
        if (!value)
            return std::nullopt;
        values.append(std::move(*value));
        if (line.startsWith(','))
            line = line.sliced(1);
        else
            break;
    }
    if (line != QByteArrayView("]}") || values.size() != columnCount)
        return std::nullopt;
    return std::pair{row, values};
}

template <typename Result>
std::optional<Result> decodeTextList(const QByteArray& json, const char* listKey,
                                     QStringList Result::*list)
{
    Result result;
    const auto array = decodeCommon(json, listKey, result.opened, result.error);
    if (!array)
        return std::nullopt;
    const auto texts = decodeTexts(*array);
    if (!texts)
        return std::nullopt;
    if (result.opened)
        result.*list = *texts;
    return result;
}

} // namespace detail

inline QByteArray encodeTables(const readers::TablesResult& result)
{
    QJsonArray rows;
    for (const readers::SchemaRow& row : result.rows) {
        QJsonObject object;
        object.insert(QLatin1StringView("type"), row.tableType);
        object.insert(QLatin1StringView("name"), row.tableName);
        rows.append(object);
    }
    return detail::encode(result.opened, result.error, "rows", rows);
}

inline QByteArray encodeFields(const readers::FieldsResult& result)
{
    return detail::encode(result.opened, result.error, "fields", detail::toArray(result.fields));
}

inline QByteArray encodeHeaderRow(const readers::HeaderRowResult& result)
{
    return detail::encode(result.opened, result.error, "cells", detail::toArray(result.cells));
}

// A result that was not opened comes back without rows, fields or cells.
inline std::optional<readers::TablesResult> decodeTables(const QByteArray& json)
{
    readers::TablesResult result;
    const auto array = detail::decodeCommon(json, "rows", result.opened, result.error);
    if (!array)
        return std::nullopt;
    for (const QJsonValue& value : *array) {
        if (!value.isObject())
            return std::nullopt;
        const QJsonObject object = value.toObject();
        const QJsonValue type = object.value(QLatin1StringView("type"));
        const QJsonValue name = object.value(QLatin1StringView("name"));
        if (!detail::hasExactlyKeys(object, {"type", "name"}) || !type.isString() ||
            !name.isString())
            return std::nullopt;
        if (result.opened)
            result.rows.append({type.toString(), name.toString()});
    }
    return result;
}

inline std::optional<readers::FieldsResult> decodeFields(const QByteArray& json)
{
    return detail::decodeTextList(json, "fields", &readers::FieldsResult::fields);
}

inline std::optional<readers::HeaderRowResult> decodeHeaderRow(const QByteArray& json)
{
    return detail::decodeTextList(json, "cells", &readers::HeaderRowResult::cells);
}

// "0,3,1" for {0, 3, 1}.
inline QString encodePositions(const QList<int>& positions)
{
    QStringList parts;
    for (const int position : positions)
        parts.append(QString::number(position));
    return parts.join(u',');
}

// The positions operand: 1 to maxRowPositions plain decimal numbers below 65536.
inline std::optional<QList<int>> decodePositions(QStringView text)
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

// One line of a rows answer, with its "\n". Written directly: the line is the canonical
// compact form that QJsonDocument writes, without its cost per row.
inline QByteArray encodeRow(qint64 rowNumber, const QStringList& values)
{
    QByteArray line = "{\"row\":" + QByteArray::number(rowNumber) + ",\"values\":[";
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i > 0)
            line += ',';
        detail::appendJsonString(line, values.at(i));
    }
    return line + "]}\n";
}

inline QByteArray encodeRowsEnd(const readers::RowsResult& result)
{
    QJsonObject object;
    object.insert(QLatin1StringView("opened"), result.opened);
    object.insert(QLatin1StringView("error"), result.error);
    object.insert(QLatin1StringView("rowsRead"), result.rowsRead);
    object.insert(QLatin1StringView("stopped"), result.stopped);
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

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

    State feed(QByteArrayView bytes, const readers::RowSink& sink)
    {
        while (!bytes.isEmpty() && m_state == State::Reading) {
            const qsizetype end = bytes.indexOf('\n');
            const QByteArrayView piece = end < 0 ? bytes : bytes.first(end);
            if (m_line.size() + piece.size() > maxLine)
                return m_state = State::Malformed;
            m_line.append(piece);
            if (end < 0)
                break;
            bytes = bytes.sliced(end + 1);
            takeLine(sink);
            m_line.clear();
        }
        if (m_state == State::Finished && !bytes.isEmpty())
            m_state = State::Malformed;
        return m_state;
    }

    // The answer has ended.
    State finish()
    {
        if (m_state == State::Reading)
            m_state = State::Malformed;
        return m_state;
    }

    State state() const { return m_state; }
    // The last line once Finished; before that, the rows handed out so far.
    const readers::RowsResult& result() const { return m_result; }

private:
    static std::optional<qint64> wholeNumber(const QJsonValue& value)
    {
        constexpr double largest = 9007199254740992.0; // 2^53
        if (!value.isDouble())
            return std::nullopt;
        const double number = value.toDouble();
        if (!(number >= 0 && number <= largest) || number != double(qint64(number)))
            return std::nullopt;
        return qint64(number);
    }

    void takeLine(const readers::RowSink& sink)
    {
        if (auto row = detail::readPlainRow(m_line, m_columnCount)) {
            takeRow(row->first, row->second, sink);
            return;
        }
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(m_line, &parseError);
        if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
            m_state = State::Malformed;
            return;
        }
        const QJsonObject object = document.object();
        if (object.contains(QLatin1StringView("row")))
            takeRow(object, sink);
        else
            takeEnd(object);
    }

    void takeRow(const QJsonObject& object, const readers::RowSink& sink)
    {
        const std::optional<qint64> row = wholeNumber(object.value(QLatin1StringView("row")));
        const QJsonValue values = object.value(QLatin1StringView("values"));
        std::optional<QStringList> texts;
        if (values.isArray())
            texts = detail::decodeTexts(values.toArray());
        if (!detail::hasExactlyKeys(object, {"row", "values"}) || !row || !texts ||
            texts->size() != m_columnCount) {
            m_state = State::Malformed;
            return;
        }
        takeRow(*row, *texts, sink);
    }

    void takeRow(qint64 row, const QStringList& values, const readers::RowSink& sink)
    {
        if (row <= m_lastRow) {
            m_state = State::Malformed;
            return;
        }
        m_lastRow = row;
        ++m_result.rowsRead;
        m_result.opened = true;
        if (!sink(row, values)) {
            m_result.stopped = true;
            m_state = State::Stopped;
        }
    }

    void takeEnd(const QJsonObject& object)
    {
        const QJsonValue opened = object.value(QLatin1StringView("opened"));
        const QJsonValue error = object.value(QLatin1StringView("error"));
        const std::optional<qint64> rowsRead =
            wholeNumber(object.value(QLatin1StringView("rowsRead")));
        const QJsonValue stopped = object.value(QLatin1StringView("stopped"));
        if (!detail::hasExactlyKeys(object, {"opened", "error", "rowsRead", "stopped"}) ||
            !opened.isBool() || !error.isString() || !stopped.isBool() || !rowsRead ||
            *rowsRead != m_result.rowsRead ||
            (!opened.toBool() && (*rowsRead != 0 || stopped.toBool()))) {
            m_state = State::Malformed;
            return;
        }
        m_result.opened = opened.toBool();
        m_result.error = error.toString();
        m_result.stopped = stopped.toBool();
        m_state = State::Finished;
    }

    qsizetype m_columnCount;
    QByteArray m_line;
    qint64 m_lastRow = 0;
    readers::RowsResult m_result;
    State m_state = State::Reading;
};

} // namespace lumacard::probeprotocol
