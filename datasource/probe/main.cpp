// lumacard-probe: reads the table or field names of one database file and prints them
// as one JSON object (datasource/probeprotocol.h) on standard output. The program runs
// it once per reading, so that a file that upsets a reader library ends only this
// process. A password comes on standard input, never on the command line.
//
//   lumacard-probe mdb-tables <path>              (password on stdin)
//   lumacard-probe mdb-fields <path> <table>      (password on stdin)
//   lumacard-probe xls-tables <path>
//   lumacard-probe xls-header-row <path> <sheet>
//   lumacard-probe text-fields <folder> <file>
//   lumacard-probe dbf-fields <folder> <file>
//
// Exit code 0 with an answer; 2 for a usage error, without an answer.

#include "datasource/probe/probeprocess.h"
#include "datasource/probeprotocol.h"
#include "datasource/readers/dbfreader.h"
#include "datasource/readers/mdbreader.h"
#include "datasource/readers/textreader.h"
#include "datasource/readers/xlsreader.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#define dup _dup
#define dup2 _dup2
#define read _read
#define write _write
#define close _close
#else
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

using namespace lumacard;

namespace {

// Everything the libraries print goes nowhere; the answer goes to the saved stdout
// and a usage message to the saved stderr.
int keepChannels(int& usageChannel)
{
    std::fflush(stdout);
    std::fflush(stderr);
    const int answer = dup(1);
    usageChannel = dup(2);
#ifdef _WIN32
    const int nowhere = _open("NUL", _O_WRONLY);
    _setmode(answer, _O_BINARY);
    _setmode(0, _O_BINARY);
#else
    const int nowhere = open("/dev/null", O_WRONLY);
#endif
    if (nowhere >= 0) {
        dup2(nowhere, 1);
        dup2(nowhere, 2);
        close(nowhere);
    }
    return answer;
}

void limitResources()
{
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMACARD_PROBE_ASAN
#endif
#endif
    probeprocess::endQuietlyOnCrash();
#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__) && !defined(LUMACARD_PROBE_ASAN)
    // A damaged file must not make a reader library take the machine's memory.
    const rlim_t limit = rlim_t(4) * 1024 * 1024 * 1024;
    const rlimit memory{limit, limit};
    setrlimit(RLIMIT_AS, &memory);
#endif
}

void clearReaderEnvironment()
{
    // libmdb reads these; a value left in the user's environment would change
    // what it reports or make it print debug output.
    for (const char* name : {"MDBOPTS", "MDBICONV", "MDB_JET3_CHARSET", "MDBPATH"}) {
#ifdef _WIN32
        _putenv_s(name, "");
#else
        unsetenv(name);
#endif
    }
}

QString readPassword()
{
    QByteArray bytes;
    char buffer[4096];
    while (true) {
        const auto count = read(0, buffer, sizeof buffer);
        if (count <= 0)
            break;
        bytes.append(buffer, qsizetype(count));
        if (bytes.size() > 1024 * 1024)
            break;
    }
    return QString::fromUtf8(bytes);
}

bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const auto count = write(fd, bytes.constData() + done, unsigned(bytes.size() - done));
        if (count <= 0)
            return false;
        done += count;
    }
    return true;
}

std::optional<int> sheetNumber(const QString& text)
{
    bool ok = false;
    const int number = text.toInt(&ok);
    if (!ok || number < 1 || text != QString::number(number))
        return std::nullopt;
    return number;
}

std::optional<QByteArray> answer(const QStringList& args)
{
    if (args.isEmpty())
        return std::nullopt;
    const QString command = args.front();
    const auto is = [&](const char* name, qsizetype operands) {
        return command == QLatin1StringView(name) && args.size() == operands + 1;
    };

    if (is(probeprotocol::mdbTablesCommand, 1))
        return probeprotocol::encodeTables(readers::mdbTables(args[1], readPassword()));
    if (is(probeprotocol::mdbFieldsCommand, 2))
        return probeprotocol::encodeFields(readers::mdbFields(args[1], args[2], readPassword()));
    if (is(probeprotocol::xlsTablesCommand, 1))
        return probeprotocol::encodeTables(readers::xlsTables(args[1]));
    if (is(probeprotocol::xlsHeaderRowCommand, 2)) {
        const std::optional<int> sheet = sheetNumber(args[2]);
        if (!sheet)
            return std::nullopt;
        return probeprotocol::encodeHeaderRow(readers::xlsHeaderRow(args[1], *sheet));
    }
    if (is(probeprotocol::textFieldsCommand, 2))
        return probeprotocol::encodeFields(readers::textFields(args[1], args[2]));
    if (is(probeprotocol::dbfFieldsCommand, 2))
        return probeprotocol::encodeFields(readers::dbfFields(args[1], args[2]));
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv)
{
    int usageChannel = -1;
    const int answerChannel = keepChannels(usageChannel);
    limitResources();
    clearReaderEnvironment();

    const std::optional<QByteArray> text = answer(probeprocess::arguments(argc, argv));
    if (!text) {
        const QByteArray usage = "usage: lumacard-probe mdb-tables|mdb-fields|xls-tables|"
                                 "xls-header-row|text-fields|dbf-fields <operands>\n";
        writeAll(usageChannel, usage);
        return 2;
    }
    return writeAll(answerChannel, *text + '\n') ? 0 : 1;
}
