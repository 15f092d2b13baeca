#pragma once

#include "app/backgroundwork.h"
#include "app/fieldboxes.h"
#include "app/mainwindow.h"
#include "datasource/outcome.h"
#include "datasource/source.h"
#include "photo/marksettings.h"
#include "photo/preview.h"
#include "photo/videoratio.h"
#include "settings/paths.h"
#include "settings/settingskeys.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <array>
#include <optional>

class QComboBox;
class QRadioButton;

namespace lumacard {

class Dialogs;

// The chosen database: what it is, and what was read from it.
struct DataSource
{
    Source source; // its password is kept in memory only
    QStringList tableList;
    QStringList fieldList;
    QStringList fieldSamples; // per field of fieldList: its sample values as one text, or ""
    int shownTable = 0;       // the table choice whose fields were read last; 0 for none
    QString listingFailure;   // why the tables could not be listed; empty when they were
};

// Binds the main window's events to the program's logic and holds the program-wide state.
class Controller : public QObject
{
    Q_OBJECT

public:
    Controller(MainWindow& window, Dialogs& dialogs, const QString& programDirectory,
               PathStyle style = nativePathStyle(), QObject* parent = nullptr);
    ~Controller() override;

    // Reads the settings file and fills the window; call once, when the window exists.
    void start();

    const DataSource& dataSource() const { return m_source; }
    const photo::MarkSettings& markSettings() const { return m_mark; }
    double previewScale() const { return m_preview.scale; }
    QString settingsFile() const;
    QList<QRadioButton*> tableChoices() const;
    // What reads databases and corrects text files off the window's thread.
    BackgroundWork& backgroundWork() { return m_work; }

    // Handlers, public so that tests can drive them like the events do.
    void fileChosen();
    void nextClicked();
    void pageChanged();
    void tableChoiceClicked(QRadioButton* choice);
    void okClicked();

private:
    template <class T> T* control(QStringView name) const { return m_window.control<T>(name); }
    QComboBox* fieldBox(int i) const; // i from 1
    QString windowCaption() const;
    // The file that the database box's text names, found from the program directory.
    QString databasePath(const QString& boxText) const;
    // Binds the search page's events and shows the stored field choices there, when the
    // window builds that page (MainWindow::searchPageBuilt).
    void bindSearchPage();

    // app/markui.cpp: photo size, preview and mark
    void bindMarkEvents();
    void recomputePreview();
    void applyPreview();
    void presetPicked(int index);
    void videoWidthChanged();
    void applyRatio(photo::AspectRatio ratio);
    void markerDropped();
    void fontButtonClicked();

    // app/databaseui.cpp: database choice and page flow. The readings run through m_work;
    // a reading or correction that the user cancels leaves the data source and the page as
    // they were (the functions give false or nullopt then).
    struct ChoiceState
    {
        DataSource source;
        std::optional<QString> chosenFor;
        bool autoCorrect = false;
    };
    ChoiceState choiceState() const;
    void restore(const ChoiceState& state);
    void bindDatabaseEvents();
    void bindTableChoiceEvents(); // the search page's
    bool chooseFile(const QString& name);
    bool correctTextFile(const QString& path);
    std::optional<Outcome<QStringList>> listTables(const Source& source);
    // The field names of a table choice, with the sample values of each field.
    struct FieldReading
    {
        Outcome<QStringList> fields;
        QStringList samples; // one text per field
    };
    std::optional<FieldReading> readFields(int choice);
    void rebuildTableChoices();
    void showFields(int choice, const FieldReading& reading);
    // The field list as items with their samples, the stored choices as texts.
    void fillFieldBoxes();

    // app/photocheckui.cpp: the check of photo names on OK. false when the user goes back to
    // the window, after a cancelled check or from the findings.
    bool photoNamesAccepted();

    // app/startsave.cpp: start-up and saving
    void bindStartSaveEvents(); // the search page's
    void loadSettings();
    void fillWindow();
    void showStoredFieldChoices();
    SettingsValues collectValues() const;
    QString algorithmNumberText() const;

    MainWindow& m_window;
    Dialogs& m_dialogs;
    QString m_programDirectory;
    PathStyle m_style;

    photo::MarkSettings m_mark;
    photo::PhotoPresets m_presets;
    photo::PreviewGeometry m_preview;
    std::array<QString, kFieldBoxCount> m_storedFieldChoices;
    SettingsValues m_loaded;
    DataSource m_source;
    std::optional<QString> m_sourceChosenFor; // the box text the data source was set up from
    QList<QPointer<QRadioButton>> m_choiceCopies;
    QPointer<QRadioButton> m_shownChoice; // the choice whose fields the page shows
    QString m_firstChoiceCaption;
    BackgroundWork m_work;
};

} // namespace lumacard
