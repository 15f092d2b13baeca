#pragma once

#include "app/backgroundwork.h"
#include "app/databasechoice.h"
#include "app/fieldboxes.h"
#include "app/programfolder.h"
#include "app/settingspart.h"
#include "app/tablechoicebuttons.h"
#include "datasource/sourcereader.h"

#include <QObject>

#include <array>
#include <memory>
#include <optional>

class QRadioButton;

namespace lumacard {

class Dialogs;
class MainWindow;

// Database choice and page flow: choosing the file, reading its tables and fields, the table
// choices and field boxes of the search page. Every reading runs through the background
// work; one that is cancelled or refused leaves the choice and the page as they were.
class DatabaseUi : public QObject, public SettingsPart
{
    Q_OBJECT

public:
    DatabaseUi(MainWindow& window, Dialogs& dialogs, BackgroundWork& work,
               const SourceReader& reader, ProgramFolder folder);
    ~DatabaseUi() override;

    // The database box and the stored field choices, which the field boxes get back after
    // every refill; the box texts for saving.
    void load(const SettingsValues& values) override;
    void save(SettingsValues& values) const override;

    const DatabaseChoice& choice() const { return m_choice; }
    // The choice, when it was read for the text that the database box holds now.
    const DatabaseChoice* choiceInBox() const;
    // The table choices of the search page, which is built for them if it is not yet.
    QList<QRadioButton*> tableChoices() const;

    // Handlers, public so that tests can drive them like the events do.
    void fileChosen();
    void nextClicked();
    void pageChanged();
    void tableChoiceClicked(QRadioButton* choice);

private:
    void bindSearchPage();
    QString boxText() const;

    // The readings; nullopt when one was cancelled or refused.
    std::optional<DatabaseChoice> readDatabase(const QString& boxText);
    bool correctTextFile(const QString& path);
    WorkResult<SourcePreview> readOverview(const Source& source);
    std::optional<TableReading> readTable(const DatabaseChoice& choice, int number);

    // A choice read anew (not one kept from before) becomes the window's.
    void takeReadChoice(DatabaseChoice choice);
    void showFields();
    void showStoredFieldChoices();

    MainWindow& m_window;
    Dialogs& m_dialogs;
    BackgroundWork& m_work;
    const SourceReader& m_reader;
    ProgramFolder m_folder;

    DatabaseChoice m_choice;
    std::array<QString, kFieldBoxCount> m_storedFieldChoices;
    std::unique_ptr<TableChoiceButtons> m_tableChoices; // once the search page is built
};

} // namespace lumacard
