// Long work off the window's thread (app/backgroundwork.h): the progress dialog after its
// delay, its texts, Cancel, the outcome, and what the window does meanwhile.

#include "app/backgroundwork.h"
#include "scripteddialogs.h"
#include "workthreads.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using lumacard::BackgroundWork;
using lumacard::ProgressUnit;
using lumacard::ReadingControl;
using lumacard::ReadingProgress;
using lumacard::WorkEnd;
using lumacard::WorkLabel;
using lumacard::testing::EveryFewMs;
using lumacard::testing::waitOnWorker;

namespace {

// An hour is far longer than these runs take, so work given this delay ends before the dialog is
// due.
constexpr std::chrono::hours kNever{1};
constexpr qint64 kMiB = qint64(1024) * 1024;

// A small real window for the work to run against. The button and the edit box are children of the
// widget, which deletes them, so the raw pointers hold as long as this struct does.
struct Window
{
    QWidget widget;
    QPushButton* button = new QPushButton(u"按钮"_s, &widget);
    QLineEdit* edit = new QLineEdit(&widget);
    int clicks = 0;

    Window()
    {
        auto* layout = new QVBoxLayout(&widget);
        layout->addWidget(button);
        layout->addWidget(edit);
        // The lambda writes to this struct through its captured pointer. The button goes with the
        // widget member, so the connection cannot outlast the counter.
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        widget.show();
    }
};

// The path has a folder on purpose: the expected texts name only 学生名单.mdb, so a text that showed
// the whole path would fail.
const WorkLabel kLabel{u"正在读取数据库中的表"_s, u"/data/学生名单.mdb"_s, ProgressUnit::Bytes};

} // namespace

class TestBackgroundWork : public QObject
{
    Q_OBJECT

private slots:
    void progressText_data();
    void progressText();
    void quickWorkGivesItsOutcomeWithoutADialog();
    void dialogShowsTheWorkAndItsProgress();
    void cancelStopsTheWorkAtOnce_data();
    void cancelStopsTheWorkAtOnce();
    void dialogWaitsForItsDelay();
    void windowGoesOnButTakesNoInput();
    void closingTheWindowCancelsTheWork_data();
    void closingTheWindowCancelsTheWork();
    void secondRunWhileOneRunsIsRefused();
    void workCanCallTheWindowsThread();
    void whatTheWorkThrowsReachesTheCaller();
};

void TestBackgroundWork::progressText_data()
{
    // The unit travels as a plain int and is cast back to ProgressUnit in the test, so the enum
    // needs no metatype declaration here.
    QTest::addColumn<int>("unit");
    QTest::addColumn<qint64>("done");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QString>("countLine"); // empty: none
    const int bytes = int(ProgressUnit::Bytes), rows = int(ProgressUnit::Rows),
              none = int(ProgressUnit::None);
    QTest::newRow("nothing reported yet") << bytes << qint64(0) << qint64(0) << QString();
    // 3 * 1048576 / 2 is 1572864 bytes, shown as 1.5 MB, and 1024 times 1048576 bytes is shown as
    // 1.0 GB. Each of the two figures picks its own unit.
    QTest::newRow("bytes of a total")
        << bytes << 3 * kMiB / 2 << 1024 * kMiB << u"已处理 1.5 MB / 1.0 GB"_s;
    QTest::newRow("bytes, total unknown")
        << bytes << qint64(512) << qint64(0) << u"已处理 512 字节"_s;
    // Zero done still gives a count line when the total is known; only zero of zero, the first
    // row, leaves the line out.
    QTest::newRow("none of the total yet")
        << bytes << qint64(0) << 10 * kMiB << u"已处理 0 字节 / 10.0 MB"_s;
    QTest::newRow("kilobytes") << bytes << qint64(1536) << qint64(0) << u"已处理 1.5 KB"_s;
    QTest::newRow("rows of a total")
        << rows << qint64(120) << qint64(5000) << u"已读取 120 / 5000 行"_s;
    QTest::newRow("rows") << rows << qint64(7) << qint64(0) << u"已读取 7 行"_s;
    // A unit of None suppresses the count line even though 4096 is reported as done.
    QTest::newRow("nothing to count") << none << qint64(4096) << qint64(0) << QString();
}

void TestBackgroundWork::progressText()
{
    QFETCH(int, unit);
    QFETCH(qint64, done);
    QFETCH(qint64, total);
    QFETCH(QString, countLine);
    WorkLabel label = kLabel;
    label.unit = ProgressUnit(unit);
    QString expected = u"正在读取数据库中的表……\n文件：学生名单.mdb"_s;
    // The count is a third line of its own, so a row with an empty countLine also checks that no
    // trailing line break is left behind.
    if (!countLine.isEmpty())
        expected += u'\n' + countLine;
    QCOMPARE(lumacard::progressText(label, ReadingProgress{done, total}), expected);
}

void TestBackgroundWork::quickWorkGivesItsOutcomeWithoutADialog()
{
    Window window;
    ScriptedDialogs dialogs;
    BackgroundWork work(window.widget, dialogs);
    work.setDialogDelay(kNever);
    const auto outcome = work.run(kLabel, [](const ReadingControl& control) {
        // A report made while no dialog is up must do no harm: the run still ends as Done with its
        // value.
        control.report({1, 2});
        return u"done"_s;
    });
    QCOMPARE(outcome.end, WorkEnd::Done);
    QCOMPARE(outcome.value, std::optional(u"done"_s));
    QVERIFY(dialogs.progressShown().isEmpty());
    QVERIFY(!work.isRunning());
}

void TestBackgroundWork::dialogShowsTheWorkAndItsProgress()
{
    Window window;
    ScriptedDialogs dialogs;
    BackgroundWork work(window.widget, dialogs);
    QCOMPARE(work.dialogDelay(), 500ms);
    work.setDialogDelay(0ms);
    // Cancel is pressed after one update, so the script sees the dialog's opening text and then
    // the reported count before the run ends.
    dialogs.cancelNextProgress(1);
    bool sawCancel = false;
    const auto outcome = work.run(kLabel, [&](const ReadingControl& control) {
        control.report({3 * kMiB, 10 * kMiB});
        // The work stays busy until it sees the cancel. Its return value of 1 must then be
        // dropped, which the empty outcome.value below confirms.
        sawCancel = waitOnWorker([&] { return control.cancelled(); });
        return 1;
    });
    QCOMPARE(outcome.end, WorkEnd::Cancelled);
    QCOMPARE(outcome.value, std::nullopt);
    QVERIFY(sawCancel);
    QVERIFY(dialogs.allAnswered());
    QCOMPARE(dialogs.progressShown().size(), 1);
    const auto& shown = dialogs.progressShown()[0];
    QCOMPARE(shown.title, u"请稍候"_s);
    // The first text was set before any report was shown and so has no count line; the second
    // carries 3 of 10 MiB.
    QCOMPARE(shown.texts, (QStringList{u"正在读取数据库中的表……\n文件：学生名单.mdb"_s,
                                       u"正在读取数据库中的表……\n文件：学生名单.mdb\n"
                                       u"已处理 3.0 MB / 10.0 MB"_s}));
    QCOMPARE(shown.done, 3 * kMiB);
    QCOMPARE(shown.total, 10 * kMiB);
    QVERIFY(shown.cancelPressed);
    QVERIFY(shown.closed);
}

void TestBackgroundWork::cancelStopsTheWorkAtOnce_data()
{
    QTest::addColumn<int>("afterUpdates");
    QTest::newRow("as the dialog shows") << 0;
    QTest::newRow("after three reports") << 3;
}

void TestBackgroundWork::cancelStopsTheWorkAtOnce()
{
    QFETCH(int, afterUpdates);
    Window window;
    ScriptedDialogs dialogs;
    BackgroundWork work(window.widget, dialogs);
    work.setDialogDelay(0ms);
    dialogs.cancelNextProgress(afterUpdates);
    std::atomic<int> reports = 0;
    bool sawCancel = false;
    const auto outcome = work.run(kLabel, [&](const ReadingControl& control) {
        sawCancel = waitOnWorker([&] {
            // Each report has a new number, so each differs from the one before it. The counter is
            // raised on the worker, and the total of 0 means unknown.
            control.report({++reports, 0});
            return control.cancelled();
        });
        return u"finished anyway"_s;
    });
    QCOMPARE(outcome.end, WorkEnd::Cancelled);
    QCOMPARE(outcome.value, std::nullopt); // what the work gave after the cancel is not taken
    QVERIFY(sawCancel);
    QCOMPARE(dialogs.progressShown().size(), 1);
    // The opening text comes on top of the updates: cancelling after 0 updates leaves 1 text, and
    // after 3 updates leaves 4.
    QCOMPARE(dialogs.progressShown()[0].texts.size(), afterUpdates + 1);
    QVERIFY(dialogs.progressShown()[0].closed);
    QVERIFY(!work.isRunning());
}

void TestBackgroundWork::dialogWaitsForItsDelay()
{
    Window window;
    ScriptedDialogs dialogs;
    BackgroundWork work(window.widget, dialogs);
    work.setDialogDelay(kNever);
    // Counted by the ticker and read by the worker, hence atomic. The worker holds the run open
    // until 20 ticks have passed, which needs the window's thread to keep handling events.
    std::atomic<int> ticks = 0;
    EveryFewMs tick([&] { ++ticks; });
    // Long enough for the window's thread to run many times, but nowhere near the delay.
    const auto outcome = work.run(
        kLabel, [&](const ReadingControl&) { return waitOnWorker([&] { return ticks >= 20; }); });
    QCOMPARE(outcome.value, std::optional(true));
    QVERIFY(dialogs.progressShown().isEmpty());
}

void TestBackgroundWork::windowGoesOnButTakesNoInput()
{
    Window window;
    ScriptedDialogs dialogs;
    BackgroundWork work(window.widget, dialogs);
    std::atomic<int> paints = 0;
    std::atomic<bool> triedInput = false;
    // Counts the button's paint events as proof that the window still redraws. Returning false
    // passes every event on, so the filter itself blocks neither painting nor input.
    struct PaintCounter : QObject
    {
        std::atomic<int>* paints;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                ++*paints;
            return false;
        }
    } counter;
    counter.paints = &paints;
    window.button->installEventFilter(&counter);
    // Asks for a repaint at every tick, and once three paints have happened tries a click and some
    // typing a single time. The flag is set after the input was sent, so the worker cannot finish
    // before the attempt.
    EveryFewMs poke([&] {
        window.button->update();
        if (paints >= 3 && !triedInput) {
            QTest::mouseClick(window.button, Qt::LeftButton);
            QTest::keyClicks(window.edit, u"abc"_s);
            triedInput = true;
        }
    });
    const auto outcome = work.run(kLabel, [&](const ReadingControl&) {
        // Input is tried at three paints or later and the run lasts until at least six, so the
        // work is still running while the click and the keys arrive.
        return waitOnWorker([&] { return triedInput && paints >= 6; });
    });
    QCOMPARE(outcome.value, std::optional(true));
    QCOMPARE(window.clicks, 0);
    QCOMPARE(window.edit->text(), QString());

    // Afterwards the window takes input again.
    QTest::mouseClick(window.button, Qt::LeftButton);
    // Exactly one click is counted: the one made during the run was discarded, not held back and
    // delivered afterwards.
    QCOMPARE(window.clicks, 1);
}

// Two routes to closing: through the native window handle, as the window system does, and through
// the widget's own close().
void TestBackgroundWork::closingTheWindowCancelsTheWork_data()
{
    QTest::addColumn<bool>("closeBox");
    QTest::newRow("the close box") << true;
    QTest::newRow("close(), as a Cancel button does") << false;
}

void TestBackgroundWork::closingTheWindowCancelsTheWork()
{
    QFETCH(bool, closeBox);
    Window window;
    ScriptedDialogs dialogs;
    BackgroundWork work(window.widget, dialogs);
    work.setDialogDelay(kNever);
    bool closedAtOnce = true;
    std::atomic<bool> working = false;
    // Waits until the work has begun, then tries to close. A refused close returns false, which
    // goes into closedAtOnce and stops further tries; an accepted one leaves it true and fails the
    // check below.
    EveryFewMs closer([&] {
        if (working && window.widget.isVisible() && closedAtOnce)
            closedAtOnce = closeBox ? window.widget.windowHandle()->close() : window.widget.close();
    });
    bool sawCancel = false;
    const auto outcome = work.run(kLabel, [&](const ReadingControl& control) {
        working = true;
        sawCancel = waitOnWorker([&] { return control.cancelled(); });
        return 0;
    });
    QCOMPARE(outcome.end, WorkEnd::Cancelled);
    QCOMPARE(outcome.value, std::nullopt);
    QVERIFY(sawCancel);
    QVERIFY(!closedAtOnce);                  // not while the work ran
    QVERIFY(window.widget.isVisible());      // nor when the caller gets the cancel
    // The wait runs the event loop, which the postponed close needs. Between run() returning and
    // this line no events are handled, so the visibility check above sees the window as the caller
    // would.
    QTRY_VERIFY(!window.widget.isVisible()); // but once it is back in the event loop
}

void TestBackgroundWork::secondRunWhileOneRunsIsRefused()
{
    Window window;
    ScriptedDialogs dialogs;
    BackgroundWork work(window.widget, dialogs);
    std::optional<lumacard::WorkResult<int>> inner;
    std::atomic<bool> innerReturned = false;
    bool innerRan = false;
    // A zero timer fires only when events are next handled, which happens inside the outer run.
    // That is how the second call comes to be made on the window's thread while the first still
    // works.
    QTimer::singleShot(0, [&] {
        QVERIFY(work.isRunning());
        inner = work.run(kLabel, [&](const ReadingControl&) {
            innerRan = true;
            return 2;
        });
        innerReturned = true;
    });
    const auto outer = work.run(kLabel, [&](const ReadingControl&) {
        // The outer work waits for the refusal, so the two calls surely overlap. The second call
        // must therefore return at once rather than queue behind the first.
        waitOnWorker([&] { return bool(innerReturned); });
        return 1;
    });
    QCOMPARE(outer.end, WorkEnd::Done);
    QCOMPARE(outer.value, std::optional(1));
    // Checked before inner is dereferenced: it stays empty if the timer never fired during the
    // outer run.
    QVERIFY(inner.has_value());
    QCOMPARE(inner->end, WorkEnd::Refused); // not to be taken for the user's Cancel
    QCOMPARE(inner->value, std::nullopt);
    QVERIFY(!innerRan);
}

void TestBackgroundWork::workCanCallTheWindowsThread()
{
    Window window;
    ScriptedDialogs dialogs;
    BackgroundWork work(window.widget, dialogs);
    QThread* calledOn = nullptr;
    QThread* workedOn = nullptr;
    // Wraps the lambda so that it runs on the widget's thread whichever thread calls it. The
    // references it captures are locals of this test and stay valid for both calls.
    const auto onWindow = lumacard::onThreadOf(&window.widget, [&] {
        calledOn = QThread::currentThread();
        window.widget.setWindowTitle(u"正在处理"_s);
    });
    const auto outcome = work.run(kLabel, [&](const ReadingControl&) {
        workedOn = QThread::currentThread();
        onWindow();
        // The worker reads calledOn without a lock, which relies on the call blocking until the
        // window's thread is done with the lambda.
        return calledOn != nullptr; // done by the time the call returns
    });
    QCOMPARE(outcome.value, std::optional(true));
    QCOMPARE(calledOn, window.widget.thread());
    QVERIFY(workedOn != window.widget.thread());
    onWindow(); // on the window's thread itself: at once
    QCOMPARE(window.widget.windowTitle(), u"正在处理"_s);
}

void TestBackgroundWork::whatTheWorkThrowsReachesTheCaller()
{
    Window window;
    ScriptedDialogs dialogs;
    BackgroundWork work(window.widget, dialogs);
    // The unreachable return gives the lambda an int result, which run() needs to form its result
    // type. The exception is thrown on the worker and has to surface from run() on the calling
    // thread.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, work.run(kLabel, [](const ReadingControl&) {
        throw std::runtime_error("out of memory");
        return 0;
    }));
    QVERIFY(!work.isRunning());
    // A throw must also leave the object ready for use: the next run on it gives its value of 5
    // instead of being refused.
    QCOMPARE(work.run(kLabel, [](const ReadingControl&) { return 5; }).value, std::optional(5));
}

QTEST_MAIN(TestBackgroundWork)
#include "tst_backgroundwork.moc"
