// The window's own widget behaviours: the database box and its browse button, the loss of
// focus of edit boxes, the drag of the mark marker, the result panel's picture and the two
// dialog components.

#include "app/mainwindow.h"
#include "scripteddialogs.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;
using namespace lumacard;

// Drives a real, active MainWindow with simulated mouse, keyboard and focus changes, and checks
// what its widgets report and keep. Each test gets a new window from init, wired to the shared
// m_dialogs; a test queues its answers there before the action that opens a dialog, and cleanup
// fails it if an answer is left over. Signals are counted with spies, created after the setup so
// that only the tested steps count. Tests that involve a second window switch activation for real,
// because the file box treats losing the window differently from losing the focus.
class TestWindowWidgets : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void browseButton_data();
    void browseButton();
    void typedNameIsConfirmedOncePerChange_data();
    void typedNameIsConfirmedOncePerChange();
    void editBoxReportsEveryLossOfFocus();
    void markerFollowsTheMouse_data();
    void markerFollowsTheMouse();
    void markerIgnoresOtherButtons();
    void resultPanelFillsItsCurrentSize();
    void fontComponentKeepsItsValuesOnCancel();
    void colourComponentKeepsItsColourOnCancel();

private:
    void browseInOwnWindow(const QString& picked, QWidget& dialogWindow);

    std::unique_ptr<MainWindow> m_window;
    // The window is given this object's address, so init resets it by assignment and never
    // replaces the object.
    ScriptedDialogs m_dialogs;
    FileNameEdit* fileBox() const { return m_window->control<FileNameEdit>(names::kDatabaseBox); }
};

namespace {
// Returns false if the window does not become active within Qt's default wait, so callers have to
// check the result.
bool activate(QWidget* window)
{
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

// Scripted answers to the file dialog, given while another window is active, as a real
// dialog would be.
class WindowedFileDialog : public ScriptedDialogs
{
public:
    explicit WindowedFileDialog(QWidget& window) : m_window(window) {}

    std::optional<QString> openFile(const QString& filter, const QString& defaultSuffix,
                                    const QString& startPath) override
    {
        // QFAIL contains a plain return and cannot stand in a function that returns a value. qFail
        // only records the failure, so the scripted answer is still given and the click under test
        // runs to its end.
        if (!activate(&m_window))
            QTest::qFail("the dialog window was not activated", __FILE__, __LINE__);
        return ScriptedDialogs::openFile(filter, defaultSuffix, startPath);
    }

private:
    QWidget& m_window;
};
} // namespace

// An empty picked name stands for a cancelled dialog, after which the box must still hold the name
// it had before. The other window stays active afterwards; the step "return" brings the main
// window back.
void TestWindowWidgets::browseInOwnWindow(const QString& picked, QWidget& dialogWindow)
{
    WindowedFileDialog dialogs(dialogWindow);
    const QString before = fileBox()->fileName();
    dialogs.expectOpenFile(picked.isEmpty() ? std::nullopt : std::optional(picked));
    m_window->setDialogs(&dialogs);
    QTest::mouseClick(fileBox()->browseButton(), Qt::LeftButton);
    // Restored before the checks: a failing QVERIFY returns at once, and the window would be left
    // with a pointer to the local dialogs object, which is destroyed here.
    m_window->setDialogs(&m_dialogs);
    QVERIFY(dialogs.allAnswered());
    QCOMPARE(fileBox()->fileName(), picked.isEmpty() ? before : picked);
}

void TestWindowWidgets::init()
{
    // Drops the queue and the record of the previous test, so that sizes and positions in shown()
    // count from this test's start.
    m_dialogs = ScriptedDialogs();
    m_window = std::make_unique<MainWindow>();
    m_window->setDialogs(&m_dialogs);
    m_window->show();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
}

void TestWindowWidgets::cleanup()
{
    // Catches a dialog that was expected but never opened, even if the test's own checks passed.
    QVERIFY(m_dialogs.allAnswered());
    m_window.reset();
}

void TestWindowWidgets::browseButton_data()
{
    QTest::addColumn<bool>("picked");
    QTest::addColumn<QString>("expectedName");
    QTest::addColumn<int>("raised");
    QTest::newRow("a file picked") << true << u"/data/staff.mdb"_s << 1;
    QTest::newRow("cancelled") << false << u"old.xls"_s << 0;
}

void TestWindowWidgets::browseButton()
{
    QFETCH(bool, picked);
    QFETCH(QString, expectedName);
    QFETCH(int, raised);
    fileBox()->setFileName(u"old.xls"_s);
    // Created after setFileName, so only the click can raise the count.
    QSignalSpy chosen(fileBox(), &FileNameEdit::fileChosen);
    m_dialogs.expectOpenFile(picked ? std::optional(u"/data/staff.mdb"_s) : std::nullopt);

    QTest::mouseClick(fileBox()->browseButton(), Qt::LeftButton);

    QCOMPARE(fileBox()->fileName(), expectedName);
    QCOMPARE(chosen.count(), raised);
    QCOMPARE(m_dialogs.shown().size(), 1);
    // The dialog starts from the name already in the box, which is "old.xls" in both rows, since
    // the record is made before the answer is applied.
    const auto& shown = m_dialogs.shown().constFirst();
    QCOMPARE(shown.text, u"All files (*.*)"_s);
    QCOMPARE(shown.defaultSuffix, u"xls"_s);
    QCOMPARE(shown.initialText, u"old.xls"_s);
}

void TestWindowWidgets::typedNameIsConfirmedOncePerChange_data()
{
    // Steps: "type:<text>", "enter", "leave" (focus to another box), "set:<name>" (by the
    // program), "back" (focus into the box again), "away" (another window is activated),
    // "return" (the main window is active again), "browse:<picked name, empty: cancelled>"
    // (the browse button, whose dialog is a window of its own), "elsewhere" (another box
    // gets the focus of the inactive window).
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("raised");
    QTest::newRow("typed, Enter") << QStringList{u"type:a.mdb"_s, u"enter"_s} << 1;
    QTest::newRow("typed, left") << QStringList{u"type:a.mdb"_s, u"leave"_s} << 1;
    QTest::newRow("typed, Enter, left")
        << QStringList{u"type:a.mdb"_s, u"enter"_s, u"leave"_s} << 1;
    QTest::newRow("left untouched") << QStringList{u"leave"_s} << 0;
    QTest::newRow("set by the program, left") << QStringList{u"set:b.xls"_s, u"leave"_s} << 0;
    // A name set by the program replaces the typed one and takes the pending confirmation with it,
    // so leaving the box afterwards raises nothing.
    QTest::newRow("typed, set by the program, left")
        << QStringList{u"type:a"_s, u"set:b.xls"_s, u"leave"_s} << 0;
    QTest::newRow("two changes") << QStringList{u"type:a"_s, u"enter"_s, u"type:b"_s, u"leave"_s}
                                 << 2;
    // The first leave confirms "a". Going back and leaving again without typing adds nothing, so
    // the count stays 1.
    QTest::newRow("typed, left, back, left")
        << QStringList{u"type:a"_s, u"leave"_s, u"back"_s, u"leave"_s} << 1;
    // Another window taking over (a dialog, another program) is not leaving the box.
    QTest::newRow("typed, window left") << QStringList{u"type:a"_s, u"away"_s} << 0;
    // The typed name stays unconfirmed while the other window is active and also on return; the
    // later move to another box raises the one signal.
    QTest::newRow("typed, window left and back, left")
        << QStringList{u"type:a"_s, u"away"_s, u"return"_s, u"leave"_s} << 1;
    // Picking b.xls raises the signal. The typed "a" must not be confirmed as well when the box is
    // left later, or the count would be 2.
    QTest::newRow("typed, browsed and picked")
        << QStringList{u"type:a"_s, u"browse:b.xls"_s, u"return"_s, u"leave"_s} << 1;
    // Cancelling confirms nothing, but the typed "a" is still pending. The focus moves to another
    // box while the window is inactive, so the confirmation has to come although the box never
    // gets the focus back.
    QTest::newRow("typed, browse cancelled, back on another box")
        << QStringList{u"type:a"_s, u"browse:"_s, u"elsewhere"_s, u"return"_s} << 1;
}

void TestWindowWidgets::typedNameIsConfirmedOncePerChange()
{
    QFETCH(QStringList, steps);
    QFETCH(int, raised);
    QLineEdit* box = fileBox()->lineEdit();
    QWidget* elsewhere = m_window->control<QWidget>(names::kTitleBox);
    // It has no parent, so it is a window of its own and can take the activation from the main
    // window.
    QWidget other;
    other.resize(100, 50);
    box->setFocus(Qt::TabFocusReason);
    QSignalSpy chosen(fileBox(), &FileNameEdit::fileChosen);

    for (const QString& step : steps) {
        // The number given to mid is the length of the prefix: 5 for "type:", 4 for "set:" and 7
        // for "browse:". So "browse:" alone passes an empty name, which means cancelled.
        if (step.startsWith(u"type:"))
            QTest::keyClicks(box, step.mid(5));
        else if (step == u"enter")
            QTest::keyClick(box, Qt::Key_Return);
        else if (step == u"leave")
            elsewhere->setFocus(Qt::TabFocusReason);
        else if (step == u"back")
            box->setFocus(Qt::TabFocusReason);
        else if (step.startsWith(u"set:"))
            fileBox()->setFileName(step.mid(4));
        else if (step == u"away")
            QVERIFY(activate(&other));
        else if (step == u"return")
            QVERIFY(activate(m_window.get()));
        else if (step.startsWith(u"browse:"))
            browseInOwnWindow(step.mid(7), other);
        else if (step == u"elsewhere")
            elsewhere->setFocus(Qt::MouseFocusReason);
    }
    QCOMPARE(chosen.count(), raised);
}

void TestWindowWidgets::editBoxReportsEveryLossOfFocus()
{
    auto* width = m_window->control<EditBox>(names::kPhotoWidthBox);
    auto* height = m_window->control<EditBox>(names::kPhotoHeightBox);
    QSignalSpy lost(width, &EditBox::lostFocus);

    width->setFocus(Qt::TabFocusReason);
    // Unlike the file box, an edit box reports the loss of focus even if its text did not change.
    height->setFocus(Qt::TabFocusReason); // unchanged
    QCOMPARE(lost.count(), 1);
    width->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(width, u"295"_s);
    QCOMPARE(lost.count(), 1); // typing alone is not leaving
    QTest::keyClick(width, Qt::Key_Tab);
    QCOMPARE(lost.count(), 2);
    QCOMPARE(width->text(), u"295"_s);
}

void TestWindowWidgets::markerFollowsTheMouse_data()
{
    // Offsets of the pointer from where the button went down, in screen pixels.
    QTest::addColumn<QList<QPoint>>("moves");
    QTest::addColumn<QPoint>("offset");
    QTest::newRow("inside the panel") << QList<QPoint>{{25, -30}} << QPoint(25, -30);
    // The marker is not held back at the panel's edges: the expected offset is the full movement.
    QTest::newRow("past the left and bottom edges") << QList<QPoint>{{-40, 20}} << QPoint(-40, 20);
    QTest::newRow("several moves") << QList<QPoint>{{10, 0}, {30, -5}, {20, -8}} << QPoint(20, -8);
    QTest::newRow("a click without moving") << QList<QPoint>{} << QPoint(0, 0);
}

void TestWindowWidgets::markerFollowsTheMouse()
{
    QFETCH(QList<QPoint>, moves);
    QFETCH(QPoint, offset);
    auto* marker = m_window->control<MarkMarker>(names::kMarkMarker);
    const QPoint start = marker->pos();
    const QPoint grip(5, 3);
    // Kept in global coordinates, because the marker moves under the pointer and its own
    // coordinates shift with it.
    const QPoint pressedAt = marker->mapToGlobal(grip);
    QSignalSpy dropped(marker, &MarkMarker::dropped);

    QTest::mousePress(marker, Qt::LeftButton, {}, grip);
    for (const QPoint& move : moves) {
        // The local position is worked out anew for each move. In "several moves", after (10, 0)
        // the marker has shifted by 10, so the pointer at (30, -5) from the press is at local (5 +
        // 30 - 10, 3 - 5) = (25, -2).
        QTest::mouseMove(marker, marker->mapFromGlobal(pressedAt + move));
        QCOMPARE(marker->pos(), start + move);
    }
    QCOMPARE(dropped.count(), 0);
    // The release is at the last pointer position, so the marker must stay there. A click without
    // any move also counts as one drop.
    QTest::mouseRelease(marker, Qt::LeftButton, {}, marker->mapFromGlobal(pressedAt + offset));

    QCOMPARE(marker->pos(), start + offset);
    QCOMPARE(marker->size(), QSize(60, 6));
    QCOMPARE(dropped.count(), 1);
}

void TestWindowWidgets::markerIgnoresOtherButtons()
{
    auto* marker = m_window->control<MarkMarker>(names::kMarkMarker);
    const QPoint start = marker->pos();
    QSignalSpy dropped(marker, &MarkMarker::dropped);
    QTest::mousePress(marker, Qt::RightButton, {}, QPoint(5, 3));
    QTest::mouseMove(marker, QPoint(30, 20));
    QTest::mouseRelease(marker, Qt::RightButton, {}, QPoint(30, 20));
    QCOMPARE(marker->pos(), start);
    QCOMPARE(dropped.count(), 0);
}

void TestWindowWidgets::resultPanelFillsItsCurrentSize()
{
    auto* panel = m_window->control<ResultPanel>(names::kResultPanel);
    panel->resize(131, 200);
    const QImage shown = panel->grab().toImage();
    // The picture is stretched to the panel's size without keeping its proportions, so the
    // expected image is built in the same way.
    const QImage expected = panel->picture()
                                .scaled(131, 200, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                .toImage();
    // Compare a picture point near the right edge and one in the middle.
    for (const QPoint at : {QPoint(128, 4), QPoint(65, 60)}) {
        const QColor a = shown.pixelColor(at);
        const QColor b = expected.pixelColor(at);
        // The differences of the three channels are summed, which leaves room for small scaling
        // differences: 12 in each channel gives 36 and passes, 14 in each gives 42 and fails.
        QVERIFY2(qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue()) <
                     40,
                 qPrintable(a.name() + u" "_s + b.name()));
    }

    // A panel that was given no picture paints itself white.
    ResultPanel empty;
    empty.resize(20, 20);
    QCOMPARE(empty.grab().toImage().pixelColor(10, 10), QColor(Qt::white));
}

void TestWindowWidgets::fontComponentKeepsItsValuesOnCancel()
{
    auto* font = m_window->control<FontDialogComponent>(names::kFontDialog);
    font->setFontName(u"宋体"_s);
    font->setFontSize(20);
    font->setColour(255);

    m_dialogs.expectFont(std::nullopt);
    // A cancelled dialog returns false and leaves all three values alone. The record shows that
    // the same values were offered as the dialog's starting choice.
    QVERIFY(!font->showModal(m_dialogs));
    QCOMPARE(font->fontName(), u"宋体"_s);
    QCOMPARE(font->fontSize(), 20);
    QCOMPARE(font->colour(), 255);
    const FontChoice given = m_dialogs.shown().constLast().initialFont;
    QCOMPARE(given.name, u"宋体"_s);
    QCOMPARE(given.size, 20);
    QCOMPARE(given.colour, 255);

    // All three values differ from the ones before, so a value that was not taken over would show.
    m_dialogs.expectFont(FontChoice{u"黑体"_s, 28, 65280});
    QVERIFY(font->showModal(m_dialogs));
    QCOMPARE(font->fontName(), u"黑体"_s);
    QCOMPARE(font->fontSize(), 28);
    QCOMPARE(font->colour(), 65280);
}

void TestWindowWidgets::colourComponentKeepsItsColourOnCancel()
{
    auto* colour = m_window->control<ColourDialogComponent>(names::kColourDialog);
    colour->setColour(-16777216);
    m_dialogs.expectColour(std::nullopt);
    QVERIFY(!colour->showModal(m_dialogs));
    QCOMPARE(colour->colour(), -16777216);
    // The component's present colour is what the dialog starts with, negative values included.
    QCOMPARE(m_dialogs.shown().constLast().initialColour, -16777216);

    m_dialogs.expectColour(16711680);
    QVERIFY(colour->showModal(m_dialogs));
    QCOMPARE(colour->colour(), 16711680);
}

QTEST_MAIN(TestWindowWidgets)
#include "tst_windowwidgets.moc"
