#pragma once

#include "settings/settingskeys.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// The check of the numbers that the capture program reads: photo and video sizes and the
// place of the mark. It needs no database.
namespace lumacard::mapping {

// The limits the capture program works within: its video preview area (as the labels
// beside the boxes say) and the largest photo it makes.
inline constexpr int kMaxVideoWidth = 560;
inline constexpr int kMaxVideoHeight = 420;
inline constexpr int kMaxPhotoSide = 10000;

// A whole number as the settings file holds it: blanks around it, an optional sign and
// decimal digits, nothing else; nullopt otherwise. Saturated to the range of qint64.
std::optional<qint64> wholeNumber(QStringView text);

enum class NumberProblem {
    NotWhole,    // empty, a fraction, not a number
    NotPositive, // zero or negative
    TooLarge,    // past the limit above
};

struct NumberFinding
{
    SettingKey key;
    QString text; // as it would be saved
    NumberProblem problem;
};

// A mark that does not show on the photo (markShowsOnPhoto), with the numbers it was placed by.
struct MarkOutside
{
    qint64 photoWidth = 0;
    qint64 photoHeight = 0;
    qint64 fromLeft = 0;
    qint64 fromBottom = 0;
    qint64 fontSize = 0;
};

struct NumberFindings
{
    QList<NumberFinding> numbers; // in the order of the basic settings page
    std::optional<MarkOutside> markOutside;

    qsizetype count() const { return numbers.size() + (markOutside ? 1 : 0); }
};

// The video and photo sizes and the two mark distances of the values, each whole and
// positive and within its limit; and, when a mark field is chosen (else nothing is
// stamped), whether the mark shows on the photo.
NumberFindings checkNumbers(const SettingsValues& values);

// How the finding names its value: the caption of its box, "生成照片的宽度".
QString numberName(SettingKey key);

} // namespace lumacard::mapping
