/*
 * Lays out numbered choices on a grid and builds the caption that numbers a table's fields from 1.
 */
#include "mapping/tablechoices.h"

using namespace Qt::StringLiterals;

namespace lumacard::mapping {

QPoint tableChoicePosition(int i, QPoint first)
{
    // Choice 7 has index 6, so it sits 120 right of first and 25 below.
    const int index = i - 1;
    return {first.x() + kChoiceWidth * (index % kChoicesPerRow),
            first.y() + kChoiceRowPitch * (index / kChoicesPerRow)};
}

QString fieldLabelText(const QStringList& fields)
{
    QString text = u"当前选中的表单有如下字段："_s;
    for (qsizetype i = 0; i < fields.size(); ++i)
        text += u"  "_s + QString::number(i + 1) + u'.' + fields[i];
    return text;
}

} // namespace lumacard::mapping
