/*
 * Sets directory first, since settingsFile() derives from it and leads to the VirtualStore path,
 * which stays empty outside Windows.
 */
#include "app/programfolder.h"

#include "settings/virtualstore.h"

namespace lumacard {

ProgramFolder programFolderAt(const QString& directory)
{
    ProgramFolder folder{directory};
#ifdef Q_OS_WIN
    folder.virtualStoreFile =
        virtualStoreCopyOf(folder.settingsFile(), systemVirtualizationFolders());
#endif
    return folder;
}

} // namespace lumacard
