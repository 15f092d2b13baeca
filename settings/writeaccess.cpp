#include "settings/writeaccess.h"

#include "settings/filesafety.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

using namespace Qt::StringLiterals;

namespace lumacard {

bool folderTakesNewFiles(const QString& folder)
{
    // A name no other program uses, so that one left behind by a crash is plainly ours.
    QTemporaryFile probe(QDir(folder).filePath(u"lumacard-settings-write-test-XXXXXX.tmp"_s));
    return probe.open();
}

SettingsWriteAccess settingsWriteAccess(const QString& iniPath)
{
    const QString folder = QFileInfo(iniPath).absolutePath();
    if (!QFileInfo(folder).isDir())
        return SettingsWriteAccess::FolderMissing;
    if (!folderTakesNewFiles(folder))
        return SettingsWriteAccess::FolderNotWritable;
    if (isReadOnly(iniPath))
        return SettingsWriteAccess::ReadOnlyFile;
    return SettingsWriteAccess::Writable;
}

} // namespace lumacard
