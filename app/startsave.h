#pragma once

#include "app/programfolder.h"
#include "app/settingsfiles.h"
#include "settings/settingskeys.h"

#include <QList>
#include <QObject>

namespace lumacard {

class Dialogs;
class ElevatedSaver;
class MainWindow;
class PhotoCheckUi;
class SettingsPart;

// Start-up and saving: reads the settings file into the window, says on page 1 where OK
// saves, and writes it on OK. The title, sizes, distances and algorithm are its own; the
// parts show the other settings.
class StartSave : public QObject
{
    Q_OBJECT

public:
    // elevated: the elevated save when the folder takes no file; may be null.
    StartSave(MainWindow& window, Dialogs& dialogs, ProgramFolder folder,
              QList<SettingsPart*> parts, PhotoCheckUi& check, ElevatedSaver* elevated);

    // Reads the settings file and fills the window; call once, when the window exists.
    void start();
    // What OK writes.
    SettingsValues collectValues() const;
    void okClicked();

private:
    void bindSearchPage();
    void showSettingsFileLine();
    QString algorithmNumberText() const;

    MainWindow& m_window;
    ProgramFolder m_folder;
    QList<SettingsPart*> m_parts;
    PhotoCheckUi& m_check;
    SettingsFiles m_files;
    SettingsValues m_loaded;
};

} // namespace lumacard
