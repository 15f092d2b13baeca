// lumacard-probe: reads the table or field names of one database file and prints them
// as one JSON object (datasource/probeprotocol.h) on standard output, or streams the
// values of some fields of a table, one JSON line per row. The program runs
// it once per reading, so that a file that upsets a reader library ends only this
// process. A password comes on standard input, never on the command line.
//
//   lumacard-probe mdb-tables <path>              (password on stdin)
//   lumacard-probe mdb-fields <path> <table>      (password on stdin)
//   lumacard-probe xls-tables <path>
//   lumacard-probe xls-header-row <path> <sheet>
//   lumacard-probe text-fields <folder> <file>
//   lumacard-probe dbf-fields <folder> <file>
//   lumacard-probe mdb-rows <path> <table> <positions> [<limit>]   (password on stdin)
//   lumacard-probe text-rows <folder> <file> <positions> [<limit>]
//   lumacard-probe dbf-rows <folder> <file> <positions> [<limit>]
//   lumacard-probe xls-rows <path> <sheet> <positions> [<limit>]
//
// Exit code 0 with an answer; 2 for a usage error, without an answer.

#include "datasource/probe/probeprocess.h"
#include "datasource/probeprotocol.h"
#include "datasource/readers/dbfreader.h"
#include "datasource/readers/mdbreader.h"
#include "datasource/readers/rowreader.h"
#include "datasource/readers/textreader.h"
#include "datasource/readers/xlsreader.h"

#include <QByteArray>
#include <QElapsedTimer>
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

struct RowsRequest
{
    QString command;
    QString first;  // path or folder
    QString second; // table, file or sheet number
    QList<int> positions;
    qint64 limit = 0; // none
};

std::optional<RowsRequest> rowsRequest(const QStringList& args)
{
    if (args.size() != 4 && args.size() != 5)
        return std::nullopt;
    const QString& command = args.front();
    if (command != QLatin1StringView(probeprotocol::mdbRowsCommand) &&
        command != QLatin1StringView(probeprotocol::textRowsCommand) &&
        command != QLatin1StringView(probeprotocol::dbfRowsCommand) &&
        command != QLatin1StringView(probeprotocol::xlsRowsCommand))
        return std::nullopt;
    if (command == QLatin1StringView(probeprotocol::xlsRowsCommand) && !sheetNumber(args[2]))
        return std::nullopt;
    const std::optional<QList<int>> positions = probeprotocol::decodePositions(args[3]);
    if (!positions)
        return std::nullopt;
    RowsRequest request{command, args[1], args[2], *positions};
    if (args.size() == 5) {
        bool ok = false;
        request.limit = args[4].toLongLong(&ok);
        if (!ok || request.limit < 1 || args[4] != QString::number(request.limit))
            return std::nullopt;
    }
    return request;
}

// Rows go out in batches: when a batch is large, or has waited a tenth of a second.
class RowWriter
{
public:
    explicit RowWriter(int channel) : m_channel(channel) { m_sinceFlush.start(); }

    bool add(const QByteArray& line)
    {
        m_buffer += line;
        if (m_buffer.size() >= kBatchBytes || m_sinceFlush.elapsed() >= kBatchMilliseconds)
            return flush();
        return true;
    }

    bool flush()
    {
        const bool written = writeAll(m_channel, m_buffer);
        m_buffer.clear();
        m_sinceFlush.restart();
        return written;
    }

private:
    static constexpr qsizetype kBatchBytes = 32 * 1024;
    static constexpr qint64 kBatchMilliseconds = 100;
    int m_channel;
    QByteArray m_buffer;
    QElapsedTimer m_sinceFlush;
};

bool streamRows(const RowsRequest& request, int answerChannel)
{
    RowWriter writer(answerChannel);
    bool written = true;
    qint64 left = request.limit;
    const readers::RowSink sink = [&](qint64 rowNumber, const QStringList& values) {
        written = writer.add(probeprotocol::encodeRow(rowNumber, values));
        return written && (request.limit == 0 || --left > 0);
    };
    readers::RowsResult result;
    if (request.command == QLatin1StringView(probeprotocol::mdbRowsCommand))
        result = readers::mdbRows(request.first, request.second, readPassword(), request.positions,
                                  sink);
    else if (request.command == QLatin1StringView(probeprotocol::textRowsCommand))
        result = readers::textRows(request.first, request.second, request.positions, sink);
    else if (request.command == QLatin1StringView(probeprotocol::dbfRowsCommand))
        result = readers::dbfRows(request.first, request.second, request.positions, sink);
    else
        result =
            readers::xlsRows(request.first, *sheetNumber(request.second), request.positions, sink);
    if (!written)
        return false;
    return writer.add(probeprotocol::encodeRowsEnd(result)) && writer.flush();
}

} // namespace

int main(int argc, char** argv)
{
    int usageChannel = -1;
    const int answerChannel = keepChannels(usageChannel);
    limitResources();
    clearReaderEnvironment();

    const QStringList args = probeprocess::arguments(argc, argv);
    if (const std::optional<RowsRequest> request = rowsRequest(args))
        return streamRows(*request, answerChannel) ? 0 : 1;
    const std::optional<QByteArray> text = answer(args);
    if (!text) {
        const QByteArray usage = "usage: lumacard-probe mdb-tables|mdb-fields|xls-tables|"
                                 "xls-header-row|text-fields|dbf-fields|mdb-rows|text-rows|"
                                 "dbf-rows|xls-rows <operands>\n";
        writeAll(usageChannel, usage);
        return 2;
    }
    return writeAll(answerChannel, *text + '\n') ? 0 : 1;
}
