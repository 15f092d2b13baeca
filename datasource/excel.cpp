/*
 * Stands in for a spreadsheet application and its workbook, limited to reading the first row of a
 * sheet. The workbook works only while its application is running. Opening just records the path;
 * activating a sheet reads that row through the probe and caches it, and range values are then
 * served from the cache.
 */
#include "datasource/excel.h"

#include "datasource/probeclient.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace lumacard {

ExcelApplication::ExcelApplication(QObject* parent) : QObject(parent) {}

ExcelApplication::~ExcelApplication() = default;

bool ExcelApplication::start()
{
    m_running = true;
    return true;
}

void ExcelApplication::quit()
{
    m_running = false;
    // Alerts go back to their default, so a later start() does not inherit the setting.
    m_displayAlerts = true;
}

ExcelWorkbook::ExcelWorkbook(QObject* parent) : QObject(parent) {}

ExcelWorkbook::~ExcelWorkbook() = default;

void ExcelWorkbook::attach(ExcelApplication& application)
{
    m_application = &application;
}

void ExcelWorkbook::detach()
{
    close();
    m_application = nullptr;
}

bool ExcelWorkbook::applicationRunning() const
{
    // m_application is a QPointer, which turns null when the application object is destroyed, so a
    // workbook that outlives it simply counts as not running.
    return m_application && m_application->isRunning();
}

bool ExcelWorkbook::open(const QString& path)
{
    // The previous workbook is dropped before any check, so a failed open leaves no workbook open.
    close();
    if (!applicationRunning()) {
        m_lastError = u"The workbook is not attached to a running application"_s;
        return false;
    }
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        m_lastError = u"The workbook file could not be found"_s;
        return false;
    }
    m_path = path;
    m_lastError.clear();
    return prepare();
}

bool ExcelWorkbook::prepare()
{
    if (!isOpen() || !applicationRunning()) {
        m_lastError = u"No workbook is open"_s;
        return false;
    }
    m_currentSheet = 1;
    m_activeSheet = 0;
    m_firstRow.clear();
    m_rangeStart = m_rangeEnd = u"A1"_s;
    m_lastError.clear();
    return true;
}

bool ExcelWorkbook::activateSheet()
{
    // The old row is discarded first; if activation fails, rangeValue() returns "" rather than
    // text from the sheet read before.
    m_activeSheet = 0;
    m_firstRow.clear();
    if (!isOpen() || !applicationRunning()) {
        m_lastError = u"No workbook is open"_s;
        return false;
    }
    if (m_currentSheet < 1) {
        m_lastError = u"There is no such worksheet"_s;
        return false;
    }
    const readers::HeaderRowResult row = probe::xlsHeaderRow(m_path, m_currentSheet);
    if (!row.opened) {
        m_lastError = row.error.isEmpty() ? u"The worksheet could not be read"_s : row.error;
        return false;
    }
    // Recorded only after a successful read. A later setCurrentSheet() does not touch it, so
    // values still come from this sheet until the next activation.
    m_activeSheet = m_currentSheet;
    m_firstRow = row.cells;
    m_lastError.clear();
    return true;
}

void ExcelWorkbook::setRange(const QString& startCell, const QString& endCell)
{
    m_rangeStart = startCell;
    m_rangeEnd = endCell;
}

QString ExcelWorkbook::rangeValue() const
{
    if (m_activeSheet == 0 || !applicationRunning())
        return {};
    int column = 0;
    int row = 0;
    int endColumn = 0;
    int endRow = 0;
    if (!parseCellName(m_rangeStart, column, row) || !parseCellName(m_rangeEnd, endColumn, endRow))
        return {};
    // Both ends must name the same cell in row 1. The column counts from 0, so with three cached
    // cells C1 is the last that has a value and D1 gives "".
    if (column != endColumn || row != endRow || row != 1 || column >= m_firstRow.size())
        return {};
    return m_firstRow.at(column);
}

void ExcelWorkbook::close()
{
    m_path.clear();
    m_activeSheet = 0;
    m_firstRow.clear();
}

bool ExcelWorkbook::parseCellName(const QString& cell, int& column, int& row)
{
    qsizetype pos = 0;
    int letters = 0;
    int columnNumber = 0; // from 1
    while (pos < cell.size() && letters < 3) {
        const char16_t c = cell.at(pos).toUpper().unicode();
        if (c < u'A' || c > u'Z')
            break;
        // Base 26 with digits 1 to 26: for AB, A gives 1, then 1 * 26 + 2 = 28, which is index 27
        // after the subtraction below.
        columnNumber = columnNumber * 26 + (c - u'A' + 1);
        ++letters;
        ++pos;
    }
    // Refuses names without letters, without a row number, or with a row starting with 0. A fourth
    // letter is caught by the digit check in the loop.
    if (letters == 0 || pos == cell.size() || cell.at(pos) == u'0')
        return false;
    int rowNumber = 0;
    for (; pos < cell.size(); ++pos) {
        const char16_t c = cell.at(pos).unicode();
        // The limit is tested before the next digit is added, so the row stays at or below
        // 100,000,009 and cannot overflow an int.
        if (c < u'0' || c > u'9' || rowNumber > 10'000'000)
            return false;
        rowNumber = rowNumber * 10 + (c - u'0');
    }
    // The outputs are written only on success; a refused name leaves the caller's variables alone.
    column = columnNumber - 1;
    row = rowNumber;
    return true;
}

} // namespace lumacard
