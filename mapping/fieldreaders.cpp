/*
 * Collects the field names of one table, over ODBC for database, text and dBASE sources and
 * through Excel for worksheets. The three ODBC readers differ only in the connection string they
 * build; odbcReader() does the rest. The caller passes in the components, and a reader opens them,
 * fills fieldList and closes them before it returns.
 */
#include "mapping/fieldreaders.h"

#include "datasource/connectionstring.h"
#include "datasource/excel.h"
#include "datasource/odbc.h"
#include "mapping/columnnames.h"

using namespace Qt::StringLiterals;

namespace lumacard {

namespace {

constexpr int openOption = 1;

QString selectAllFrom(QString table)
{
    // A "]" inside the name would end the bracketed name early, so it is doubled: "a]b" becomes
    // "[a]]b]". table is a copy, so the caller's name stays as it is.
    return u"SELECT * FROM ["_s + table.replace(u"]"_s, u"]]"_s) + u"]"_s;
}

void odbcReader(DatabaseConnection& connection, Recordset& recordset,
                const QString& connectionString, const QString& table, QStringList& fieldList)
{
    connection.open(connectionString);
    recordset.bind(connection);
    recordset.open(selectAllFrom(table), openOption);
    fieldList.clear();
    const int count = recordset.fieldCount();
    for (int i = 0; i < count; ++i)
        fieldList.append(recordset.fieldName(i));
    recordset.close();
    connection.close();
}

bool isBlankOrEmpty(const QString& text)
{
    // U+3000 is the full-width blank. Other white space, such as a tab, counts as content.
    for (const QChar c : text) {
        if (c != u' ' && c != u'\u3000')
            return false;
    }
    return true;
}

} // namespace

void accessReader(DatabaseConnection& connection, Recordset& recordset, const QString& path,
                  const QString& table, const QString& password, QStringList& fieldList)
{
    odbcReader(connection, recordset, accessReaderConnectionString(path, password), table,
               fieldList);
}

void textReader(DatabaseConnection& connection, Recordset& recordset, const QString& folder,
                const QString& table, QStringList& fieldList)
{
    odbcReader(connection, recordset, textReaderConnectionString(folder), table, fieldList);
}

void dbaseReader(DatabaseConnection& connection, Recordset& recordset, const QString& folder,
                 const QString& table, QStringList& fieldList)
{
    odbcReader(connection, recordset, dbaseReaderConnectionString(folder), table, fieldList);
}

void excelReader(ExcelApplication& application, ExcelWorkbook& workbook, const QString& path,
                 int sheetNumber, QStringList& fieldList)
{
    application.start();
    workbook.attach(application);
    workbook.open(path);
    workbook.prepare();
    application.setDisplayAlerts(false);
    workbook.setCurrentSheet(sheetNumber);
    workbook.activateSheet();
    QString cell = u"A1"_s;
    workbook.setRange(cell, cell);

    fieldList.clear();
    // n is the number of names taken and also the number, from 0, of the column to read next:
    // after A1 it is 1, which gives "B1". After ZZ1 it is 702, nextColumnCell() returns an empty
    // text and the loop ends.
    int n = 0;
    while (true) {
        if (isBlankOrEmpty(workbook.rangeValue()))
            break;
        ++n;
        fieldList.append(workbook.rangeValue());
        cell = nextColumnCell(n);
        if (cell.isEmpty())
            break;
        workbook.setRange(cell, cell);
    }

    workbook.close();
    workbook.detach();
    application.quit();
}

} // namespace lumacard
