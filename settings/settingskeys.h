/*
 * Declares the setting identifiers, the record that describes each one, and an array of values
 * indexed by them. The enum's numbering links all three, so a new setting needs an enumerator and
 * a table row at the same position.
 */
#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>

namespace lumacard {

// In the order in which saving writes them.
enum class SettingKey {
    Logo,
    DbName,
    PhotoWidth,
    PhotoHeight,
    VideoWidth,
    VideoHeight,
    SearchName1,
    SearchName2,
    SearchName3,
    Display1,
    Display2,
    Display3,
    Display4,
    Display5,
    Display6,
    Display7,
    Display8,
    Display9,
    Display10,
    MarkField,
    MarkFromBottom,
    MarkFromLeft,
    MarkFontSize,
    MarkFontColour,
    MarkFontName,
    MarkBackground,
    Algorithm,
    // Must stay last, as its value is the number of settings and sizes the arrays.
    Count_
};

inline constexpr std::size_t settingKeyCount = std::size_t(SettingKey::Count_);

struct KeyDefinition
{
    SettingKey id;
    QStringView section;
    QStringView key;
    QStringView defaultValue;
};

const std::array<KeyDefinition, settingKeyCount>& settingsKeys();
const KeyDefinition& keyDefinition(SettingKey key);

using SettingsValues = std::array<QString, settingKeyCount>;

SettingsValues defaultSettings();

// The reference points into values and must not outlive it.
inline const QString& value(const SettingsValues& values, SettingKey key)
{
    return values[std::size_t(key)];
}

inline QString& value(SettingsValues& values, SettingKey key)
{
    return values[std::size_t(key)];
}

} // namespace lumacard
