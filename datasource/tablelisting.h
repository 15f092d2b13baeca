#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>

namespace lumacard {

// Shown by the window (one OK button) when a workbook could not be opened at the first
// attempt, before the spreadsheet listing tries once more.
inline constexpr QStringView spreadsheetReminderText =
    u"如果数据库有密码，那么在程序运行期间，请一直打开它，先打开数据库，再按‘确定’！";
inline constexpr QStringView spreadsheetReminderTitle = u"提醒：";

// Fills tableList with the names of the user tables (schema rows of type "TABLE") of
// an Access database. Left empty when the database cannot be opened with that password.
void accessTableListing(const QString& path, const QString& password, QStringList& tableList);

// Fills tableList with every row of a workbook's tables schema. When the first open
// fails, remindBeforeRetry is called (it shows the reminder and waits) and the open
// is tried once more.
void spreadsheetTableListing(const QString& path, QStringList& tableList,
                             const std::function<void()>& remindBeforeRetry);

} // namespace lumacard
