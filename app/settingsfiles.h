#pragma once

#include "app/programfolder.h"
#include "settings/settingskeys.h"
#include "settings/virtualstore.h"
#include "settings/writeaccess.h"

#include <QString>

namespace lumacard {

class Dialogs;
class ElevatedSaver;

// What page 1 says about where OK saves, in one line: lead, then path (which the window
// shortens in the middle when the line would not fit; empty when the line names no path).
struct SettingsFileLine
{
    QString lead;
    QString path;
    QString details; // the line with every file's whole path, and why: the line's tooltip
    // Something the user should act on or know before the photo day; a line that only says
    // where OK saves is none.
    bool warning = true;
};

// lumacard.ini of the program folder and the VirtualStore copy that the capture program
// reads instead when Windows virtualizes it: which one start-up loads, what page 1 says
// about them, and saving on OK into both, into the program folder's through the elevated
// run of the program when the user may not write that folder.
class SettingsFiles
{
public:
    // elevated: null where the system has no elevated run; it and dialogs outlive this.
    SettingsFiles(Dialogs& dialogs, ElevatedSaver* elevated);

    // Removes what killed saves left, finds the files and whether the program folder's can
    // be written; gives the settings of the one written last.
    SettingsValues open(const ProgramFolder& folder);
    SettingsFileLine line() const;
    // Writes values; false, after saying why, when the window is to stay.
    bool save(const SettingsValues& values);

private:
    SettingsFileLine accessLine() const;
    QString copyLine() const;
    bool saveAsAdministrator(const SettingsValues& values);
    // Said after a failure of the program folder's file once the copy is saved.
    QString copySavedNote() const;

    Dialogs& m_dialogs;
    ElevatedSaver* m_elevated;
    SettingsFileChoice m_files;
    SettingsWriteAccess m_access = SettingsWriteAccess::Writable;
    bool m_programFolderFileExists = false;
    bool m_copyHoldsTheSameSettings = false;
};

} // namespace lumacard
