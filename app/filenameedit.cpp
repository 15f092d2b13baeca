#include "app/filenameedit.h"

#include "app/dialogs.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QToolButton>
#include <functional>

using namespace Qt::StringLiterals;

namespace lumacard {

namespace {
constexpr int kButtonWidth = 40;

// Tells why the focus left the box.
class NameBox : public QLineEdit
{
public:
    NameBox(QWidget* parent, std::function<void(Qt::FocusReason)> left)
        : QLineEdit(parent), m_left(std::move(left))
    {
    }

protected:
    void focusOutEvent(QFocusEvent* event) override
    {
        QLineEdit::focusOutEvent(event);
        m_left(event->reason());
    }

private:
    std::function<void(Qt::FocusReason)> m_left;
};
} // namespace

FileNameEdit::FileNameEdit(QWidget* parent)
    : QWidget(parent), m_edit(new NameBox(this, [this](Qt::FocusReason why) { boxLeft(why); })),
      m_browse(new QToolButton(this))
{
    m_browse->setText(u"浏览"_s);
    m_browse->setToolTip(u"选择数据库文件"_s);
    setFocusProxy(m_edit);
    setFocusPolicy(m_edit->focusPolicy());

    connect(m_browse, &QToolButton::clicked, this, &FileNameEdit::browse);
    connect(m_edit, &QLineEdit::textEdited, this, [this] { m_editedSinceChosen = true; });
    connect(m_edit, &QLineEdit::returnPressed, this, &FileNameEdit::confirmTyped);
    connect(qApp, &QApplication::focusChanged, this, &FileNameEdit::focusReturned);
}

QString FileNameEdit::fileName() const
{
    return m_edit->text();
}

void FileNameEdit::setFileName(const QString& name)
{
    m_edit->setText(name);
    m_editedSinceChosen = false;
    m_settledName = name;
}

void FileNameEdit::resizeEvent(QResizeEvent*)
{
    const int buttonWidth = qMin(kButtonWidth, width() / 2);
    m_edit->setGeometry(0, 0, width() - buttonWidth, height());
    m_browse->setGeometry(width() - buttonWidth, 0, buttonWidth, height());
}

void FileNameEdit::browse()
{
    if (!m_dialogs)
        return;
    const auto chosen = m_dialogs->openFile(u"All files (*.*)"_s, u"xls"_s, fileName());
    if (!chosen)
        return;
    m_edit->setText(*chosen);
    m_editedSinceChosen = false;
    emitChosen();
}

// Another window taking over (the browse dialog, another program) or the box's own context
// menu is not leaving the box: a typed change waits until the focus is back in this window.
void FileNameEdit::boxLeft(Qt::FocusReason reason)
{
    if (reason == Qt::ActiveWindowFocusReason)
        m_leftWithWindow = true;
    else if (reason != Qt::PopupFocusReason)
        confirmTyped();
}

// Back in this window on another control, the box has been left after all.
void FileNameEdit::focusReturned(QWidget*, QWidget* now)
{
    if (!m_leftWithWindow || !now || now->window() != window())
        return;
    m_leftWithWindow = false;
    if (now != m_edit)
        confirmTyped();
}

void FileNameEdit::confirmTyped()
{
    if (!m_editedSinceChosen)
        return;
    m_editedSinceChosen = false;
    emitChosen();
}

void FileNameEdit::emitChosen()
{
    m_nameBeforeChoice = std::exchange(m_settledName, fileName());
    emit fileChosen();
}

} // namespace lumacard
