#pragma once

#include <QString>

namespace lumacard {

// Whether lumacard.ini can be written where it is, found out before anything is saved.
enum class SettingsWriteAccess {
    Writable,
    FolderNotWritable, // the user may not create files there (Program Files for most users)
    ReadOnlyFile,      // the file is marked read-only, which saving meets first wherever it is
    FolderMissing,
};

// Creates the file that saving writes first (under a temporary name that
// removeStaleTemporaryFiles() removes when a killed run left it) and removes it again, so
// that access rights decide as the system applies them (Windows' folder permissions, which
// Qt's isWritable() does not see).
SettingsWriteAccess settingsWriteAccess(const QString& iniPath);

} // namespace lumacard
