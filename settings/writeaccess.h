#pragma once

#include <QString>

namespace lumacard {

// Whether lumacard.ini can be written where it is, found out before anything is saved.
enum class SettingsWriteAccess {
    Writable,
    FolderNotWritable, // the user may not create files there (Program Files for most users)
    ReadOnlyFile,      // the folder takes files, but the file is marked read-only
    FolderMissing,
};

SettingsWriteAccess settingsWriteAccess(const QString& iniPath);

// Creates a file of its own in folder and removes it again. Access rights decide, as the
// system applies them (Windows' folder permissions, which Qt's isWritable() does not see).
bool folderTakesNewFiles(const QString& folder);

} // namespace lumacard
