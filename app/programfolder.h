#pragma once

#include "settings/paths.h"
#include "settings/text.h"

#include <QString>

namespace lumacard {

// The folder of the program, which holds the settings file and against which a database
// named without a full path is found.
struct ProgramFolder
{
    QString directory;
    PathStyle style = nativePathStyle();
    // Where Windows keeps the copy of the settings file that a virtualized program (the
    // capture program) reads and writes instead; empty where it keeps none.
    QString virtualStoreFile{};

    QString settingsFile() const { return settingsFilePath(directory, style); }
    // The file that a database box text or a stored database value names.
    QString databasePath(const QString& name) const
    {
        return resolveDatabasePath(trimBlanks(name), directory, style);
    }
};

// The program folder at directory (native separators), with the place of the VirtualStore
// copy as this system names it for this user.
ProgramFolder programFolderAt(const QString& directory);

} // namespace lumacard
