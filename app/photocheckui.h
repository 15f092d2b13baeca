#pragma once

#include "app/programfolder.h"
#include "mapping/photonamereading.h"
#include "settings/settingskeys.h"

namespace lumacard {

class BackgroundWork;
class DatabaseUi;
class Dialogs;
class SourceReader;

// The check's input: the fields named in the values, by the roles of their boxes.
mapping::PhotoNameFields photoNameFields(const SettingsValues& values);
mapping::CheckInput checkInput(const SettingsValues& values);

// The check on OK of the values it is about to write: their numbers, a database file that the
// capture program cannot read, the chosen fields against the named table and that table's
// rows, read once. What would go wrong on the photo day is shown before saving.
class PhotoCheckUi
{
public:
    PhotoCheckUi(Dialogs& dialogs, BackgroundWork& work, const SourceReader& reader,
                 const DatabaseUi& database, ProgramFolder folder);

    // Whether OK may write the values: true when the check found nothing, or the user saves
    // all the same; false when the user goes back to the window,
    // from the findings or by cancelling the check.
    bool accepts(const SettingsValues& values);

private:
    Dialogs& m_dialogs;
    BackgroundWork& m_work;
    const SourceReader& m_reader;
    const DatabaseUi& m_database;
    ProgramFolder m_folder;
};

} // namespace lumacard
