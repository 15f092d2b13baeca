#pragma once

#include <QByteArrayView>
#include <QStringView>

#include <type_traits>

// The characters that each text rule of the program takes as blank. The rules differ on
// purpose (the settings file follows the private-profile rules, a typed box also drops
// full-width spaces, ...); each names its set here instead of defining blank anew.
namespace lumacard::blanks {

enum Class : unsigned {
    Space = 1u << 0,        // U+0020
    Tab = 1u << 1,          // U+0009
    LineControls = 1u << 2, // U+000A to U+000D
    Ideographic = 1u << 3,  // U+3000, the full-width space
};
using Set = unsigned;

// The settings file: what C's isspace() takes as blank in the "C" locale.
inline constexpr Set kIniFile = Space | Tab | LineControls;
// Text typed into a box (the database name, the program title).
inline constexpr Set kTypedText = Space | Tab | Ideographic;
// What a number may have in front of it.
inline constexpr Set kBeforeNumber = Space | Tab | LineControls | Ideographic;
// A header cell that holds only these counts as empty: half- and full-width spaces.
inline constexpr Set kHeaderCell = Space | Ideographic;
// What a text file's column name loses at either end.
inline constexpr Set kColumnName = Space | Tab;

// c is a byte (char) or a UTF-16 unit (char16_t).
template <typename Char> constexpr bool isBlank(Char c, Set set)
{
    const auto u = char32_t(std::make_unsigned_t<Char>(c));
    return ((set & Space) && u == U' ') || ((set & Tab) && u == U'\t') ||
           ((set & LineControls) && u >= U'\n' && u <= U'\r') ||
           ((set & Ideographic) && u == U'\u3000');
}

inline bool isBlank(QChar c, Set set)
{
    return isBlank(c.unicode(), set);
}

// The number of blanks at the start of text.
template <typename View> qsizetype leadingBlanks(View text, Set set)
{
    qsizetype i = 0;
    while (i < text.size() && isBlank(text[i], set))
        ++i;
    return i;
}

// text without the blanks at either end.
template <typename View> View trimmed(View text, Set set)
{
    const qsizetype begin = leadingBlanks(text, set);
    qsizetype end = text.size();
    while (end > begin && isBlank(text[end - 1], set))
        --end;
    return text.sliced(begin, end - begin);
}

// True also for empty text.
inline bool isAllBlank(QStringView text, Set set)
{
    return leadingBlanks(text, set) == text.size();
}

} // namespace lumacard::blanks
