#pragma once

#include <QByteArrayView>
#include <QString>

class QIODevice;
class QSaveFile;

namespace lumacard {

// Windows: the read-only attribute. Elsewhere: the owner write permission is
// missing, whoever runs the program (root included). A missing file is not
// read-only.
bool isReadOnly(const QString& path);

// Windows: attributes set to normal. Elsewhere: owner write permission added.
bool clearReadOnly(const QString& path);

enum class WriteOutcome { Written, DiskFull, Failed };

// Writes bytes whole to a file being written (a QSaveFile replacement); tells a full
// disk apart from other failures.
WriteOutcome writeToFile(QIODevice& out, QByteArrayView bytes);

// Puts the written file in place, or leaves the old one. QSaveFile::commit() (Qt 6.4) alone
// puts it in place even when writing out its buffer fails, as on a full disk: an empty or
// cut file would replace the old one.
bool commitFile(QSaveFile& out);

namespace testing {
// Lets writeToFile fail as on a full disk once this many bytes more have been written by
// it; a negative amount: no limit (the start).
void setDiskSpaceForTesting(qint64 bytes);
} // namespace testing

} // namespace lumacard
