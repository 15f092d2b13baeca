/*
 * Runs the program as the writer of its settings file and defines what its exit codes mean to the
 * run that started it. runSettingsWriter() checks the arguments, writeSettingsFrom() reads the
 * content file, settingsContentProblem() judges the bytes, and only content without a problem
 * reaches replaceSettingsFile(). Each step that fails ends the run with its own WriterExit, which
 * writerExitOf() recovers on the other side.
 */
#include "settings/elevatedwriter.h"

#include "settings/blanks.h"
#include "settings/gbk.h"
#include "settings/inifile.h"
#include "settings/paths.h"
#include "settings/settingskeys.h"
#include "settings/settingsstore.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <cstring>

using namespace Qt::StringLiterals;

namespace lumacard {

namespace {

// The cast matters where char is signed: a GBK byte such as 0x81 would be negative there and pass
// for a control character.
bool isControlCharacter(char c)
{
    const auto u = quint8(c);
    return u < 0x20 && c != '\t' && c != '\r' && c != '\n';
}

// The position must be above 0, so "a=1" passes but "=1", which has no key, does not; "[a]" passes
// and "[a" does not.
bool isIniLine(QStringView line)
{
    const QStringView text = blanks::trimmed(line, blanks::kIniFile);
    if (text.isEmpty() || text.front() == u';')
        return true;
    if (text.front() == u'[')
        return text.lastIndexOf(u']') > 0;
    return text.indexOf(u'=') > 0;
}

bool hasEveryKey(QByteArrayView content)
{
    // No value read from the file holds a line break, so this one means "missing".
    const QString absent = u"\n"_s;
    const IniDocument doc = IniDocument::fromBytes(content.toByteArray());
    for (const KeyDefinition& entry : settingsKeys()) {
        if (doc.read(entry.section, entry.key, absent) == absent)
            return false;
    }
    return true;
}

// Errors without an exit of their own become WriteFailed, so the starting run never sees a code it
// does not know.
WriterExit exitFor(const SaveResult& result)
{
    using E = SaveResult::Error;
    switch (result.error) {
    case E::None:
        return WriterExit::Written;
    case E::FolderNotWritable:
        return WriterExit::FolderNotWritable;
    case E::ReadOnlyFile:
        return WriterExit::ReadOnlyFile;
    case E::DiskFull:
        return WriterExit::DiskFull;
    default:
        return WriterExit::WriteFailed;
    }
}

} // namespace

// A new WriterExit must be listed here too, or its code reads as unknown. Code 1 belongs to no
// exit and gives nullopt.
std::optional<WriterExit> writerExitOf(unsigned long code)
{
    const auto exit = WriterExit(code);
    switch (exit) {
    case WriterExit::Written:
    case WriterExit::BadCommandLine:
    case WriterExit::ContentUnreadable:
    case WriterExit::NotASettingsFile:
    case WriterExit::FolderNotWritable:
    case WriterExit::ReadOnlyFile:
    case WriterExit::DiskFull:
    case WriterExit::WriteFailed:
        return exit;
    }
    return std::nullopt;
}

ContentProblem settingsContentProblem(QByteArrayView content)
{
    if (content.size() > kMaxSettingsFileSize)
        return ContentProblem::TooLarge;
    // This can look at raw bytes before decoding, because the second byte of a GBK character is
    // never below 0x20.
    if (std::any_of(content.begin(), content.end(), isControlCharacter))
        return ContentProblem::ControlCharacters;
    const QString text = gbk::decode(content);
    // GBK has no form of U+FFFD: every one comes from bytes that are no GBK.
    if (text.contains(QChar::ReplacementCharacter))
        return ContentProblem::NotGbk;
    // Splitting at both characters accepts CRLF, LF and a lone CR. "a=1" with CRLF leaves empty
    // parts behind it, which count as blank lines.
    for (const QStringView line : QStringView(text).tokenize(u'\n')) {
        for (const QStringView part : line.tokenize(u'\r')) {
            if (!isIniLine(part))
                return ContentProblem::NotAnIniLine;
        }
    }
    if (!hasEveryKey(content))
        return ContentProblem::KeyMissing;
    return ContentProblem::None;
}

WriterExit writeSettingsFrom(const QString& contentFile, const QString& programDir)
{
    QFile file(contentFile);
    if (!QFileInfo(contentFile).isFile() || !file.open(QIODevice::ReadOnly))
        return WriterExit::ContentUnreadable;
    // One byte above the limit makes a larger file show as TooLarge; reading just the limit would
    // cut it and might let the rest pass.
    const QByteArray content = file.read(kMaxSettingsFileSize + 1);
    if (file.error() != QFileDevice::NoError)
        return WriterExit::ContentUnreadable;
    if (settingsContentProblem(content) != ContentProblem::None)
        return WriterExit::NotASettingsFile;
    // Writes the very bytes that were checked, without reading the content file again.
    return exitFor(replaceSettingsFile(settingsFilePath(programDir, nativePathStyle()), content));
}

bool isSettingsWriterRun(int argc, char** argv)
{
    return argc >= 2 && std::strcmp(argv[1], kWriteSettingsOption) == 0;
}

int runSettingsWriter(int& argc, char** argv)
{
    // Only for the program's folder and the arguments in their full Unicode form (on
    // Windows, argv holds them in the ANSI code page).
    const QCoreApplication writer(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    // The three are the program, the option and the content file. A relative path would depend on
    // the current folder of this run, so it is refused.
    if (arguments.size() != 3 || !QFileInfo(arguments[2]).isAbsolute())
        return int(WriterExit::BadCommandLine);
    return int(writeSettingsFrom(arguments[2], programDirectory()));
}

} // namespace lumacard
