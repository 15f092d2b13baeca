/*
 * Finds the VirtualStore copy of a settings file and decides which of the two to load. The mapping
 * is text work on the folders it is given; on Windows, systemVirtualizationFolders() supplies the
 * real ones. chooseSettingsFile() then looks at the disk: without an existing copy the program
 * folder's file stays chosen, otherwise the modification times decide.
 */
#include "settings/virtualstore.h"

#include <QDateTime>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>
#endif

using namespace Qt::StringLiterals;

namespace lumacard {

namespace {

QString windowsPath(QString path)
{
    path.replace(u'/', u'\\');
    while (path.endsWith(u'\\'))
        path.chop(1);
    return path;
}

bool hasDrive(const QString& path)
{
    // These three characters are what sliced(3) later cuts off; network paths and relative names
    // fail here.
    return path.size() >= 3 && path[0].isLetter() && path[1] == u':' && path[2] == u'\\';
}

} // namespace

QString virtualStoreCopyOf(const QString& file, const VirtualizationFolders& folders)
{
    const QString path = windowsPath(file);
    if (!hasDrive(path) || folders.localAppData.isEmpty())
        return {};
    for (const QString& folder : folders.virtualized) {
        // The added backslash lets only whole folder names match: C:\Program Files does not take
        // in C:\Program Files (x86)\a.ini. An empty folder becomes a lone backslash, which
        // hasDrive() refuses.
        const QString inside = windowsPath(folder) + u'\\';
        // With D:\Local as localAppData, C:\Windows\a.ini gives
        // D:\Local\VirtualStore\Windows\a.ini.
        if (hasDrive(inside) && path.startsWith(inside, Qt::CaseInsensitive))
            return windowsPath(folders.localAppData) + u"\\VirtualStore\\"_s + path.sliced(3);
    }
    return {};
}

SettingsFileCopy writtenLast(const QString& programFolderFile, const QString& virtualStoreFile)
{
    const QFileInfo real(programFolderFile);
    const QFileInfo copy(virtualStoreFile);
    if (!copy.isFile())
        return SettingsFileCopy::ProgramFolder;
    if (!real.isFile() || copy.lastModified() >= real.lastModified())
        return SettingsFileCopy::VirtualStore;
    return SettingsFileCopy::ProgramFolder;
}

SettingsFileChoice chooseSettingsFile(const QString& iniPath, const QString& virtualStoreFile)
{
    SettingsFileChoice choice;
    choice.programFolderFile = iniPath;
    // loadFrom can turn to VirtualStore only past this point, where virtualStoreFile is filled in
    // as well, so fileToLoad() does not return an empty copy name.
    if (virtualStoreFile.isEmpty() || !QFileInfo(virtualStoreFile).isFile())
        return choice;
    choice.virtualStoreFile = virtualStoreFile;
    choice.loadFrom = writtenLast(iniPath, virtualStoreFile);
    return choice;
}

SettingsFileChoice chooseSettingsFile(const QString& iniPath, const VirtualizationFolders& folders)
{
    return chooseSettingsFile(iniPath, virtualStoreCopyOf(iniPath, folders));
}

#ifdef Q_OS_WIN

namespace {

QString knownFolder(const KNOWNFOLDERID& id)
{
    PWSTR path = nullptr;
    QString folder;
    if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &path)))
        folder = QString::fromWCharArray(path);
    // Needed whether or not the call succeeded; CoTaskMemFree accepts null.
    CoTaskMemFree(path);
    return folder;
}

} // namespace

VirtualizationFolders systemVirtualizationFolders()
{
    VirtualizationFolders folders;
    for (const KNOWNFOLDERID& id :
         {FOLDERID_ProgramFiles, FOLDERID_ProgramFilesX86, FOLDERID_Windows}) {
        // The same folder may be listed twice, as a 32-bit process gets one path for both Program
        // Files entries. That changes nothing, since the mapped path does not depend on which
        // entry matched.
        if (const QString folder = knownFolder(id); !folder.isEmpty())
            folders.virtualized.append(folder);
    }
    folders.localAppData = knownFolder(FOLDERID_LocalAppData);
    return folders;
}

#endif

} // namespace lumacard
