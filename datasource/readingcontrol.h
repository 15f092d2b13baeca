#pragma once

#include <QtGlobal>

#include <atomic>
#include <functional>

namespace lumacard {

// Set from any thread to stop a reading that is running on another one.
class CancelFlag
{
public:
    void cancel() noexcept { m_cancelled.store(true, std::memory_order_release); }
    bool isCancelled() const noexcept { return m_cancelled.load(std::memory_order_acquire); }

private:
    std::atomic<bool> m_cancelled{false};
};

// How far a reading has come: done of total units; total 0 when it is not known.
struct ReadingProgress
{
    qint64 done = 0;
    qint64 total = 0;
};

// What the caller of a reading may give it; both parts are optional. A reading that
// sees the flag set ends its work (a running probe is killed) and fails. The progress
// callback runs on the reading's thread, a few times a second: it must not touch widgets
// itself. Through the probe a reading counts the rows come so far, and before any the bytes
// the probe has read of the file; the total is unknown.
struct ReadingControl
{
    const CancelFlag* cancel = nullptr;
    std::function<void(const ReadingProgress&)> progress;

    bool cancelled() const { return cancel && cancel->isCancelled(); }
    void report(const ReadingProgress& step) const
    {
        if (progress)
            progress(step);
    }
};

} // namespace lumacard
