#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>

namespace lumacard::mapping {

inline constexpr int kChoiceWidth = 120;
inline constexpr int kChoiceRowPitch = 25;
inline constexpr int kChoicesPerRow = 5;

// Place of table choice i (from 1) inside its group box, given the place of the first one:
// rows of five, left to right, then top to bottom.
QPoint tableChoicePosition(int i, QPoint first);

// "当前选中的表单有如下字段：" followed by "  1.name" for each field. Field names that hold a
// tab come from a tab-separated text file read as comma-separated: the text says so, and what
// to do, whether the correction box is ticked now or not.
QString fieldLabelText(const QStringList& fields, bool correctionTicked);

} // namespace lumacard::mapping
