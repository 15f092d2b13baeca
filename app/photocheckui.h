#pragma once

#include "app/programfolder.h"
#include "mapping/photonamecheck.h"
#include "settings/settingskeys.h"

namespace lumacard {

class BackgroundWork;
class DatabaseUi;
class Dialogs;
class SourceReader;

// The check's input: the fields named in the values, by the roles of their boxes.
mapping::PhotoNameFields photoNameFields(const SettingsValues& values);

// The check on OK of the values it is about to write: a database file that the capture
// program cannot read, and the rows of the named table, read once for what would go wrong
// with the photo files; what it finds is shown before saving.
class PhotoCheckUi
{
public:
    PhotoCheckUi(Dialogs& dialogs, BackgroundWork& work, const SourceReader& reader,
                 const DatabaseUi& database, ProgramFolder folder);

    // Whether OK may write the values: true when there is nothing to check, the check found
    // nothing, or the user saves all the same; false when the user goes back to the window,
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
