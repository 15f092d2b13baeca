#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringView>

namespace lumacard {

// Windows: the read-only attribute. Elsewhere: the owner write permission is
// missing, whoever runs the program (root included). A missing file is not
// read-only.
bool isReadOnly(const QString& path);

// Windows: attributes set to normal. Elsewhere: owner write permission added.
bool clearReadOnly(const QString& path);

// Why writing a file failed, as the system said it.
struct FileFailure
{
    enum class Kind { DiskFull, NoPermission, ReadOnly, Other };
    Kind kind = Kind::Other;
    QString systemText;
};

// The new content of a file, written beside it under a temporary name of ours and put in
// its place whole by commit(), so that the file is always wholly old or wholly new. A symbolic
// link is followed: the file it leads to is replaced. Writes go straight to the system
// (Qt 6.4's QFile reports a short write on a full disk as a success), each one retried until
// it is whole. A step that fails removes the temporary file and keeps the system's reason;
// so does the destructor for a file not committed.
class ReplacementFile
{
public:
    explicit ReplacementFile(const QString& path);
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    bool open();
    // Without an open file, write and commit fail and keep the failure of open.
    bool write(QByteArrayView bytes);
    // To the disk, then in the file's place.
    bool commit();
    void discard();

    const FileFailure& failure() const { return m_failure; }

private:
    bool fail(qint64 systemError);

    QString m_target;
    QString m_temporary;
    qintptr m_handle = -1;
    FileFailure m_failure;
};

// Whether name is a temporary name that ReplacementFile gives the file fileName: fileName, a
// dot, 8 lower-case hexadecimal digits and ".lumacard-tmp", nothing more or less. No table
// kind ends so, and no user names a file so.
bool isTemporaryNameOf(QStringView name, QStringView fileName);

// Removes the temporary files that replacing the file at path left beside it when the
// process was killed, once they are older than a minute at now (a younger one may be
// another run's at work). Only plain files of that exact name are removed.
void removeStaleTemporaryFiles(const QString& path,
                               const QDateTime& now = QDateTime::currentDateTime());

namespace testing {
// From now on a write of ReplacementFile is cut short where this many bytes more would be
// exceeded, and the next one fails with the system's full-disk error, as on a nearly full
// disk; a negative amount: no limit (the start).
void setDiskSpaceForTesting(qint64 bytes);
} // namespace testing

} // namespace lumacard
