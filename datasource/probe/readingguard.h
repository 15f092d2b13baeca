#pragma once

// What keeps one reading of the probe within its limits: the answer channel, which alone
// writes to the saved standard output, and the guard, which ends the process with the
// limit's answer (datasource/probeprotocol.h) once the reading has run past its time or
// memory limit.

#include "datasource/probeprotocol.h"

#include <QByteArray>
#include <QElapsedTimer>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace lumacard::probeguard {

using probeprotocol::Limit;

struct Limits
{
    qint64 milliseconds = 10000;
    qint64 memoryBytes = qint64(1) << 30;
};

// All of bytes to fd (unbuffered, as the answer goes); false when that fails.
bool writeAll(int fd, const QByteArray& bytes);

// The defaults, or the values of probeprotocol's variables where they are plain numbers
// from 1.
Limits limitsFromEnvironment();

// The answer in the making. A one-object answer goes out whole by finish(); a rows answer
// goes out as rows in batches (when a batch is large, or has waited a tenth of a second)
// and its last line by finish(). endAtLimit() may come from any thread, also from inside
// an allocation that failed: it writes the rows so far and the limit's answer and ends the
// process with the limit's exit code; once the whole answer is out, it ends it with 0.
class AnswerChannel
{
public:
    // What a limit writes for the answer of a tables/fields/header row command.
    struct OneObject
    {
        QByteArray time;
        QByteArray memory;
    };
    AnswerChannel(int fd, const OneObject& limitAnswers);
    // For a rows answer.
    explicit AnswerChannel(int fd);

    bool addRow(const QByteArray& line);
    bool finish(const QByteArray& last);
    [[noreturn]] void endAtLimit(Limit limit);

private:
    // The limit's last line around the number of rows: a rows answer with rows is opened.
    struct LimitAnswer
    {
        QByteArray withoutRows;
        QByteArray beforeCount;
        QByteArray afterCount;
    };

    bool flushLocked();
    static LimitAnswer rowsLimitAnswer(Limit limit);

    int m_fd;
    std::recursive_timed_mutex m_mutex;
    QByteArray m_pending; // whole row lines, not yet written
    qint64 m_rowsPending = 0;
    qint64 m_rowsWritten = 0;
    bool m_finished = false;
    QElapsedTimer m_sinceFlush;
    LimitAnswer m_timeAnswer;
    LimitAnswer m_memoryAnswer;
};

// Holds the reading to its limits while it exists: a watchdog thread that looks at the
// clock and at the memory in use, a hard limit of the address space (Linux) or of the
// committed memory (Windows, a job object) a little above the memory limit, and handlers
// that take a failed allocation (C++, GLib) for the memory limit. One guard per process.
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
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace lumacard::probeguard
