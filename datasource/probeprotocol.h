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
// RowsDecoder takes such an answer as it arrives.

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
inline constexpr qsizetype maxRowPositions = 255;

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

// One line of a rows answer, with its "\n".
inline QByteArray encodeRow(qint64 rowNumber, const QStringList& values)
{
    QJsonObject object;
    object.insert(QLatin1StringView("row"), rowNumber);
    object.insert(QLatin1StringView("values"), detail::toArray(values));
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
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
        if (!detail::hasExactlyKeys(object, {"row", "values"}) || !row || *row <= m_lastRow ||
            !texts || texts->size() != m_columnCount) {
            m_state = State::Malformed;
            return;
        }
        m_lastRow = *row;
        ++m_result.rowsRead;
        m_result.opened = true;
        if (!sink(*row, *texts)) {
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
