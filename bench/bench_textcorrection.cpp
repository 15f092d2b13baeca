// Corrects a 1 GB tab-separated file and reports the time and the peak
// resident memory: the correction streams, so memory stays near its chunk size.
#include "datasource/textcorrection.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

// Kernel high-water mark of this process, in KiB on Linux. It never falls, so a later reading
// shows growth only past the earlier peak.
long peakResidentKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const qint64 targetSize = qint64(1) << 30;

    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const QString path = dir.filePath(u"big.txt"_s);
    {
        // The inner scope closes the file, writing out what is still buffered, before the
        // correction opens the same path.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "cannot create %s\n", qPrintable(path));
            return 1;
        }
        // The last field's four bytes are not valid UTF-8. A line is 40 bytes, so 26,215 of them
        // fill a block of 1,048,600 bytes, and 1,024 blocks pass the target at 1,073,766,400.
        // Whole blocks keep the file ending on a complete line.
        const QByteArray line = "1001\tZhang San\t2001-09-01\tClass 3\t\xd5\xd5\xc6\xac\r\n"_ba;
        QByteArray block;
        while (block.size() < (1 << 20))
            block += line;
        for (qint64 written = 0; written < targetSize; written += block.size()) {
            if (file.write(block) != block.size()) {
                std::fprintf(stderr, "disk full while creating the file\n");
                return 1;
            }
        }
    }
    // Read after the file is built, so the memory of the block is already counted in the first
    // figure.
    const long rssBefore = peakResidentKiB();

    QElapsedTimer timer;
    timer.start();
    const auto outcome = lumacard::correctTextFile(path);
    const qint64 elapsed = timer.elapsed();

    const qint64 size = QFile(path).size();
    std::printf("outcome: %s\n",
                outcome == lumacard::CorrectionOutcome::Corrected ? "corrected" : "failed");
    std::printf("file size: %lld bytes\n", static_cast<long long>(size));
    // MB means 1e6 bytes here: 1e9 bytes in 2,000 ms print as 500 MB/s. A time of 0 ms prints 0
    // instead of dividing by zero.
    std::printf("time: %lld ms (%.0f MB/s)\n", static_cast<long long>(elapsed),
                elapsed > 0 ? double(size) / 1e6 / (double(elapsed) / 1000.0) : 0.0);
    std::printf("peak RSS before correcting: %ld KiB, after: %ld KiB\n", rssBefore,
                peakResidentKiB());
    return outcome == lumacard::CorrectionOutcome::Corrected ? 0 : 1;
}
