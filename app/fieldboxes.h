#pragma once

#include "app/controlnames.h"
#include "settings/settingskeys.h"

#include <array>

namespace lumacard {

// What the capture program does with the field that a box names.
enum class FieldRole {
    Search,         // one of the fields it searches by
    PhotoNamePart1, // the photo's file name: part 1, "_", part 2, ".jpg"
    PhotoNamePart2,
    Folder,  // the sub-folder that receives the photo
    Display, // one of the fields it shows
    Mark,    // the value stamped on the photo
};

// A field box of the search page: the settings key whose value it holds, its role, and
// the text that names the role to the user.
struct FieldBox
{
    QStringView name;
    SettingKey key;
    FieldRole role;
    QStringView roleText;
};

inline constexpr int kFieldBoxCount = 14;

// In the order of their keys.
inline constexpr std::array<FieldBox, kFieldBoxCount> kFieldBoxes{{
    {names::kSearchBox1, SettingKey::SearchName1, FieldRole::Search, u"搜索项目 1"},
    {names::kSearchBox2, SettingKey::SearchName2, FieldRole::Search, u"搜索项目 2"},
    {names::kSearchBox3, SettingKey::SearchName3, FieldRole::Search, u"搜索项目 3"},
    {names::kDisplayBox1, SettingKey::Display1, FieldRole::PhotoNamePart1, u"照片名第一部分"},
    {names::kDisplayBox2, SettingKey::Display2, FieldRole::PhotoNamePart2, u"照片名第二部分"},
    {names::kDisplayBox3, SettingKey::Display3, FieldRole::Folder, u"文件夹"},
    {names::kDisplayBox4, SettingKey::Display4, FieldRole::Display, u"显示项 1"},
    {names::kDisplayBox5, SettingKey::Display5, FieldRole::Display, u"显示项 2"},
    {names::kDisplayBox6, SettingKey::Display6, FieldRole::Display, u"显示项 3"},
    {names::kDisplayBox7, SettingKey::Display7, FieldRole::Display, u"显示项 4"},
    {names::kDisplayBox8, SettingKey::Display8, FieldRole::Display, u"显示项 5"},
    {names::kDisplayBox9, SettingKey::Display9, FieldRole::Display, u"显示项 6"},
    {names::kDisplayBox10, SettingKey::Display10, FieldRole::Display, u"显示项 7"},
    {names::kMarkFieldBox, SettingKey::MarkField, FieldRole::Mark, u"标记字段"},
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

constexpr bool eachFieldBoxHasAKeyANameAndARoleTextOfItsOwn()
{
    for (std::size_t i = 0; i < kFieldBoxes.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (kFieldBoxes[i].key == kFieldBoxes[j].key ||
                sameName(kFieldBoxes[i].name, kFieldBoxes[j].name) ||
                sameName(kFieldBoxes[i].roleText, kFieldBoxes[j].roleText))
                return false;
        }
    }
    return true;
}
} // namespace detail
static_assert(detail::eachFieldBoxHasAKeyANameAndARoleTextOfItsOwn());

} // namespace lumacard
