/*
 * Runs one piece of long work on a thread of its own while the calling thread turns a nested event
 * loop, so the window keeps painting. BackgroundWork::runOnWorker refuses a second run, otherwise
 * builds a WorkRun on the stack, whose exec() starts the worker, shows the progress dialog after a
 * delay and returns once the thread has finished. Reports pass from the worker through the
 * mutex-guarded LatestProgress, which a timer polls; a cancel goes the other way through a flag.
 * An event filter meanwhile keeps input from the window and turns closing it into a cancel.
 */
#include "app/backgroundwork.h"

#include "app/dialogs.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMutex>
#include <QPointer>
#include <QScopedValueRollback>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <exception>
#include <iterator>
#include <memory>

using namespace Qt::StringLiterals;

namespace lumacard {

namespace {

constexpr auto kProgressTitle = u"请稍候";
constexpr std::chrono::milliseconds kDialogRefresh{100};

QString countLine(ProgressUnit unit, const ReadingProgress& progress)
{
    // Before the first count the result is empty, and progressText then leaves the line out.
    if (progress.done <= 0 && progress.total <= 0)
        return {};
    switch (unit) {
    case ProgressUnit::Bytes:
        // A total of 0 or less counts as unknown, so only the done part is shown.
        if (progress.total > 0)
            return u"已处理 %1 / %2"_s.arg(byteCountText(progress.done),
                                           byteCountText(progress.total));
        return u"已处理 %1"_s.arg(byteCountText(progress.done));
    case ProgressUnit::Rows:
        if (progress.total > 0)
            return u"已读取 %1 / %2 行"_s.arg(progress.done).arg(progress.total);
        return u"已读取 %1 行"_s.arg(progress.done);
    case ProgressUnit::None:
        break;
    }
    return {};
}

// The latest report of the work, handed from its thread to the window's.
class LatestProgress
{
public:
    // Called on the worker's thread. A report overwrites the one before it, so those that come
    // between two takes are dropped and the work never waits for the dialog.
    void store(const ReadingProgress& progress)
    {
        const QMutexLocker lock(&m_mutex);
        m_progress = progress;
        ++m_version;
    }
    // The latest report; changed tells whether it is newer than the one taken before.
    ReadingProgress take(bool* changed = nullptr)
    {
        const QMutexLocker lock(&m_mutex);
        // Three stores after a fresh start give version 3 against taken 0: changed is true and the
        // third report is returned. A second take then finds 3 against 3 and says unchanged.
        if (changed)
            *changed = m_version != m_taken;
        m_taken = m_version;
        return m_progress;
    }

private:
    QMutex m_mutex;
    ReadingProgress m_progress;
    quint64 m_version = 0;
    quint64 m_taken = 0;
};

bool isUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        return true;
    default:
        return false;
    }
}

// While work runs: no input reaches the window, closing it asks for a cancel, and the
// wait cursor shows until the progress dialog takes over.
class WindowGuard : public QObject
{
public:
    WindowGuard(QWidget& window, std::function<void()> closeAsked)
        : m_window(window), m_closeAsked(std::move(closeAsked))
    {
        // Installed on the application, the filter also sees events bound for the window's child
        // widgets, which a filter on the window alone would miss.
        QCoreApplication::instance()->installEventFilter(this);
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~WindowGuard() override
    {
        QCoreApplication::instance()->removeEventFilter(this);
        dropWaitCursor();
    }
    WindowGuard(const WindowGuard&) = delete;
    WindowGuard& operator=(const WindowGuard&) = delete;

    // Qt keeps override cursors on a stack. The flag makes sure that ours is popped once, though
    // both showDialog() and the destructor call this.
    void dropWaitCursor()
    {
        if (m_waitCursor)
            QGuiApplication::restoreOverrideCursor();
        m_waitCursor = false;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The event stops here and the window stays open; WorkRun::exec() closes it after the work
        // has ended.
        if (event->type() == QEvent::Close && watched == &m_window) {
            event->ignore();
            m_closeAsked();
            return true;
        }
        // A dialog is a window of its own, so its widgets give another window() and their input
        // passes.
        return isUserInput(event->type()) && watched->isWidgetType() &&
               static_cast<QWidget*>(watched)->window() == &m_window;
    }

private:
    QWidget& m_window;
    std::function<void()> m_closeAsked;
    bool m_waitCursor = true;
};

// One run of long work, from its start to its end: the worker thread, the guard on the
// window, the progress dialog and its timers. The worker touches only the control (its
// flag and its reports) and what it throws, which is read once it has ended.
class WorkRun
{
public:
    // The label and the work are kept by reference, so both must outlive the run. The thread is
    // only created here; exec() starts it.
    WorkRun(QWidget& window, Dialogs& dialogs, const WorkLabel& label,
            const std::function<void(const ReadingControl&)>& work)
        : m_window(window), m_dialogs(dialogs),
          m_label(label), m_control{&m_cancelFlag,
                                    [this](const ReadingProgress& step) { m_latest.store(step); }},
          m_worker(QThread::create([this, &work] {
              try {
                  work(m_control);
              } catch (...) {
                  // An exception that left the thread's function would end the program, so it is
                  // kept here for exec() to rethrow.
                  m_thrown = std::current_exception();
              }
          })),
          m_guard(window, [this] {
              m_closeAsked = true;
              cancel();
          })
    {
        // With m_loop as context the slot runs on the window's thread, so m_finished is touched by
        // that thread alone and needs no lock.
        QObject::connect(m_worker.get(), &QThread::finished, &m_loop, [this] {
            m_finished = true;
            m_loop.quit();
        });
        m_delay.setSingleShot(true);
        m_delay.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_delay, &QTimer::timeout, &m_loop, [this] {
            showDialog();
            m_loop.quit(); // to go on with the user's input, for the dialog
        });
        m_refresh.setInterval(kDialogRefresh);
        QObject::connect(&m_refresh, &QTimer::timeout, &m_loop, [this] { refreshDialog(); });
    }
    WorkRun(const WorkRun&) = delete;
    WorkRun& operator=(const WorkRun&) = delete;

    // Runs the work to its end: Done or Cancelled. What the work threw is thrown here.
    WorkEnd exec(std::chrono::milliseconds dialogDelay)
    {
        if (dialogDelay <= std::chrono::milliseconds::zero())
            showDialog();
        else
            m_delay.start(dialogDelay);
        m_refresh.start();
        m_worker->start();
        // Until the dialog shows, the user's input stays queued for after the work; then it is
        // let through, for the dialog (the window is blocked by it and by the guard).
        while (!m_finished)
            m_loop.exec(m_dialog ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
        // The finished signal comes shortly before the thread is really over; after wait() the
        // worker can no longer write m_thrown.
        m_worker->wait();
        m_refresh.stop();
        m_delay.stop();
        m_dialog.reset();

        // This comes before the rethrow, so that the window also closes when the cancelled work
        // ends by throwing.
        if (m_closeAsked)
            closeWindowLater();
        if (m_thrown)
            std::rethrow_exception(m_thrown);
        // The user's cancel decides, even when the work overlooked the flag and ran to its end.
        return m_cancelled ? WorkEnd::Cancelled : WorkEnd::Done;
    }

    bool closeAsked() const { return m_closeAsked; }

private:
    // This only asks: exec() goes on turning its loop until the work sees the flag and returns.
    void cancel()
    {
        m_cancelFlag.cancel();
        m_cancelled = true;
    }

    void showDialog()
    {
        m_guard.dropWaitCursor();
        const ReadingProgress step = m_latest.take();
        m_dialog = m_dialogs.showProgress(QString::fromUtf16(kProgressTitle),
                                          progressText(m_label, step), [this] { cancel(); });
        if (step.total > 0) // the bar's place
            m_dialog->update(progressText(m_label, step), step.done, step.total);
    }

    // The timer runs from the start, so reports are also taken before there is a dialog. That
    // loses nothing: showDialog() takes the latest report whether it is new or not.
    void refreshDialog()
    {
        bool changed = false;
        const ReadingProgress step = m_latest.take(&changed);
        if (m_dialog && changed)
            m_dialog->update(progressText(m_label, step), step.done, step.total);
    }

    // The close is queued because a direct one would still meet the guard's filter and be taken
    // for another cancel. By the time it runs the window may be gone, hence the QPointer.
    void closeWindowLater()
    {
        const auto closeWindow = [window = QPointer<QWidget>(&m_window)] {
            if (window)
                window->close();
        };
        QMetaObject::invokeMethod(&m_window, closeWindow, Qt::QueuedConnection);
    }

    // Members are built in this order: m_control points to m_cancelFlag and reports into m_latest,
    // so it stays below both.
    QWidget& m_window;
    Dialogs& m_dialogs;
    const WorkLabel& m_label;
    CancelFlag m_cancelFlag;
    LatestProgress m_latest;
    const ReadingControl m_control;
    std::exception_ptr m_thrown;
    std::unique_ptr<QThread> m_worker;
    QEventLoop m_loop;
    WindowGuard m_guard;
    std::unique_ptr<ProgressDialog> m_dialog;
    QTimer m_delay;
    QTimer m_refresh;
    bool m_finished = false;
    bool m_cancelled = false;
    bool m_closeAsked = false;
};

} // namespace

QString byteCountText(qint64 bytes)
{
    constexpr qint64 kKiB = 1024;
    if (bytes < kKiB)
        return u"%1 字节"_s.arg(bytes);
    const char* const units[] = {"KB", "MB", "GB", "TB"};
    // 1536 bytes give 1.5 and "1.5 KB"; 1048576 give 1024.0, divided once more to "1.0 MB". The
    // loop stops at the last unit, so 2048 TB stays in TB.
    double value = double(bytes) / double(kKiB);
    std::size_t unit = 0;
    while (value >= 1024.0 && unit + 1 < std::size(units)) {
        value /= 1024.0;
        ++unit;
    }
    return QString::number(value, 'f', 1) + u' ' + QLatin1StringView(units[unit]);
}

QString progressText(const WorkLabel& label, const ReadingProgress& progress)
{
    QStringList lines{label.doing + u"……"_s};
    if (!label.file.isEmpty())
        lines << u"文件：%1"_s.arg(QFileInfo(label.file).fileName());
    if (const QString count = countLine(label.unit, progress); !count.isEmpty())
        lines << count;
    return lines.join(u'\n');
}

BackgroundWork::BackgroundWork(QWidget& window, Dialogs& dialogs)
    : m_window(window), m_dialogs(dialogs)
{
}

WorkEnd BackgroundWork::runOnWorker(const WorkLabel& label,
                                    const std::function<void(const ReadingControl&)>& work,
                                    bool& windowClosing)
{
    // The nested loop still delivers timers and queued calls, and one of these may ask for another
    // run. A refused run leaves windowClosing as it was.
    if (m_running)
        return WorkEnd::Refused;
    Q_ASSERT(QThread::currentThread() == m_window.thread());
    // The flag is also reset when exec() throws what the work threw.
    const QScopedValueRollback running(m_running, true);
    WorkRun run(m_window, m_dialogs, label, work);
    const WorkEnd end = run.exec(m_delay);
    windowClosing = run.closeAsked();
    return end;
}

std::function<void()> onThreadOf(QObject* context, std::function<void()> f)
{
    return [context, f = std::move(f)] {
        // A blocking queued call to one's own thread would wait for itself forever. From the
        // worker it needs the other thread to handle events, which WorkRun::exec() does. The
        // context is held as a plain pointer and must outlive the returned function.
        if (QThread::currentThread() == context->thread())
            f();
        else
            QMetaObject::invokeMethod(context, f, Qt::BlockingQueuedConnection);
    };
}

} // namespace lumacard
