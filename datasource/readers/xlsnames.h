#pragma once

#include <QString>
#include <QStringView>

namespace lumacard::readers {

// The table name the ODBC Excel driver gives a worksheet: "Sheet1$", or
// "'My Sheet$'" for a name that needs quotes in a formula reference (an
// apostrophe inside doubled).
QString xlsTableName(const QString& sheetName);

// Whether a formula must put the sheet name in quotes: blanks, punctuation
// or symbols other than "_", a leading digit, or a name that reads as a cell reference
// (A1, XFD1048576, R1C1, R, C).
bool xlsSheetNameNeedsQuotes(const QString& sheetName);

} // namespace lumacard::readers
