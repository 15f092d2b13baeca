#include "app/controller.h"

#include "app/dialogs.h"
#include "settings/paths.h"
#include "settings/text.h"

#include <QComboBox>

using namespace Qt::StringLiterals;

namespace lumacard {

// The handlers live in four files, each with its own tests (tests/app):
//   app/markui.cpp      photo size, preview and mark          tst_markui
//   app/databaseui.cpp  database choice and page flow         tst_databaseui
//   app/startsave.cpp   start-up and saving                   tst_startsave
//   app/photocheckui.cpp  the check of photo names on OK      tst_photocheckui

Controller::Controller(MainWindow& window, Dialogs& dialogs, const QString& programDirectory,
                       PathStyle style, QObject* parent)
    : QObject(parent), m_window(window), m_dialogs(dialogs), m_programDirectory(programDirectory),
      m_style(style), m_work(window, dialogs)
{
    window.setDialogs(&dialogs);
    bindMarkEvents();
    bindDatabaseEvents();
    if (window.isSearchPageBuilt())
        bindSearchPage();
    else
        connect(&window, &MainWindow::searchPageBuilt, this, &Controller::bindSearchPage);
}

void Controller::bindSearchPage()
{
    bindTableChoiceEvents();
    bindStartSaveEvents();
    showStoredFieldChoices();
}

Controller::~Controller() = default;

QString Controller::settingsFile() const
{
    return settingsFilePath(m_programDirectory, m_style);
}

QString Controller::windowCaption() const
{
    return m_window.windowTitle();
}

QString Controller::databasePath(const QString& boxText) const
{
    return resolveDatabasePath(trimBlanks(boxText), m_programDirectory, m_style);
}

QComboBox* Controller::fieldBox(int i) const
{
    return m_window.control<QComboBox>(kFieldBoxes[std::size_t(i - 1)].name);
}

} // namespace lumacard
