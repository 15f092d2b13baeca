/*
 * Takes paths apart and joins them as plain text; only programDirectory() asks the system
 * anything. The separator rules depend on the PathStyle argument, which the helpers pass along.
 * databaseValueForSaving() and resolveDatabasePath() are counterparts: one cuts the program folder
 * off a path, the other puts it back.
 */
#include "settings/paths.h"

#include "settings/text.h"

#include <QCoreApplication>
#include <QDir>

using namespace Qt::StringLiterals;

namespace lumacard {

namespace {

bool isSeparator(QChar c, PathStyle style)
{
    return c == u'/' || (style == PathStyle::Windows && c == u'\\');
}

QString withoutTrailingSeparator(QString dir, PathStyle style)
{
    // A root loses its separator too, "/" becoming empty and "C:\" becoming "C:". Callers that
    // append a separator get the root back.
    while (!dir.isEmpty() && isSeparator(dir.back(), style))
        dir.chop(1);
    return dir;
}

qsizetype lastSeparator(const QString& path, PathStyle style)
{
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        if (isSeparator(path[i], style))
            return i;
    }
    return -1;
}

} // namespace

PathStyle nativePathStyle()
{
#ifdef Q_OS_WIN
    return PathStyle::Windows;
#else
    return PathStyle::Posix;
#endif
}

QChar separator(PathStyle style)
{
    return style == PathStyle::Windows ? u'\\' : u'/';
}

QString programDirectory()
{
    return withoutTrailingSeparator(
        QDir::toNativeSeparators(QCoreApplication::applicationDirPath()), nativePathStyle());
}

QString settingsFilePath(const QString& programDir, PathStyle style)
{
    return withoutTrailingSeparator(programDir, style) + separator(style) + u"lumacard.ini"_s;
}

QString databaseValueForSaving(const QString& boxText, const QString& programDir, PathStyle style)
{
    QString text = trimBlanks(boxText);
    // The separator at the end keeps sibling folders out: with C:\App as program folder,
    // C:\Application\a.db stays whole, while C:\app\a.db is stored as a.db.
    const QString prefix = withoutTrailingSeparator(programDir, style) + separator(style);
    const auto sensitivity = style == PathStyle::Windows ? Qt::CaseInsensitive : Qt::CaseSensitive;
    if (text.startsWith(prefix, sensitivity))
        return text.sliced(prefix.size());
    return text;
}

bool isFullPath(const QString& path, PathStyle style)
{
    if (style == PathStyle::Windows) {
        return path.contains(u':') || path.startsWith(u"\\\\"_s) || path.startsWith(u"//"_s);
    }
    return path.startsWith(u'/');
}

QString resolveDatabasePath(const QString& name, const QString& programDir, PathStyle style)
{
    if (name.isEmpty() || isFullPath(name, style))
        return name;
    return withoutTrailingSeparator(programDir, style) + separator(style) + name;
}

QString kindOf(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    if (dot < 0)
        return {};
    return path.sliced(dot + 1).toLower();
}

QString folderOf(const QString& path, PathStyle style)
{
    // Without a separator the index is -1, so the folder is empty and fileNameOf() gives the whole
    // path. The two results joined always give path again.
    return path.left(lastSeparator(path, style) + 1);
}

QString fileNameOf(const QString& path, PathStyle style)
{
    return path.sliced(lastSeparator(path, style) + 1);
}

} // namespace lumacard
