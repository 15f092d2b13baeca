#include "datasource/probeclient.h"

#include "datasource/probeprotocol.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <functional>
#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

namespace lumacard::probe {

namespace {

// Far more than the names of any real file; a longer answer is taken as a fault.
constexpr qsizetype maxAnswerBytes = 64 * 1024 * 1024;
// How long the wait for the probe sleeps before it looks at the cancel flag again.
constexpr qint64 waitSliceMs = 50;

// Stopped: what took the answer wanted no more of it.
struct RunEnd
{
    enum Kind { Answered, Failed, Cancelled, Stopped } kind = Answered;
    RunFailure failure = RunFailure::Crashed; // when Failed
};

// Takes the probe's output as it arrives; false ends the probe.
using OutputTaker = std::function<bool(QByteArrayView)>;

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
    return failureText(end.kind == RunEnd::Failed ? end.failure : RunFailure::Malformed);
}

// How a probe that ran to its end ended: with an answer to decode, or a failure.
RunEnd endOf(const QProcess& process)
{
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
RunEnd runProbe(const QString& program, int timeout, const probeprotocol::Request& request,
                const ReadingControl& control, const OutputTaker& take)
{
    if (control.cancelled())
        return {RunEnd::Cancelled};
    QProcess process;
    process.setProgram(program);
    process.setArguments(QStringList{request.command} + request.operands);
    process.setStandardErrorFile(QProcess::nullDevice());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(probeprotocol::timeLimitVariable),
                       QString::number(qMax(timeout / 3 * 2, 1)));
    process.setProcessEnvironment(environment);

    QDeadlineTimer deadline(timeout);
    process.start(QIODevice::ReadWrite);
    if (!process.waitForStarted(int(qMax<qint64>(deadline.remainingTime(), 0))))
        return failed(RunFailure::NotStarted);
    if (!request.password.isEmpty())
        process.write(request.password.toUtf8());
    process.closeWriteChannel();

    std::optional<RunEnd> stopped;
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
        process.waitForFinished(2000);
        return *stopped;
    }
    if (!take(process.readAllStandardOutput()))
        return {RunEnd::Stopped};
    if (process.error() == QProcess::FailedToStart)
        return failed(RunFailure::NotStarted);
    return endOf(process);
}

} // namespace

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

ProbeClient::ProbeClient(ProbeConfig config) : m_config(std::move(config))
{
    m_config.timeoutMs = qMax(m_config.timeoutMs, 1);
}

QString ProbeClient::program() const
{
    if (!m_config.program.isEmpty())
        return m_config.program;
#ifdef Q_OS_WIN
    return QCoreApplication::applicationDirPath() + u"/lumacard-probe.exe"_s;
#else
    return QCoreApplication::applicationDirPath() + u"/lumacard-probe"_s;
#endif
}

Outcome<QByteArray> ProbeClient::answer(const probeprotocol::Request& request,
                                        const ReadingControl& control) const
{
    QByteArray answer;
    const auto take = [&](QByteArrayView bytes) {
        answer += bytes;
        control.report({answer.size(), 0});
        return answer.size() <= maxAnswerBytes;
    };
    const RunEnd end = runProbe(program(), m_config.timeoutMs, request, control, take);
    if (end.kind != RunEnd::Answered)
        return Outcome<QByteArray>::failure(errorOf(end));
    return Outcome<QByteArray>::success(answer);
}

RowsResult ProbeClient::rows(const probeprotocol::Request& request, qsizetype columns,
                             const RowSink& sink, const ReadingControl& control) const
{
    using State = probeprotocol::RowsDecoder::State;
    probeprotocol::RowsDecoder decoder(columns);
    const auto take = [&](QByteArrayView bytes) {
        if (bytes.isEmpty())
            return true;
        const State state = decoder.feed(bytes, sink);
        control.report({decoder.result().rowsRead, 0});
        return state == State::Reading || state == State::Finished;
    };
    const RunEnd end = runProbe(program(), m_config.timeoutMs, request, control, take);
    if (end.kind == RunEnd::Answered && decoder.finish() == State::Finished)
        return decoder.result();
    RowsResult result = decoder.result();
    if (end.kind == RunEnd::Stopped && decoder.state() == State::Stopped)
        return result;
    // Rows handed out before the fault stay counted, as the sink has seen them. A probe
    // ended at its limit is told by its exit code, whose text is the one the probe wrote.
    result.opened = result.rowsRead > 0;
    result.stopped = false;
    result.error = errorOf(end);
    return result;
}

} // namespace lumacard::probe
