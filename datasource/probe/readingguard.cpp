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
#include <sys/syscall.h>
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
constexpr qsizetype kBatchBytes = qsizetype(256) * 1024;
// What the pipe to the program is asked to hold (Linux), so that a batch goes in one write.
constexpr int kPipeBytes = 1024 * 1024;
constexpr qint64 kBatchMilliseconds = 100;
// How long the channel may stay quiet while the reading moves.
constexpr qint64 kQuietMilliseconds = 250;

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

// The thread that reads, as the system names it.
long currentThread()
{
#ifdef _WIN32
    return long(GetCurrentThreadId());
#else
    return long(syscall(SYS_gettid));
#endif
}

// The bytes the reading has read from files so far, as the system counts them: the
// reading thread's (Linux; the watchdog's own reads stay out), the process's (Windows).
// 0 where the system does not tell.
qint64 bytesRead([[maybe_unused]] long thread)
{
#ifdef _WIN32
    IO_COUNTERS counters{};
    return GetProcessIoCounters(GetCurrentProcess(), &counters) ? qint64(counters.ReadTransferCount)
                                                                : 0;
#else
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%ld/io", thread);
    const int fd = ::open(path, O_RDONLY);
    if (fd < 0)
        return 0;
    char text[512];
    const auto count = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (count <= 0)
        return 0;
    text[count] = '\0';
    long long read = 0;
    return std::sscanf(text, "rchar: %lld", &read) == 1 ? qint64(read) : 0;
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
    return {positiveNumber(probeprotocol::stallLimitVariable, defaults.stallMilliseconds, 1),
            positiveNumber(probeprotocol::memoryLimitVariable, defaults.memoryBytes, 1 << 20)};
}

AnswerChannel::AnswerChannel(int fd) : m_fd(fd)
{
#ifdef F_SETPIPE_SZ
    fcntl(fd, F_SETPIPE_SZ, kPipeBytes); // where the system allows less, it stays as it is
#endif
    m_pending.reserve(kBatchBytes + 4096);
    m_sinceWrite.start();
}

bool AnswerChannel::addRow(qint64 rowNumber, const QStringList& values)
{
    const std::lock_guard lock(m_mutex);
    probeprotocol::appendRow(m_pending, rowNumber, values);
    m_rowsAdded.fetch_add(1, std::memory_order_relaxed);
    if (m_pending.size() >= kBatchBytes)
        return flushLocked();
    return true;
}

bool AnswerChannel::writeLocked(const QByteArray& bytes)
{
    m_writing.store(true, std::memory_order_relaxed);
    const bool written = writeAll(m_fd, bytes);
    m_writing.store(false, std::memory_order_relaxed);
    m_sinceWrite.restart();
    return written;
}

bool AnswerChannel::flushLocked()
{
    if (m_pending.isEmpty())
        return true;
    const bool written = writeLocked(m_pending);
    m_pending.resize(0); // keeps its capacity
    return written;
}

bool AnswerChannel::send(const QByteArray& frame)
{
    const std::lock_guard lock(m_mutex);
    return flushLocked() && writeLocked(frame);
}

bool AnswerChannel::finish(const QByteArray& last)
{
    const std::lock_guard lock(m_mutex);
    m_finished = true;
    return flushLocked() && writeLocked(last);
}

void AnswerChannel::keepAlive(qint64 bytesRead)
{
    const std::unique_lock lock(m_mutex, std::try_to_lock);
    if (!lock.owns_lock() || m_finished)
        return;
    if (!m_pending.isEmpty()) {
        if (m_sinceWrite.elapsed() >= kBatchMilliseconds)
            flushLocked();
    } else if (bytesRead != m_bytesReported && m_sinceWrite.elapsed() >= kQuietMilliseconds) {
        m_bytesReported = bytesRead;
        writeLocked(probeprotocol::encodeProgress(bytesRead));
    }
}

void AnswerChannel::endAtLimit(Limit limit)
{
    int code = limit == Limit::Stall ? probeprotocol::stallLimitExitCode
                                     : probeprotocol::memoryLimitExitCode;
    // The reading may hold the channel in a write that does not return (nobody reads the
    // answer): then the process ends without it, by its exit code alone. Once the whole
    // answer is out, the limit came too late to matter.
    if (m_mutex.try_lock_for(std::chrono::seconds(1))) {
        if (m_finished) {
            code = 0;
        } else {
            m_finished = true;
            char frame[probeprotocol::limitFrameSize];
            probeprotocol::writeLimitFrame(frame, limit);
            const bool written =
                writeAll(m_fd, m_pending) && writeBytes(m_fd, frame, probeprotocol::limitFrameSize);
            Q_UNUSED(written);
        }
    }
    std::_Exit(code);
}

ReadingGuard::ReadingGuard(AnswerChannel& channel, const Limits& limits)
    : m_channel(channel), m_limits(limits), m_readingThread(currentThread())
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
    using Clock = std::chrono::steady_clock;
    const auto stallLimit = std::chrono::milliseconds(m_limits.stallMilliseconds);
    qint64 progress = -1;
    auto movedAt = Clock::now();
    std::unique_lock lock(m_mutex);
    while (!m_stop) {
        if (memoryInUse(g_job) > m_limits.memoryBytes)
            m_channel.endAtLimit(Limit::Memory);
        const qint64 read = bytesRead(m_readingThread);
        const qint64 now = m_channel.rowsAdded() + read;
        if (now != progress || m_channel.writing()) {
            progress = now;
            movedAt = Clock::now();
        } else if (Clock::now() - movedAt >= stallLimit) {
            m_channel.endAtLimit(Limit::Stall);
        }
        m_channel.keepAlive(read);
        m_wake.wait_for(lock, std::chrono::milliseconds(kWatchMilliseconds));
    }
}

} // namespace lumacard::probeguard
