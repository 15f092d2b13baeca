/*
 * Replaces a file as a whole, so that a failed save leaves the old content in place. A
 * ReplacementFile is opened, written to and then committed: the bytes go to a temporary file
 * beside the target, which takes the target's name only at the end. A failure on the way records
 * its reason and discards the temporary file. The helpers below hide the differences between
 * Windows and POSIX and report 0 or the system's error number. Temporary files left by an
 * interrupted run are removed by removeStaleTemporaryFiles().
 */
#include "settings/filesafety.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <utility>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace lumacard {

bool isReadOnly(const QString& path)
{
#ifdef Q_OS_WIN
    const DWORD attributes = GetFileAttributesW(reinterpret_cast<const wchar_t*>(path.utf16()));
    // The value for a failed query has every bit set, the read-only one too, so it must be ruled
    // out first. A missing file thus counts as not read-only.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
#else
    if (!QFileInfo::exists(path))
        return false;
    return !(QFile::permissions(path) & QFileDevice::WriteOwner);
#endif
}

// On Windows this replaces the whole attribute set, so hidden and system go as well; elsewhere it
// adds the owner's write permission and keeps the rest. A missing file gives false.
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

constexpr QStringView kTemporarySuffix = u".lumacard-tmp";
constexpr int kRandomDigits = 8;
// 1 GiB, which fits the DWORD that WriteFile takes. Larger content goes out in several calls.
constexpr qint64 kLargestWrite = qint64(1) << 30;

// Negative means no limit; otherwise the number of bytes writeSome() may still write before it
// reports a full disk.
std::atomic<qint64> diskSpaceForTesting{-1};

// Where a symbolic link (or a chain of them) leads; the path itself when it is none, or
// when the chain does not end.
QString replacedPath(const QString& path)
{
    QFileInfo info(path);
    // Renaming onto a link would replace the link and leave the file behind it as it was. The
    // bound ends a chain that runs in a circle.
    for (int depth = 0; depth < 128 && info.isSymbolicLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return info.isSymbolicLink() ? QFileInfo(path).absoluteFilePath() : info.absoluteFilePath();
}

// For /opt/a.ini and the number 0x2a this gives /opt/a.ini.0000002a.lumacard-tmp. Staying in the
// target's folder keeps the final rename within one file system. isTemporaryNameOf() must accept
// exactly this form.
QString temporaryPathFor(const QString& target)
{
    const QString digits = QString::number(QRandomGenerator::global()->generate(), 16)
                               .rightJustified(kRandomDigits, u'0');
    return u"%1.%2%3"_s.arg(target, digits, kTemporarySuffix);
}

#ifdef Q_OS_WIN

using SystemError = DWORD;
SystemError lastError()
{
    return GetLastError();
}

FileFailure::Kind kindOf(SystemError error)
{
    switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return FileFailure::Kind::DiskFull;
    case ERROR_ACCESS_DENIED:
        return FileFailure::Kind::NoPermission;
    case ERROR_WRITE_PROTECT:
        return FileFailure::Kind::ReadOnly;
    default:
        return FileFailure::Kind::Other;
    }
}

QString systemText(SystemError error)
{
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    // System messages end with a line break, which trimming removes. If no message is found, the
    // length is 0 and the number stands in for the text.
    QString result = QString::fromWCharArray(text, int(length)).trimmed();
    LocalFree(text);
    return result.isEmpty() ? u"Windows error %1"_s.arg(error) : result;
}

// The \\?\ form past MAX_PATH, as Qt's own file engine does.
std::wstring nativePath(const QString& path)
{
    QString native = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    // MAX_PATH is 260, so paths of 248 characters or more get the prefix. A share such as
    // \\server\share\a becomes \\?\UNC\server\share\a. Windows takes prefixed paths literally,
    // which is why the path is made absolute with backslashes first.
    if (native.size() >= MAX_PATH - 12) {
        if (native.startsWith(u"\\\\"_s))
            native = u"\\\\?\\UNC\\"_s + native.mid(2);
        else
            native = u"\\\\?\\"_s + native;
    }
    return native.toStdWString();
}

HANDLE handleOf(qintptr handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

#else

using SystemError = int;
SystemError lastError()
{
    return errno;
}

FileFailure::Kind kindOf(SystemError error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return FileFailure::Kind::DiskFull;
    case EACCES:
    case EPERM:
        return FileFailure::Kind::NoPermission;
    case EROFS:
        return FileFailure::Kind::ReadOnly;
    default:
        return FileFailure::Kind::Other;
    }
}

QString systemText(SystemError error)
{
    return qt_error_string(error);
}

#endif

// 0 when the call just made succeeded, else the system's error of it.
qint64 errorOf(bool succeeded)
{
    // The call is the argument and so has already run; nothing may come between it and this query,
    // or the error could be another call's.
    return succeeded ? 0 : qint64(lastError());
}

bool isNameTaken(qint64 error)
{
#ifdef Q_OS_WIN
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
#else
    return error == EEXIST;
#endif
}

// Creates the file, failing when a file of that name is there; gives the handle or -1.
qintptr createNew(const QString& path, const QString& copyPermissionsOf, qint64& error)
{
#ifdef Q_OS_WIN
    Q_UNUSED(copyPermissionsOf);
    const HANDLE handle = CreateFileW(nativePath(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                      CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    error = errorOf(handle != INVALID_HANDLE_VALUE);
    return error ? -1 : reinterpret_cast<qintptr>(handle);
#else
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    error = errorOf(fd >= 0);
    struct stat existing;
    // Unlike the mode given to open(), fchmod() ignores the umask, so a target of mode 0640 gets a
    // replacement of mode 0640. Without an existing target the mode from open() stays.
    if (fd >= 0 && ::stat(QFile::encodeName(copyPermissionsOf).constData(), &existing) == 0)
        ::fchmod(fd, existing.st_mode & 0777);
    return fd;
#endif
}

// Writes up to size bytes; gives how many, or -1 and the system's error.
qint64 writeSome(qintptr handle, const char* data, qint64 size, qint64& error)
{
    const qint64 space = diskSpaceForTesting;
    if (space >= 0) {
        if (space == 0) {
#ifdef Q_OS_WIN
            error = ERROR_DISK_FULL;
#else
            error = ENOSPC;
#endif
            return -1;
        }
        // Shortening the write first makes a partial write happen: with 10 bytes of space, a
        // 25-byte write gives 10, and the next call reports a full disk.
        size = std::min(size, space);
    }
    size = std::min(size, kLargestWrite);
#ifdef Q_OS_WIN
    DWORD written = 0;
    error = errorOf(WriteFile(handleOf(handle), data, DWORD(size), &written, nullptr));
    // Success with no byte written would keep the loop in ReplacementFile::write() going for ever,
    // so it counts as an error.
    if (!error && written == 0)
        error = ERROR_WRITE_FAULT;
    const qint64 count = written;
#else
    ssize_t count;
    // A signal that arrives before anything is written is no failure; the call is simply repeated.
    do
        count = ::write(int(handle), data, size_t(size));
    while (count < 0 && errno == EINTR);
    error = errorOf(count >= 0);
    if (count == 0)
        error = EIO;
#endif
    if (error)
        return -1;
    if (space >= 0)
        diskSpaceForTesting = space - count;
    return count;
}

qint64 flushToDisk(qintptr handle)
{
#ifdef Q_OS_WIN
    return errorOf(FlushFileBuffers(handleOf(handle)));
#else
    return errorOf(::fsync(int(handle)) == 0);
#endif
}

qint64 closeNative(qintptr handle)
{
#ifdef Q_OS_WIN
    return errorOf(CloseHandle(handleOf(handle)));
#else
    // After EINTR the descriptor is closed all the same.
    return ::close(int(handle)) == 0 || errno == EINTR ? 0 : errno;
#endif
}

// Replaces an existing target in one step. On Windows the first flag permits that, and the second
// makes the call wait until the move is on the disk.
qint64 renameOver(const QString& from, const QString& to)
{
#ifdef Q_OS_WIN
    return errorOf(MoveFileExW(nativePath(from).c_str(), nativePath(to).c_str(),
                               MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
#else
    return errorOf(
        ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0);
#endif
}

void removeFile(const QString& path)
{
#ifdef Q_OS_WIN
    DeleteFileW(nativePath(path).c_str());
#else
    ::unlink(QFile::encodeName(path).constData());
#endif
}

} // namespace

ReplacementFile::ReplacementFile(const QString& path) : m_target(replacedPath(path)) {}

// Without a successful commit() this removes the temporary file; after one, discard() finds
// nothing left to do.
ReplacementFile::~ReplacementFile()
{
    discard();
}

bool ReplacementFile::open()
{
    discard();
    qint64 error = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString candidate = temporaryPathFor(m_target);
        m_handle = createNew(candidate, m_target, error);
        if (m_handle >= 0) {
            // Remembered only once the file has been created, so discard() never removes a file of
            // that name that was already there.
            m_temporary = candidate;
            return true;
        }
        // Only a taken name is worth another try; a missing permission, say, would fail the same
        // way with each name.
        if (!isNameTaken(error))
            break;
    }
    return fail(error);
}

bool ReplacementFile::write(QByteArrayView bytes)
{
    // True before open() and after a failure, since fail() gives up the handle. The failure
    // recorded first therefore stays.
    if (m_handle < 0)
        return false;
    const char* data = bytes.data();
    for (qint64 left = bytes.size(); left > 0;) {
        qint64 error = 0;
        const qint64 count = writeSome(m_handle, data, left, error);
        if (count < 0)
            return fail(error);
        data += count;
        left -= count;
    }
    return true;
}

// The order matters. The data is flushed first, so that the new name cannot reach the disk ahead
// of the content, and the file is closed before the rename because Windows opened it without
// sharing.
bool ReplacementFile::commit()
{
    if (m_handle < 0)
        return false;
    if (const qint64 error = flushToDisk(m_handle))
        return fail(error);
    // The handle is given up before the result is known, so a failed close is not followed by a
    // second one in discard().
    if (const qint64 error = closeNative(std::exchange(m_handle, -1)))
        return fail(error);
    if (const qint64 error = renameOver(m_temporary, m_target))
        return fail(error);
    m_temporary.clear();
    return true;
}

// Closes before removing, since Windows does not delete a file that is open without sharing.
// Calling it again does nothing.
void ReplacementFile::discard()
{
    if (m_handle >= 0)
        closeNative(std::exchange(m_handle, -1));
    if (!m_temporary.isEmpty())
        removeFile(std::exchange(m_temporary, QString()));
}

// The error arrives as a value and its text is fetched before discard(), whose own system calls
// may change the last error. Returning false lets callers end with this call.
bool ReplacementFile::fail(qint64 systemError)
{
    const auto error = SystemError(systemError);
    m_failure = {kindOf(error), systemText(error)};
    discard();
    return false;
}

bool isTemporaryNameOf(QStringView name, QStringView fileName)
{
    // For a.ini the length must be 5 + 1 + 8 + 13 = 27. Being checked first, it keeps the index
    // and the slice below in range.
    if (name.size() != fileName.size() + 1 + kRandomDigits + kTemporarySuffix.size() ||
        !name.startsWith(fileName) || !name.endsWith(kTemporarySuffix) ||
        name[fileName.size()] != u'.')
        return false;
    const QStringView digits = name.sliced(fileName.size() + 1, kRandomDigits);
    // Lower case only, as QString::number() writes hexadecimal digits.
    return std::all_of(digits.begin(), digits.end(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
    });
}

void removeStaleTemporaryFiles(const QString& path, const QDateTime& now)
{
    // Follows links as ReplacementFile does, so that it searches the folder where the temporary
    // files were made.
    const QFileInfo file(replacedPath(path));
    const QString fileName = file.fileName();
    // A younger file may belong to a save still under way in another run. At 12:00:00, only files
    // last changed before 11:59:00 go.
    const QDateTime staleBefore = now.addSecs(-60);
    QDirIterator it(file.absolutePath(),
                    QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        if (!isTemporaryNameOf(it.fileName(), fileName))
            continue;
        const QFileInfo entry(it.filePath());
        // The name alone does not decide: links and folders that happen to match are left alone.
        if (!entry.isSymLink() && entry.isFile() && entry.lastModified() < staleBefore)
            removeFile(entry.filePath());
    }
}

void testing::setDiskSpaceForTesting(qint64 bytes)
{
    diskSpaceForTesting = bytes;
}

} // namespace lumacard
