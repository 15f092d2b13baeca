#pragma once

// What keeps one reading of the probe within its limits: the answer channel, which alone
// writes to the saved standard output, and the guard, which ends the process with a limit
// frame (datasource/probeprotocol.h) once the reading has made no progress for its stall
// limit or has passed its memory limit. A reading that moves goes on as long as it moves.

#include "datasource/probeprotocol.h"

#include <QByteArray>
#include <QElapsedTimer>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace lumacard::probeguard {

using probeprotocol::Limit;

struct Limits
{
    qint64 stallMilliseconds = 10000;
    qint64 memoryBytes = qint64(1) << 30;
};

// All of bytes to fd (unbuffered, as the answer goes); false when that fails.
bool writeAll(int fd, const QByteArray& bytes);

// The defaults, or the values of probeprotocol's variables where they are plain numbers
// from 1.
Limits limitsFromEnvironment();

// The answer in the making: its frames in order. Rows go out in batches (when a batch is
// large, or has waited a tenth of a second), every other frame at once. endAtLimit() may
// come from any thread, also from inside an allocation that failed: it writes the rows so
// far and the limit frame and ends the process with the limit's exit code; once the last
// frame is out, it ends it with 0.
class AnswerChannel
{
public:
    explicit AnswerChannel(int fd);

    bool addRow(qint64 rowNumber, const QStringList& values);
    bool send(const QByteArray& frame);
    bool finish(const QByteArray& last);
    [[noreturn]] void endAtLimit(Limit limit);

    // For the guard's thread, a few times a second: writes the rows that have waited, or,
    // when the reading moved and nothing went out for a while, a progress frame, so that
    // the program hears that it moves. Never waits for the reading.
    void keepAlive(qint64 bytesRead);
    // The rows added so far, and whether a write is under way (the program is slow to
    // read: that is no stall of the reading).
    qint64 rowsAdded() const { return m_rowsAdded.load(std::memory_order_relaxed); }
    bool writing() const { return m_writing.load(std::memory_order_relaxed); }

private:
    bool writeLocked(const QByteArray& bytes);
    bool flushLocked();

    int m_fd;
    std::recursive_timed_mutex m_mutex;
    QByteArray m_pending; // whole row frames, not yet written
    bool m_finished = false;
    QElapsedTimer m_sinceWrite;
    qint64 m_bytesReported = 0;
    std::atomic<qint64> m_rowsAdded{0};
    std::atomic<bool> m_writing{false};
};

// Holds the reading to its limits while it exists: a watchdog thread that looks at the
// progress (rows added, bytes the reading thread has read) and at the memory in use, a hard
// limit of the address space (Linux) or of the committed memory (Windows, a job object) a
// little above the memory limit, and handlers that take a failed allocation (C++, GLib) for
// the memory limit. One guard per process, made on the thread that reads.
class ReadingGuard
{
public:
    ReadingGuard(AnswerChannel& channel, const Limits& limits);
    ~ReadingGuard();
    ReadingGuard(const ReadingGuard&) = delete;
    ReadingGuard& operator=(const ReadingGuard&) = delete;

private:
    void watch();

    AnswerChannel& m_channel;
    Limits m_limits;
    long m_readingThread = 0;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace lumacard::probeguard
