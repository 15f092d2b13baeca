/*
 * Handles write protection and writes bytes so that a full disk can be told from other failures.
 * diskSpaceForTesting is shared by the whole process: writeToFile lowers it with each call, so one
 * limit spans several writes. commitFile belongs after the last of them.
 */
#include "settings/filesafety.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <atomic>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace lumacard {

bool isReadOnly(const QString& path)
{
#ifdef Q_OS_WIN
    const DWORD attributes = GetFileAttributesW(reinterpret_cast<const wchar_t*>(path.utf16()));
    // INVALID_FILE_ATTRIBUTES has every bit set, so without the comparison a missing file would
    // pass as read-only.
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

namespace {
std::atomic<qint64> diskSpaceForTesting{-1};
}

void testing::setDiskSpaceForTesting(qint64 bytes)
{
    diskSpaceForTesting = bytes;
}

WriteOutcome writeToFile(QIODevice& out, QByteArrayView bytes)
{
    qint64 size = bytes.size();
    const qint64 space = diskSpaceForTesting;
    // With 100 bytes left and 150 to write, the first 100 still go out, the budget drops to 0 and
    // the result is DiskFull.
    const bool full = space >= 0 && size > space;
    if (full)
        size = space;
    const bool written = out.write(bytes.data(), size) == size;
    if (space >= 0)
        diskSpaceForTesting = space - size;
    if (full)
        return WriteOutcome::DiskFull;
    if (written)
        return WriteOutcome::Written;
    const auto* file = qobject_cast<const QFileDevice*>(&out);
    return file && file->error() == QFileDevice::ResourceError ? WriteOutcome::DiskFull
                                                               : WriteOutcome::Failed;
}

bool commitFile(QSaveFile& out)
{
    return out.flush() && out.commit();
}

} // namespace lumacard
