#pragma once

#include "datasource/readingcontrol.h"

#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <type_traits>

class QObject;
class QWidget;

namespace lumacard {

class Dialogs;

// What ReadingProgress::done counts, for the progress dialog's text.
enum class ProgressUnit {
    Bytes,
    Rows,
    None, // the reports only tell that the work goes on; no count is shown
};

// A piece of work as its progress dialog names it.
struct WorkLabel
{
    QString doing; // what is being done, e.g. "正在读取数据库中的表"
    QString file;  // the file it works on; the dialog shows its name
    ProgressUnit unit = ProgressUnit::None;
};

// The progress dialog's text: what is being done, the file's name and, once something is
// counted, how far the work has come.
QString progressText(const WorkLabel& label, const ReadingProgress& progress);
// "512 字节", "1.5 KB", "12.0 MB", "1.0 GB".
QString byteCountText(qint64 bytes);

inline constexpr std::chrono::milliseconds kProgressDialogDelay{500};

// How a run of long work ended.
enum class WorkEnd {
    Done,      // the work ran to its end
    Cancelled, // by the user, in the progress dialog or by closing the window
    Refused,   // another run was going on: the work did not run
};

// What BackgroundWork::run() gives: how the run ended and, when it is Done, what the work
// returned.
template <class T> struct WorkResult
{
    WorkEnd end = WorkEnd::Refused;
    std::optional<T> value;
    // Cancelled because the window is being closed; it closes once the caller is back in the
    // event loop, so there is nobody left to tell.
    bool windowClosing = false;

    bool done() const { return end == WorkEnd::Done; }
};

// Runs long work off the window's thread, one piece at a time, while the window repaints.
class BackgroundWork
{
public:
    BackgroundWork(QWidget& window, Dialogs& dialogs);
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;

    // How long work runs before its progress dialog shows; 0 shows it before the work starts.
    void setDialogDelay(std::chrono::milliseconds delay) { m_delay = delay; }
    std::chrono::milliseconds dialogDelay() const { return m_delay; }
    bool isRunning() const { return m_running; }

    // Runs work(control) on a thread of its own and returns when it has ended; call it on
    // the window's thread. Meanwhile the window's thread goes on with its events (painting,
    // timers, calls from the work), but not with the user's input to the window: input
    // from the window system waits until the work has ended (as typed-ahead keys do), input
    // sent to the window's widgets directly is dropped. Closing the window cancels the work;
    // the window closes once the caller is back in the event loop.
    //
    // After the dialog delay a progress dialog (Dialogs::showProgress) shows the label and
    // the latest of the control's reports, a few times a second. Its Cancel sets the
    // control's flag; the work is expected to see it and end soon after.
    //
    // A cancelled run gives no value, whatever the work then returned: the caller leaves
    // everything as before the work. What the work throws is thrown here.
    template <class Work>
    auto run(const WorkLabel& label, Work&& work)
        -> WorkResult<std::invoke_result_t<Work&, const ReadingControl&>>
    {
        WorkResult<std::invoke_result_t<Work&, const ReadingControl&>> result;
        result.end = runOnWorker(
            label, [&](const ReadingControl& control) { result.value.emplace(work(control)); },
            result.windowClosing);
        if (!result.done())
            result.value.reset();
        return result;
    }

private:
    WorkEnd runOnWorker(const WorkLabel& label,
                        const std::function<void(const ReadingControl&)>& work,
                        bool& windowClosing);

    QWidget& m_window;
    Dialogs& m_dialogs;
    std::chrono::milliseconds m_delay = kProgressDialogDelay;
    bool m_running = false;
};

// For work run by BackgroundWork: the returned function, called on the work's thread, runs
// f on the thread of context (the window's) and waits for it; on that thread it runs f
// directly.
std::function<void()> onThreadOf(QObject* context, std::function<void()> f);

} // namespace lumacard
