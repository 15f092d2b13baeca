#pragma once

#include <QString>
#include <QStringView>

namespace lumacard {

// The program's one text-to-number rule: leading blanks skipped, then the
// longest leading decimal number in C notation, whatever the user's locale.
// No number at all reads 0.
double toNumber(QStringView text);

// Truncation toward zero, saturated to the int range; NaN gives 0.
int toWhole(double value);
int toWhole(QStringView text);

// Magnitude at most 1e-7.
bool isZero(double value);

// Plain decimal, '-' when negative.
QString wholeText(qint64 value);

} // namespace lumacard
