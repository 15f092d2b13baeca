#include "app/editbox.h"

#include <QFocusEvent>

namespace lumacard {

void EditBox::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // Opening the box's own context menu is not leaving the box.
    if (event->reason() != Qt::PopupFocusReason)
        emit lostFocus();
}

} // namespace lumacard
