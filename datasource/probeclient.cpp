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

int waitTime(const QDeadlineTimer& silence)
{
    return int(qBound<qint64>(1, silence.remainingTime(), waitSliceMs));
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
    if (process.exitStatus() != QProcess::NormalExit)
        return failed(RunFailure::Crashed);
    switch (process.exitCode()) {
    case 0:
        return {};
    case probeprotocol::stallLimitExitCode:
        return failed(RunFailure::Stalled);
    case probeprotocol::memoryLimitExitCode:
        return failed(RunFailure::MemoryLimit);
    default:
        return failed(RunFailure::Crashed);
    }
}

// Runs the probe to its end, handing its standard output to take; Answered when it ended
// normally without a silence past the limit.
RunEnd runProbe(const QString& program, int silenceLimit, const probeprotocol::Request& request,
                const ReadingControl& control, const OutputTaker& take)
{
    if (control.cancelled())
        return {RunEnd::Cancelled};
    QProcess process;
    process.setProgram(program);
    process.setArguments(QStringList{request.command} + request.operands);
    process.setStandardErrorFile(QProcess::nullDevice());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(probeprotocol::stallLimitVariable),
                       QString::number(qMax(silenceLimit / 3 * 2, 1)));
    process.setProcessEnvironment(environment);

    QDeadlineTimer silence(silenceLimit);
    process.start(QIODevice::ReadWrite);
    if (!process.waitForStarted(int(qMax<qint64>(silence.remainingTime(), 0))))
        return failed(RunFailure::NotStarted);
    if (!request.password.isEmpty())
        process.write(request.password.toUtf8());
    process.closeWriteChannel();

    std::optional<RunEnd> stopped;
    while (true) {
        const QByteArray output = process.readAllStandardOutput();
        if (!output.isEmpty())
            silence.setRemainingTime(silenceLimit);
        if (!take(output)) {
            stopped = RunEnd{RunEnd::Stopped};
            break;
        }
        if (control.cancelled()) {
            stopped = RunEnd{RunEnd::Cancelled};
            break;
        }
        if (silence.hasExpired()) {
            stopped = failed(RunFailure::TimeLimit);
            break;
        }
        if (process.state() == QProcess::NotRunning)
            break;
        // false also once the output is closed; then only the end is left to wait for
        if (!process.waitForReadyRead(waitTime(silence)) && process.state() != QProcess::NotRunning)
            process.waitForFinished(waitTime(silence));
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
    case RunFailure::Stalled:
        return probeprotocol::limitText(probeprotocol::Limit::Stall);
    case RunFailure::TimeLimit:
        return u"文件可能已损坏，读取超出了时间限制。"_s;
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
    m_config.silenceMs = qMax(m_config.silenceMs, 1);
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

probeprotocol::Names ProbeClient::names(const probeprotocol::Request& request,
                                        probeprotocol::Answer which,
                                        const ReadingControl& control) const
{
    const probeprotocol::AnswerParts answered =
        parts(request, probeprotocol::namesShape(which), {}, control);
    const bool tables = which == probeprotocol::Answer::Tables;
    return (tables ? answered.tables : answered.fields).value_or(probeprotocol::Names{});
}

probeprotocol::AnswerParts ProbeClient::parts(const probeprotocol::Request& request,
                                              const probeprotocol::AnswerShape& shape,
                                              const RowSink& sink,
                                              const ReadingControl& control) const
{
    using State = probeprotocol::AnswerDecoder::State;
    probeprotocol::AnswerDecoder decoder(shape);
    const auto take = [&](QByteArrayView bytes) {
        const State state = bytes.isEmpty() ? decoder.state() : decoder.feed(bytes, sink);
        control.report({decoder.rowsArrived() ? decoder.rows().rowsRead : decoder.bytesRead(), 0});
        return state == State::Reading || state == State::Finished;
    };
    const RunEnd end = runProbe(program(), m_config.silenceMs, request, control, take);
    // A probe ended at its limit is told by its exit code, whose text is the one the probe
    // wrote: its last frame then failed the part it was at.
    if (end.kind == RunEnd::Answered && decoder.finish() == State::Finished && !decoder.limit())
        return decoder.parts();
    if (end.kind == RunEnd::Stopped && decoder.state() == State::Stopped) {
        probeprotocol::AnswerParts parts = decoder.parts();
        parts.rows = decoder.rows();
        return parts;
    }
    // Rows handed out before the fault stay counted, as the sink has seen them.
    decoder.failRest(errorOf(end));
    return decoder.parts();
}

RowsResult ProbeClient::rows(const probeprotocol::Request& request, qsizetype columns,
                             const RowSink& sink, const ReadingControl& control) const
{
    const probeprotocol::AnswerParts answered =
        parts(request, probeprotocol::rowsShape(columns), sink, control);
    return answered.rows.value_or(RowsResult{});
}

} // namespace lumacard::probe
