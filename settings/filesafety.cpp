#include "settings/filesafety.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace lumacard {

bool isReadOnly(const QString& path)
{
#ifdef Q_OS_WIN
    const DWORD attributes = GetFileAttributesW(reinterpret_cast<const wchar_t*>(path.utf16()));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
#else
    if (!QFileInfo::exists(path))
        return false;
    return !(QFile::permissions(path) & QFileDevice::WriteOwner);
#endif
}

bool clearReadOnly(const QString& path)
{
#ifdef Q_OS_WIN
    return SetFileAttributesW(reinterpret_cast<const wchar_t*>(path.utf16()),
                              FILE_ATTRIBUTE_NORMAL);
#else
    if (!QFileInfo::exists(path))
        return false;
    return QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner);
#endif
}

} // namespace lumacard
