#pragma once

#include "settings/settingskeys.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace lumacard {

// All keys in one read; anything missing or unreadable gives the defaults.
SettingsValues loadSettings(const QString& iniPath);

struct SaveResult
{
    enum class Error {
        None,
        ReadOnlyFile,
        FolderNotWritable,
        FolderMissing,
        NotAFile,
        DiskFull,
        Unencodable,
        Other
    };
    Error error = Error::None;
    SettingKey key{}; // the key that GBK cannot hold, for Unencodable
    QString detail;
    bool ok() const { return error == Error::None; }
};

// All keys in one transaction: the file is replaced whole, or left as it was. The temporary
// files that earlier saves left when they were killed go first (removeStaleTemporaryFiles).
SaveResult saveSettings(const QString& iniPath, const SettingsValues& values);

struct SettingsFileContent
{
    SaveResult problem;
    QByteArray bytes;
};

// What saving would write: the file as it is (other programs' lines kept), every key set.
SettingsFileContent composeSettingsFile(const QString& iniPath, const SettingsValues& values);

// Puts bytes in place of the file whole, or leaves it as it was; refuses what saving refuses.
SaveResult replaceSettingsFile(const QString& iniPath, QByteArrayView bytes);

} // namespace lumacard
