/*
 * Sorts a settings path into one of four outcomes by checks in order: the folder first, then the
 * read-only mark, and last a real attempt to open a replacement file.
 */
#include "settings/writeaccess.h"

#include "settings/filesafety.h"

#include <QFileInfo>

namespace lumacard {

SettingsWriteAccess settingsWriteAccess(const QString& iniPath)
{
    if (!QFileInfo(QFileInfo(iniPath).absolutePath()).isDir())
        return SettingsWriteAccess::FolderMissing;
    if (isReadOnly(iniPath))
        return SettingsWriteAccess::ReadOnlyFile;
    ReplacementFile probe(iniPath);
    if (!probe.open())
        return SettingsWriteAccess::FolderNotWritable;
    probe.discard();
    return SettingsWriteAccess::Writable;
}

} // namespace lumacard
