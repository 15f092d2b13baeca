/*
 * Keeps at most one warning action inside an editable combo box's line edit, found again by its
 * object name, so the widget itself holds the mark's state.
 */
#include "app/fieldboxmark.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QStyle>

using namespace Qt::StringLiterals;

namespace lumacard {

namespace {

constexpr auto kMarkName = u"missingFieldMark";

QAction* markOf(const QComboBox* box)
{
    // A box that is not editable has no line edit and so can have no icon; it still gets the
    // tooltip.
    const QLineEdit* edit = box->lineEdit();
    return edit ? edit->findChild<QAction*>(QString::fromUtf16(kMarkName),
                                            Qt::FindDirectChildrenOnly)
                : nullptr;
}

} // namespace

void setMissingFieldMark(QComboBox* box, const QString& reason)
{
    QAction* mark = markOf(box);
    if (!mark && !reason.isEmpty() && box->lineEdit()) {
        mark = new QAction(box->style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, box),
                           QString(), box->lineEdit());
        mark->setObjectName(QString::fromUtf16(kMarkName));
        box->lineEdit()->addAction(mark, QLineEdit::LeadingPosition);
    }
    if (mark) {
        // An empty reason hides the action instead of deleting it, and the next reason reuses it.
        mark->setVisible(!reason.isEmpty());
        mark->setToolTip(reason);
    }
    box->setToolTip(reason);
}

QString missingFieldMark(const QComboBox* box)
{
    const QAction* mark = markOf(box);
    return mark && mark->isVisible() ? mark->toolTip() : QString();
}

QString missingFieldReason(const QString& field)
{
    return u"这个表中没有字段“%1”。"_s.arg(field);
}

} // namespace lumacard
