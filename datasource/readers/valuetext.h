#pragma once

#include <QDate>
#include <QString>
#include <QtGlobal>

// How a typed value of an Access or dBASE table turns into text when a program on a
// Simplified Chinese Windows reads it through the drivers and makes a string of it:
// numbers shortest (15 significant digits for doubles, 7 for singles), dates in the short
// date form "2024/1/15" with the time "8:05:09" behind them when there is one, yes/no
// values as True and False.
namespace lumacard::readers::valuetext {

QString doubleText(double value);
QString singleText(float value);

// A Currency value: the number of ten-thousandths, shown without trailing zeros ("3.5").
QString currencyText(qint64 tenThousandths);

// A decimal number as digits with an optional sign and point ("-12.5000"), shortened the
// same way ("-12.5"). Anything else comes back as it is.
QString trimDecimalText(const QString& decimal);

// date with secondsOfDay (0 to 86399); the date is left out when dateShown is false.
QString dateTimeText(QDate date, int secondsOfDay, bool dateShown = true);

// An OLE Automation date (days since 1899/12/30, the fraction the time of day, also for
// days before it): the time alone on 1899/12/30, the date alone at midnight. A value
// outside the years 100 to 9999 gives the number's text.
QString oleDateText(double value);

QString booleanText(bool value);

QString cutToMaxLength(QString text); // to kMaxValueLength, by cutToLength

} // namespace lumacard::readers::valuetext
