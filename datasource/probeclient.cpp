/*
 * Turns each request for tables, fields, a header row or rows into one run of a separate program
 * and translates its output, or its failure, into a reader result. The public functions pick a
 * command, its operands and whether a password goes in, then call one of two helpers: one collects
 * the whole answer and decodes it, the other decodes rows while they arrive. Both go through a
 * single run loop that blocks the calling thread and watches output, cancellation, deadline and
 * exit. The program path and timeout are the only state shared between runs, guarded by one mutex.
 */
#include "datasource/probeclient.h"

#include "datasource/probeprotocol.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutex>
#include <QProcess>
#include <QProcessEnvironment>
#include <functional>
#include <optional>

using namespace Qt::StringLiterals;

namespace lumacard::probe {

namespace {

// Far more than the names of any real file; a longer answer is taken as a fault.
constexpr qsizetype maxAnswerBytes = 64 * 1024 * 1024;
// How long the wait for the probe sleeps before it looks at the cancel flag again.
constexpr qint64 waitSliceMs = 50;

// The mutex guards the three values below it. The accessors hold it just long enough to copy a
// value in or out, so it is not held while a probe runs.
struct Settings
{
    QMutex mutex;
    QString program; // empty: not set, and the default not yet known
    QString defaultProgram;
    int timeoutMs = 15000;
};

// A function-local static is built on first use, and C++ makes that initialisation thread-safe, so
// readings starting together on several threads get the same instance.
Settings& settings()
{
    static Settings instance;
    return instance;
}

// Stopped: what took the answer wanted no more of it.
struct RunEnd
{
    enum Kind { Answered, Failed, Cancelled, Stopped } kind = Answered;
    RunFailure failure = RunFailure::Crashed; // when Failed
};

// Takes the probe's output as it arrives; false ends the probe.
using OutputTaker = std::function<bool(QByteArrayView)>;

// The next wait, from 1 to 50 ms: with 15000 ms left it is 50, with 30 left it is 30, and once the
// deadline has passed it is 1.
int waitTime(const QDeadlineTimer& deadline)
{
    return int(qBound<qint64>(1, deadline.remainingTime(), waitSliceMs));
}

RunEnd failed(RunFailure failure)
{
    return {RunEnd::Failed, failure};
}

// What a reading that gave no usable answer tells the user: an answer that was there but
// could not be read, or that ended early, is malformed.
QString errorOf(const RunEnd& end)
{
    if (end.kind == RunEnd::Cancelled)
        return cancelledText();
    // Stopped lands on Malformed here, and so does Answered, which gets this far only when the
    // output could not be decoded.
    return failureText(end.kind == RunEnd::Failed ? end.failure : RunFailure::Malformed);
}

// How a probe that ran to its end ended: with an answer to decode, or a failure.
RunEnd endOf(const QProcess& process)
{
    // The exit status is checked first because an exit code means nothing after a crash.
    if (process.exitStatus() != QProcess::NormalExit)
        return failed(RunFailure::Crashed);
    switch (process.exitCode()) {
    case 0:
        return {};
    case probeprotocol::timeLimitExitCode:
        return failed(RunFailure::TimeLimit);
    case probeprotocol::memoryLimitExitCode:
        return failed(RunFailure::MemoryLimit);
    default:
        return failed(RunFailure::Crashed);
    }
}

// Runs the probe to its end, handing its standard output to take; Answered when it ended
// normally in time.
RunEnd runProbe(const char* command, const QStringList& arguments, const QString* password,
                const ReadingControl& control, const OutputTaker& take)
{
    if (control.cancelled())
        return {RunEnd::Cancelled};
    // Read once, so that the probe's own limit and the client's deadline come from the same value
    // even if the setting changes meanwhile.
    const int timeout = probeTimeout();
    QProcess process;
    process.setProgram(probeProgram());
    process.setArguments(QStringList{QString::fromLatin1(command)} + arguments);
    // Error output is discarded; otherwise QProcess would buffer text that is not read here.
    process.setStandardErrorFile(QProcess::nullDevice());
    // The probe inherits the rest of the environment, including a memory limit set there; an
    // inherited time limit is replaced.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Dividing first keeps the product from overflowing: 15000 gives 10000. A timeout of 2 gives
    // 0, which is raised to 1 because the probe accepts numbers from 1 only.
    environment.insert(QString::fromLatin1(probeprotocol::timeLimitVariable),
                       QString::number(qMax(timeout / 3 * 2, 1)));
    process.setProcessEnvironment(environment);

    // Started before the process, so that a slow start uses up part of the same time limit.
    QDeadlineTimer deadline(timeout);
    process.start(QIODevice::ReadWrite);
    if (!process.waitForStarted(int(qMax<qint64>(deadline.remainingTime(), 0))))
        return failed(RunFailure::NotStarted);
    if (password)
        process.write(password->toUtf8());
    // Closing the channel marks the end of the input once the password has been written; without a
    // password the probe sees an empty input.
    process.closeWriteChannel();

    std::optional<RunEnd> stopped;
    // Each pass takes the output first, then looks at the cancel flag, the deadline and the exit,
    // so bytes that have arrived reach the taker before the run is given up. The taker is also
    // called with no bytes, and its view is valid only during the call, so it must copy what it
    // keeps.
    while (true) {
        if (!take(process.readAllStandardOutput())) {
            stopped = RunEnd{RunEnd::Stopped};
            break;
        }
        if (control.cancelled()) {
            stopped = RunEnd{RunEnd::Cancelled};
            break;
        }
        if (deadline.hasExpired()) {
            stopped = failed(RunFailure::TimeLimit);
            break;
        }
        if (process.state() == QProcess::NotRunning)
            break;
        // false also once the output is closed; then only the end is left to wait for
        if (!process.waitForReadyRead(waitTime(deadline)) &&
            process.state() != QProcess::NotRunning)
            process.waitForFinished(waitTime(deadline));
    }
    if (stopped) {
        process.kill();
        // Gives the killed process up to 2 seconds to go, so such a run can return somewhat later
        // than its time limit.
        process.waitForFinished(2000);
        return *stopped;
    }
    // Fetches what is still buffered after the exit was noticed; the taker can still refuse it.
    if (!take(process.readAllStandardOutput()))
        return {RunEnd::Stopped};
    // Must come before endOf: a process that failed to start still has a normal exit status and
    // code 0, which would pass for an answer.
    if (process.error() == QProcess::FailedToStart)
        return failed(RunFailure::NotStarted);
    return endOf(process);
}

// Collects the whole answer before decoding it. The decoder returns an optional Result, and its
// nullopt leads to the same error path as a failed run.
template <typename Result, typename Decoder>
Result reading(const char* command, const QStringList& arguments, const QString* password,
               Decoder decode, const ReadingControl& control = {})
{
    QByteArray answer;
    const auto take = [&](QByteArrayView bytes) {
        answer += bytes;
        control.report({answer.size(), 0});
        // Exactly 64 MiB is still accepted. One byte more ends the probe as Stopped, which is then
        // reported as malformed.
        return answer.size() <= maxAnswerBytes;
    };
    const RunEnd end = runProbe(command, arguments, password, control, take);
    if (end.kind == RunEnd::Answered) {
        if (std::optional<Result> result = decode(answer))
            return *result;
    }
    Result result;
    result.error = errorOf(end);
    return result;
}

// A rows reading: the rows go to sink as the answer arrives, and the control hears how
// many have come.
readers::RowsResult rowsReading(const char* command, QStringList arguments, const QString* password,
                                const QList<int>& positions, qint64 limit,
                                const readers::RowSink& sink, const ReadingControl& control)
{
    using State = probeprotocol::RowsDecoder::State;
    // The operands are ordered: positions follow the file operands and the limit comes last. A
    // limit of 0 or less is left out, which means every row.
    arguments.append(probeprotocol::encodePositions(positions));
    if (limit > 0)
        arguments.append(QString::number(limit));
    // The decoder rejects a row whose number of values differs from the number of positions asked
    // for.
    probeprotocol::RowsDecoder decoder(positions.size());
    const auto take = [&](QByteArrayView bytes) {
        // Passes without new output are skipped, so progress is reported only when bytes have
        // come.
        if (bytes.isEmpty())
            return true;
        const State state = decoder.feed(bytes, sink);
        control.report({decoder.result().rowsRead, 0});
        // Finished goes on too, because the probe must still exit for its code to be checked, and
        // bytes after the last line must still be caught.
        return state == State::Reading || state == State::Finished;
    };
    const RunEnd end = runProbe(command, arguments, password, control, take);
    // Both are needed: exit code 0 and a valid last line. That line may itself carry an error,
    // which is passed on unchanged.
    if (end.kind == RunEnd::Answered && decoder.finish() == State::Finished)
        return decoder.result();
    readers::RowsResult result = decoder.result();
    // The run ends as Stopped for a malformed answer as well; only the decoder's state shows that
    // the sink ended it, which is no error.
    if (end.kind == RunEnd::Stopped && decoder.state() == State::Stopped)
        return result;
    // Rows handed out before the fault stay counted, as the sink has seen them. A probe
    // ended at its limit is told by its exit code, whose text is the one the probe wrote.
    result.opened = result.rowsRead > 0;
    // A last line may have set this before the probe exited with a failure code. After 3 rows and
    // a crash the result is opened, with rowsRead 3, stopped false and the crash text.
    result.stopped = false;
    result.error = errorOf(end);
    return result;
}

} // namespace

void setProbeProgram(const QString& program)
{
    Settings& s = settings();
    const QMutexLocker lock(&s.mutex);
    s.program = program;
}

// Returns a copy made under the lock. Setting an empty program brings the default back, which is
// worked out once and kept. The first such call needs the QCoreApplication to exist, as the
// directory comes from it.
QString probeProgram()
{
    Settings& s = settings();
    const QMutexLocker lock(&s.mutex);
    if (!s.program.isEmpty())
        return s.program;
    if (s.defaultProgram.isEmpty()) {
#ifdef Q_OS_WIN
        s.defaultProgram = QCoreApplication::applicationDirPath() + u"/lumacard-probe.exe"_s;
#else
        s.defaultProgram = QCoreApplication::applicationDirPath() + u"/lumacard-probe"_s;
#endif
    }
    return s.defaultProgram;
}

void setProbeTimeout(int milliseconds)
{
    Settings& s = settings();
    const QMutexLocker lock(&s.mutex);
    // At least 1 ms, since QDeadlineTimer takes -1 as a deadline that never expires.
    s.timeoutMs = qMax(milliseconds, 1);
}

int probeTimeout()
{
    Settings& s = settings();
    const QMutexLocker lock(&s.mutex);
    return s.timeoutMs;
}

QString cancelledText()
{
    return u"读取已取消。"_s;
}

QString failureText(RunFailure failure)
{
    switch (failure) {
    case RunFailure::NotStarted:
        return u"读取程序 lumacard-probe 无法启动，请检查它是否在程序目录中。"_s;
    case RunFailure::TimeLimit:
        // The same text the probe writes at its own limit, so the user reads one message whichever
        // side ended the reading.
        return probeprotocol::limitText(probeprotocol::Limit::Time);
    case RunFailure::MemoryLimit:
        return probeprotocol::limitText(probeprotocol::Limit::Memory);
    case RunFailure::Crashed:
        return u"文件可能已损坏，读取程序意外终止。"_s;
    case RunFailure::Malformed:
        break;
    }
    return u"文件可能已损坏，读取程序的回答无法识别。"_s;
}

readers::TablesResult mdbTables(const QString& path, const QString& password,
                                const ReadingControl& control)
{
    // A non-null pointer means the command reads a password, even an empty one. Passing the
    // address is fine because the run is over before this returns.
    return reading<readers::TablesResult>(probeprotocol::mdbTablesCommand, {path}, &password,
                                          probeprotocol::decodeTables, control);
}

readers::FieldsResult mdbFields(const QString& path, const QString& table, const QString& password,
                                const ReadingControl& control)
{
    return reading<readers::FieldsResult>(probeprotocol::mdbFieldsCommand, {path, table}, &password,
                                          probeprotocol::decodeFields, control);
}

readers::TablesResult xlsTables(const QString& path, const ReadingControl& control)
{
    return reading<readers::TablesResult>(probeprotocol::xlsTablesCommand, {path}, nullptr,
                                          probeprotocol::decodeTables, control);
}

readers::HeaderRowResult xlsHeaderRow(const QString& path, int sheetNumber,
                                      const ReadingControl& control)
{
    return reading<readers::HeaderRowResult>(probeprotocol::xlsHeaderRowCommand,
                                             {path, QString::number(sheetNumber)}, nullptr,
                                             probeprotocol::decodeHeaderRow, control);
}

readers::FieldsResult textFields(const QString& folder, const QString& fileName,
                                 const ReadingControl& control)
{
    return reading<readers::FieldsResult>(probeprotocol::textFieldsCommand, {folder, fileName},
                                          nullptr, probeprotocol::decodeFields, control);
}

readers::FieldsResult dbfFields(const QString& folder, const QString& fileName,
                                const ReadingControl& control)
{
    return reading<readers::FieldsResult>(probeprotocol::dbfFieldsCommand, {folder, fileName},
                                          nullptr, probeprotocol::decodeFields, control);
}

// For positions {0, 3, 1} and limit 5 the command line is the command, path, table, "0,3,1" and
// "5". The sink is called during this call, on the calling thread.
readers::RowsResult mdbRows(const QString& path, const QString& table, const QString& password,
                            const QList<int>& positions, qint64 limit, const readers::RowSink& sink,
                            const ReadingControl& control)
{
    return rowsReading(probeprotocol::mdbRowsCommand, {path, table}, &password, positions, limit,
                       sink, control);
}

readers::RowsResult textRows(const QString& folder, const QString& fileName,
                             const QList<int>& positions, qint64 limit,
                             const readers::RowSink& sink, const ReadingControl& control)
{
    return rowsReading(probeprotocol::textRowsCommand, {folder, fileName}, nullptr, positions,
                       limit, sink, control);
}

readers::RowsResult dbfRows(const QString& folder, const QString& fileName,
                            const QList<int>& positions, qint64 limit, const readers::RowSink& sink,
                            const ReadingControl& control)
{
    return rowsReading(probeprotocol::dbfRowsCommand, {folder, fileName}, nullptr, positions, limit,
                       sink, control);
}

readers::RowsResult xlsRows(const QString& path, int sheetNumber, const QList<int>& positions,
                            qint64 limit, const readers::RowSink& sink,
                            const ReadingControl& control)
{
    // The sheet number goes as decimal text and is not range-checked here.
    return rowsReading(probeprotocol::xlsRowsCommand, {path, QString::number(sheetNumber)}, nullptr,
                       positions, limit, sink, control);
}

} // namespace lumacard::probe
