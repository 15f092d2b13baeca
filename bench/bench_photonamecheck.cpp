// The photo name check of a 100,000-row table: the check alone, and the whole reading
// through lumacard-probe (rows streamed, decoded and checked) of a GBK text file and a
// dBASE file, from a warm cache. Also the probe's peak memory for 100,000 and 400,000 rows.
//
//   cmake --build build --target bench_photonamecheck && build/bench_photonamecheck

#include "datasource/probeprotocol.h"
#include "mapping/photonamecheck.h"
#include "settings/gbk.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

using namespace Qt::StringLiterals;
using namespace lumacard;

namespace {

constexpr int kRows = 100000;
const mapping::PhotoNameFields kFields{u"XM"_s, {}, u"BJ"_s, {u"XH"_s}};

// Number, name and class of row i: one name in a thousand repeats in its class.
QStringList rosterRow(int i)
{
    const int name = i % 1000 == 999 ? i - 1 : i;
    return {QString::number(20230000 + i), u"学生%1"_s.arg(name), u"初一%1班"_s.arg(i / 3000)};
}

QByteArray csvFile(int rows)
{
    QString text = u"XH,XM,BJ\r\n"_s;
    for (int i = 0; i < rows; ++i)
        text += rosterRow(i).join(u',') + u"\r\n"_s;
    return *gbk::encode(text);
}

QByteArray dbfFile(int rows)
{
    const QList<std::pair<QByteArray, int>> fields{{"XH", 10}, {"XM", 20}, {"BJ", 12}};
    int recordLength = 1;
    for (const auto& field : fields)
        recordLength += field.second;
    QByteArray bytes(32, '\0');
    bytes[0] = 0x03;
    qToLittleEndian<quint32>(quint32(rows), bytes.data() + 4);
    qToLittleEndian<quint16>(quint16(32 + 32 * fields.size() + 1), bytes.data() + 8);
    qToLittleEndian<quint16>(quint16(recordLength), bytes.data() + 10);
    bytes[29] = 0x4D;
    for (const auto& [name, length] : fields) {
        QByteArray descriptor(32, '\0');
        descriptor.replace(0, name.size(), name);
        descriptor[11] = 'C';
        descriptor[16] = char(length);
        bytes += descriptor;
    }
    bytes += '\r';
    for (int i = 0; i < rows; ++i) {
        bytes += ' ';
        const QStringList row = rosterRow(i);
        for (qsizetype f = 0; f < fields.size(); ++f)
            bytes += gbk::encode(row[f])->leftJustified(fields[f].second, ' ', true);
    }
    return bytes + '\x1A';
}

double checkAlone()
{
    QList<QStringList> rows;
    for (int i = 0; i < kRows; ++i) {
        const QStringList row = rosterRow(i);
        rows.append({row[1], row[2], row[0]}); // in the order of the check's columns
    }
    QElapsedTimer timer;
    timer.start();
    mapping::PhotoNameCheck check(kFields);
    for (int i = 0; i < kRows; ++i)
        check.addRow(i + 2, rows[i]);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    if (check.findings().collisions.count != kRows / 1000)
        qFatal("unexpected findings");
    return seconds;
}

struct Reading
{
    double seconds = 0;
    qint64 rows = 0;
};

// One reading through the probe, decoded as it arrives and checked row by row.
Reading probeReading(const QStringList& arguments)
{
    QElapsedTimer timer;
    timer.start();
    mapping::PhotoNameCheck check(kFields);
    const QList<int> positions = *check.positionsIn({u"XH"_s, u"XM"_s, u"BJ"_s});
    probeprotocol::RowsDecoder decoder(positions.size());
    const readers::RowSink sink = [&check](qint64 row, const QStringList& values) {
        check.addRow(row, values);
        return true;
    };
    QProcess probe;
    QObject::connect(&probe, &QProcess::readyReadStandardOutput,
                     [&] { decoder.feed(probe.readAllStandardOutput(), sink); });
    probe.start(QCoreApplication::applicationDirPath() + u"/lumacard-probe"_s,
                arguments + QStringList{probeprotocol::encodePositions(positions)});
    probe.closeWriteChannel();
    probe.waitForFinished(-1);
    decoder.feed(probe.readAllStandardOutput(), sink);
    if (decoder.finish() != probeprotocol::RowsDecoder::State::Finished)
        qFatal("malformed answer");
    return {double(timer.nsecsElapsed()) / 1e9, check.findings().rowsRead};
}

long childPeakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    for (const auto& [name, bytes] :
         {std::pair{u"roster.csv"_s, csvFile(kRows)}, std::pair{u"roster.dbf"_s, dbfFile(kRows)},
          std::pair{u"large.csv"_s, csvFile(4 * kRows)}}) {
        QFile file(folder + name);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write the files");
    }

    std::vector<double> alone;
    for (int run = 0; run < 5; ++run)
        alone.push_back(checkAlone());
    std::sort(alone.begin(), alone.end());
    std::printf("check alone, %d rows: %.3f s (median of 5)\n", kRows, alone[2]);

    for (const auto& [kind, command, file] : {std::tuple{"text", "text-rows", u"roster.csv"_s},
                                              std::tuple{"dBASE", "dbf-rows", u"roster.dbf"_s}}) {
        const QStringList arguments{QLatin1StringView(command), folder, file};
        probeReading(arguments); // warms the cache
        std::vector<double> seconds;
        qint64 rows = 0;
        for (int run = 0; run < 3; ++run) {
            const Reading reading = probeReading(arguments);
            seconds.push_back(reading.seconds);
            rows = reading.rows;
        }
        std::sort(seconds.begin(), seconds.end());
        std::printf("%s file through the probe, %lld rows: %.3f s (median of 3)\n", kind,
                    static_cast<long long>(rows), seconds[1]);
    }
    const long peak = childPeakKilobytes();
    const Reading large = probeReading({u"text-rows"_s, folder, u"large.csv"_s});
    std::printf("probe peak memory: %.1f MiB up to %d rows, %.1f MiB with %lld rows\n",
                double(peak) / 1024, kRows, double(childPeakKilobytes()) / 1024,
                static_cast<long long>(large.rows));
    return 0;
}
