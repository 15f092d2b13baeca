/*
 * Checks the numeric settings in two passes. The first parses each number of a fixed table and
 * records at most one problem for it; the second, run only when a mark field is chosen, tests
 * whether the mark lies on the photo. The same table supplies the captions, so a number added
 * there is both checked and named.
 */
#include "mapping/settingscheck.h"

#include "photo/markposition.h"
#include "settings/blanks.h"
#include "settings/numbers.h"

#include <limits>

using namespace Qt::StringLiterals;

namespace lumacard::mapping {

namespace {

struct CheckedNumber
{
    // Identifies both the value to read and, in numberName, the caption to return.
    SettingKey key;
    QStringView name;
    qint64 limit; // 0: none
};

// In the order of the basic settings page.
constexpr CheckedNumber kNumbers[] = {
    {SettingKey::VideoWidth, u"视频预览区的宽度", kMaxVideoWidth},
    {SettingKey::VideoHeight, u"视频预览区的高度", kMaxVideoHeight},
    {SettingKey::PhotoWidth, u"生成照片的宽度", kMaxPhotoSide},
    {SettingKey::PhotoHeight, u"生成照片的高度", kMaxPhotoSide},
    {SettingKey::MarkFromBottom, u"照片标记距底端的距离", 0},
    {SettingKey::MarkFromLeft, u"照片标记距左边的距离", 0},
};

} // namespace

std::optional<qint64> wholeNumber(QStringView text)
{
    QStringView digits = blanks::trimmed(text, blanks::kIniFile);
    const bool negative = digits.startsWith(u'-');
    // Only one sign is dropped; a second one, as in "+-5", fails the digit test below.
    if (negative || digits.startsWith(u'+'))
        digits = digits.sliced(1);
    if (digits.isEmpty())
        return std::nullopt;
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    qint64 number = 0;
    for (const QChar c : digits) {
        // Accepts ASCII digits only; "3.0" and full-width digits are not whole numbers here.
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c.unicode() - u'0';
        // Tests before multiplying, so nothing overflows: at 922337203685477580 a next digit 7
        // still fits exactly, while 8 gives kMax. Once there, the number stays at kMax.
        number = number > (kMax - digit) / 10 ? kMax : number * 10 + digit;
    }
    // Negating cannot overflow, because number is at most kMax.
    return negative ? -number : number;
}

NumberFindings checkNumbers(const SettingsValues& values)
{
    NumberFindings findings;
    for (const CheckedNumber& checked : kNumbers) {
        const QString& text = value(values, checked.key);
        const std::optional<qint64> number = wholeNumber(text);
        // The tests run in this order because each needs the one before. A limit is itself
        // allowed: a video width of 560 passes, 561 is TooLarge.
        if (!number)
            findings.numbers.append({checked.key, text, NumberProblem::NotWhole});
        else if (*number <= 0)
            findings.numbers.append({checked.key, text, NumberProblem::NotPositive});
        else if (checked.limit > 0 && *number > checked.limit)
            findings.numbers.append({checked.key, text, NumberProblem::TooLarge});
    }
    if (value(values, SettingKey::MarkField).isEmpty())
        return findings;
    // Where the mark goes is known only from whole, positive numbers.
    const auto whole = [&values](SettingKey key) -> qint64 {
        // Unreadable text becomes 0, which the test for positive numbers below rejects; the loop
        // above has already reported it.
        return wholeNumber(value(values, key)).value_or(0);
    };
    const MarkOutside mark{whole(SettingKey::PhotoWidth), whole(SettingKey::PhotoHeight),
                           whole(SettingKey::MarkFromLeft), whole(SettingKey::MarkFromBottom),
                           toWhole(value(values, SettingKey::MarkFontSize))};
    // For example, a mark 290 from the left with font size 12 ends at 302, outside a photo 300
    // wide. A size past its limit is still used here.
    if (mark.photoWidth > 0 && mark.photoHeight > 0 && mark.fromLeft > 0 && mark.fromBottom > 0 &&
        !photo::markShowsOnPhoto(mark.photoWidth, mark.photoHeight, mark.fromLeft, mark.fromBottom,
                                 mark.fontSize))
        findings.markOutside = mark;
    return findings;
}

QString numberName(SettingKey key)
{
    for (const CheckedNumber& checked : kNumbers) {
        if (checked.key == key)
            return checked.name.toString();
    }
    // Keys outside the table are named by their key in the settings file.
    return keyDefinition(key).key.toString();
}

} // namespace lumacard::mapping
