#pragma once

#include "app/programfolder.h"
#include "settings/settingskeys.h"

#include <QList>
#include <QObject>

namespace lumacard {

class Dialogs;
class MainWindow;
class PhotoCheckUi;
class SettingsPart;

// Start-up and saving: reads the settings file into the window and writes it on OK. The
// title, sizes, distances and algorithm are its own; the parts show the other settings.
class StartSave : public QObject
{
    Q_OBJECT

public:
    StartSave(MainWindow& window, Dialogs& dialogs, ProgramFolder folder,
              QList<SettingsPart*> parts, PhotoCheckUi& check);

    // Reads the settings file and fills the window; call once, when the window exists.
    void start();
    QString settingsFile() const { return m_folder.settingsFile(); }
    // What OK writes.
    SettingsValues collectValues() const;
    void okClicked();

private:
    void bindSearchPage();
    QString algorithmNumberText() const;

    MainWindow& m_window;
    Dialogs& m_dialogs;
    ProgramFolder m_folder;
    QList<SettingsPart*> m_parts;
    PhotoCheckUi& m_check;
    SettingsValues m_loaded;
};

} // namespace lumacard
