// How long the window's thread goes without handling its events while long work runs: a
// 1 ms timer on that thread, and the largest gap between two of its ticks. Measured in the
// real window, with its real progress dialog, for
//   - choosing a large tab-separated .csv with the correction box ticked (the correction),
//   - reading a table's fields through a probe that takes 3 s to answer (as from a slow
//     disk: the real probe, started by a script that waits first).
// Goal: under 100 ms. Usage: bench_guistall [size of the .csv in MiB, default 1024]
// Runs offscreen unless QT_QPA_PLATFORM says otherwise.

#include "app/handlers.h"
#include "app/mainwindow.h"
#include "app/qtdialogs.h"
#include "datasource/probeclient.h"
#include "datasource/probesourcereader.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 kMiB = qint64(1) << 20;
constexpr int kProbeWaitSeconds = 3;

// The largest gap between two ticks of a 1 ms timer while it runs.
class StallMeter
{
public:
    StallMeter()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_largest = qMax(m_largest, now - m_last);
            m_last = now;
            ++m_ticks;
        });
    }

    void start()
    {
        m_largest = 0;
        m_ticks = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    void stop()
    {
        m_timer.stop();
        m_largest = qMax(m_largest, m_clock.nsecsElapsed() - m_last);
    }
    double largestMs() const { return double(m_largest) / 1e6; }
    double elapsedS() const { return double(m_clock.nsecsElapsed()) / 1e9; }
    qint64 ticks() const { return m_ticks; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_largest = 0;
    qint64 m_ticks = 0;
};

bool writeTabbedFile(const QString& path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray line = "1001\tZhang San\t2001-09-01\tClass 3\t\xd5\xd5\xc6\xac\r\n"_ba;
    QByteArray block = "ID\tName\tBorn\tClass\tPhoto\r\n"_ba;
    while (block.size() < kMiB)
        block += line;
    for (qint64 written = 0; written < size; written += block.size()) {
        if (file.write(block) != block.size())
            return false;
    }
    return true;
}

void row(const char* what, const QString& size, const StallMeter& meter)
{
    std::printf("%-44s %9s %8.2f s %10.1f ms %8lld\n", what, qPrintable(size), meter.elapsedS(),
                meter.largestMs(), static_cast<long long>(meter.ticks()));
    std::fflush(stdout);
}

// Runs until the handlers' work has ended (and at least for a while, to see it start).
// Reads through whichever reader is current, so that one case can read through a slow probe.
struct SwitchableReader final : lumacard::SourceReader
{
    explicit SwitchableReader(const lumacard::SourceReader* reader) : current(reader) {}

    lumacard::Outcome<QStringList> tables(const lumacard::Source& source,
                                          const lumacard::ReadingControl& control) const override
    {
        return current->tables(source, control);
    }
    lumacard::Outcome<QStringList>
    fieldNames(const lumacard::Source& source, const lumacard::TableRef& table,
               const lumacard::ReadingControl& control) const override
    {
        return current->fieldNames(source, table, control);
    }
    lumacard::Outcome<lumacard::RowsRead>
    rows(const lumacard::Source& source, const lumacard::TableRef& table,
         const QList<int>& positions, qint64 limit, const lumacard::RowSink& sink,
         const lumacard::ReadingControl& control) const override
    {
        return current->rows(source, table, positions, limit, sink, control);
    }

    const lumacard::SourceReader* current;
};

void measure(StallMeter& meter, lumacard::Handlers& handlers, const std::function<void()>& act)
{
    meter.start();
    QTimer::singleShot(0, act);
    QCoreApplication::processEvents();
    while (handlers.backgroundWork().isRunning() || meter.elapsedS() < 0.05)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    meter.stop();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const qint64 sizeMiB = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1024;
    if (sizeMiB <= 0) {
        std::fprintf(stderr, "usage: bench_guistall [size in MiB]\n");
        return 2;
    }

    QTemporaryDir dir;
    const QString csv = dir.filePath(u"big.csv"_s);
    if (!dir.isValid() || !writeTabbedFile(csv, sizeMiB * kMiB)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(csv));
        return 1;
    }

    const lumacard::ProbeSourceReader probeReader{};
    SwitchableReader reader{&probeReader};
    lumacard::MainWindow window;
    lumacard::QtDialogs dialogs(&window);
    lumacard::Handlers handlers(window, dialogs, reader, {dir.path(), lumacard::PathStyle::Posix});
    handlers.start();
    window.show();
    QCoreApplication::processEvents();

    std::printf("%-44s %9s %10s %13s %8s\n", "case", "size", "time", "largest stall", "ticks");
    StallMeter meter;
    meter.start();
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    meter.stop();
    row("idle window (the floor)", u"-"_s, meter);

    auto* box = window.control<lumacard::FileNameEdit>(lumacard::names::kDatabaseBox);
    window.control<QCheckBox>(lumacard::names::kAutoCorrectCheck)->setChecked(true);
    box->setFileName(csv);
    measure(meter, handlers, [&] { handlers.database().fileChosen(); });
    row("correction of a .csv, choosing it", u"%1 MiB"_s.arg(sizeMiB), meter);
    QFile corrected(csv);
    if (!corrected.open(QIODevice::ReadOnly) || corrected.read(kMiB).contains('\t')) {
        std::fprintf(stderr, "the file was not corrected\n");
        return 1;
    }

#ifdef Q_OS_UNIX
    const QString slowProbe = dir.filePath(u"slow-probe"_s);
    QFile script(slowProbe);
    if (!script.open(QIODevice::WriteOnly) ||
        script.write(u"#!/bin/sh\nsleep %1\nexec '%2' \"$@\"\n"_s.arg(kProbeWaitSeconds)
                         .arg(lumacard::probe::ProbeClient().program())
                         .toUtf8()) < 0 ||
        !script.setPermissions(QFile::ReadOwner | QFile::ExeOwner)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(slowProbe));
        return 1;
    }
    script.close();
    const lumacard::ProbeSourceReader slowReader(lumacard::probe::ProbeConfig{slowProbe});
    reader.current = &slowReader;
    measure(meter, handlers,
            [&] { window.control<QTabWidget>(lumacard::names::kTabs)->setCurrentIndex(1); });
    row("field names through a probe taking 3 s", u"-"_s, meter);
    if (handlers.database().choice().fieldList().size() != 5) {
        std::fprintf(stderr, "the fields were not read\n");
        return 1;
    }
#endif
    std::printf("goal: the largest stall under 100 ms\n");
    return 0;
}
