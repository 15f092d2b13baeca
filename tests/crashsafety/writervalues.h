/*
 * Starts from the default settings and overwrites four of them with one of two texts each, so that
 * two saves in a row differ.
 */
#pragma once

#include "settings/settingskeys.h"

#include <QString>

// The two sets of values that lumacard-writer saves in turn.
inline lumacard::SettingsValues writerValues(int which)
{
    using namespace Qt::StringLiterals;
    using lumacard::SettingKey;
    lumacard::SettingsValues values = lumacard::defaultSettings();
    // Even numbers give the first set and odd ones the second.
    const bool first = which % 2 == 0;
    value(values, SettingKey::Logo) = first ? u"第一次"_s : u"第二次保存"_s;
    value(values, SettingKey::DbName) = first ? u"people.mdb"_s : u"D:\\照片\\学生.xls"_s;
    value(values, SettingKey::SearchName1) = first ? u"姓名"_s : u"学号"_s;
    value(values, SettingKey::Display10) = first ? QString() : u"备注"_s;
    return values;
}
