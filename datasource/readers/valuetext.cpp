#include "datasource/readers/valuetext.h"

#include "datasource/readers/biffcelltext.h"
#include "datasource/readers/rowreader.h"
#include "settings/text.h"

#include <QTime>

#include <cmath>

using namespace Qt::StringLiterals;

namespace lumacard::readers::valuetext {

namespace {
constexpr double kFirstOleDate = -657434.0; // 100/1/1
constexpr double kEndOleDate = 2958466.0;   // the day after 9999/12/31
constexpr int kSecondsPerDay = 86400;
const QDate kOleBase(1899, 12, 30);
} // namespace

QString doubleText(double value)
{
    return biff::numberText(value);
}

QString singleText(float value)
{
    // Negative zero compares equal to zero as well, so "-0" cannot come out; infinities and NaN
    // also read as "0".
    if (value == 0.0f || !std::isfinite(value))
        return u"0"_s;
    return QString::number(double(value), 'g', 7).toUpper();
}

QString currencyText(qint64 tenThousandths)
{
    const bool negative = tenThousandths < 0;
    // Unsigned, so that the smallest value has a magnitude too.
    const quint64 magnitude =
        negative ? quint64(0) - quint64(tenThousandths) : quint64(tenThousandths);
    QString text = QString::number(magnitude / 10000);
    const quint64 fraction = magnitude % 10000;
    if (fraction != 0) {
        // The padding keeps the zeros right behind the point: 30500 splits into 3 and 500, which
        // becomes "0500" and ends as "3.05".
        QString digits = u"%1"_s.arg(fraction, 4, 10, QChar(u'0'));
        while (digits.endsWith(u'0'))
            digits.chop(1);
        text += u'.' + digits;
    }
    return negative ? u'-' + text : text;
}

QString trimDecimalText(const QString& decimal)
{
    QStringView digits = decimal;
    const bool negative = digits.startsWith(u'-');
    if (negative || digits.startsWith(u'+'))
        digits = digits.sliced(1);
    const qsizetype point = digits.indexOf(u'.');
    if (digits.isEmpty() || digits == u".")
        return decimal;
    // A second point or an exponent fails here, and the text goes back unchanged.
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (!digits.at(i).isDigit() && i != point)
            return decimal;
    }
    if (point >= 0) {
        while (digits.endsWith(u'0'))
            digits.chop(1);
        if (digits.endsWith(u'.'))
            digits.chop(1);
    }
    while (digits.size() > 1 && digits.front() == u'0' && digits.at(1) != u'.')
        digits = digits.sliced(1);
    // By now "-0.00" has shrunk to "0" and ".00" to nothing; both give "0" without a sign.
    if (digits.isEmpty() || digits == u"0")
        return u"0"_s;
    const QString text = digits.startsWith(u'.') ? u'0' + digits.toString() : digits.toString();
    return negative ? u'-' + text : text;
}

QString dateTimeText(QDate date, int secondsOfDay, bool dateShown)
{
    QString time = QTime(0, 0).addSecs(secondsOfDay).toString(u"H:mm:ss"_s);
    if (!dateShown)
        return time;
    const QString day = date.toString(u"yyyy/M/d"_s);
    return secondsOfDay == 0 ? day : day + u' ' + time;
}

QString oleDateText(double value)
{
    if (!std::isfinite(value) || value < kFirstOleDate || value >= kEndOleDate)
        return doubleText(value);
    // Truncation goes toward zero and the fraction counts forward even before the base date: -1.25
    // is day -1 plus 0.25, so 1899/12/29 6:00:00.
    const double whole = std::trunc(value);
    qint64 days = qint64(whole);
    qint64 seconds = std::llround(std::fabs(value - whole) * kSecondsPerDay);
    // Rounding can fill the day: 1.999999 gives 86400 seconds, which become day 2 at midnight. On
    // 9999/12/31 this carry reaches year 10000, hence the year check below.
    if (seconds >= kSecondsPerDay) {
        ++days;
        seconds -= kSecondsPerDay;
    }
    const QDate date = kOleBase.addDays(days);
    if (date.year() > 9999)
        return doubleText(value);
    return dateTimeText(date, int(seconds), date != kOleBase);
}

QString booleanText(bool value)
{
    return value ? u"True"_s : u"False"_s;
}

QString cutToMaxLength(QString text)
{
    return cutToLength(std::move(text), kMaxValueLength);
}

} // namespace lumacard::readers::valuetext
