#pragma once

#include <QByteArray>
#include <QString>

namespace lumacard::readers {

// A name by which a library that opens files with fopen() reaches the file at
// path. Windows: the name in the ANSI code page when that holds all of it, else
// the file's short (8.3) name; empty when there is neither. Elsewhere: the
// path's local 8-bit bytes.
QByteArray narrowFileName(const QString& path);

} // namespace lumacard::readers
