#pragma once

#include <QString>
#include <QtGlobal>

// How Excel automation turns a cell's value into text on a Simplified
// Chinese Windows: numbers with up to 15 significant digits, dates in the
// short date form "2024/1/15", times as "9:05:00".
namespace lumacard::readers::biff {

QString numberText(double value);

// serial is an Excel date serial number of the 1900 or the 1904 date system.
// A serial outside Excel's date range gives the number's text.
QString dateText(double serial, bool date1904);

QString booleanText(bool value);

// The code of an error cell (0x07 is #DIV/0!); unknown codes give "#N/A".
QString errorText(quint8 code);

// Whether a number format shows its number as a date or a time.
bool isDateFormat(const QString& format);

// Whether a built-in format that has no FORMAT record is a date or time
// format in the Chinese (PRC) locale.
bool isBuiltInDateFormat(int formatIndex);

// A number cell's text in number format formatIndex: customFormat is the
// workbook's own code for that index, nullptr when it has none (a built-in
// format, a date one only where builtInDates holds).
QString formattedNumberText(double value, int formatIndex, const QString* customFormat,
                            bool date1904, bool builtInDates = true);

} // namespace lumacard::readers::biff
