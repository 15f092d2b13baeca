#pragma once

#include <QString>

// The headings of the check's dialog, as the tests of the texts and of the window expect
// them: each says what happens on the photo day and what to do.
inline QString numbersHeading(int count)
{
    return QStringLiteral("照片、视频和标记的数值不对：%1 处（拍照时会出错，请在“基本设置”页改正）")
        .arg(count);
}

inline QString missingHeading(const QString& table, int count)
{
    return QStringLiteral(
               "表“%1”中没有这些字段：%2 处（拍照时这些项目无效，请在“搜索与显示设置”页改选）")
        .arg(table, QString::number(count));
}

inline QString roundedHeading(int count)
{
    return QStringLiteral("已被电子表格取整的号码：%1 处（照片会按取整后的数命名，也搜不到原来的"
                          "号码；请在电子表格中把这一列设为文本，重新填入号码）")
        .arg(count);
}
