#pragma once

#include <QString>

class QComboBox;

namespace lumacard {

// The mark of a field box that names a field which the shown table does not have: a warning
// icon inside the box, and the reason as the box's tooltip. The box's text stays as it is.
// reason "" takes the mark away.
void setMissingFieldMark(QComboBox* box, const QString& reason);
// The reason the box shows, "" when it has no mark.
QString missingFieldMark(const QComboBox* box);

// "这个表中没有字段“姓名”。"
QString missingFieldReason(const QString& field);

} // namespace lumacard
