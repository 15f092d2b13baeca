/*
 * Turns a path into bytes that a narrow-character file API can open. On Windows the native path is
 * first converted whole to the ANSI code page; when that gives nothing, the short path is asked
 * for and goes through the same conversion.
 */
#include "datasource/readers/narrowfilename.h"

#include <QDir>
#include <QFile>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace lumacard::readers {

#ifdef Q_OS_WIN
namespace {

// The name in the ANSI code page, or empty when a character has no form there.
QByteArray ansiName(const QString& name)
{
    const auto* wide = reinterpret_cast<const wchar_t*>(name.utf16());
    BOOL usedDefault = FALSE;
    // Without WC_NO_BEST_FIT_CHARS Windows could swap in a look-alike letter and leave usedDefault
    // unset, so the bytes would name another file.
    const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, int(name.size()),
                                         nullptr, 0, nullptr, &usedDefault);
    if (size <= 0 || usedDefault)
        return {};
    QByteArray bytes(size, Qt::Uninitialized);
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, int(name.size()), bytes.data(), size,
                        nullptr, &usedDefault);
    return usedDefault ? QByteArray() : bytes;
}

} // namespace
#endif

QByteArray narrowFileName(const QString& path)
{
#ifdef Q_OS_WIN
    const QString native = QDir::toNativeSeparators(path);
    if (QByteArray name = ansiName(native); !name.isEmpty())
        return name;
    const auto* wide = reinterpret_cast<const wchar_t*>(native.utf16());
    const DWORD size = GetShortPathNameW(wide, nullptr, 0);
    if (size == 0)
        return {};
    QString shortName(qsizetype(size), Qt::Uninitialized);
    const DWORD length =
        GetShortPathNameW(wide, reinterpret_cast<wchar_t*>(shortName.data()), size);
    // The size from the first call counts the terminating null and this length does not, so
    // success gives a length below size.
    if (length == 0 || length >= size)
        return {};
    shortName.truncate(qsizetype(length));
    return ansiName(shortName);
#else
    return QFile::encodeName(path);
#endif
}

} // namespace lumacard::readers
