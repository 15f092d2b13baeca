/*
 * Computes where the table choices sit in their box and builds the text that lists a table's
 * fields.
 */
#include "mapping/tablechoices.h"

using namespace Qt::StringLiterals;

namespace lumacard::mapping {

QPoint tableChoicePosition(int i, QPoint first)
{
    // Counting from 0 makes the remainder the column and the quotient the row: choice 7 has index
    // 6, so from (10, 20) it lands at (130, 45).
    const int index = i - 1;
    return {first.x() + kChoiceWidth * (index % kChoicesPerRow),
            first.y() + kChoiceRowPitch * (index / kChoicesPerRow)};
}

QString fieldLabelText(const QStringList& fields, bool correctionTicked)
{
    QString text = u"当前选中的表单有如下字段："_s;
    for (qsizetype i = 0; i < fields.size(); ++i)
        text += u"  "_s + QString::number(i + 1) + u'.' + fields[i];
    // One name with a tab is enough to add the advice.
    const bool tabbed = std::any_of(fields.begin(), fields.end(),
                                    [](const QString& field) { return field.contains(u'\t'); });
    if (!tabbed)
        return text;
    text += u"\n这个文件用制表符分隔字段，没有校正，拍照程序分不出各个字段。"_s;
    return text + (correctionTicked
                       ? u"请再选一次这个文件，让它校正。"_s
                       : u"请在“基本设置”页勾选“自动校正文本文件”，再选一次这个文件。"_s);
}

} // namespace lumacard::mapping
