#pragma once

#include <QStringView>
#include <QtGlobal>

namespace lumacard {

// Colours are Windows COLORREF values (red in the lowest byte) held as signed 32-bit numbers.
using ColorRef = qint32;

// 0xFF000000 as a signed number: the mark has no background.
inline constexpr ColorRef kTransparentColour = -16777216;

namespace detail {
struct DecimalText
{
    char16_t digits[12] = {};
    qsizetype size = 0;
    constexpr QStringView view() const { return QStringView(digits, size); }
};

constexpr DecimalText decimalText(qint64 n)
{
    DecimalText text;
    char16_t reversed[12] = {};
    qsizetype count = 0;
    const bool negative = n < 0;
    do {
        const qint64 digit = n % 10;
        reversed[count++] = char16_t(u'0' + (digit < 0 ? -digit : digit));
        n /= 10;
    } while (n != 0);
    if (negative)
        text.digits[text.size++] = u'-';
    while (count > 0)
        text.digits[text.size++] = reversed[--count];
    return text;
}
} // namespace detail

// The transparent colour as the settings file holds it: "-16777216".
inline constexpr detail::DecimalText kTransparentColourText =
    detail::decimalText(kTransparentColour);

} // namespace lumacard
