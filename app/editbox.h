#pragma once

#include <QLineEdit>

namespace lumacard {

// A one-line edit box that reports every loss of the keyboard focus, changed or not.
class EditBox : public QLineEdit
{
    Q_OBJECT

public:
    using QLineEdit::QLineEdit;

signals:
    void lostFocus();

protected:
    void focusOutEvent(QFocusEvent* event) override;
};

} // namespace lumacard
