// A stand-in for lumacard-probe that misbehaves on request, chosen by the
// environment variable LUMACARD_FAKE_PROBE:
//   answer  print LUMACARD_FAKE_ANSWER and exit 0
//   echo    answer with the command line and standard input as the names it read
//   exit3   print a well-formed answer, then exit 3
//   crash   die of an invalid memory access
//   hang    never end
// Like the real probe, it takes its arguments whole and ends quietly on a crash.

#include "datasource/probe/probeprocess.h"
#include "datasource/probeprotocol.h"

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

int main(int argc, char** argv)
{
    probeprocess::endQuietlyOnCrash();
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY); // as the probe: an answer's "\n" stays one byte
#endif
    const QByteArray mode = qgetenv("LUMACARD_FAKE_PROBE");
    const QStringList args = probeprocess::arguments(argc, argv);

    QByteArray answer;
    if (mode == "answer") {
        answer = qgetenv("LUMACARD_FAKE_ANSWER");
    } else if (mode == "echo" || mode == "exit3") {
        const std::string input{std::istreambuf_iterator<char>(std::cin), {}};
        QStringList names = args;
        names.append(u"stdin:"_s + QString::fromStdString(input));
        const QString command = args.value(0);
        if (command.endsWith(u"-tables"_s)) {
            readers::TablesResult tables{true, {}, {}};
            for (const QString& name : names)
                tables.rows.append({u"TABLE"_s, name});
            answer = probeprotocol::encodeTables(tables);
        } else if (command == u"xls-header-row"_s) {
            answer = probeprotocol::encodeHeaderRow({true, {}, names});
        } else {
            answer = probeprotocol::encodeFields({true, {}, names});
        }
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
    return mode == "exit3" ? 3 : 0;
}
