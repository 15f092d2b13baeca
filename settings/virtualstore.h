#pragma once

#include <QString>
#include <QStringList>

// UAC file virtualization: a 32-bit program without a manifest, run without administrator
// rights, reads and writes a file under Program Files through its copy in the user's
// VirtualStore folder once such a copy exists. This program is never virtualized, so it
// has to find that copy itself. Paths here are Windows paths, on any system.
namespace lumacard {

struct VirtualizationFolders
{
    QStringList virtualized; // Program Files, Program Files (x86), Windows
    QString localAppData;    // the user's; it holds VirtualStore
};

// Where Windows keeps the copy of file (a full path) for a virtualized program, or empty
// when file lies in no virtualized folder.
QString virtualStoreCopyOf(const QString& file, const VirtualizationFolders& folders);

enum class SettingsFileCopy { ProgramFolder, VirtualStore };

// Which of the two files was written last; one that does not exist never is. The copy wins
// a tie: it is the one the capture program reads.
SettingsFileCopy writtenLast(const QString& programFolderFile, const QString& virtualStoreFile);

struct SettingsFileChoice
{
    QString programFolderFile;
    QString virtualStoreFile; // empty when there is no such copy
    SettingsFileCopy loadFrom = SettingsFileCopy::ProgramFolder;

    const QString& fileToLoad() const
    {
        return loadFrom == SettingsFileCopy::VirtualStore ? virtualStoreFile : programFolderFile;
    }
};

// The settings file iniPath and its VirtualStore copy, when one exists, and which to load.
SettingsFileChoice chooseSettingsFile(const QString& iniPath, const VirtualizationFolders& folders);
// The same with the place of the copy known (empty: iniPath lies in no virtualized folder).
SettingsFileChoice chooseSettingsFile(const QString& iniPath, const QString& virtualStoreFile);

#ifdef Q_OS_WIN
// The folders as the system names them for this user (the known-folder API).
VirtualizationFolders systemVirtualizationFolders();
#endif

} // namespace lumacard
