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
// Exit code 0 with an answer; 2 for a usage error, without an answer. A reading that runs
// past the probe's time or memory limit ends with the limit's answer and exit code
// (probeprotocol.h, readingguard.h).

#include "datasource/probe/probeprocess.h"
#include "datasource/probe/readingguard.h"
#include "datasource/probeprotocol.h"
#include "datasource/readers/dbfreader.h"
#include "datasource/readers/mdbreader.h"
#include "datasource/readers/rowreader.h"
#include "datasource/readers/textreader.h"
#include "datasource/readers/xlsreader.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#define dup _dup
#define dup2 _dup2
#define read _read
#define close _close
#else
#include <fcntl.h>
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

std::optional<int> sheetNumber(const QString& text)
{
    bool ok = false;
    const int number = text.toInt(&ok);
    if (!ok || number < 1 || text != QString::number(number))
        return std::nullopt;
    return number;
}

// A tables, fields or header row reading: what it answers, and what a limit answers.
struct OneObjectReading
{
    std::function<QByteArray()> answer;
    probeguard::AnswerChannel::OneObject limitAnswers;
};

template <typename Result>
OneObjectReading reading(QByteArray (*encode)(const Result&), std::function<Result()> readResult)
{
    Result time;
    time.error = probeprotocol::limitText(probeguard::Limit::Time);
    Result memory;
    memory.error = probeprotocol::limitText(probeguard::Limit::Memory);
    return {[encode, readResult] { return encode(readResult()) + '\n'; },
            {encode(time) + '\n', encode(memory) + '\n'}};
}

std::optional<OneObjectReading> oneObjectReading(const QStringList& args)
{
    using readers::FieldsResult;
    using readers::HeaderRowResult;
    using readers::TablesResult;
    if (args.isEmpty())
        return std::nullopt;
    const QString command = args.front();
    const auto is = [&](const char* name, qsizetype operands) {
        return command == QLatin1StringView(name) && args.size() == operands + 1;
    };
    const QString first = args.value(1);
    const QString second = args.value(2);

    if (is(probeprotocol::mdbTablesCommand, 1))
        return reading<TablesResult>(probeprotocol::encodeTables,
                                     [=] { return readers::mdbTables(first, readPassword()); });
    if (is(probeprotocol::mdbFieldsCommand, 2))
        return reading<FieldsResult>(probeprotocol::encodeFields, [=] {
            return readers::mdbFields(first, second, readPassword());
        });
    if (is(probeprotocol::xlsTablesCommand, 1))
        return reading<TablesResult>(probeprotocol::encodeTables,
                                     [=] { return readers::xlsTables(first); });
    if (is(probeprotocol::xlsHeaderRowCommand, 2)) {
        const std::optional<int> sheet = sheetNumber(second);
        if (!sheet)
            return std::nullopt;
        return reading<HeaderRowResult>(probeprotocol::encodeHeaderRow,
                                        [=] { return readers::xlsHeaderRow(first, *sheet); });
    }
    if (is(probeprotocol::textFieldsCommand, 2))
        return reading<FieldsResult>(probeprotocol::encodeFields,
                                     [=] { return readers::textFields(first, second); });
    if (is(probeprotocol::dbfFieldsCommand, 2))
        return reading<FieldsResult>(probeprotocol::encodeFields,
                                     [=] { return readers::dbfFields(first, second); });
    return std::nullopt;
}

// A rows reading: the reading itself, handed the sink, and the most rows it may give.
struct RowsRequest
{
    std::function<readers::RowsResult(const readers::RowSink&)> read;
    qint64 limit = 0; // none
};

std::optional<RowsRequest> rowsRequest(const QStringList& args)
{
    if (args.size() != 4 && args.size() != 5)
        return std::nullopt;
    const std::optional<QList<int>> decoded = probeprotocol::decodePositions(args[3]);
    if (!decoded)
        return std::nullopt;
    RowsRequest request;
    if (args.size() == 5) {
        bool ok = false;
        request.limit = args[4].toLongLong(&ok);
        if (!ok || request.limit < 1 || args[4] != QString::number(request.limit))
            return std::nullopt;
    }
    const QString& command = args.front();
    const QString first = args[1];  // path or folder
    const QString second = args[2]; // table, file or sheet number
    const QList<int> positions = *decoded;
    using readers::RowSink;
    if (command == QLatin1StringView(probeprotocol::mdbRowsCommand))
        request.read = [=](const RowSink& sink) {
            return readers::mdbRows(first, second, readPassword(), positions, sink);
        };
    else if (command == QLatin1StringView(probeprotocol::textRowsCommand))
        request.read = [=](const RowSink& sink) {
            return readers::textRows(first, second, positions, sink);
        };
    else if (command == QLatin1StringView(probeprotocol::dbfRowsCommand))
        request.read = [=](const RowSink& sink) {
            return readers::dbfRows(first, second, positions, sink);
        };
    else if (const std::optional<int> sheet = sheetNumber(second);
             sheet && command == QLatin1StringView(probeprotocol::xlsRowsCommand))
        request.read = [=](const RowSink& sink) {
            return readers::xlsRows(first, *sheet, positions, sink);
        };
    else
        return std::nullopt;
    return request;
}

bool streamRows(const RowsRequest& request, probeguard::AnswerChannel& channel)
{
    bool written = true;
    qint64 left = request.limit;
    const readers::RowSink sink = [&](qint64 rowNumber, const QStringList& values) {
        written = channel.addRow(probeprotocol::encodeRow(rowNumber, values));
        return written && (request.limit == 0 || --left > 0);
    };
    const readers::RowsResult result = request.read(sink);
    return written && channel.finish(probeprotocol::encodeRowsEnd(result));
}

} // namespace

int main(int argc, char** argv)
{
    int usageChannel = -1;
    const int answerChannel = keepChannels(usageChannel);
    probeprocess::endQuietlyOnCrash();
    clearReaderEnvironment();

    const QStringList args = probeprocess::arguments(argc, argv);
    const probeguard::Limits limits = probeguard::limitsFromEnvironment();

    if (const std::optional<RowsRequest> request = rowsRequest(args)) {
        probeguard::AnswerChannel channel(answerChannel);
        const probeguard::ReadingGuard guard(channel, limits);
        return streamRows(*request, channel) ? 0 : 1;
    }
    const std::optional<OneObjectReading> reading = oneObjectReading(args);
    if (!reading) {
        const QByteArray usage = "usage: lumacard-probe mdb-tables|mdb-fields|xls-tables|"
                                 "xls-header-row|text-fields|dbf-fields|mdb-rows|text-rows|"
                                 "dbf-rows|xls-rows <operands>\n";
        probeguard::writeAll(usageChannel, usage);
        return 2;
    }
    probeguard::AnswerChannel channel(answerChannel, reading->limitAnswers);
    const probeguard::ReadingGuard guard(channel, limits);
    return channel.finish(reading->answer()) ? 0 : 1;
}
