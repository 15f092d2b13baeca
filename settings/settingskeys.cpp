/*
 * Holds the table that ties each setting to its INI section, key name and default text. Lookups
 * use the enum value as the array index, and a compile-time check guarantees that the rows stand
 * in enum order. Loading and saving walk the same table, so a changed name or default takes effect
 * in both.
 */
#include "settings/settingskeys.h"

#include "settings/colours.h"

namespace lumacard {

namespace {

using K = SettingKey;

// Section and key names are part of the file format: after a rename, values stored under the old
// name are no longer found. The views own nothing, so they must refer to literals.
constexpr std::array<KeyDefinition, settingKeyCount> kKeys{{
    {K::Logo, u"reg", u"logo", u""},
    {K::DbName, u"database", u"dbname", u""},
    {K::PhotoWidth, u"photo", u"photo_width", u"300"},
    {K::PhotoHeight, u"photo", u"photo_height", u"400"},
    {K::VideoWidth, u"photo", u"video_width", u"320"},
    {K::VideoHeight, u"photo", u"video_height", u"240"},
    {K::SearchName1, u"search", u"searchname1", u""},
    {K::SearchName2, u"search", u"searchname2", u""},
    {K::SearchName3, u"search", u"searchname3", u""},
    {K::Display1, u"display", u"display1", u""},
    {K::Display2, u"display", u"display2", u""},
    {K::Display3, u"display", u"display3", u""},
    {K::Display4, u"display", u"display4", u""},
    {K::Display5, u"display", u"display5", u""},
    {K::Display6, u"display", u"display6", u""},
    {K::Display7, u"display", u"display7", u""},
    {K::Display8, u"display", u"display8", u""},
    {K::Display9, u"display", u"display9", u""},
    {K::Display10, u"display", u"display10", u""},
    {K::MarkField, u"photo", u"标记字段", u""},
    {K::MarkFromBottom, u"photo", u"照片标记距底端距离", u"20"},
    {K::MarkFromLeft, u"photo", u"照片标记距左边距离", u"20"},
    {K::MarkFontSize, u"photo", u"照片字体大小", u"20"},
    {K::MarkFontColour, u"photo", u"照片字体颜色", u"0"},
    {K::MarkFontName, u"photo", u"照片字体名称", u"宋体"},
    {K::MarkBackground, u"photo", u"照片文本背景颜色", kTransparentColourText},
    {K::Algorithm, u"photo", u"插值算法", u"14"},
}};

// Also catches a forgotten row: the array's last element would then have id 0, which differs from
// its position.
constexpr bool idsMatchPositions()
{
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
        if (std::size_t(kKeys[i].id) != i)
            return false;
    }
    return true;
}
static_assert(idsMatchPositions());

} // namespace

const std::array<KeyDefinition, settingKeyCount>& settingsKeys()
{
    return kKeys;
}

// Unchecked index: Count_ must not be passed.
const KeyDefinition& keyDefinition(SettingKey key)
{
    return kKeys[std::size_t(key)];
}

SettingsValues defaultSettings()
{
    SettingsValues values;
    for (const KeyDefinition& entry : kKeys)
        value(values, entry.id) = entry.defaultValue.toString();
    return values;
}

} // namespace lumacard
