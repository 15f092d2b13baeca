#include "datasource/probe/readingguard.h"

#include "datasource/readers/libraryfaults.h"

#include <QtGlobal>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>
#else
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define LUMACARD_PROBE_ASAN
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMACARD_PROBE_ASAN
#endif
#endif

namespace lumacard::probeguard {

namespace {

// Above the memory limit, for what is reserved but not used (thread stacks, heap arenas).
constexpr qint64 kHardLimitMargin = qint64(256) << 20;
constexpr int kWatchMilliseconds = 20;
constexpr qsizetype kBatchBytes = 32 * 1024;
constexpr qint64 kBatchMilliseconds = 100;

bool writeBytes(int fd, const char* bytes, qsizetype size)
{
    qsizetype done = 0;
    while (done < size) {
#ifdef _WIN32
        const auto count = _write(fd, bytes + done, unsigned(size - done));
#else
        const auto count = ::write(fd, bytes + done, size_t(size - done));
#endif
        if (count <= 0)
            return false;
        done += count;
    }
    return true;
}

qint64 positiveNumber(const char* name, qint64 otherwise, qint64 scale)
{
    const QByteArray text = qgetenv(name);
    bool ok = false;
    const qint64 number = text.toLongLong(&ok);
    if (!ok || number < 1 || number > (qint64(1) << 40) / scale ||
        text != QByteArray::number(number))
        return otherwise;
    return number * scale;
}

// The memory the process uses now: its resident set (Linux), its working set or, when
// larger, the job's peak commit (Windows); 0 when it cannot be told.
qint64 memoryInUse([[maybe_unused]] void* job)
{
#ifdef _WIN32
    qint64 used = 0;
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        used = qint64(counters.WorkingSetSize);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
    if (job &&
        QueryInformationJobObject(static_cast<HANDLE>(job), JobObjectExtendedLimitInformation,
                                  &info, sizeof info, nullptr))
        used = std::max(used, qint64(info.PeakProcessMemoryUsed));
    return used;
#else
    // Read without allocating: this also runs when memory is short.
    const int fd = ::open("/proc/self/statm", O_RDONLY);
    if (fd < 0)
        return 0;
    char text[128];
    const auto count = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (count <= 0)
        return 0;
    text[count] = '\0';
    unsigned long long total = 0;
    unsigned long long resident = 0;
    if (std::sscanf(text, "%llu %llu", &total, &resident) != 2)
        return 0;
    return qint64(resident) * qint64(sysconf(_SC_PAGESIZE));
#endif
}

AnswerChannel* g_channel = nullptr;
void* g_job = nullptr;

[[noreturn]] void endAtMemoryLimit()
{
    if (g_channel)
        g_channel->endAtLimit(Limit::Memory);
    std::_Exit(probeprotocol::memoryLimitExitCode);
}

// operator new found no memory: the memory limit, whatever the new handler could free.
void onNewFailed()
{
    endAtMemoryLimit();
}

// Qt's containers throw std::bad_alloc without calling the new handler; nothing in the
// probe catches it.
[[noreturn]] void onTerminate()
{
    if (const std::exception_ptr thrown = std::current_exception()) {
        try {
            std::rethrow_exception(thrown);
        } catch (const std::bad_alloc&) {
            endAtMemoryLimit();
        } catch (...) {
        }
    }
    std::abort();
}

// The hard limit: allocations past it fail (and end in the handlers above).
void limitMemory(qint64 bytes)
{
#ifdef _WIN32
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (!job)
        return;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
    info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_PROCESS_MEMORY;
    info.ProcessMemoryLimit = SIZE_T(bytes);
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &info, sizeof info) ||
        !AssignProcessToJobObject(job, GetCurrentProcess())) {
        CloseHandle(job);
        return;
    }
    g_job = job;
#elif !defined(LUMACARD_PROBE_ASAN)
    // (AddressSanitizer reserves far more address space than any limit; its build relies
    // on the watchdog's look at the memory in use.)
    const rlimit memory{rlim_t(bytes), rlim_t(bytes)};
    setrlimit(RLIMIT_AS, &memory);
#else
    Q_UNUSED(bytes);
#endif
}

} // namespace

bool writeAll(int fd, const QByteArray& bytes)
{
    return writeBytes(fd, bytes.constData(), bytes.size());
}

Limits limitsFromEnvironment()
{
    const Limits defaults;
    return {positiveNumber(probeprotocol::timeLimitVariable, defaults.milliseconds, 1),
            positiveNumber(probeprotocol::memoryLimitVariable, defaults.memoryBytes, 1 << 20)};
}

AnswerChannel::AnswerChannel(int fd, const OneObject& limitAnswers) : m_fd(fd)
{
    m_timeAnswer.withoutRows = limitAnswers.time;
    m_memoryAnswer.withoutRows = limitAnswers.memory;
    m_sinceFlush.start();
}

AnswerChannel::AnswerChannel(int fd)
    : m_fd(fd), m_timeAnswer(rowsLimitAnswer(Limit::Time)),
      m_memoryAnswer(rowsLimitAnswer(Limit::Memory))
{
    m_sinceFlush.start();
}

AnswerChannel::LimitAnswer AnswerChannel::rowsLimitAnswer(Limit limit)
{
    // The last line is written as encodeRowsEnd writes it: split at a stand-in count.
    constexpr qint64 standIn = 987654321987654;
    const QString text = probeprotocol::limitText(limit);
    const QByteArray opened = probeprotocol::encodeRowsEnd({true, text, standIn, false});
    const QByteArray count = QByteArray::number(standIn);
    const qsizetype at = opened.indexOf(count);
    Q_ASSERT(at > 0 && opened.indexOf(count, at + 1) < 0);
    return {probeprotocol::encodeRowsEnd({false, text, 0, false}), opened.first(at),
            opened.sliced(at + count.size())};
}

bool AnswerChannel::addRow(const QByteArray& line)
{
    const std::lock_guard lock(m_mutex);
    m_pending += line;
    ++m_rowsPending;
    if (m_pending.size() >= kBatchBytes || m_sinceFlush.elapsed() >= kBatchMilliseconds)
        return flushLocked();
    return true;
}

bool AnswerChannel::flushLocked()
{
    const bool written = writeAll(m_fd, m_pending);
    m_rowsWritten += m_rowsPending;
    m_rowsPending = 0;
    m_pending.clear();
    m_sinceFlush.restart();
    return written;
}

bool AnswerChannel::finish(const QByteArray& last)
{
    const std::lock_guard lock(m_mutex);
    m_finished = true;
    return flushLocked() && writeAll(m_fd, last);
}

void AnswerChannel::endAtLimit(Limit limit)
{
    int code = limit == Limit::Time ? probeprotocol::timeLimitExitCode
                                    : probeprotocol::memoryLimitExitCode;
    // The reading may hold the channel in a write that does not return (nobody reads the
    // answer): then the process ends without it, by its exit code alone. Once the whole
    // answer is out, the limit came too late to matter.
    if (m_mutex.try_lock_for(std::chrono::seconds(1))) {
        if (m_finished) {
            code = 0;
        } else {
            m_finished = true;
            const LimitAnswer& answer = limit == Limit::Time ? m_timeAnswer : m_memoryAnswer;
            const qint64 rows = m_rowsWritten + m_rowsPending;
            bool written = writeAll(m_fd, m_pending);
            if (rows == 0) {
                written = written && writeAll(m_fd, answer.withoutRows);
            } else {
                char count[24];
                const int length = std::snprintf(count, sizeof count, "%lld", qlonglong(rows));
                written = written && writeAll(m_fd, answer.beforeCount) &&
                          writeBytes(m_fd, count, length) && writeAll(m_fd, answer.afterCount);
            }
            Q_UNUSED(written);
        }
    }
    std::_Exit(code);
}

ReadingGuard::ReadingGuard(AnswerChannel& channel, const Limits& limits)
    : m_channel(channel), m_limits(limits)
{
    g_channel = &channel;
    limitMemory(limits.memoryBytes + kHardLimitMargin);
    std::set_new_handler(onNewFailed);
    std::set_terminate(onTerminate);
    readers::setLibraryOutOfMemoryHandler(endAtMemoryLimit);
    // A process past the limit before the reading starts does not start it.
    if (memoryInUse(g_job) > limits.memoryBytes)
        channel.endAtLimit(Limit::Memory);
    m_thread = std::thread([this] { watch(); });
}

ReadingGuard::~ReadingGuard()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void ReadingGuard::watch()
{
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(m_limits.milliseconds);
    std::unique_lock lock(m_mutex);
    while (!m_stop) {
        if (memoryInUse(g_job) > m_limits.memoryBytes)
            m_channel.endAtLimit(Limit::Memory);
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            m_channel.endAtLimit(Limit::Time);
        m_wake.wait_until(lock,
                          std::min(deadline, now + std::chrono::milliseconds(kWatchMilliseconds)));
    }
}

} // namespace lumacard::probeguard
