#include "app/filenameedit.h"

#include "app/dialogs.h"

#include <QLineEdit>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace lumacard {

namespace {
constexpr int kButtonWidth = 40;
}

FileNameEdit::FileNameEdit(QWidget* parent)
    : QWidget(parent), m_edit(new QLineEdit(this)), m_browse(new QToolButton(this))
{
    m_browse->setText(u"浏览"_s);
    m_browse->setToolTip(u"选择数据库文件"_s);
    setFocusProxy(m_edit);
    setFocusPolicy(m_edit->focusPolicy());

    connect(m_browse, &QToolButton::clicked, this, &FileNameEdit::browse);
    connect(m_edit, &QLineEdit::textEdited, this, [this] { m_editedSinceChosen = true; });
    // Enter and the loss of focus both end up here.
    connect(m_edit, &QLineEdit::editingFinished, this, &FileNameEdit::confirmTyped);
}

QString FileNameEdit::fileName() const
{
    return m_edit->text();
}

void FileNameEdit::setFileName(const QString& name)
{
    m_edit->setText(name);
    m_editedSinceChosen = false;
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
    setFileName(*chosen);
    emit fileChosen();
}

void FileNameEdit::confirmTyped()
{
    if (!m_editedSinceChosen)
        return;
    m_editedSinceChosen = false;
    emit fileChosen();
}

} // namespace lumacard
