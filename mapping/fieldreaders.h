#pragma once

#include <QString>
#include <QStringList>

namespace lumacard {

class DatabaseConnection;
class Recordset;
class ExcelApplication;
class ExcelWorkbook;

// Each reader replaces fieldList with the field names of one table, in the order the
// source delivers them. A source that cannot be read leaves fieldList empty; nothing
// is reported and the components are closed again in every case.

void accessReader(DatabaseConnection& connection, Recordset& recordset, const QString& path,
                  const QString& table, const QString& password, QStringList& fieldList);

// folder ends with a separator; table is the file name, e.g. "people.csv".
void textReader(DatabaseConnection& connection, Recordset& recordset, const QString& folder,
                const QString& table, QStringList& fieldList);

void dbaseReader(DatabaseConnection& connection, Recordset& recordset, const QString& folder,
                 const QString& table, QStringList& fieldList);

// Reads row 1 of worksheet sheetNumber (from 1, workbook order) from A1 to the right,
// up to the first empty or blank-only cell, column ZZ at the latest.
void excelReader(ExcelApplication& application, ExcelWorkbook& workbook, const QString& path,
                 int sheetNumber, QStringList& fieldList);

} // namespace lumacard
