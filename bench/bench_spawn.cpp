// Starts the processes that bench_suite measures, one request at a time, and reports
// each one's wall time and peak memory. It exists because Linux counts the memory of
// the process that starts a program in that program's peak (ru_maxrss keeps the
// high-water mark of the memory replaced at exec): started from this small process, a
// program's peak is its own.
//
// A request is one line on standard input, fields separated by tabs:
//   <stdin file> <stdout file> <program> <arguments...>
// The answer is one line on standard output: <exit status> <wall ns> <peak KiB>,
// with -1 as the status of a program that could not start or did not exit normally.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace {

long long nowNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

void runOne(char* line)
{
    char* fields[256];
    int count = 0;
    for (char* field = line; field && count < 255;) {
        char* tab = std::strchr(field, '\t');
        if (tab)
            *tab++ = '\0';
        fields[count++] = field;
        field = tab;
    }
    fields[count] = nullptr;
    if (count < 3) {
        std::printf("-1 0 0\n");
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, fields[0], O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, fields[1], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    char** argv = fields + 2;
    const long long start = nowNs();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        std::printf("-1 0 0\n");
        return;
    }
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    const long long elapsed = nowNs() - start;
    std::printf("%d %lld %ld\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1, elapsed,
                usage.ru_maxrss);
}

} // namespace

int main()
{
    static char line[65536];
    while (std::fgets(line, sizeof line, stdin)) {
        const std::size_t n = std::strlen(line);
        if (n && line[n - 1] == '\n')
            line[n - 1] = '\0';
        runOne(line);
        std::fflush(stdout);
    }
    return 0;
}
