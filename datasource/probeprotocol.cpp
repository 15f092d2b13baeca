#include "datasource/probeprotocol.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <initializer_list>

using namespace Qt::StringLiterals;

namespace lumacard::probeprotocol {

namespace {

const char* listKey(Answer answer)
{
    switch (answer) {
    case Answer::Tables:
        return "tables";
    case Answer::Fields:
        return "fields";
    case Answer::HeaderRow:
        break;
    }
    return "cells";
}

bool hasExactlyKeys(const QJsonObject& object, std::initializer_list<const char*> keys)
{
    if (object.size() != qsizetype(keys.size()))
        return false;
    for (const char* key : keys) {
        if (!object.contains(QLatin1StringView(key)))
            return false;
    }
    return true;
}

std::optional<QStringList> decodeTexts(const QJsonArray& array)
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

// A one-object answer of that kind, as opened, error and its names; the names are left
// out when it was not opened.
template <typename Result>
std::optional<Result> decodeAnswer(const QByteArray& json, Answer answer,
                                   QStringList Result::*names)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const char* key = listKey(answer);
    if (!hasExactlyKeys(object, {"opened", "error", key}))
        return std::nullopt;
    const QJsonValue opened = object.value(QLatin1StringView("opened"));
    const QJsonValue error = object.value(QLatin1StringView("error"));
    const QJsonValue list = object.value(QLatin1StringView(key));
    if (!opened.isBool() || !error.isString() || !list.isArray())
        return std::nullopt;
    const std::optional<QStringList> texts = decodeTexts(list.toArray());
    if (!texts)
        return std::nullopt;
    Result result;
    result.opened = opened.toBool();
    result.error = error.toString();
    if (result.opened)
        result.*names = *texts;
    return result;
}

// utf8 inside a JSON string: '"', '\' and the control characters escaped.
void appendEscapedUtf8(QByteArray& out, QByteArrayView utf8)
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
void appendJsonString(QByteArray& out, const QString& value)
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
qsizetype utf8SequenceLength(QByteArrayView bytes)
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
std::optional<QString> readPlainJsonString(QByteArrayView& text)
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

std::optional<qint64> wholeNumber(const QJsonValue& value)
{
    constexpr double largest = 9007199254740992.0; // 2^53
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!(number >= 0 && number <= largest) || number != double(qint64(number)))
        return std::nullopt;
    return qint64(number);
}

// A row line in any well-formed JSON form.
std::optional<std::pair<qint64, QStringList>> jsonRow(const QJsonObject& object,
                                                      qsizetype columnCount)
{
    const std::optional<qint64> row = wholeNumber(object.value(QLatin1StringView("row")));
    const QJsonValue values = object.value(QLatin1StringView("values"));
    std::optional<QStringList> texts;
    if (values.isArray())
        texts = decodeTexts(values.toArray());
    if (!hasExactlyKeys(object, {"row", "values"}) || !row || !texts ||
        texts->size() != columnCount)
        return std::nullopt;
    return std::pair{*row, *texts};
}

// The last line of an answer that gave rowsSoFar rows.
std::optional<RowsResult> endLine(const QJsonObject& object, qint64 rowsSoFar)
{
    const QJsonValue opened = object.value(QLatin1StringView("opened"));
    const QJsonValue error = object.value(QLatin1StringView("error"));
    const std::optional<qint64> rowsRead = wholeNumber(object.value(QLatin1StringView("rowsRead")));
    const QJsonValue stopped = object.value(QLatin1StringView("stopped"));
    if (!hasExactlyKeys(object, {"opened", "error", "rowsRead", "stopped"}) || !opened.isBool() ||
        !error.isString() || !stopped.isBool() || !rowsRead || *rowsRead != rowsSoFar ||
        (!opened.toBool() && (*rowsRead != 0 || stopped.toBool())))
        return std::nullopt;
    return RowsResult{opened.toBool(), error.toString(), rowsSoFar, stopped.toBool()};
}

} // namespace

QByteArray encodeAnswer(Answer answer, bool opened, const QString& error, const QStringList& names)
{
    QJsonObject object;
    object.insert(QLatin1StringView("opened"), opened);
    object.insert(QLatin1StringView("error"), error);
    object.insert(QLatin1StringView(listKey(answer)), QJsonArray::fromStringList(names));
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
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

std::optional<TablesResult> decodeTables(const QByteArray& json)
{
    return decodeAnswer(json, Answer::Tables, &TablesResult::tables);
}

std::optional<FieldsResult> decodeFields(const QByteArray& json)
{
    return decodeAnswer(json, Answer::Fields, &FieldsResult::fields);
}

std::optional<HeaderRowResult> decodeHeaderRow(const QByteArray& json)
{
    return decodeAnswer(json, Answer::HeaderRow, &HeaderRowResult::cells);
}

QStringList encodeRowsOperands(const RowsOperands& rows)
{
    QStringList operands{encodePositions(rows.positions)};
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

QByteArray encodeRow(qint64 rowNumber, const QStringList& values)
{
    QByteArray line = "{\"row\":" + QByteArray::number(rowNumber) + ",\"values\":[";
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i > 0)
            line += ',';
        appendJsonString(line, values.at(i));
    }
    return line + "]}\n";
}

QByteArray encodeRowsEnd(const RowsResult& result)
{
    QJsonObject object;
    object.insert(QLatin1StringView("opened"), result.opened);
    object.insert(QLatin1StringView("error"), result.error);
    object.insert(QLatin1StringView("rowsRead"), result.rowsRead);
    object.insert(QLatin1StringView("stopped"), result.stopped);
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

QString limitText(Limit limit)
{
    return limit == Limit::Time ? u"文件可能已损坏，读取超出了时间限制。"_s
                                : u"文件可能已损坏，读取超出了内存限制。"_s;
}

RowsDecoder::State RowsDecoder::feed(QByteArrayView bytes, const RowSink& sink)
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

RowsDecoder::State RowsDecoder::finish()
{
    if (m_state == State::Reading)
        m_state = State::Malformed;
    return m_state;
}

void RowsDecoder::takeLine(const RowSink& sink)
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
    if (object.contains(QLatin1StringView("row"))) {
        if (auto row = jsonRow(object, m_columnCount))
            takeRow(row->first, row->second, sink);
        else
            m_state = State::Malformed;
    } else if (std::optional<RowsResult> end = endLine(object, m_result.rowsRead)) {
        m_result = *end;
        m_state = State::Finished;
    } else {
        m_state = State::Malformed;
    }
}

void RowsDecoder::takeRow(qint64 row, const QStringList& values, const RowSink& sink)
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

namespace detail {

std::optional<std::pair<qint64, QStringList>> readPlainRow(QByteArrayView line,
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

} // namespace detail

} // namespace lumacard::probeprotocol
