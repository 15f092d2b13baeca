#pragma once

#include <QString>

namespace lumacard::readers {

// Whether a table name names a file directly inside the folder (no path,
// no "." or "..").
bool isPlainFileName(const QString& fileName);

// The path of the file in folder whose name equals fileName, letter case
// ignored as the Windows drivers ignore it; an exact match wins. Empty when
// there is none.
QString findInFolder(const QString& folder, const QString& fileName);

} // namespace lumacard::readers
