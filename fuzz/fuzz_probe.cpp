// The probe as a whole on arbitrary .mdb and .xls files: each input is written to a file
// and read by a fresh lumacard-probe (built with AddressSanitizer and UBSan beside this
// target) the way the program reads it: the tables, then the rows of the first Access
// table or the header row of the first sheet. What must hold for any file: every run ends
// within the probe's stall limit (and a margin for starting; a reading that goes on moving
// longer is a loop that nothing in the file stopped) with exit code 0 and a well-formed
// answer, or with a limit's exit code and the limit's answer. A crash, a sanitizer report,
// a missing or malformed answer or a run past the limit aborts.
//
// The probe runs in its own process, so the fuzzer sees no coverage of it; the outcome
// of each run (command, exit code, error text, how much was read) is handed to libFuzzer
// as extra counters instead, and the file's header is parsed here as well, so that inputs
// that reach new outcomes or new header forms are kept.
#include "datasource/probeprotocol.h"
#include "datasource/readers/biffcompound.h"
#include "datasource/readers/mdbformat.h"
#include "datasource/sourcekinds.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <bit>
#include <cstdio>
#include <cstdlib>

using namespace lumacard;
using namespace Qt::StringLiterals;

namespace {

constexpr int kTimeLimitMs = 2000; // the stall limit, and how long a run may take
constexpr int kMemoryLimitMiB = 512;
// Starting a sanitizer build and writing its answer, beyond the limit, on a busy machine.
constexpr int kMarginMs = 10000;

__attribute__((section("__libfuzzer_extra_counters"))) uint8_t g_outcomes[4096];

// The input being read, for the findings log.
QByteArray g_input;

// Lines for the file that LUMACARD_FUZZ_FINDINGS names, after the SHA-1 of the input,
// which also names a finding (in fork mode the children's own logs do not last).
void note(const QByteArray& text)
{
    std::fputs(text.constData(), stderr);
    if (const QByteArray log = qgetenv("LUMACARD_FUZZ_FINDINGS"); !log.isEmpty()) {
        QFile file(QString::fromLocal8Bit(log));
        if (file.open(QIODevice::Append))
            file.write(QCryptographicHash::hash(g_input, QCryptographicHash::Sha1).toHex() + ' ' +
                       text.left(8192));
    }
}

void fail(const char* what, const QByteArray& details)
{
    note("fuzz_probe: " + QByteArray(what) + '\n' + details + '\n');
    std::abort();
}

struct Context
{
    QTemporaryDir dir;
    QString probe = QStringLiteral(LUMACARD_FUZZ_PROBE);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();

    Context()
    {
        const QString reports = dir.filePath(u"report"_s);
        environment.insert(
            u"ASAN_OPTIONS"_s,
            u"log_path=%1:detect_leaks=1:allocator_may_return_null=1"_s.arg(reports));
        environment.insert(u"UBSAN_OPTIONS"_s, u"log_path=%1:print_stacktrace=1"_s.arg(reports));
        environment.insert(QString::fromLatin1(probeprotocol::stallLimitVariable),
                           QString::number(kTimeLimitMs));
        environment.insert(QString::fromLatin1(probeprotocol::memoryLimitVariable),
                           QString::number(kMemoryLimitMiB));
    }

    QByteArray reports() const
    {
        QByteArray text;
        for (const QFileInfo& file : QDir(dir.path()).entryInfoList({u"report*"_s}, QDir::Files)) {
            QFile report(file.filePath());
            if (report.open(QIODevice::ReadOnly))
                text += report.readAll();
            QFile::remove(file.filePath());
        }
        return text;
    }
};

Context& context()
{
    static Context instance;
    return instance;
}

void noteOutcome(const QByteArray& outcome)
{
    const QByteArray hash = QCryptographicHash::hash(outcome, QCryptographicHash::Sha1);
    const unsigned at = (uchar(hash[0]) << 8 | uchar(hash[1])) % sizeof g_outcomes;
    ++g_outcomes[at];
}

// How many, as libFuzzer's own counters bucket them.
int bucket(qsizetype count)
{
    return count == 0 ? 0 : int(std::bit_width(quint64(count)));
}

struct Run
{
    int exitCode = 0;
    QByteArray answer;
};

// One probe run to its end; false when it ran past the limit and its margin.
bool runOnce(const QStringList& arguments, QProcess& process, QByteArray& answer)
{
    Context& c = context();
    process.setProcessEnvironment(c.environment);
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(c.probe, arguments);
    if (!process.waitForStarted(10000))
        fail("the probe cannot be started", c.probe.toUtf8());
    process.closeWriteChannel();
    while (process.state() != QProcess::NotRunning && timer.elapsed() < kTimeLimitMs + kMarginMs) {
        process.waitForReadyRead(50);
        answer += process.readAllStandardOutput();
    }
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    answer += process.readAllStandardOutput();
    return true;
}

// One probe run that ended as a run may end; anything else aborts. A run past the limit
// is tried once more: a machine busy with other work can hold a process up that long.
Run runProbe(const probeprotocol::Request& request)
{
    const QStringList arguments = QStringList{request.command} + request.operands;
    Context& c = context();
    QProcess process;
    QByteArray answer;
    if (!runOnce(arguments, process, answer)) {
        note("fuzz_probe: past the time limit once, trying again\n");
        c.reports();
        answer.clear();
        if (!runOnce(arguments, process, answer))
            fail("the probe ran past its time limit", arguments.join(u' ').toUtf8());
    }
    const QByteArray reports = c.reports();
    if (!reports.isEmpty())
        fail("sanitizer report", reports);
    if (process.exitStatus() != QProcess::NormalExit)
        fail("the probe crashed", arguments.join(u' ').toUtf8());
    const int code = process.exitCode();
    if (code != 0 && code != probeprotocol::stallLimitExitCode &&
        code != probeprotocol::memoryLimitExitCode)
        fail("the probe ended with an error", QByteArray::number(code));
    return {code, answer};
}

// The error of an answer of a limit must be the limit's.
void checkLimit(const Run& run, const QString& error)
{
    if (run.exitCode == probeprotocol::stallLimitExitCode &&
        error != probeprotocol::limitText(probeprotocol::Limit::Stall))
        fail("a stall answered otherwise", run.answer);
    if (run.exitCode == probeprotocol::memoryLimitExitCode &&
        error != probeprotocol::limitText(probeprotocol::Limit::Memory))
        fail("a memory limit answered otherwise", run.answer);
}

template <typename Result> Result decoded(const Run& run, std::optional<Result> result)
{
    if (!result)
        fail("malformed answer", run.answer);
    checkLimit(run, result->error);
    return *result;
}

void readAccess(const QString& path)
{
    const Source source{SourceKind::Access, path, {}, {}};
    const Run tables = runProbe(probeRequest(Reading::Tables, source));
    const TablesResult list = decoded(tables, probeprotocol::decodeTables(tables.answer));
    noteOutcome("mdb-tables " + QByteArray::number(tables.exitCode) + list.error.toUtf8() +
                QByteArray::number(bucket(list.tables.size())));
    if (list.tables.isEmpty())
        return;

    const Run rows = runProbe(probeRequest(Reading::Rows, source, {1, list.tables.front()}, {{0}}));
    probeprotocol::RowsDecoder decoder(1);
    decoder.feed(rows.answer, [](qint64, const QStringList&) { return true; });
    if (decoder.finish() != probeprotocol::RowsDecoder::State::Finished)
        fail("malformed rows answer", rows.answer.right(4096));
    checkLimit(rows, decoder.result().error);
    noteOutcome("mdb-rows " + QByteArray::number(rows.exitCode) + decoder.result().error.toUtf8() +
                QByteArray::number(bucket(decoder.result().rowsRead)));
}

void readWorkbook(const QString& path)
{
    const Source source{SourceKind::Workbook, path, {}, {}};
    const Run tables = runProbe(probeRequest(Reading::Tables, source));
    const TablesResult list = decoded(tables, probeprotocol::decodeTables(tables.answer));
    noteOutcome("xls-tables " + QByteArray::number(tables.exitCode) + list.error.toUtf8() +
                QByteArray::number(bucket(list.tables.size())));
    if (list.tables.isEmpty())
        return;

    const Run header = runProbe(probeRequest(Reading::Fields, source, {1, {}}));
    const HeaderRowResult row = decoded(header, probeprotocol::decodeHeaderRow(header.answer));
    noteOutcome("xls-header-row " + QByteArray::number(header.exitCode) + row.error.toUtf8() +
                QByteArray::number(bucket(row.cells.size())));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    const QByteArray file(reinterpret_cast<const char*>(bytes), qsizetype(size));
    g_input = file;
    // An Access file says so at byte 4; anything else is offered as a workbook.
    const bool access = file.mid(4, 15) == "Standard Jet DB";
    if (access) {
        QString error;
        Q_UNUSED(readers::mdb::parseJetHeader(
            file.first(std::min<qsizetype>(file.size(), readers::mdb::maxPageSize)), &error));
    } else {
        QBuffer buffer;
        buffer.setData(file);
        buffer.open(QIODevice::ReadOnly);
        Q_UNUSED(readers::biff::openCompoundStream(buffer, {u"Workbook"_s, u"Book"_s}));
    }
    const QString path = context().dir.filePath(access ? u"input.mdb"_s : u"input.xls"_s);
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(file) != file.size())
        fail("the input cannot be written", path.toUtf8());
    out.close();
    if (access)
        readAccess(path);
    else
        readWorkbook(path);
    return 0;
}
