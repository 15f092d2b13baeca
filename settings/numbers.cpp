/*
 * Turns text into numbers in one scan and narrows them to int. toNumber() copies the accepted
 * characters into an ASCII buffer, which std::from_chars converts without regard to locale. The
 * scan also tracks the decimal magnitude, because from_chars reports overflow and underflow alike.
 * The text form of toWhole() chains toNumber() with the saturating double form.
 */
#include "settings/numbers.h"

#include "settings/blanks.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace lumacard {

namespace {

// False at the end of the text, so the scans need no bounds check of their own. Digits outside
// ASCII end the number.
bool isDigit(QStringView text, qsizetype i)
{
    return i < text.size() && text[i] >= u'0' && text[i] <= u'9';
}

} // namespace

double toNumber(QStringView text)
{
    qsizetype i = blanks::leadingBlanks(text, blanks::kBeforeNumber);

    // Holds no sign: from_chars rejects '+', and the sign is applied at the end.
    std::string number;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // Decimal magnitude of the first significant digit, to tell overflow
    // from underflow when the value is out of range.
    long long magnitude = 0;
    bool seenSignificant = false;
    bool anyDigit = false;
    for (; isDigit(text, i); ++i) {
        anyDigit = true;
        number += char(text[i].unicode());
        if (seenSignificant || text[i] != u'0') {
            seenSignificant = true;
            ++magnitude;
        }
    }
    if (i < text.size() && text[i] == u'.') {
        number += '.';
        for (++i; isDigit(text, i); ++i) {
            anyDigit = true;
            number += char(text[i].unicode());
            // "0.05" ends with magnitude -1, while "123.4" keeps the 3 from its whole part.
            if (!seenSignificant) {
                if (text[i] == u'0')
                    --magnitude;
                else
                    seenSignificant = true;
            }
        }
    }
    // Covers "abc", "-" and "0.00"; past this point there is a nonzero digit.
    if (!anyDigit || !seenSignificant)
        return negative ? -0.0 : 0.0;

    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        qsizetype j = i + 1;
        bool negativeExponent = false;
        if (j < text.size() && (text[j] == u'+' || text[j] == u'-')) {
            negativeExponent = text[j] == u'-';
            ++j;
        }
        // An 'e' without digits is not part of the number, so "2e+" reads 2.
        if (isDigit(text, j)) {
            std::string exponent;
            for (; isDigit(text, j); ++j)
                exponent += char(text[j].unicode());
            long long exponentValue = 0;
            const auto [end, error] =
                std::from_chars(exponent.data(), exponent.data() + exponent.size(), exponentValue);
            Q_UNUSED(end);
            if (error != std::errc())
                exponentValue = std::numeric_limits<int>::max();
            // The cap keeps the sum below within long long; the buffer still gets the exponent's
            // digits in full.
            exponentValue = std::min<long long>(exponentValue, std::numeric_limits<int>::max());
            magnitude += negativeExponent ? -exponentValue : exponentValue;
            number += (negativeExponent ? "e-" : "e") + exponent;
        }
    }

    double value = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
    Q_UNUSED(end);
    // "1e400" has magnitude 401 and becomes infinity; "1e-400" has -399 and becomes 0.
    if (error == std::errc::result_out_of_range)
        value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    else if (error != std::errc())
        value = 0.0;
    return negative ? -value : value;
}

int toWhole(double value)
{
    // NaN fails both comparisons below and would reach the int conversion, which is undefined for
    // it.
    if (std::isnan(value))
        return 0;
    const double truncated = std::trunc(value);
    if (truncated >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (truncated <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(truncated);
}

int toWhole(QStringView text)
{
    return toWhole(toNumber(text));
}

// NaN is not zero here, although toWhole() turns it into 0.
bool isZero(double value)
{
    return std::fabs(value) <= 1e-7;
}

QString wholeText(qint64 value)
{
    return QString::number(value);
}

} // namespace lumacard
