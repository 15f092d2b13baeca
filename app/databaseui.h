#pragma once

#include "app/backgroundwork.h"
#include "app/databasechoice.h"
#include "app/fieldboxes.h"
#include "app/programfolder.h"
#include "app/settingspart.h"
#include "app/tablechoicebuttons.h"
#include "datasource/sourcereader.h"

#include <QHash>
#include <QObject>

#include <array>
#include <memory>
#include <optional>

class QComboBox;
class QRadioButton;

namespace lumacard {

class Dialogs;
class MainWindow;
class SourceReader;
struct CorrectionResult;
struct FileFailure;
struct TextChanges;

// What a text correction that could not write the corrected file says: why, by the kind of
// failure, and that the file stayed as it was; converting: a conversion to GBK failed.
QString correctionFailureText(const FileFailure& failure, const QString& path,
                              bool converting = false);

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

    // Names the file in the database box and shows it on the search page, read as it is (a
    // text file is not corrected): for a copy of the shown table that was just written.
    // The field boxes keep their texts, a field that the copy names anew by its new name.
    void showSavedCopy(const QString& boxText, const QHash<QString, QString>& renamedFields);

    // Handlers, public so that tests can drive them like the events do.
    void fileChosen();
    void nextClicked();
    void pageChanged();
    void tableChoiceClicked(QRadioButton* choice);

signals:
    // The search page shows the fields of the choice's shown table, or why it has none.
    void fieldsShown();

private:
    void bindSearchPage();
    QString boxText() const;

    enum class TextCorrection { AsAsked, Never };
    // Reads the file the box text names, with its table 1, and shows it on the search page;
    // false when a reading was cancelled or refused.
    bool readAndShow(const QString& boxText, TextCorrection correction);

    // The readings; nullopt when one was cancelled or refused.
    std::optional<DatabaseChoice> readDatabase(const QString& boxText,
                                               TextCorrection correction = TextCorrection::AsAsked);
    // A text file in a Unicode encoding: asks whether it is to become GBK. Then makes the
    // changes asked for in one pass; what stays unconverted goes into left. False when the
    // user cancelled the pass.
    bool prepareTextFile(const QString& path, bool tabsToCommas, UnconvertedText& left);
    // The pass, and the word on what went wrong; nullopt when it was cancelled or refused.
    std::optional<CorrectionResult> correctTextFile(const QString& path,
                                                    const TextChanges& changes);
    WorkResult<SourcePreview> readOverview(const Source& source);
    std::optional<TableReading> readTable(const DatabaseChoice& choice, int number);

    // A choice read anew (not one kept from before) becomes the window's.
    void takeReadChoice(DatabaseChoice choice);
    void showFields();
    // The field label's text for the shown table's fields.
    QString fieldsText() const;
    void showStoredFieldChoices();
    // Marks the field box when it names a field that the shown table does not have.
    void markMissingField(QComboBox* box) const;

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
