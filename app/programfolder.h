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

    QString settingsFile() const { return settingsFilePath(directory, style); }
    // The file that a database box text or a stored database value names.
    QString databasePath(const QString& name) const
    {
        return resolveDatabasePath(trimBlanks(name), directory, style);
    }
};

} // namespace lumacard
