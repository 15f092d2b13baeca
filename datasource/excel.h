#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

namespace lumacard {

// The spreadsheet application component. Workbooks attached to it work only while
// it is started.
class ExcelApplication : public QObject
{
    Q_OBJECT
public:
    explicit ExcelApplication(QObject* parent = nullptr);
    ~ExcelApplication() override;

    bool start();
    void quit();
    bool isRunning() const { return m_running; }

    // Whether the application would ask the user before overwriting or closing;
    // stored only, nothing here asks.
    void setDisplayAlerts(bool on) { m_displayAlerts = on; }
    bool displayAlerts() const { return m_displayAlerts; }

private:
    bool m_running = false;
    bool m_displayAlerts = true;
};

// The workbook component. It reads the first row of the current worksheet only (the
// row that holds the field names); every other cell reads as "". Activating a sheet
// reads that row once through the probe. Failed calls return false and leave every
// value "".
//
//   attach(app); open(path); prepare(); setCurrentSheet(k); activateSheet();
//   setRange("A1", "A1"); rangeValue(); ... close(); detach();
class ExcelWorkbook : public QObject
{
    Q_OBJECT
public:
    explicit ExcelWorkbook(QObject* parent = nullptr);
    ~ExcelWorkbook() override;

    void attach(ExcelApplication& application);
    void detach();

    // The file must exist; it is read when a sheet is activated.
    bool open(const QString& path);
    // Puts the open workbook in its starting state for reading: sheet 1, range A1:A1,
    // no sheet read yet.
    bool prepare();
    // Worksheets are counted from 1 in the workbook's own order.
    void setCurrentSheet(int sheetNumber) { m_currentSheet = sheetNumber; }
    int currentSheet() const { return m_currentSheet; }
    // Reads row 1 of the current sheet; afterwards the range refers to that sheet.
    bool activateSheet();
    void setRange(const QString& startCell, const QString& endCell);
    // The text of a one-cell range of row 1; "" for an empty cell, a cell past the
    // sheet's last column, any other range, or when no sheet has been activated.
    QString rangeValue() const;
    void close();

    bool isOpen() const { return !m_path.isEmpty(); }
    QString lastErrorText() const { return m_lastError; }

    // Column index from 0 and row from 1 of a cell name such as "AB1"; false for
    // anything that is not a cell name.
    static bool parseCellName(const QString& cell, int& column, int& row);

private:
    bool applicationRunning() const;

    QPointer<ExcelApplication> m_application;
    QString m_path;
    int m_currentSheet = 1;
    int m_activeSheet = 0; // 0: no sheet read
    QStringList m_firstRow;
    QString m_rangeStart;
    QString m_rangeEnd;
    QString m_lastError;
};

} // namespace lumacard
