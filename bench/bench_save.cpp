// Saving the 27 keys into an existing settings file, timed inside the process.
//   bench_save tool <ini>   the program's saving of the values the file already holds
//   bench_save floor <ini>  reading the file, writing the same bytes into a new file
//                           beside it, syncing it and renaming it over the old one
// Prints "time_ns N".
#include "settings/settingsstore.h"

#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

bool rewriteSameBytes(const std::string& path)
{
    const int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    std::vector<char> bytes;
    char buffer[65536];
    for (ssize_t n; (n = read(in, buffer, sizeof buffer)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + n);
    close(in);
    const std::string temporary = path + ".new";
    const int out = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0)
        return false;
    const bool written =
        write(out, bytes.data(), bytes.size()) == ssize_t(bytes.size()) && fsync(out) == 0;
    return close(out) == 0 && written && rename(temporary.c_str(), path.c_str()) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    const bool tool = argc == 3 && std::strcmp(argv[1], "tool") == 0;
    if (argc != 3 || (!tool && std::strcmp(argv[1], "floor") != 0)) {
        std::fprintf(stderr, "usage: bench_save tool|floor <ini>\n");
        return 2;
    }
    const QString path = QFile::decodeName(argv[2]);
    // The values come from the file, outside the timing, as the window holds them.
    const lumacard::SettingsValues values = lumacard::loadSettings(path);

    QElapsedTimer timer;
    timer.start();
    const bool ok = tool ? lumacard::saveSettings(path, values).ok() : rewriteSameBytes(argv[2]);
    const qint64 elapsed = timer.nsecsElapsed();
    if (!ok)
        return 1;
    std::printf("time_ns %lld\n", static_cast<long long>(elapsed));
    return 0;
}
