#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

// Text in code page 936 (GBK), the encoding of the settings file.
namespace lumacard::gbk {

// Bytes that are no valid GBK become U+FFFD; nothing is dropped.
QString decode(QByteArrayView bytes);

// nullopt when a character has no GBK form (never a silent '?').
std::optional<QByteArray> encode(QStringView text);

// The position of the first character of text that has no GBK form (a lone surrogate has
// none), or -1.
qsizetype firstUnencodable(QStringView text);

} // namespace lumacard::gbk
