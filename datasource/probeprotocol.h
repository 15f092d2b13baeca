#pragma once

// The answer lumacard-probe prints on standard output: one JSON object per run.
//   tables:     {"opened": bool, "error": text, "rows": [{"type": text, "name": text}, ...]}
//   fields:     {"opened": bool, "error": text, "fields": [text, ...]}
//   header row: {"opened": bool, "error": text, "cells": [text, ...]}
// The readers of a malformed answer reject it as a whole.

#include "datasource/readers/readerresult.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <optional>

namespace lumacard::probeprotocol {

inline constexpr char mdbTablesCommand[] = "mdb-tables";        // <path>, password on stdin
inline constexpr char mdbFieldsCommand[] = "mdb-fields";        // <path> <table>, password on stdin
inline constexpr char xlsTablesCommand[] = "xls-tables";        // <path>
inline constexpr char xlsHeaderRowCommand[] = "xls-header-row"; // <path> <sheet from 1>
inline constexpr char textFieldsCommand[] = "text-fields";      // <folder> <file>
inline constexpr char dbfFieldsCommand[] = "dbf-fields";        // <folder> <file>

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

} // namespace lumacard::probeprotocol
