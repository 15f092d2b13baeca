#pragma once

// For tests of work that runs on another thread than the window's.

#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <functional>

namespace lumacard::testing {

// On a worker thread: waits until done() holds, or a minute has passed, so that a fault
// fails the test instead of hanging it; false then.
template <class Done> bool waitOnWorker(Done done)
{
    const QDeadlineTimer deadline(std::chrono::minutes(1));
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(2);
    }
    return true;
}

// Runs f on the window's thread every few milliseconds, for as long as it lives.
class EveryFewMs
{
public:
    explicit EveryFewMs(std::function<void()> f)
    {
        QObject::connect(&m_timer, &QTimer::timeout, std::move(f));
        m_timer.start(5);
    }

private:
    QTimer m_timer;
};

} // namespace lumacard::testing
