#pragma once

#include <QStringView>

namespace lumacard {

// The number of a spreadsheet column from its letters: A = 1, Z = 26, AA = 27, ZZ = 702,
// XFD = 16384; letter case does not count. 0 for empty text or anything but the letters
// A to Z, and for more than three letters.
constexpr int columnNumber(QStringView letters)
{
    if (letters.isEmpty() || letters.size() > 3)
        return 0;
    int number = 0;
    for (qsizetype i = 0; i < letters.size(); ++i) {
        char16_t c = letters[i].unicode();
        if (c >= u'a' && c <= u'z')
            c = char16_t(c - u'a' + u'A');
        if (c < u'A' || c > u'Z')
            return 0;
        number = number * 26 + (c - u'A' + 1);
    }
    return number;
}

} // namespace lumacard
