/*
 * Turns the raw values of worksheet cells into text: numbers, date serials, booleans and error
 * codes. For a number, formattedNumberText decides from the cell's format whether it is a date,
 * then hands it to dateText or numberText; dateText itself falls back to numberText for a serial
 * outside its range. The functions keep no state between calls.
 */
#include "datasource/readers/biffcelltext.h"

#include "datasource/readers/valuetext.h"

#include <QDate>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace lumacard::readers::biff {

namespace {
constexpr double kLastSerial = 2958465.0; // 9999-12-31
constexpr int kSecondsPerDay = 86400;
} // namespace

QString numberText(double value)
{
    constexpr double kWholeDigits = 1e15; // below it 'g' with 15 digits writes every digit
    // Catches -0.0 too, which compares equal to 0.0, and writes infinities and NaN as 0.
    if (value == 0.0 || !std::isfinite(value))
        return u"0"_s;
    if (std::abs(value) < kWholeDigits && value == std::trunc(value))
        return QString::number(qint64(value));
    // Fifteen digits hide binary rounding, so 0.1 + 0.2 gives 0.3. Exponents come out in capitals:
    // 1e15 becomes 1E+15.
    return QString::number(value, 'g', 15).toUpper();
}

QString dateText(double serial, bool date1904)
{
    // The bound is one past the last serial so that a time on the last day, such as 2958465.5,
    // still counts as a date.
    if (!std::isfinite(serial) || serial < 0.0 || serial >= kLastSerial + 1.0)
        return numberText(serial);
    qint64 days = qint64(std::floor(serial));
    qint64 seconds = std::llround((serial - double(days)) * kSecondsPerDay);
    // Rounding can reach a full day: 45306.9999999 gives 86400 seconds, which must become day
    // 45307 at 0 seconds. This has to happen before the day is compared with 0 and 60 below.
    if (seconds >= kSecondsPerDay) {
        ++days;
        seconds -= kSecondsPerDay;
    }
    // Serial 0 is 1904-01-01 here, and the false leap day does not arise, so this branch comes
    // before the special days of the 1900 system.
    if (date1904)
        return valuetext::dateTimeText(QDate(1904, 1, 1).addDays(days), int(seconds), true);
    // A serial below 1 is a time without a date: 0.75 gives 64800 seconds.
    if (days == 0)
        return valuetext::dateTimeText({}, int(seconds), false);
    // QDate cannot hold this day, so its text is written out and a time is added only when there
    // is one.
    if (days == 60) { // the leap day the 1900 date system counts but never was
        const QString date = u"1900/2/29"_s;
        return seconds == 0 ? date : date + u' ' + valuetext::dateTimeText({}, int(seconds), false);
    }
    // The base moves back a day after the false leap day: 59 gives 1900-02-28 and 61 gives
    // 1900-03-01.
    const QDate base = days < 60 ? QDate(1899, 12, 31) : QDate(1899, 12, 30);
    return valuetext::dateTimeText(base.addDays(days), int(seconds), true);
}

QString booleanText(bool value)
{
    return value ? u"TRUE"_s : u"FALSE"_s;
}

QString errorText(quint8 code)
{
    switch (code) {
    case 0x00:
        return u"#NULL!"_s;
    case 0x07:
        return u"#DIV/0!"_s;
    case 0x0F:
        return u"#VALUE!"_s;
    case 0x17:
        return u"#REF!"_s;
    case 0x1D:
        return u"#NAME?"_s;
    case 0x24:
        return u"#NUM!"_s;
    // Also takes 0x2A, the code of #N/A itself, along with codes not listed above.
    default:
        return u"#N/A"_s;
    }
}

// Scans for the first date or time letter that is not literal text: yyyy/m/d is a date at its
// first y, while 0.00" days" is not, as its letters are quoted.
bool isDateFormat(const QString& format)
{
    const qsizetype n = format.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = format.at(i);
        const char16_t lower = c.toLower().unicode();
        switch (lower) {
        case u'"': { // literal text
            const qsizetype end = format.indexOf(u'"', i + 1);
            // An unclosed quote swallows the rest of the format, which ends the scan.
            i = end < 0 ? n : end;
            break;
        }
        case u'\\':
        case u'_':
        case u'*':
            ++i; // the next character is shown, padded or repeated, never parsed
            break;
        case u'[': {
            const qsizetype end = format.indexOf(u']', i + 1);
            const QString inside = format.mid(i + 1, (end < 0 ? n : end) - i - 1).toLower();
            // Elapsed time ([h], [mm], [ss]); colours, conditions and locales are not.
            if (!inside.isEmpty() &&
                std::all_of(inside.begin(), inside.end(),
                            [&](QChar x) { return x == inside.front(); }) &&
                (inside.front() == u'h' || inside.front() == u'm' || inside.front() == u's'))
                return true;
            // Skipping the bracket matters: the d in [Red]0.00 would otherwise make it a date.
            i = end < 0 ? n : end;
            break;
        }
        case u'g':
            // General is stepped over as a word, since its e would be taken for a year; the loop's
            // own step adds the seventh letter.
            if (format.mid(i, 7).compare(u"general"_s, Qt::CaseInsensitive) == 0)
                i += 6;
            break;
        case u'e':
            // An exponent ("0.0E+00") is a number; a lone e is the era year.
            if (i + 1 < n && (format.at(i + 1) == u'+' || format.at(i + 1) == u'-'))
                ++i;
            else
                return true;
            break;
        case u'y':
        case u'm':
        case u'd':
        case u'h':
        case u's':
            return true;
        default:
            break;
        }
    }
    return false;
}

bool isBuiltInDateFormat(int formatIndex)
{
    // Indexes between the ranges, such as 23 or 40, are not dates.
    return (formatIndex >= 14 && formatIndex <= 22) || (formatIndex >= 27 && formatIndex <= 36) ||
           (formatIndex >= 45 && formatIndex <= 47) || (formatIndex >= 50 && formatIndex <= 58);
}

QString formattedNumberText(double value, int formatIndex, const QString* customFormat,
                            bool date1904, bool builtInDates)
{
    // A custom format decides alone, whatever the index. Without one, index 14 turns 45306 into 15
    // January 2024 only if builtInDates is set; otherwise the text is 45306.
    const bool date = customFormat ? isDateFormat(*customFormat)
                                   : builtInDates && isBuiltInDateFormat(formatIndex);
    return date ? dateText(value, date1904) : numberText(value);
}

} // namespace lumacard::readers::biff
