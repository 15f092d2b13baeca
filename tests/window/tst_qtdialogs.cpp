// The real dialogs, driven as a user would: the message box and its Chinese buttons, the
// masked input box, the file dialog, the font dialog and the colour dialog; and the colour
// number conversions they rely on.

#include "app/colorref.h"
#include "app/fontchooserdialog.h"
#include "app/qtdialogs.h"
#include "testfiles.h"

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

using namespace Qt::StringLiterals;
using namespace lumacard;

namespace {

// Runs `act` on the next modal dialog (other than `besides`) once it is open; the caller then
// opens it.
void whenDialogOpens(const std::function<void(QWidget*)>& act, const QWidget* besides = nullptr)
{
    // The dialogs block in an event loop of their own, so a timer started beforehand is what still
    // gets to run. It has no parent and deletes itself once a dialog has been found.
    auto* poll = new QTimer;
    poll->setInterval(10);
    // act is copied into the timer's function. What the callers capture by reference stays valid
    // because the dialog call they make next does not return before the dialog is closed.
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act, besides] {
        // besides leaves out a dialog that is already open, for a second dialog that is to appear
        // over it.
        if (QWidget* dialog = QApplication::activeModalWidget(); dialog && dialog != besides) {
            poll->deleteLater();
            // Stopped before act runs: act may wait for events or open a further dialog, and the
            // timer would then fire again and act twice.
            poll->stop();
            act(dialog);
        }
    });
    poll->start();
}

QAbstractButton* buttonWithText(QWidget* dialog, const QString& text)
{
    // The text must match exactly, with the & of a shortcut. The result is null if there is no
    // such button; most callers then end the dialog with done(-1), so that the test fails instead
    // of waiting for ever.
    for (auto* button : dialog->findChildren<QAbstractButton*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

} // namespace

// Tests of blocking dialogs arm whenDialogOpens() first and then call QtDialogs. The callback
// notes what the dialog shows and answers it; the notes are compared after the call has returned.
class TestQtDialogs : public QObject
{
    Q_OBJECT

private slots:
    void colourNumbers_data();
    void colourNumbers();
    void allFilesFilter_data();
    void allFilesFilter();
    void message_data();
    void message();
    void ask_data();
    void ask();
    void input_data();
    void input();
    void openFile_data();
    void openFile();
    void chooseFont_data();
    void chooseFont();
    void fontColourOverTheFontDialog_data();
    void fontColourOverTheFontDialog();
    void chooseColour_data();
    void chooseColour();
    void progress_data();
    void progress();

private:
    // Parent of the dialogs in all tests but progress(), which needs a window with no other
    // dialogs in it.
    QWidget m_parent;
};

void TestQtDialogs::colourNumbers_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("black") << 0 << QColor(0, 0, 0);
    QTest::newRow("red is the lowest byte") << 255 << QColor(255, 0, 0);
    QTest::newRow("green") << 65280 << QColor(0, 255, 0);
    QTest::newRow("blue is the third byte") << 16711680 << QColor(0, 0, 255);
    // The number is red + 256 * green + 65536 * blue: in 0x2080C0 the low byte C0 is red, 80 is
    // green and 20 is blue.
    QTest::newRow("mixed") << 0x2080C0 << QColor(0xC0, 0x80, 0x20);
    // As 32 bits this is FF000000. The three colour bytes are 0, so without regard for the top
    // byte it would come out as black.
    QTest::newRow("transparent") << -16777216 << QColor(Qt::transparent);
}

void TestQtDialogs::colourNumbers()
{
    QFETCH(int, value);
    QFETCH(QColor, colour);
    // Both directions are checked, so a number survives being turned into a colour and back.
    QCOMPARE(colourFromRef(value), colour);
    QCOMPARE(refFromColour(colour), value);
}

void TestQtDialogs::allFilesFilter_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("expected");
    // As a Qt name pattern *.* asks for a dot in the name, which would leave out files without an
    // extension; * matches them all.
    QTest::newRow("all files") << u"All files (*.*)"_s << u"All files (*)"_s;
    QTest::newRow("among others") << u"Excel (*.xls);;All files (*.*)"_s
                                  << u"Excel (*.xls);;All files (*)"_s;
    // Only the *.* in the list is replaced; the pattern beside it stays.
    QTest::newRow("in a list") << u"Any (*.txt *.*)"_s << u"Any (*.txt *)"_s;
    QTest::newRow("extensions stay") << u"Text (*.txt *.csv)"_s << u"Text (*.txt *.csv)"_s;
}

void TestQtDialogs::allFilesFilter()
{
    QFETCH(QString, filter);
    QFETCH(QString, expected);
    QCOMPARE(fileDialogFilter(filter), expected);
}

void TestQtDialogs::message_data()
{
    QTest::addColumn<int>("buttons");
    QTest::addColumn<QString>("press"); // a button's text, or "Escape"
    QTest::addColumn<int>("answer");
    QTest::newRow("OK") << int(MessageButtons::Ok) << u"确定"_s << int(MessageAnswer::Ok);
    QTest::newRow("Yes") << int(MessageButtons::YesNo) << u"是"_s << int(MessageAnswer::Yes);
    QTest::newRow("No") << int(MessageButtons::YesNo) << u"否"_s << int(MessageAnswer::No);
    // Closing the question without an answer counts as No.
    QTest::newRow("closed") << int(MessageButtons::YesNo) << u"Escape"_s << int(MessageAnswer::No);
}

void TestQtDialogs::message()
{
    QFETCH(int, buttons);
    QFETCH(QString, press);
    QFETCH(int, answer);
    QString title, text;
    int buttonCount = 0;
    whenDialogOpens([&](QWidget* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        title = box->windowTitle();
        text = box->text();
        buttonCount = int(box->buttons().size());
        // "Escape" stands for the key; anything else is looked up as a button's text.
        if (press == u"Escape")
            QTest::keyClick(box, Qt::Key_Escape);
        else if (auto* button = buttonWithText(box, press))
            button->click();
        else
            box->done(-1);
    });
    QtDialogs dialogs(&m_parent);
    const auto result =
        dialogs.message(u"文件不存在，请仔细检查！"_s, u"警告！"_s, MessageButtons(buttons));
    QCOMPARE(int(result), answer);
    QCOMPARE(title, u"警告！"_s);
    QCOMPARE(text, u"文件不存在，请仔细检查！"_s);
    QCOMPARE(buttonCount, buttons == int(MessageButtons::Ok) ? 1 : 2);
}

void TestQtDialogs::ask_data()
{
    QTest::addColumn<QString>("press"); // a button's text, or a key: Enter, Escape, Alt+S, close
    QTest::addColumn<int>("answer");
    // The answer is the button's position in the list given to ask(), starting at 0.
    QTest::newRow("first button") << u"仍然保存(&S)"_s << 0;
    QTest::newRow("second button") << u"返回修改"_s << 1;
    QTest::newRow("Enter presses the default") << u"Enter"_s << 1;
    QTest::newRow("Escape presses the escape button") << u"Escape"_s << 1;
    // The shortcut comes from the &S in the first button's text.
    QTest::newRow("Alt+S") << u"Alt+S"_s << 0;
    QTest::newRow("close box") << u"close"_s << 1;
}

void TestQtDialogs::ask()
{
    QFETCH(QString, press);
    QString title, shownText;
    QStringList buttons;
    whenDialogOpens([&](QWidget* dialog) {
        title = dialog->windowTitle();
        // The texts of all labels are joined, so the later comparison also fails if the dialog
        // shows any further text.
        for (auto* label : dialog->findChildren<QLabel*>())
            shownText += label->text();
        for (auto* button : dialog->findChildren<QPushButton*>())
            buttons.append(button->text());
        // Keys go where the user's would: to the focus, once the dialog is the active
        // window (under Wine it can be shown before it is activated).
        const auto key = [dialog](Qt::Key k, Qt::KeyboardModifiers modifiers = {}) {
            QVERIFY(QTest::qWaitForWindowActive(dialog));
            QWidget* focus = QApplication::focusWidget();
            // Falls back to the dialog itself when no widget has the focus.
            QTest::keyClick(focus ? focus : dialog, k, modifiers);
        };
        if (press == u"Enter")
            key(Qt::Key_Return);
        else if (press == u"Escape")
            key(Qt::Key_Escape);
        else if (press == u"Alt+S")
            key(Qt::Key_S, Qt::AltModifier);
        else if (press == u"close")
            dialog->close();
        else if (auto* button = buttonWithText(dialog, press))
            QTest::mouseClick(button, Qt::LeftButton);
        else
            qobject_cast<QDialog*>(dialog)->done(-1);
    });
    m_parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_parent));
    QtDialogs dialogs(&m_parent);
    const QString text = u"检查了数据表的 3 行，发现以下问题：\n\n照片重名：1 处"_s;
    // Both numbers at the end are 1: the second button is the default as well as the one for
    // Escape and the close box. QTEST compares the result with the row's "answer" column.
    QTEST(dialogs.ask(text, u"照片名检查"_s, {u"仍然保存(&S)"_s, u"返回修改"_s}, 1, 1), "answer");
    QCOMPARE(title, u"照片名检查"_s);
    QCOMPARE(shownText, text);
    QCOMPARE(buttons, QStringList({u"仍然保存(&S)"_s, u"返回修改"_s}));
}

void TestQtDialogs::input_data()
{
    QTest::addColumn<bool>("masked");
    QTest::addColumn<bool>("confirm");
    QTest::newRow("masked, confirmed") << true << true;
    QTest::newRow("plain, confirmed") << false << true;
    QTest::newRow("cancelled") << true << false;
}

void TestQtDialogs::input()
{
    QFETCH(bool, masked);
    QFETCH(bool, confirm);
    QLineEdit::EchoMode echo = QLineEdit::Normal;
    QString prompt, start;
    whenDialogOpens([&](QWidget* dialog) {
        auto* box = qobject_cast<QInputDialog*>(dialog);
        prompt = box->labelText();
        auto* edit = box->findChild<QLineEdit*>();
        echo = edit->echoMode();
        start = edit->text();
        // Typed in the cancelled row too, to show that the text is then dropped.
        edit->setText(u"secret"_s);
        if (auto* button = buttonWithText(box, confirm ? u"确定"_s : u"取消"_s))
            button->click();
        else
            box->done(-1);
    });
    QtDialogs dialogs(&m_parent);
    const auto typed = dialogs.input(u"请输入"_s, u"有密码吗？"_s, u"old"_s, masked);
    QCOMPARE(prompt, u"请输入"_s);
    QCOMPARE(start, u"old"_s);
    QCOMPARE(echo, masked ? QLineEdit::Password : QLineEdit::Normal);
    // Cancelling gives no value at all, which a caller can tell from a confirmed empty text.
    QCOMPARE(typed, confirm ? std::optional(u"secret"_s) : std::nullopt);
}

void TestQtDialogs::openFile_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected"); // empty: cancelled
    // This file exists just as typed, so the default suffix xls is not added.
    QTest::newRow("a file without extension") << u"readme"_s << u"readme"_s;
    // There is no file "staff" in the folder, so the suffix is added and the name becomes
    // staff.xls.
    QTest::newRow("the default suffix added") << u"staff"_s << u"staff.xls"_s;
    // The dialog returns a name that does not exist; finding that out is left to the caller.
    QTest::newRow("a name that is not there") << u"gone.mdb"_s << u"gone.mdb"_s;
    QTest::newRow("cancelled") << QString() << QString();
}

void TestQtDialogs::openFile()
{
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    // Each row gets a folder of its own, deleted with its files at the end of the test.
    QTemporaryDir folder;
    for (const QString& name : {u"readme"_s, u"staff.xls"_s, u"people.csv"_s})
        lumacard::testing::writeFile(folder, name, {});
    QString shownFolder;
    bool settled = false;
    whenDialogOpens([&](QWidget* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        shownFolder = files->directory().absolutePath();
        // The start file is selected once the folder is read; typing before that is undone.
        settled = QTest::qWaitFor([&] {
            const QStringList selected = files->selectedFiles();
            return selected.size() == 1 && selected.constFirst().endsWith(u"/people.csv");
        });
        // The dialog has to be closed even if the start file was never selected, or openFile()
        // would not return; the failure is reported after the call.
        if (typed.isEmpty() || !settled) {
            files->reject();
            return;
        }
        // As typing does, with the start file no longer picked in the list.
        files->findChild<QListView*>(u"listView"_s)->clearSelection();
        // Both object names belong to Qt's own file dialog; a native one has no such child
        // widgets.
        files->findChild<QLineEdit*>(u"fileNameEdit"_s)->setText(typed);
        // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the
        // file dialog's own version still runs.
        static_cast<QDialog*>(files)->accept();
    });
    QtDialogs dialogs(&m_parent);
    const auto chosen = dialogs.openFile(
        u"All files (*.*)"_s, u"xls"_s, QDir::toNativeSeparators(folder.filePath(u"people.csv"_s)));
    QVERIFY2(settled, "the start file was not selected");
    QCOMPARE(shownFolder, QDir(folder.path()).absolutePath());
    if (expected.isEmpty())
        QCOMPARE(chosen, std::nullopt);
    else
        QCOMPARE(chosen, std::optional(QDir::toNativeSeparators(folder.filePath(expected))));
}

void TestQtDialogs::chooseFont_data()
{
    QTest::addColumn<int>("newSize"); // 0: keep
    QTest::addColumn<bool>("confirm");
    QTest::newRow("confirmed unchanged") << 0 << true;
    QTest::newRow("a new size") << 36 << true;
    QTest::newRow("cancelled") << 36 << false;
}

void TestQtDialogs::chooseFont()
{
    QFETCH(int, newSize);
    QFETCH(bool, confirm);
    // A face that this machine may well not have must survive the round trip.
    const FontChoice initial{u"宋体"_s, 20, 255};
    QString shownFamily;
    int shownSize = 0;
    whenDialogOpens([&](QWidget* dialog) {
        auto* fonts = qobject_cast<FontChooserDialog*>(dialog);
        // The box must show the requested face even where it is not installed, and not a
        // substitute.
        shownFamily = fonts->familyBox()->currentText();
        shownSize = fonts->sizeBox()->value();
        if (newSize)
            fonts->sizeBox()->setValue(newSize);
        if (auto* button = buttonWithText(fonts, confirm ? u"确定"_s : u"取消"_s))
            button->click();
        else
            fonts->done(-1);
    });
    QtDialogs dialogs(&m_parent);
    const auto chosen = dialogs.chooseFont(initial);
    QCOMPARE(shownFamily, initial.name);
    QCOMPARE(shownSize, initial.size);
    if (!confirm) {
        // The size was changed before cancelling, and still nothing comes back.
        QVERIFY(!chosen);
        return;
    }
    QVERIFY(chosen);
    QCOMPARE(chosen->name, initial.name);
    // For the rows this means 20 when the size is kept and 36 when it is changed.
    QCOMPARE(chosen->size, newSize ? newSize : initial.size);
    QCOMPARE(chosen->colour, initial.colour);
}

void TestQtDialogs::fontColourOverTheFontDialog_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::newRow("a colour chosen") << true;
    QTest::newRow("cancelled") << false;
}

// The font dialog's colour button opens the colour dialog of the dialogs, over itself.
void TestQtDialogs::fontColourOverTheFontDialog()
{
    QFETCH(bool, confirm);
    const FontChoice initial{u"宋体"_s, 20, 255};
    bool overTheFontDialog = false;
    QString colourTitle;
    QColor opened;
    whenDialogOpens([&](QWidget* dialog) {
        auto* fonts = qobject_cast<FontChooserDialog*>(dialog);
        // Armed before the click below, which does not return until the colour dialog is closed.
        // The font dialog is passed as besides because it is still the active modal dialog when
        // the timer starts.
        whenDialogOpens(
            [&](QWidget* inner) {
                auto* colours = qobject_cast<QColorDialog*>(inner);
                overTheFontDialog = colours->parentWidget() == fonts;
                colourTitle = colours->windowTitle();
                opened = colours->currentColor();
                colours->setCurrentColor(QColor(0, 128, 255));
                confirm ? colours->accept() : colours->reject();
            },
            fonts);
        fonts->colourButton()->click();
        // Reached once the colour dialog is gone; the font dialog is confirmed in both rows, so
        // only the colour choice differs.
        buttonWithText(fonts, u"确定"_s)->click();
    });
    QtDialogs dialogs(&m_parent);
    const auto chosen = dialogs.chooseFont(initial);
    QVERIFY(overTheFontDialog);
    QCOMPARE(colourTitle, u"字体颜色"_s);
    QCOMPARE(opened, QColor(255, 0, 0));
    QVERIFY(chosen);
    // Red 0, green 128 and blue 255 give 0xFF8000, with blue in the high byte. After a cancelled
    // colour dialog the initial 255, red, remains.
    QCOMPARE(chosen->colour, confirm ? 0xFF8000 : initial.colour);
}

void TestQtDialogs::chooseColour_data()
{
    QTest::addColumn<int>("initial");
    QTest::addColumn<QColor>("shown");
    QTest::addColumn<bool>("confirm");
    QTest::newRow("red") << 255 << QColor(255, 0, 0) << true;
    // The colour dialog opens with a visible colour in place of transparent; what is returned is
    // still the colour chosen.
    QTest::newRow("transparent opens on white") << -16777216 << QColor(Qt::white) << true;
    QTest::newRow("cancelled") << 255 << QColor(255, 0, 0) << false;
}

void TestQtDialogs::chooseColour()
{
    QFETCH(int, initial);
    QFETCH(QColor, shown);
    QFETCH(bool, confirm);
    QColor opened;
    whenDialogOpens([&](QWidget* dialog) {
        auto* colours = qobject_cast<QColorDialog*>(dialog);
        opened = colours->currentColor();
        colours->setCurrentColor(QColor(0, 128, 255));
        confirm ? colours->accept() : colours->reject();
    });
    QtDialogs dialogs(&m_parent);
    const auto chosen = dialogs.chooseColour(initial, u"颜色"_s);
    QCOMPARE(opened, shown);
    QCOMPARE(chosen, confirm ? std::optional<ColorRef>(0xFF8000) : std::nullopt);
}

void TestQtDialogs::progress_data()
{
    QTest::addColumn<QString>("how"); // how the user cancels
    QTest::newRow("Cancel button") << u"button"_s;
    QTest::newRow("Escape") << u"escape"_s;
    QTest::newRow("close box") << u"close"_s;
}

void TestQtDialogs::progress()
{
    QFETCH(QString, how);
    // A window of its own, so that the search for dialogs below finds the progress box and nothing
    // else.
    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QtDialogs dialogs(&window);
    int cancels = 0;
    // Unlike the other dialogs this call returns at once; the box stays for as long as the
    // returned object is held.
    auto shown =
        dialogs.showProgress(u"请稍候"_s, u"正在读取……\n文件：a.xls"_s, [&] { ++cancels; });
    auto boxes = window.findChildren<QDialog*>();
    QCOMPARE(boxes.size(), 1);
    QDialog* box = boxes[0];
    QVERIFY(QTest::qWaitForWindowExposed(box));
    QCOMPARE(box->windowTitle(), u"请稍候"_s);
    QCOMPARE(box->windowModality(), Qt::WindowModal);
    auto* label = box->findChild<QLabel*>();
    auto* bar = box->findChild<QProgressBar*>();
    QCOMPARE(label->text(), u"正在读取……\n文件：a.xls"_s);
    QCOMPARE(bar->maximum(), 0); // nothing known yet: a busy bar

    // 4 GB is 2 to the power of 32, too large for the int range of a QProgressBar, so the amounts
    // have to be scaled. For that reason the share is compared, 1/4 = 0.25, and not the bar's
    // numbers.
    shown->update(u"已处理 1.0 GB / 4.0 GB"_s, qint64(1) << 30, qint64(4) << 30);
    QCOMPARE(label->text(), u"已处理 1.0 GB / 4.0 GB"_s);
    QCOMPARE(double(bar->value()) / bar->maximum(), 0.25);
    // A total of 0 means the size is unknown and turns the bar back into a busy one.
    shown->update(u"已处理 5 字节"_s, 5, 0);
    QCOMPARE(bar->maximum(), 0);

    QAbstractButton* cancel = buttonWithText(box, u"取消"_s);
    QVERIFY(cancel);
    // Cancelled twice in the same way: the callback must run for the first time only.
    for (int twice = 0; twice < 2; ++twice) {
        if (how == u"button")
            QTest::mouseClick(cancel, Qt::LeftButton);
        else if (how == u"escape")
            QTest::keyClick(box, Qt::Key_Escape);
        else
            box->close();
    }
    QCOMPARE(cancels, 1);
    // The dialog stays, saying it is cancelling, until the work has ended.
    QVERIFY(box->isVisible());
    QVERIFY(!cancel->isEnabled());
    QVERIFY(label->text().startsWith(u"正在取消"_s));
    // A report that arrives after cancelling must not replace the cancelling text.
    shown->update(u"已处理 6 字节"_s, 6, 0);
    QVERIFY(label->text().startsWith(u"正在取消"_s));

    // QPointer turns null when the dialog is deleted. No events are processed after reset(), so a
    // deletion put off with deleteLater() would not pass.
    const QPointer<QDialog> gone(box);
    shown.reset();
    QVERIFY(!gone);
}

QTEST_MAIN(TestQtDialogs)
#include "tst_qtdialogs.moc"
