/*
 * Loads the settings from an INI file and saves them by replacing that file whole. A save runs in
 * a fixed order: refuse a target that cannot be replaced, compose the new content from the bytes
 * now in the file, then write it through ReplacementFile. The first step that reports a problem in
 * its SaveResult ends the save. Loading reports no error; it parses whatever bytes it could read,
 * possibly none.
 */
#include "settings/settingsstore.h"

#include "settings/filesafety.h"
#include "settings/inifile.h"

#include <QFile>
#include <QFileInfo>

namespace lumacard {

namespace {

using Error = SaveResult::Error;

SaveResult failure(Error error, const QString& detail = {})
{
    SaveResult result;
    result.error = error;
    result.detail = detail;
    return result;
}

Error errorOf(const FileFailure& failure, const QString& iniPath)
{
    switch (failure.kind) {
    case FileFailure::Kind::DiskFull:
        return Error::DiskFull;
    case FileFailure::Kind::NoPermission:
    case FileFailure::Kind::ReadOnly:
        // The failure kind does not tell whether the file or its folder refused, so the file is
        // asked again. It may have become read-only since checkReplaceable() ran; a file that does
        // not exist counts against the folder.
        return isReadOnly(iniPath) ? Error::ReadOnlyFile : Error::FolderNotWritable;
    case FileFailure::Kind::Other:
        break;
    }
    return Error::Other;
}

// What keeps a file from being replaced before anything is read or written.
SaveResult checkReplaceable(const QString& iniPath)
{
    const QFileInfo info(iniPath);
    const QFileInfo folder(info.absolutePath());
    if (!folder.isDir())
        return failure(Error::FolderMissing, folder.filePath());
    if (info.exists()) {
        // Anything but a plain file (a folder, a device) is never replaced.
        if (!info.isFile())
            return failure(Error::NotAFile, iniPath);
        // On Posix, putting another file in this one's place takes write permission on the folder,
        // not on the file, so the file's own protection has to be checked here.
        if (isReadOnly(iniPath))
            return failure(Error::ReadOnlyFile, iniPath);
    }
    return {};
}

SaveResult writeWhole(const QString& iniPath, QByteArrayView bytes)
{
    removeStaleTemporaryFiles(iniPath);
    ReplacementFile out(iniPath);
    if (!out.open() || !out.write(bytes) || !out.commit())
        return failure(errorOf(out.failure(), iniPath), out.failure().systemText);
    return {};
}

} // namespace

SettingsValues loadSettings(const QString& iniPath)
{
    QByteArray bytes;
    QFile file(iniPath);
    if (QFileInfo(iniPath).isFile() && file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    const IniDocument doc = IniDocument::fromBytes(std::move(bytes));

    SettingsValues values;
    // Loading and composing walk the same key list, so an entry added to settingsKeys() takes part
    // in both.
    for (const KeyDefinition& entry : settingsKeys())
        value(values, entry.id) = doc.read(entry.section, entry.key, entry.defaultValue.toString());
    return values;
}

SettingsFileContent composeSettingsFile(const QString& iniPath, const SettingsValues& values)
{
    const QFileInfo info(iniPath);
    QByteArray existing;
    if (info.exists()) {
        if (!info.isFile())
            return {failure(Error::NotAFile, iniPath), {}};
        // Other programs' lines must survive, so a file that cannot be read
        // is not overwritten.
        QFile file(iniPath);
        if (!file.open(QIODevice::ReadOnly))
            return {failure(Error::Other, file.errorString()), {}};
        existing = file.readAll();
        // readAll() returns what it got even when reading breaks off midway; only error() tells.
        // Without this check the lines after the break would be lost from the saved file.
        if (file.error() != QFileDevice::NoError)
            return {failure(Error::Other, file.errorString()), {}};
    }

    // For a file that does not exist yet the bytes are empty, and the document is built from the
    // keys alone.
    IniDocument doc = IniDocument::fromBytes(std::move(existing));
    for (const KeyDefinition& entry : settingsKeys()) {
        // The first value refused ends the work. The keys set before it exist only in doc, so the
        // file on disk is untouched.
        if (!doc.write(entry.section, entry.key, value(values, entry.id))) {
            SaveResult result = failure(Error::Unencodable, value(values, entry.id));
            result.key = entry.id;
            return {result, {}};
        }
    }
    return {{}, doc.toBytes()};
}

SaveResult replaceSettingsFile(const QString& iniPath, QByteArrayView bytes)
{
    if (SaveResult refused = checkReplaceable(iniPath); !refused.ok())
        return refused;
    return writeWhole(iniPath, bytes);
}

SaveResult saveSettings(const QString& iniPath, const SettingsValues& values)
{
    // Checked before composing, so that a missing folder or a read-only file is reported as such
    // and not hidden behind a value that cannot be encoded.
    if (SaveResult refused = checkReplaceable(iniPath); !refused.ok())
        return refused;
    const SettingsFileContent content = composeSettingsFile(iniPath, values);
    if (!content.problem.ok())
        return content.problem;
    return writeWhole(iniPath, content.bytes);
}

} // namespace lumacard
