// A stand-in for lumacard-probe that misbehaves on request, chosen by the
// environment variable LUMACARD_FAKE_PROBE:
//   answer  print LUMACARD_FAKE_ANSWER (in hexadecimal digits) and exit 0
//   echo    answer with the command line and standard input as the names it read
//   exit3   print a well-formed answer, then exit 3
//   crash   die of an invalid memory access
//   hang    never end
//   stall         answer as the probe does at its stall limit: its frame, and its exit code
//   memory-limit  exit with the code of the memory limit, without an answer
//   stall-given   answer with the stall limit the probe was given as the one name read
//   slow          write a progress frame every 50 ms for LUMACARD_FAKE_SLOW_MS, then as echo
//   starts        append a line to the file LUMACARD_FAKE_STARTS, then answer as echo
// Like the real probe, it takes its arguments whole and ends quietly on a crash.

#include "datasource/probe/probeprocess.h"
#include "datasource/probeprotocol.h"
#include "datasource/sourcekinds.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <iterator>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

using namespace lumacard;
using namespace Qt::StringLiterals;

namespace {

// An answer of the kind the program decodes for the command line; a rows end without rows
// for a rows command, one of the fields kind for a command line the probe would refuse.
QByteArray answerFor(const QStringList& args, bool opened, const QString& error,
                     const QStringList& names)
{
    const std::optional<ProbeReading> reading = probeReadingOf(args);
    if (reading && reading->reading == Reading::Rows)
        return probeprotocol::encodeRowsEnd({opened, error, 0, false});
    const probeprotocol::Answer answer = reading && reading->reading != Reading::Rows
                                             ? answerOf(*reading->kind, reading->reading)
                                             : probeprotocol::Answer::Fields;
    return probeprotocol::encodeAnswer(answer, opened, error, names);
}

} // namespace

int main(int argc, char** argv)
{
    probeprocess::endQuietlyOnCrash();
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY); // as the probe: an answer's "\n" stays one byte
#endif
    const QByteArray mode = qgetenv("LUMACARD_FAKE_PROBE");
    const QStringList args = probeprocess::arguments(argc, argv);

    QByteArray answer;
    int exitCode = 0;
    if (mode == "starts") {
        QFile starts(qEnvironmentVariable("LUMACARD_FAKE_STARTS"));
        if (!starts.open(QIODevice::Append) || starts.write(args.join(u' ').toUtf8() + '\n') < 0)
            return 4;
    }
    if (mode == "slow") {
        QElapsedTimer timer;
        timer.start();
        for (qint64 read = 1;
             timer.elapsed() < qEnvironmentVariableIntValue("LUMACARD_FAKE_SLOW_MS"); ++read) {
            const QByteArray progress = probeprotocol::encodeProgress(read * 1000);
            std::fwrite(progress.constData(), 1, size_t(progress.size()), stdout);
            std::fflush(stdout);
            QThread::msleep(50);
        }
    }
    if (mode == "answer") {
        answer = QByteArray::fromHex(qgetenv("LUMACARD_FAKE_ANSWER"));
    } else if (mode == "echo" || mode == "exit3" || mode == "starts" || mode == "slow") {
        const std::string input{std::istreambuf_iterator<char>(std::cin), {}};
        QStringList names = args;
        names.append(u"stdin:"_s + QString::fromStdString(input));
        answer = answerFor(args, true, {}, names);
        exitCode = mode == "exit3" ? 3 : 0;
    } else if (mode == "stall") {
        answer = probeprotocol::encodeProgress(1) +
                 probeprotocol::encodeLimit(probeprotocol::Limit::Stall);
        exitCode = probeprotocol::stallLimitExitCode;
    } else if (mode == "memory-limit") {
        return probeprotocol::memoryLimitExitCode;
    } else if (mode == "stall-given") {
        answer =
            answerFor(args, true, {}, {qEnvironmentVariable(probeprotocol::stallLimitVariable)});
    } else if (mode == "crash") {
        // The default action, not a sanitizer's handler: the process dies of the signal.
        std::signal(SIGSEGV, SIG_DFL);
        // A real fault, not only a signal: on Windows raise() only ends the process.
        int* volatile nowhere = nullptr;
        *nowhere = 1;
        std::raise(SIGSEGV);
    } else if (mode == "hang") {
        while (true)
            QThread::sleep(60);
    } else {
        return 2;
    }
    std::fwrite(answer.constData(), 1, size_t(answer.size()), stdout);
    std::fflush(stdout);
    return exitCode;
}
