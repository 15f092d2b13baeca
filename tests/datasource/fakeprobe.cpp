// A stand-in for lumacard-probe that misbehaves on request, chosen by the
// environment variable LUMACARD_FAKE_PROBE:
//   answer  print LUMACARD_FAKE_ANSWER and exit 0
//   echo    answer with the command line and standard input as the names it read
//   exit3   print a well-formed answer, then exit 3
//   crash   die of an invalid memory access
//   hang    never end
//   time-limit    answer as the probe does at its time limit: a failure, and its exit code
//   memory-limit  exit with the code of the memory limit, without an answer
//   time-given    answer with the time limit the probe was given as the one name read
// Like the real probe, it takes its arguments whole and ends quietly on a crash.

#include "datasource/probe/probeprocess.h"
#include "datasource/probeprotocol.h"
#include "datasource/sourcekinds.h"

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

// An answer of the kind the program decodes for the command line; one of the fields kind
// for a rows command, or a command line the probe would refuse.
QByteArray answerFor(const QStringList& args, bool opened, const QString& error,
                     const QStringList& names)
{
    const std::optional<ProbeReading> reading = probeReadingOf(args);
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
    if (mode == "answer") {
        answer = qgetenv("LUMACARD_FAKE_ANSWER");
    } else if (mode == "echo" || mode == "exit3") {
        const std::string input{std::istreambuf_iterator<char>(std::cin), {}};
        QStringList names = args;
        names.append(u"stdin:"_s + QString::fromStdString(input));
        answer = answerFor(args, true, {}, names);
        exitCode = mode == "exit3" ? 3 : 0;
    } else if (mode == "time-limit") {
        answer = answerFor(args, false, probeprotocol::limitText(probeprotocol::Limit::Time), {});
        exitCode = probeprotocol::timeLimitExitCode;
    } else if (mode == "memory-limit") {
        return probeprotocol::memoryLimitExitCode;
    } else if (mode == "time-given") {
        answer =
            answerFor(args, true, {}, {qEnvironmentVariable(probeprotocol::timeLimitVariable)});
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
