#pragma once

#include "settings/elevatedwriter.h"

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace lumacard {

struct ElevatedSaveResult
{
    enum class Outcome {
        Written,
        Declined, // the user said no to the system's prompt
        Failed,
    };
    Outcome outcome = Outcome::Failed;
    // Failed, after the writer ran and ended with an exit it gives.
    std::optional<WriterExit> writerExit;
    // Failed otherwise: the system's words (the content file, the start, the exit code).
    QString detail;
};

#ifdef Q_OS_WIN

// A file in the user's temporary folder that only this user and the administrators may
// read (the elevated run may be another account's: an administrator who typed a password
// at the prompt); removed when this goes.
class PrivateTemporaryFile
{
public:
    PrivateTemporaryFile() = default;
    PrivateTemporaryFile(const PrivateTemporaryFile&) = delete;
    PrivateTemporaryFile& operator=(const PrivateTemporaryFile&) = delete;
    ~PrivateTemporaryFile();

    // Empty on success, else the system's words.
    QString create(QByteArrayView content);
    const QString& path() const { return m_path; }

private:
    QString m_path;
};

// Writes content to lumacard.ini beside writerProgram (the program itself) through an
// elevated run of it, handed over in a PrivateTemporaryFile: the system asks for consent
// (the prompt belongs to parentWindow), and this waits until the writer has ended.
ElevatedSaveResult saveThroughElevatedWriter(QByteArrayView content, const QString& writerProgram,
                                             quintptr parentWindow = 0);

#endif

} // namespace lumacard
