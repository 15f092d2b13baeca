// lumacard-probe as a program: its command line, what it prints, its limits, and the
// damaged databases that once made it crash, hang or take all memory.

#include "datasource/probeclient.h"
#include "datasource/probeprotocol.h"
#include "datasource/sourcekinds.h"
#include "probetest.h"
#include "testfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QtEndian>

using namespace Qt::StringLiterals;
using namespace lumacard;

namespace {

// What one run of the probe gave. The exit code stays -1 if the probe did not start, crashed or
// did not end in time, so a test that compares it with the expected code fails in all of these
// cases.
struct Run
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Limits handed to the probe through its environment. At 0, runProbe does not set the variable.
struct Limits
{
    int stallMilliseconds = 0; // 0: the probe's own
    int mebibytes = 0;
};

// Runs the probe to its end; stdin stays open when input is nullopt (a password that
// never comes).
Run runProbe(const QStringList& arguments, const std::optional<QByteArray>& input = QByteArray(),
             const Limits& limits = {})
{
    // The system's environment is the base, so the probe starts with all that it would have
    // otherwise and the limits are only added to it.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (limits.stallMilliseconds > 0)
        environment.insert(QString::fromLatin1(probeprotocol::stallLimitVariable),
                           QString::number(limits.stallMilliseconds));
    if (limits.mebibytes > 0)
        environment.insert(QString::fromLatin1(probeprotocol::memoryLimitVariable),
                           QString::number(limits.mebibytes));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(probetest::realProbe(), arguments);
    Run run;
    if (!process.waitForStarted())
        return run;
    // An empty input, the default, still closes stdin, so the probe reads an empty password and
    // goes on. Only nullopt leaves it waiting.
    if (input) {
        process.write(*input);
        // Closing the channel marks the end of the password; QProcess sends what was written
        // before it closes.
        process.closeWriteChannel();
    }
    // Half a minute is the most a run may take. If it is still going then, or was ended by a
    // crash, the result keeps its -1, and the destructor of QProcess kills a probe that is still
    // running.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// A record is its type and the length of its data, two bytes each with the low byte first, and
// then the data. With no data, record(0x000A, {}) is the four bytes 0A 00 00 00.
QByteArray record(quint16 type, const QByteArray& data)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(type, bytes.data());
    // The length field has 16 bits, so the data must stay below 65,536 bytes.
    qToLittleEndian(quint16(data.size()), bytes.data() + 2);
    return bytes + data;
}

// Low byte first on any machine: le16(936) is A8 03, since 936 is 3 * 256 + 168.
QByteArray le16(quint16 value)
{
    QByteArray bytes(2, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// An Excel 2.1 file: one sheet, "ID" in A1.
QByteArray excel21File()
{
    // The file is a plain run of records, and their order matters. In the fourth, the byte '\x02'
    // is the length of "ID", so a longer text needs another value there.
    return record(0x0009, le16(2) + le16(0x10)) + record(0x0042, le16(936)) +
           record(0x0000, le16(0) + le16(1) + le16(0) + le16(1)) +
           record(0x0004, le16(0) + le16(0) + QByteArray(3, '\0') + '\x02' + "ID") +
           record(0x000A, {});
}

// Returns false if the fixture is missing or the target exists already; the callers check it, so a
// test does not go on without its file.
bool copyFixture(const QString& fixture, const QString& target)
{
    return QFile::copy(probetest::dataDir() + u'/' + fixture, target);
}

} // namespace

// Most tests run the real program through runProbe and decode its output with the functions the
// main program uses. The exceptions are the test of file names, which goes through ProbeClient,
// and the slow reading, which needs a QProcess of its own. There is no cleanup between tests:
// files written to the shared directory stay until the object is destroyed.
class TestProbe : public QObject
{
    Q_OBJECT
private slots:
    void usageErrorsGiveNoAnswer_data();
    void usageErrorsGiveNoAnswer();
    void damagedFilesGiveOneQuietAnswer_data();
    void damagedFilesGiveOneQuietAnswer();
    void everyReaderOpensFilesByAnyName_data();
    void everyReaderOpensFilesByAnyName();
    void limitsEndAReadingWithTheirAnswer_data();
    void limitsEndAReadingWithTheirAnswer();
    void eachCommandAnswersInItsKind_data();
    void eachCommandAnswersInItsKind();
    void readingThatMovesOutlivesItsStallLimit();
    void damagedDatabasesEndCleanly_data();
    void damagedDatabasesEndCleanly();

private:
    QTemporaryDir m_dir;
};

void TestProbe::usageErrorsGiveNoAnswer_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("nothing") << QStringList();
    QTest::newRow("unknown command") << QStringList{u"mdb-drop"_s, u"/x.mdb"_s};
    // The table's name is missing after the path.
    QTest::newRow("operand missing") << QStringList{u"mdb-fields"_s, u"/x.mdb"_s};
    // A password is not an operand: it goes to the probe's stdin, so a third argument here is one
    // too many.
    QTest::newRow("operand too many") << QStringList{u"xls-tables"_s, u"/x.xls"_s, u"pw"_s};
    // Sheets are counted from 1.
    QTest::newRow("sheet 0") << QStringList{u"xls-header-row"_s, u"/x.xls"_s, u"0"_s};
    // The whole operand has to be a number; "1x" is not read as 1.
    QTest::newRow("sheet not a number") << QStringList{u"xls-header-row"_s, u"/x.xls"_s, u"1x"_s};
    // "preview" goes in front of another command with its operands and needs a number of rows
    // after them. Here the last "1" is the sheet.
    QTest::newRow("preview without its rows")
        << QStringList{u"preview"_s, u"xls-header-row"_s, u"/x.xls"_s, u"1"_s};
    QTest::newRow("preview of 0 rows")
        << QStringList{u"preview"_s, u"xls-header-row"_s, u"/x.xls"_s, u"1"_s, u"0"_s};
    // A listing of tables has no rows to preview, so the prefix is refused although the number of
    // rows is there.
    QTest::newRow("preview of a listing")
        << QStringList{u"preview"_s, u"xls-tables"_s, u"/x.xls"_s, u"5"_s};
    QTest::newRow("overview of a table")
        << QStringList{u"overview"_s, u"text-fields"_s, u"/x/"_s, u"a.csv"_s, u"5"_s};
}

void TestProbe::usageErrorsGiveNoAnswer()
{
    QFETCH(QStringList, arguments);
    const Run run = runProbe(arguments);
    // Exit code 2 and an empty stdout set a wrong command line apart from a file that cannot be
    // read, which gives exit code 0 and an answer.
    QCOMPARE(run.exitCode, 2);
    QVERIFY(run.out.isEmpty());
}

void TestProbe::damagedFilesGiveOneQuietAnswer_data()
{
    QTest::addColumn<QStringList>("arguments");
    const QString data = probetest::dataDir();
    // The rows cover all three kinds of answer that the test below decodes: tables, fields and a
    // header row.
    QTest::newRow("zero-byte database")
        << QStringList{u"mdb-tables"_s, data + u"/mdb/gen_zero_bytes.mdb"_s};
    QTest::newRow("missing database")
        << QStringList{u"mdb-fields"_s, data + u"/mdb/none.mdb"_s, u"T"_s};
    QTest::newRow("not a workbook")
        << QStringList{u"xls-header-row"_s, data + u"/xls/gen_not_a_workbook.xls"_s, u"1"_s};
    QTest::newRow("a cut .xlsx") << QStringList{u"xlsx-header-row"_s, data + u"/xlsx/cut.xlsx"_s,
                                                u"1"_s};
}

void TestProbe::damagedFilesGiveOneQuietAnswer()
{
    QFETCH(QStringList, arguments);
    // The password is sent only to look for it later: it must not turn up in the output, not even
    // within an error text.
    const Run run = runProbe(arguments, "secret");
    // A file that cannot be opened is an ordinary result for the probe, so it ends with 0 and the
    // reason is in the answer.
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.err.isEmpty(), run.err.constData());
    const QString command = arguments.front();
    // Empty means that the output could not be decoded at all, which is a different failure from
    // an answer that says the file was opened.
    std::optional<bool> opened;
    // The end of the command's name tells which decoder fits; whatever is neither a listing nor a
    // header row is decoded as fields.
    if (command.endsWith(u"-tables"_s)) {
        if (const auto answer = probeprotocol::decodeTables(run.out))
            opened = answer->opened;
    } else if (command.endsWith(u"-header-row"_s)) {
        if (const auto answer = probeprotocol::decodeHeaderRow(run.out))
            opened = answer->opened;
    } else if (const auto answer = probeprotocol::decodeFields(run.out)) {
        opened = answer->opened;
    }
    // Checked before the value is used on the next line; on failure the raw output is shown.
    QVERIFY2(opened.has_value(), run.out.constData());
    QVERIFY(!*opened);
    QVERIFY(!run.out.contains("secret"));
}

void TestProbe::everyReaderOpensFilesByAnyName_data()
{
    QTest::addColumn<QString>("folder");
    QTest::newRow("Chinese") << u"照片资料 2024"_s;
    // Hangul and the check mark have no form in code page 936.
    QTest::newRow("beyond the ANSI code page") << u"사진 ✓ 照片"_s;
}

// The name goes on the probe's command line and through each reader to the file;
// a library that opens files by narrow names gets one that Windows can open.
void TestProbe::everyReaderOpensFilesByAnyName()
{
    QFETCH(QString, folder);
    // A directory of its own for each row, apart from m_dir, so the folder can always be created
    // and the copies find no files in their way.
    QTemporaryDir base;
    QVERIFY(QDir(base.path()).mkdir(folder));
    // The separator at the end is needed twice: file names are simply appended to this text, and
    // the text and dBase readers get it as the folder to open.
    const QString dir = QDir::toNativeSeparators(base.filePath(folder)) + QDir::separator();
    QVERIFY(copyFixture(u"mdb/V2003_with-password.mdb"_s, dir + u"学生.mdb"_s));
    QVERIFY(copyFixture(u"xls/gen_workbook_order.xls"_s, dir + u"名单.xls"_s));
    QVERIFY(copyFixture(u"text/gen_people_gbk.csv"_s, dir + u"人员.csv"_s));
    QVERIFY(copyFixture(u"dbf/gen_staff_lo.dbf"_s, dir + u"员工.dbf"_s));
    QVERIFY(copyFixture(u"xlsx/lo_roster.xlsx"_s, dir + u"名单.xlsx"_s));
    QVERIFY(copyFixture(u"mdb/linkerTestV2007.accdb"_s, dir + u"学生.accdb"_s));
    QFile old(dir + u"旧表.xls"_s);
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write(excel21File()) > 0);
    // Closing writes out what QFile still holds, so the probe finds the complete file.
    old.close();

    const probe::ProbeClient probe;
    // The only source here with a password; opening it shows that the password arrives as well as
    // the name.
    const Source database{SourceKind::Access, dir + u"学生.mdb"_s, u"password"_s, {}};
    const probeprotocol::Names tables =
        probe.names(probeRequest(Reading::Tables, database), probeprotocol::Answer::Tables);
    QVERIFY2(tables.opened, qPrintable(tables.error));
    QCOMPARE(tables.names.size(), 1);
    QCOMPARE(tables.names[0], u"Table1"_s);
    const probeprotocol::Names columns = probe.names(
        probeRequest(Reading::Fields, database, {1, u"Table1"_s}), probeprotocol::Answer::Fields);
    QCOMPARE(columns.names, (QStringList{u"ID"_s, u"Data"_s}));

    const probeprotocol::Names sheets = probe.names(
        probeRequest(Reading::Tables, {SourceKind::Workbook, dir + u"名单.xls"_s, {}, {}}),
        probeprotocol::Answer::Tables);
    QVERIFY2(sheets.opened, qPrintable(sheets.error));
    QCOMPARE(sheets.names.size(), 3);
    // The sheet is given by its number alone, with no name. The old format has one sheet, and its
    // only cell is the header.
    const probeprotocol::Names legacy = probe.names(
        probeRequest(Reading::Fields, {SourceKind::Workbook, dir + u"旧表.xls"_s, {}, {}}, {1, {}}),
        probeprotocol::Answer::HeaderRow);
    QVERIFY2(legacy.opened, qPrintable(legacy.error));
    QCOMPARE(legacy.names, QStringList{u"ID"_s});

    const probeprotocol::Names ace = probe.names(
        probeRequest(Reading::Tables, {SourceKind::Access, dir + u"学生.accdb"_s, {}, {}}),
        probeprotocol::Answer::Tables);
    // Without a separate check of "opened": a failed reading could not give this list of names.
    QCOMPARE(ace.names, QStringList{u"Table1"_s});
    const Source workbook2007{SourceKind::OpenXmlWorkbook, dir + u"名单.xlsx"_s, {}, {}};
    const probeprotocol::Names sheets2007 =
        probe.names(probeRequest(Reading::Tables, workbook2007), probeprotocol::Answer::Tables);
    QVERIFY2(sheets2007.opened, qPrintable(sheets2007.error));
    QCOMPARE(sheets2007.names.size(), 6);
    const probeprotocol::Names header2007 = probe.names(
        probeRequest(Reading::Fields, workbook2007, {1, {}}), probeprotocol::Answer::HeaderRow);
    // value() gives an empty text if the list is too short, so a failed reading ends in a failed
    // comparison and not in an access past the end.
    QCOMPARE(header2007.names.value(1), u"姓名"_s);

    // For these two kinds the source is the folder, and the file in it is named both in the source
    // and in the table reference.
    const auto fieldsOf = [&](SourceKind kind, const QString& file) {
        return probe.names(probeRequest(Reading::Fields, {kind, dir, {}, file}, {1, file}),
                           probeprotocol::Answer::Fields);
    };
    const probeprotocol::Names text = fieldsOf(SourceKind::TextFolder, u"人员.csv"_s);
    QVERIFY2(text.opened, qPrintable(text.error));
    QCOMPARE(text.names.value(1), u"姓名"_s);
    const probeprotocol::Names dbf = fieldsOf(SourceKind::DBaseFolder, u"员工.dbf"_s);
    QVERIFY2(dbf.opened, qPrintable(dbf.error));
    QCOMPARE(dbf.names, (QStringList{u"ID"_s, u"NAME"_s, u"DEPT"_s, u"SALARY"_s}));
}

void TestProbe::limitsEndAReadingWithTheirAnswer_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("closeInput");
    QTest::addColumn<int>("milliseconds");
    QTest::addColumn<int>("mebibytes");
    QTest::addColumn<probeprotocol::Limit>("limit");
    // An intact database, so only the limits can end these readings.
    const QString database = probetest::dataDir() + u"/mdb/testV1997.mdb"_s;
    // With stdin left open the probe waits for a password, and nothing moves until the 300
    // milliseconds are over.
    QTest::newRow("stall: the password never comes")
        << QStringList{u"mdb-tables"_s, database} << false << 300 << 0
        << probeprotocol::Limit::Stall;
    // A running program already takes more than 1 MiB, so the limit is passed whatever the file
    // holds. The stall limit is left alone here, and stdin is closed so that the probe does not
    // wait.
    QTest::newRow("memory: already past the limit")
        << QStringList{u"mdb-fields"_s, database, u"Table1"_s} << true << 0 << 1
        << probeprotocol::Limit::Memory;
}

void TestProbe::limitsEndAReadingWithTheirAnswer()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, closeInput);
    QFETCH(int, milliseconds);
    QFETCH(int, mebibytes);
    QFETCH(probeprotocol::Limit, limit);
    const Run run = runProbe(arguments, closeInput ? std::optional(QByteArray()) : std::nullopt,
                             {milliseconds, mebibytes});
    // Each limit has its own exit code, so the caller can tell which one ended the reading even
    // without decoding the output.
    QCOMPARE(run.exitCode, limit == probeprotocol::Limit::Stall
                               ? probeprotocol::stallLimitExitCode
                               : probeprotocol::memoryLimitExitCode);
    // Compared at the end only, so this line would allow output before the limit's answer; the
    // decoding below then requires the output as a whole to be valid.
    QVERIFY(run.out.endsWith(probeprotocol::encodeLimit(limit)));
    // Stays empty if the output cannot be decoded, while "opened" starts as true so that only a
    // decoded answer can make it false.
    std::optional<QString> error;
    bool opened = true;
    if (arguments.front().endsWith(u"-tables"_s)) {
        if (const auto answer = probeprotocol::decodeTables(run.out))
            std::tie(error, opened) = std::pair(answer->error, answer->opened);
    } else if (const auto answer = probeprotocol::decodeFields(run.out)) {
        std::tie(error, opened) = std::pair(answer->error, answer->opened);
    }
    QVERIFY2(error, run.out.constData());
    QVERIFY(!opened);
    // The text for the user is the same one that the program has for this limit.
    QCOMPARE(*error, probeprotocol::limitText(limit));
}

void TestProbe::eachCommandAnswersInItsKind_data()
{
    QTest::addColumn<SourceKind>("kind");
    QTest::addColumn<Reading>("reading");
    // The rows come from the program's own table of kinds, so a kind added there is tested without
    // a change here. command() gives null for a reading that a kind does not have, and such a pair
    // gets no row.
    for (const KindDescription& kind : kinds()) {
        for (const Reading reading : {Reading::Tables, Reading::Fields}) {
            if (const char* command = kind.command(reading))
                QTest::newRow(command) << kind.kind << reading;
        }
    }
}

// The probe answers each command in the kind that the program decodes for it: here, that
// the file is missing.
void TestProbe::eachCommandAnswersInItsKind()
{
    QFETCH(SourceKind, kind);
    QFETCH(Reading, reading);
    // The one source serves every kind: its path leads to a folder that was never created, and
    // tableFile is filled in for the kinds that read a file in a folder.
    const Source source{kind, m_dir.path() + u"/none/"_s, {}, u"none"_s};
    const probeprotocol::Request request = probeRequest(reading, source, {1, u"none"_s});
    // The command line is built by probeRequest as it is for the program, so a mismatch between
    // the two sides would show up here.
    const Run run = runProbe(QStringList{request.command} + request.operands);
    QCOMPARE(run.exitCode, 0);
    std::optional<bool> opened;
    // The program's own choice of decoder is what is tested. If the probe answered in another
    // kind, nothing would be decoded, "opened" would stay empty and the check after the switch
    // would fail.
    switch (answerOf(describe(kind), reading)) {
    case probeprotocol::Answer::Tables:
        if (const auto answer = probeprotocol::decodeTables(run.out))
            opened = answer->opened;
        break;
    case probeprotocol::Answer::Fields:
        if (const auto answer = probeprotocol::decodeFields(run.out))
            opened = answer->opened;
        break;
    case probeprotocol::Answer::HeaderRow:
        if (const auto answer = probeprotocol::decodeHeaderRow(run.out))
            opened = answer->opened;
        break;
    }
    QVERIFY2(opened, run.out.constData());
    QVERIFY(!*opened);
}

// The rows wait in the pipe while the program is slow to take them: the probe, blocked in
// its writes, has not stalled, and its reading goes on for many times its stall limit.
void TestProbe::readingThatMovesOutlivesItsStallLimit()
{
    QByteArray text = "id,name\n";
    // 100,000 records, far more output than a pipe holds, so the probe has to wait until somebody
    // reads.
    for (int i = 1; i <= 100000; ++i)
        text += QByteArray::number(i) + ",name " + QByteArray::number(i) + '\n';
    testing::writeFile(m_dir, u"long.csv"_s, text);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // 200 milliseconds; the slow part of the loop below lasts six times as long.
    environment.insert(QString::fromLatin1(probeprotocol::stallLimitVariable), u"200"_s);
    QProcess process;
    process.setProcessEnvironment(environment);
    // The fields are asked for in reverse, "1,0", so each row arrives as the name and then the id.
    // The sink compares them in that order.
    process.start(probetest::realProbe(),
                  {u"text-rows"_s, m_dir.path() + u'/', u"long.csv"_s, u"1,0"_s});
    QVERIFY(process.waitForStarted());
    process.closeWriteChannel();
    QElapsedTimer timer;
    timer.start();
    probeprotocol::RowsDecoder decoder(2);
    qint64 lastRow = 0;
    // The header is row 1, so row n holds record n - 1: row 2 must be "name 1" and "1". A row with
    // other values makes the sink return false, and the counts below would no longer fit.
    const RowSink sink = [&](qint64 row, const QStringList& values) {
        lastRow = row;
        return values == QStringList{u"name %1"_s.arg(row - 1), QString::number(row - 1)};
    };
    // A slow reader for about a second, then a quick one.
    while (process.state() != QProcess::NotRunning || process.bytesAvailable() > 0) {
        // One read of at most 4096 bytes every 100 milliseconds makes about twelve reads, some
        // 49,000 bytes, so most of the rows are still to come when the quick part begins.
        if (timer.elapsed() < 1200) {
            QThread::msleep(100);
            decoder.feed(process.read(4096), sink);
        } else {
            // No event loop runs here, so it is this call that lets QProcess take in new output
            // and notice that the probe has ended; the loop needs it to finish.
            process.waitForReadyRead(100);
            decoder.feed(process.readAll(), sink);
        }
    }
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(decoder.finish(), probeprotocol::RowsDecoder::State::Finished);
    QVERIFY2(decoder.result().error.isEmpty(), qPrintable(decoder.result().error));
    QCOMPARE(decoder.result().rowsRead, 100000);
    // 100,000 records and the header line above them.
    QCOMPARE(lastRow, 100001);
}

void TestProbe::damagedDatabasesEndCleanly_data()
{
    QTest::addColumn<QString>("name");
    const QStringList names = probetest::damagedDatabaseNames();
    // Without any rows the test would have nothing to run, so an empty list is made a failure.
    QVERIFY(!names.isEmpty());
    for (const QString& name : names)
        QTest::newRow(qPrintable(name)) << name;
}

void TestProbe::damagedDatabasesEndCleanly()
{
    QFETCH(QString, name);
    const std::optional<probetest::DamagedDatabase> damaged = probetest::damagedDatabase(name);
    QVERIFY2(damaged, qPrintable(name));
    // Each data row writes its database under the same name, so the directory holds one damaged
    // file at a time.
    const QString path = testing::writeFile(m_dir, u"damaged.mdb"_s, damaged->bytes);
    // The order is fixed: the command, the path, the table if the command takes one, and the field
    // positions for a reading of rows.
    QStringList arguments{damaged->command, path};
    if (!damaged->table.isEmpty())
        arguments.append(damaged->table);
    // Two fields, which is the number the RowsDecoder below is created with.
    if (damaged->command == u"mdb-rows"_s)
        arguments.append(u"0,1"_s);

    const QByteArray password = damaged->password.toUtf8();
    // Five seconds for the stall limit, while the memory limit stays the probe's own. A reading
    // ended by either one has an exit code of its own and fails the check for 0.
    const Run run = runProbe(arguments, password, {5000, 0});
    // A damaged file that once sent a reader round in circles ends well within the stall
    // limit (and a margin for starting).
    QVERIFY2(run.exitCode == 0, qPrintable(damaged->description));
    QVERIFY(run.err.isEmpty());
    // Some damage does not keep the file from being read. The output must then be the same, byte
    // for byte, as that for the base file, which takes the damaged one's place as the path; no
    // error is expected and the checks below are skipped.
    if (damaged->readsAsBase) {
        arguments[1] = damaged->base;
        QCOMPARE(run.out, runProbe(arguments, password).out);
        return;
    }
    // A clean failure: one well-formed answer that says why.
    QString error;
    if (damaged->command == u"mdb-tables"_s) {
        const auto answer = probeprotocol::decodeTables(run.out);
        QVERIFY(answer && !answer->opened);
        error = answer->error;
    } else if (damaged->command == u"mdb-fields"_s) {
        const auto answer = probeprotocol::decodeFields(run.out);
        QVERIFY(answer && !answer->opened);
        error = answer->error;
    } else {
        // A reading of rows has no "opened" flag: its error comes with the decoder's result. Rows
        // before the error are allowed, so the sink takes them all, but the answer still has to be
        // complete for the state to be Finished.
        probeprotocol::RowsDecoder decoder(2);
        decoder.feed(run.out, [](qint64, const QStringList&) { return true; });
        QCOMPARE(decoder.finish(), probeprotocol::RowsDecoder::State::Finished);
        error = decoder.result().error;
    }
    QVERIFY(!error.isEmpty());
}

// A QCoreApplication is enough to run the probe and wait for it; the .moc file belongs to the
// Q_OBJECT class declared above.
QTEST_GUILESS_MAIN(TestProbe)
#include "tst_probe.moc"
