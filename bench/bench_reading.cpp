// One reading of a text file's field names, timed inside the process: through the probe
// as the program does it, or with the reader called in this process.
//   bench_reading probe|inprocess <folder> <file>
// Prints "time_ns N" and "peak_kib N" (the probe's peak for a probe reading). A reading
// of the same kind comes first, untimed, so that one-time set-up is not counted.
#include "datasource/probeclient.h"
#include "datasource/readers/textreader.h"
#include "datasource/sourcekinds.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstring>
#include <sys/resource.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bool probe = argc == 4 && std::strcmp(argv[1], "probe") == 0;
    if (argc != 4 || (!probe && std::strcmp(argv[1], "inprocess") != 0)) {
        std::fprintf(stderr, "usage: bench_reading probe|inprocess <folder> <file>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[2]);
    const QString file = QString::fromLocal8Bit(argv[3]);
    const lumacard::probe::ProbeClient client;
    const lumacard::probeprotocol::Request request = lumacard::probeRequest(
        lumacard::Reading::Fields, {lumacard::SourceKind::TextFolder, folder, {}, file}, {1, file});
    const auto read = [&] {
        if (!probe)
            return lumacard::readers::textFields(folder, file);
        const auto names = client.names(request, lumacard::probeprotocol::Answer::Fields);
        return lumacard::FieldsResult{names.opened, names.error, names.names};
    };
    if (!read().opened)
        return 1;
    QElapsedTimer timer;
    timer.start();
    const lumacard::FieldsResult result = read();
    const qint64 elapsed = timer.nsecsElapsed();
    if (!result.opened || result.fields.isEmpty())
        return 1;
    rusage usage{};
    getrusage(probe ? RUSAGE_CHILDREN : RUSAGE_SELF, &usage);
    std::printf("time_ns %lld\npeak_kib %ld\n", static_cast<long long>(elapsed), usage.ru_maxrss);
    return 0;
}
