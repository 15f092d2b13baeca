#include "app/qtdialogs.h"

#include "app/colorref.h"
#include "app/fontchooserdialog.h"

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace lumacard {

QtDialogs::QtDialogs(QWidget* parent) : m_parent(parent) {}

MessageAnswer QtDialogs::message(const QString& text, const QString& title, MessageButtons buttons)
{
    QMessageBox box(m_parent);
    box.setWindowTitle(title.isEmpty() ? QApplication::applicationDisplayName() : title);
    box.setText(text);
    if (buttons == MessageButtons::Ok) {
        box.setDefaultButton(box.addButton(u"确定"_s, QMessageBox::AcceptRole));
        box.exec();
        return MessageAnswer::Ok;
    }
    QPushButton* yes = box.addButton(u"是"_s, QMessageBox::YesRole);
    QPushButton* no = box.addButton(u"否"_s, QMessageBox::NoRole);
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes ? MessageAnswer::Yes : MessageAnswer::No;
}

std::optional<QString> QtDialogs::input(const QString& prompt, const QString& title,
                                        const QString& initial, bool masked)
{
    QInputDialog dialog(m_parent);
    dialog.setWindowTitle(title);
    dialog.setLabelText(prompt);
    dialog.setTextValue(initial);
    dialog.setTextEchoMode(masked ? QLineEdit::Password : QLineEdit::Normal);
    dialog.setOkButtonText(u"确定"_s);
    dialog.setCancelButtonText(u"取消"_s);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

QString fileDialogFilter(const QString& filter)
{
    QString result = filter;
    static const QRegularExpression allFiles(u"(^|[ (;])\\*\\.\\*(?=[ );]|$)"_s);
    result.replace(allFiles, u"\\1*"_s);
    return result;
}

std::optional<QString> QtDialogs::openFile(const QString& filter, const QString& defaultSuffix,
                                           const QString& startPath)
{
    QFileDialog dialog(m_parent, u"打开"_s);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Any name is taken, as typed; a missing file is reported where the name is used. The
    // default suffix is added here, not by the dialog, which would add it to an existing
    // file that has no extension too.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(fileDialogFilter(filter));
    dialog.setLabelText(QFileDialog::LookIn, u"查找范围:"_s);
    dialog.setLabelText(QFileDialog::FileName, u"文件名:"_s);
    dialog.setLabelText(QFileDialog::FileType, u"文件类型:"_s);
    dialog.setLabelText(QFileDialog::Accept, u"打开"_s);
    dialog.setLabelText(QFileDialog::Reject, u"取消"_s);
    if (!startPath.isEmpty()) {
        const QFileInfo start(QDir::fromNativeSeparators(startPath));
        if (start.dir().exists())
            dialog.setDirectory(start.dir());
        dialog.selectFile(start.fileName());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    QString chosen = dialog.selectedFiles().constFirst();
    if (!defaultSuffix.isEmpty() && !QFileInfo::exists(chosen) &&
        !QFileInfo(chosen).fileName().contains(u'.'))
        chosen += u'.' + defaultSuffix;
    return QDir::toNativeSeparators(chosen);
}

std::optional<FontChoice> QtDialogs::chooseFont(const FontChoice& initial)
{
    FontChooserDialog dialog(initial, m_parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.choice();
}

std::optional<ColorRef> QtDialogs::chooseColour(ColorRef initial)
{
    const QColor start = initial == kTransparentColour ? QColor(Qt::white) : colourFromRef(initial);
    const QColor chosen = QColorDialog::getColor(start, m_parent, u"颜色"_s);
    if (!chosen.isValid())
        return std::nullopt;
    return refFromColour(chosen);
}

} // namespace lumacard
