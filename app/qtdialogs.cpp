/*
 * Shows messages, questions and choosers as Qt dialogs and turns what the user does into plain
 * return values. The calls other than showProgress() run the dialog's own event loop and return
 * when it closes; cancelling comes back as std::nullopt, No or the caller's escape button.
 * showProgress() returns at once with a handle that owns the box: the caller feeds it through
 * update() and closes it by destroying the handle. The parent window is held by a guarded pointer,
 * which reads as null once that window is gone.
 */
#include "app/qtdialogs.h"

#include "app/colorref.h"
#include "app/fontchooserdialog.h"

#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace lumacard {

namespace {

// The bar runs to this number instead of the real total, which is 64 bits wide and may not fit the
// int that QProgressBar takes.
constexpr int kProgressSteps = 1000;
constexpr int kProgressTextWidth = 360;

// A progress dialog that only Cancel ends: closing it or Escape cancel too, and it stays
// (saying that it is cancelling) until its owner closes it.
class ProgressBox : public QDialog
{
public:
    ProgressBox(QWidget* parent, const QString& title, const QString& text,
                std::function<void()> cancel)
        : QDialog(parent), m_label(new QLabel(text, this)), m_bar(new QProgressBar(this)),
          m_button(new QPushButton(u"取消"_s, this)), m_cancel(std::move(cancel))
    {
        setWindowTitle(title);
        setWindowModality(Qt::WindowModal);
        setWindowFlag(Qt::WindowContextHelpButtonHint, false);
        m_label->setTextFormat(Qt::PlainText);
        m_label->setWordWrap(true);
        m_label->setMinimumWidth(kProgressTextWidth);
        // Equal limits make the bar a busy indicator until a total is known.
        m_bar->setRange(0, 0);
        m_bar->setTextVisible(false);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(m_label);
        layout->addWidget(m_bar);
        layout->addWidget(m_button, 0, Qt::AlignRight);
        connect(m_button, &QPushButton::clicked, this, &ProgressBox::reject);
    }

    void setProgress(const QString& text, qint64 done, qint64 total)
    {
        // Late progress reports must not overwrite the cancelling notice; the bar below still
        // moves.
        if (!m_cancelling)
            m_label->setText(text);
        // With 500 done of 2000 the bar stands at 500 * 1000 / 2000 = 250; a done beyond the total
        // stops at 1000. Without a positive total there is no fraction to show, so the bar turns
        // busy again.
        if (total > 0) {
            m_bar->setRange(0, kProgressSteps);
            m_bar->setValue(
                int(qBound(qint64(0), done * kProgressSteps / total, qint64(kProgressSteps))));
        } else {
            m_bar->setRange(0, 0);
        }
    }

    // QDialog::reject() is left out on purpose of staying visible: QDialog sends Escape and the
    // close button here, and calling the base would hide the box. The flag is set before m_cancel
    // runs, so the callback is called at most once, even if it leads back here.
    void reject() override
    {
        if (m_cancelling)
            return;
        m_cancelling = true;
        m_button->setEnabled(false);
        m_label->setText(u"正在取消，请稍候……"_s);
        if (m_cancel)
            m_cancel();
    }

private:
    QLabel* m_label;
    QProgressBar* m_bar;
    QPushButton* m_button;
    std::function<void()> m_cancel;
    bool m_cancelling = false;
};

constexpr int kAskTextWidth = 520;
constexpr int kAskTextMaxHeight = 380;

// A message with buttons of its own. The text scrolls when it is long and can be selected
// and copied with the mouse; the focus starts on the default button.
class AskBox : public QDialog
{
public:
    AskBox(QWidget* parent, const QString& title, const QString& text, const QStringList& buttons,
           int defaultButton, int escapeButton)
        : QDialog(parent), m_escape(escapeButton)
    {
        setWindowTitle(title);
        setWindowFlag(Qt::WindowContextHelpButtonHint, false);
        auto* icon = new QLabel(this);
        const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        icon->setPixmap(
            style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, this).pixmap(iconSize));
        icon->setAlignment(Qt::AlignTop);
        auto* label = new QLabel(text, this);
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setFixedWidth(kAskTextWidth);
        // The height follows from the wrapped text at a given width, so word wrap and the width
        // have to be set before this.
        label->setFixedHeight(label->heightForWidth(kAskTextWidth));
        auto* view = new QScrollArea(this);
        view->setWidget(label);
        view->setFrameShape(QFrame::NoFrame);
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Keeps the scroll area out of the tab order, so that it can't take the focus from the
        // buttons.
        view->setFocusPolicy(Qt::NoFocus);
        const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
        const bool scrolls = label->height() > kAskTextMaxHeight;
        // The scroll bar gets room of its own beside the text. A label 500 high gives a view 380
        // high and 520 plus the bar's extent wide; one 200 high gives 520 by 200 without a bar.
        view->setFixedSize(kAskTextWidth + (scrolls ? scrollBar : 0),
                           scrolls ? kAskTextMaxHeight : label->height());

        auto* row = new QHBoxLayout;
        row->addWidget(icon);
        row->addWidget(view, 1);
        auto* buttonRow = new QHBoxLayout;
        buttonRow->addStretch();
        for (qsizetype i = 0; i < buttons.size(); ++i) {
            auto* button = new QPushButton(buttons.at(i), this);
            button->setAutoDefault(true);
            // The button's index becomes the result of exec(). Index 0 equals QDialog::Rejected,
            // so the result must be read as an index and not compared with Accepted or Rejected.
            connect(button, &QPushButton::clicked, this, [this, i] { done(int(i)); });
            buttonRow->addWidget(button);
            if (i == defaultButton) {
                button->setDefault(true);
                button->setFocus();
            }
        }
        auto* layout = new QVBoxLayout(this);
        layout->addLayout(row);
        layout->addLayout(buttonRow);
        layout->setSizeConstraint(QLayout::SetFixedSize);
    }

    // Escape and the close button end up here and give the caller's escape index, where the base
    // class would return 0, the index of the first button.
    void reject() override { done(m_escape); }

private:
    int m_escape;
};

// The box is a child of the parent window, which may delete it first; the QPointer is then null,
// update() does nothing and the destructor deletes null. Copying is barred because the first copy
// destroyed would close the box for the other.
class QtProgressDialog final : public ProgressDialog
{
public:
    explicit QtProgressDialog(ProgressBox* box) : m_box(box) {}
    ~QtProgressDialog() override { delete m_box; }
    QtProgressDialog(const QtProgressDialog&) = delete;
    QtProgressDialog& operator=(const QtProgressDialog&) = delete;

    void update(const QString& text, qint64 done, qint64 total) override
    {
        if (m_box)
            m_box->setProgress(text, done, total);
    }

private:
    QPointer<ProgressBox> m_box;
};

} // namespace

QtDialogs::QtDialogs(QWidget* parent) : m_parent(parent) {}

MessageAnswer QtDialogs::message(const QString& text, const QString& title, MessageButtons buttons)
{
    QMessageBox box(m_parent);
    box.setWindowTitle(title.isEmpty() ? QApplication::applicationDisplayName() : title);
    box.setText(text);
    if (buttons == MessageButtons::Ok) {
        box.setDefaultButton(box.addButton(u"确定"_s, QMessageBox::AcceptRole));
        box.exec();
        // Closing the box by Escape gives Ok too, as there is nothing else to answer.
        return MessageAnswer::Ok;
    }
    QPushButton* yes = box.addButton(u"是"_s, QMessageBox::YesRole);
    QPushButton* no = box.addButton(u"否"_s, QMessageBox::NoRole);
    box.setDefaultButton(yes);
    // With two buttons of its own the box needs to be told what Escape means; closing it then
    // counts as No.
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes ? MessageAnswer::Yes : MessageAnswer::No;
}

int QtDialogs::ask(const QString& text, const QString& title, const QStringList& buttons,
                   int defaultButton, int escapeButton)
{
    AskBox box(m_parent, title.isEmpty() ? QApplication::applicationDisplayName() : title, text,
               buttons, defaultButton, escapeButton);
    return box.exec();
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
    // An accepted empty text is returned as an empty string, so the caller can tell it from
    // cancelling.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

QString fileDialogFilter(const QString& filter)
{
    QString result = filter;
    // Matches *.* only as a whole pattern, between a start, blank, bracket or semicolon and an
    // end, blank, bracket or semicolon. The lookahead leaves the closing separator unconsumed, so
    // it can open the next match in "*.*;*.*".
    static const QRegularExpression allFiles(u"(^|[ (;])\\*\\.\\*(?=[ );]|$)"_s);
    // \1 puts the opening separator back: "(*.mdb;*.*)" becomes "(*.mdb;*)".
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
        // If the folder is gone, the dialog keeps its own starting folder and only the file name
        // is filled in.
        if (start.dir().exists())
            dialog.setDirectory(start.dir());
        dialog.selectFile(start.fileName());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    QString chosen = dialog.selectedFiles().constFirst();
    // With the suffix "mdb", a typed "cards" becomes "cards.mdb", while "cards.old" and an
    // existing file "cards" stay as they are. Only the file name is searched for a dot, so one in
    // a folder name doesn't count.
    if (!defaultSuffix.isEmpty() && !QFileInfo::exists(chosen) &&
        !QFileInfo(chosen).fileName().contains(u'.'))
        chosen += u'.' + defaultSuffix;
    return QDir::toNativeSeparators(chosen);
}

std::optional<FontChoice> QtDialogs::chooseFont(const FontChoice& initial)
{
    FontChooserDialog dialog(initial, *this, m_parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.choice();
}

std::optional<ColorRef> QtDialogs::chooseColour(ColorRef initial, const QString& title)
{
    // The transparent value is no colour the dialog could start from, so white stands in for it.
    const QColor start = initial == kTransparentColour ? QColor(Qt::white) : colourFromRef(initial);
    // A dialog that is already open and modal becomes the parent, so that the colour dialog lies
    // over it and not over the window behind it.
    QWidget* over = QApplication::activeModalWidget();
    const QColor chosen = QColorDialog::getColor(start, over ? over : m_parent.data(), title);
    // QColorDialog reports cancelling as an invalid colour.
    if (!chosen.isValid())
        return std::nullopt;
    return refFromColour(chosen);
}

std::unique_ptr<ProgressDialog> QtDialogs::showProgress(const QString& title, const QString& text,
                                                        std::function<void()> cancel)
{
    // show() instead of exec() lets the caller go on with its work; the box repaints and hears
    // Cancel only while events are processed.
    auto* box = new ProgressBox(m_parent, title, text, std::move(cancel));
    box->show();
    box->raise();
    box->activateWindow();
    return std::make_unique<QtProgressDialog>(box);
}

} // namespace lumacard
