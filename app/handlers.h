#pragma once

#include "app/backgroundwork.h"
#include "app/csvsaveui.h"
#include "app/databaseui.h"
#include "app/mainwindow.h"
#include "app/markui.h"
#include "app/photocheckui.h"
#include "app/programfolder.h"
#include "app/startsave.h"

namespace lumacard {

class Dialogs;
class ElevatedSaver;
class SourceReader;

// The window's handlers, one object for each job, bound to the window's events. Each test
// of tests/app drives the job of the same name:
//   MarkUi        photo size, preview and mark          app/markui.cpp
//   DatabaseUi    database choice and page flow         app/databaseui.cpp
//   CsvSaveUi     a table saved for the capture program app/csvsaveui.cpp
//   StartSave     start-up and saving                   app/startsave.cpp
//   PhotoCheckUi  the check of photo names on OK        app/photocheckui.cpp
// Long work of any of them runs through the one BackgroundWork, one piece at a time.
class Handlers
{
public:
    // The reader, the window, the dialogs and the elevated save (null where there is none)
    // outlive the handlers.
    Handlers(MainWindow& window, Dialogs& dialogs, const SourceReader& reader,
             const ProgramFolder& folder, ElevatedSaver* elevated = nullptr);
    Handlers(const Handlers&) = delete;
    Handlers& operator=(const Handlers&) = delete;

    // Reads the settings file and fills the window; call once.
    void start() { m_startSave.start(); }

    BackgroundWork& backgroundWork() { return m_work; }
    MarkUi& mark() { return m_mark; }
    DatabaseUi& database() { return m_database; }
    CsvSaveUi& csvSave() { return m_csvSave; }
    StartSave& startSave() { return m_startSave; }

private:
    BackgroundWork m_work;
    MarkUi m_mark;
    DatabaseUi m_database;
    CsvSaveUi m_csvSave;
    PhotoCheckUi m_check;
    StartSave m_startSave;
};

inline Handlers::Handlers(MainWindow& window, Dialogs& dialogs, const SourceReader& reader,
                          const ProgramFolder& folder, ElevatedSaver* elevated)
    : m_work(window, dialogs), m_mark(window, dialogs),
      m_database(window, dialogs, m_work, reader, folder),
      m_csvSave(window, dialogs, m_work, reader, m_database),
      m_check(dialogs, m_work, reader, m_database, folder),
      m_startSave(window, dialogs, folder, {&m_mark, &m_database}, m_check, elevated)
{
}

} // namespace lumacard
