#pragma once

#include "datasource/source.h"

#include <QObject>
#include <QString>

#include <optional>

namespace lumacard {

class BackgroundWork;
class DatabaseUi;
class Dialogs;
class MainWindow;
class SourceReader;

// The shown table of a database that the capture program cannot read (.xlsx, .accdb) saved
// for it as a .csv file beside the database: the notice on the search page and its button,
// the offer on Next, the writing, and then the new file as the window's database.
class CsvSaveUi : public QObject
{
    Q_OBJECT

public:
    CsvSaveUi(MainWindow& window, Dialogs& dialogs, BackgroundWork& work,
              const SourceReader& reader, DatabaseUi& database);

    // Handlers, public so that tests can drive them like the events do. Next comes after
    // the page flow's handling of it.
    void nextClicked();
    void saveClicked();
    void fieldsShown();

private:
    struct SavedCopy
    {
        QString from; // the database file
        QString to;   // the .csv file
        QString table;
    };

    void bindSearchPage();
    // The choice in the box when the capture program cannot read its file and the page
    // shows one of its tables with fields.
    bool canSaveShownTable() const;
    void offerToSave();
    void showNotice(const QString& text, bool withButton);

    MainWindow& m_window;
    Dialogs& m_dialogs;
    BackgroundWork& m_work;
    const SourceReader& m_reader;
    DatabaseUi& m_database;
    std::optional<SavedCopy> m_saved; // the last copy written
    int m_fieldsLabelHeight = 0;      // as the form makes it
};

} // namespace lumacard
