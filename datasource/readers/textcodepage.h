#pragma once

#include <QByteArrayView>
#include <QString>

namespace lumacard::readers {

// The ANSI (and OEM) code page of the Simplified Chinese Windows the data
// files come from.
inline constexpr int kAnsiCodePage = 936;
inline constexpr int kUtf8CodePage = 65001;
inline constexpr int kUtf16LECodePage = 1200; // "Unicode" to the driver
inline constexpr int kUtf16BECodePage = 1201;

// Decodes bytes written in a Windows code page (936, 1252, 437, 65001, 1200
// ...). Bytes that are no valid character become U+FFFD; an unknown code
// page is read as the ANSI code page. A byte-order mark is a character like any
// other here: the text readers skip the one a file starts with.
QString decodeCodePage(QByteArrayView bytes, int codePage);

} // namespace lumacard::readers
