#pragma once

#include <QChar>
#include <QString>

namespace lumacard {

// Every rule takes the style as a parameter, so Windows paths can be
// handled (and tested) on any system.
enum class PathStyle { Windows, Posix };

PathStyle nativePathStyle();
QChar separator(PathStyle style);

// Directory of the running executable, native separators, no trailing separator.
QString programDirectory();

QString settingsFilePath(const QString& programDir, PathStyle style);

// The database path as stored: trimmed, and relative to the program
// directory when it starts inside it.
QString databaseValueForSaving(const QString& boxText, const QString& programDir, PathStyle style);

// Windows: a drive colon anywhere, or a UNC start. Posix: a leading '/'.
bool isFullPath(const QString& path, PathStyle style);

// Relative names are taken under the program directory; empty stays empty.
QString resolveDatabasePath(const QString& name, const QString& programDir, PathStyle style);

// Text after the last dot, lower case; empty when there is no dot.
QString kindOf(const QString& path);

// Up to and including the last separator (Windows accepts '/' too) ...
QString folderOf(const QString& path, PathStyle style);
// ... and the text after it.
QString fileNameOf(const QString& path, PathStyle style);

} // namespace lumacard
