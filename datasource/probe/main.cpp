// lumacard-probe: makes one reading of one database file and prints its answer on standard
// output (datasource/probeprotocol.h): the table or field names, the values of some fields of
// a table row by row, or several of these at once (a table's field names and first rows; the
// tables and the first one's field names and first rows). The program runs it once per
// reading, so that a file that upsets a reader library ends only this process.
//
//   lumacard-probe <command> <operands>
//   lumacard-probe preview <fields command> <its operands> <rows>
//   lumacard-probe overview <tables command> <its operands> <rows>
//
// The commands and their operands are those of the kinds' descriptions
// (datasource/sourcekinds.cpp), the readers behind them those of kindreaders.cpp. A
// password comes on standard input, never on the command line.
//
// Exit code 0 with an answer; 2 for a usage error, without an answer. A reading that stalls
// or passes the probe's memory limit ends with the limit's frame and exit code
// (probeprotocol.h, readingguard.h).

#include "datasource/probe/kindreaders.h"
#include "datasource/probe/probeprocess.h"
#include "datasource/probe/readingguard.h"
#include "datasource/probeprotocol.h"
#include "datasource/sourcekinds.h"
#include "datasource/sourcereader.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

using namespace lumacard;

namespace {

// The file descriptor calls, by the names of each system.
int duplicate(int fd)
{
#ifdef _WIN32
    return _dup(fd);
#else
    return dup(fd);
#endif
}

void redirect(int from, int to)
{
#ifdef _WIN32
    _dup2(from, to);
#else
    dup2(from, to);
#endif
}

void closeFile(int fd)
{
#ifdef _WIN32
    _close(fd);
#else
    close(fd);
#endif
}

// At most size bytes from fd; 0 at its end, below 0 when it cannot be read.
long long readSome(int fd, char* buffer, unsigned size)
{
#ifdef _WIN32
    return _read(fd, buffer, size);
#else
    return read(fd, buffer, size);
#endif
}

// Everything the libraries print goes nowhere; the answer goes to the saved stdout
// and a usage message to the saved stderr.
int keepChannels(int& usageChannel)
{
    std::fflush(stdout);
    std::fflush(stderr);
    const int answer = duplicate(1);
    usageChannel = duplicate(2);
#ifdef _WIN32
    const int nowhere = _open("NUL", _O_WRONLY);
    _setmode(answer, _O_BINARY);
    _setmode(0, _O_BINARY);
#else
    const int nowhere = open("/dev/null", O_WRONLY);
#endif
    if (nowhere >= 0) {
        redirect(nowhere, 1);
        redirect(nowhere, 2);
        closeFile(nowhere);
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
        const long long count = readSome(0, buffer, sizeof buffer);
        if (count <= 0)
            break;
        bytes.append(buffer, qsizetype(count));
        if (bytes.size() > qsizetype(1024) * 1024)
            break;
    }
    return QString::fromUtf8(bytes);
}

void writeUsage(int channel)
{
    QByteArray commands;
    for (const KindDescription& kind : kinds()) {
        for (const char* command : {kind.tablesCommand, kind.fieldsCommand, kind.rowsCommand}) {
            if (command)
                commands += (commands.isEmpty() ? "" : "|") + QByteArray(command);
        }
    }
    probeguard::writeAll(channel, "usage: lumacard-probe " + commands +
                                      " <operands>\n       lumacard-probe preview <fields "
                                      "command> <operands> <rows>\n       lumacard-probe overview "
                                      "<tables command> <operands> <rows>\n");
}

// The rows of the positions, up to the limit; false when the answer could not be written.
bool streamRows(const ProbeReading& reading, const TableRef& table,
                const probeprotocol::RowsOperands& rows, probeguard::AnswerChannel& channel)
{
    bool written = true;
    const qint64 limit = rows.limit;
    qint64 left = limit;
    const RowSink sink = [&](qint64 rowNumber, const QStringList& values) {
        written = channel.addRow(rowNumber, values);
        return written && (limit == 0 || --left > 0);
    };
    const RowsResult result =
        probe::readersOf(reading.source.kind).rows(reading.source, table, rows.positions, sink);
    return written && channel.finish(probeprotocol::encodeRowsEnd(result));
}

// A table's field names, then its first rows of every field (kMaxRowFields at most).
bool preview(const ProbeReading& reading, const TableRef& table, probeguard::AnswerChannel& channel)
{
    const probeprotocol::Answer answer = answerOf(*reading.kind, Reading::Fields);
    const QByteArray frame = probe::readersOf(reading.source.kind).fields(reading.source, table);
    const std::optional<probeprotocol::Names> names = probeprotocol::decodeNames(frame, answer);
    const qsizetype columns =
        names && names->opened ? previewColumns(*reading.kind, names->names) : 0;
    if (columns == 0)
        return channel.finish(frame);
    probeprotocol::RowsOperands rows{{}, reading.rows.limit};
    for (int position = 0; position < columns; ++position)
        rows.positions.append(position);
    return channel.send(frame) && streamRows(reading, table, rows, channel);
}

bool answer(const ProbeReading& reading, probeguard::AnswerChannel& channel)
{
    const probe::KindReaders& readers = probe::readersOf(reading.source.kind);
    switch (reading.reading) {
    case Reading::Tables:
        return channel.finish(readers.tables(reading.source));
    case Reading::Fields:
        return channel.finish(readers.fields(reading.source, reading.table));
    case Reading::Rows:
        return streamRows(reading, reading.table, reading.rows, channel);
    case Reading::Preview:
        return preview(reading, reading.table, channel);
    case Reading::Overview:
        break;
    }
    const QByteArray frame = readers.tables(reading.source);
    const std::optional<TablesResult> tables = probeprotocol::decodeTables(frame);
    if (!tables || !tables->opened || tables->tables.isEmpty())
        return channel.finish(frame);
    return channel.send(frame) && preview(reading, firstTableOf(tables->tables), channel);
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

    std::optional<ProbeReading> reading = probeReadingOf(args);
    if (!reading) {
        writeUsage(usageChannel);
        return 2;
    }
    probeguard::AnswerChannel channel(answerChannel);
    const probeguard::ReadingGuard guard(channel, limits);
    // Read only once the guard holds the reading to its limits: it may never come.
    if (reading->kind->password)
        reading->source.password = readPassword();
    return answer(*reading, channel) ? 0 : 1;
}
