#pragma once

#include <QString>

// Whether the capture program can read the database file that the settings name.
namespace lumacard::mapping {

// Its drivers read the file's kind (by its extension).
bool captureProgramReads(const QString& path);

// That the capture program cannot read such a file, and what it reads instead.
QString captureCannotReadText(const QString& path);

// The finding of the check on OK: the capture program cannot read the database file at
// path, and what to do about it; empty when it reads it.
QString captureFileFinding(const QString& path);

} // namespace lumacard::mapping
