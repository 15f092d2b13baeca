#pragma once

#include "app/controlnames.h"
#include "settings/settingskeys.h"

#include <array>

namespace lumacard {

// A field box of the search page and the settings key whose value it holds.
struct FieldBox
{
    QStringView name;
    SettingKey key;
};

inline constexpr int kFieldBoxCount = 14;

// The three search items, the ten display items and the mark field, in the order of
// their keys.
inline constexpr std::array<FieldBox, kFieldBoxCount> kFieldBoxes{{
    {names::kSearchBox1, SettingKey::SearchName1},
    {names::kSearchBox2, SettingKey::SearchName2},
    {names::kSearchBox3, SettingKey::SearchName3},
    {names::kDisplayBox1, SettingKey::Display1},
    {names::kDisplayBox2, SettingKey::Display2},
    {names::kDisplayBox3, SettingKey::Display3},
    {names::kDisplayBox4, SettingKey::Display4},
    {names::kDisplayBox5, SettingKey::Display5},
    {names::kDisplayBox6, SettingKey::Display6},
    {names::kDisplayBox7, SettingKey::Display7},
    {names::kDisplayBox8, SettingKey::Display8},
    {names::kDisplayBox9, SettingKey::Display9},
    {names::kDisplayBox10, SettingKey::Display10},
    {names::kMarkFieldBox, SettingKey::MarkField},
}};

namespace detail {
constexpr bool sameName(QStringView a, QStringView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i] != b[i])
            return false;
    }
    return true;
}

constexpr bool eachFieldBoxHasAKeyAndANameOfItsOwn()
{
    for (std::size_t i = 0; i < kFieldBoxes.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (kFieldBoxes[i].key == kFieldBoxes[j].key ||
                sameName(kFieldBoxes[i].name, kFieldBoxes[j].name))
                return false;
        }
    }
    return true;
}
} // namespace detail
static_assert(detail::eachFieldBoxHasAKeyAndANameOfItsOwn());

} // namespace lumacard
