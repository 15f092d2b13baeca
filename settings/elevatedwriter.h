#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

// The program run as the writer of its own settings file, started elevated when the user
// may not write the program folder:
//   lumacard-settings --write-settings CONTENT-FILE
// It writes the content to lumacard.ini of the folder that holds the program (no other
// file, whatever it is given) and ends with a WriterExit; it shows no window.
namespace lumacard {

inline constexpr char kWriteSettingsOption[] = "--write-settings";

enum class WriterExit : int {
    Written = 0,
    BadCommandLine = 2,
    ContentUnreadable = 3,
    NotASettingsFile = 4,
    FolderNotWritable = 5,
    ReadOnlyFile = 6,
    DiskFull = 7,
    WriteFailed = 8,
};

// The exit of a writer run from its exit code; nullopt for a code the writer never gives
// (a crash, a run that was ended).
std::optional<WriterExit> writerExitOf(unsigned long code);

// Far above any real settings file (other programs' lines included), and a bound on what
// the elevated run reads.
inline constexpr qsizetype kMaxSettingsFileSize = qsizetype(64) * 1024 * 1024;

enum class ContentProblem {
    None,
    TooLarge,
    ControlCharacters, // NUL or another control character than tab and the line ends
    NotGbk,
    NotAnIniLine, // neither blank, a comment, a [section] nor a key=value line
    KeyMissing,   // one of our keys is not in its section
};

// Whether bytes are a settings file as saving writes it: GBK text in the private-profile
// form, holding every one of our keys.
ContentProblem settingsContentProblem(QByteArrayView content);

// Replaces lumacard.ini of programDir with the settings file contentFile.
WriterExit writeSettingsFrom(const QString& contentFile, const QString& programDir);

// True when the program was started as the writer; it then runs runSettingsWriter() alone.
bool isSettingsWriterRun(int argc, char** argv);
int runSettingsWriter(int& argc, char** argv);

} // namespace lumacard
