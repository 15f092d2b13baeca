/*
 * Checks the client that runs the probe as a child process, and the frame codec the two share. The
 * helpers turn a path, table or sheet into a Request, names() runs the program with it and decodes
 * what comes back into Names, and the tests compare names and failure texts. How the fake probe
 * behaves is set through environment variables that the child inherits, so a mode has to be set
 * before names() is called. Tests about timing build their own client with a short or long silence
 * limit in milliseconds; the others share m_fake.
 */
#include "datasource/probeclient.h"
#include "datasource/probeprotocol.h"
#include "datasource/sourcekinds.h"
#include "probetest.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <atomic>
#include <future>

using namespace Qt::StringLiterals;
using namespace lumacard;
using probeprotocol::Answer;
using probeprotocol::Names;
using probeprotocol::Request;

namespace {

Request accessTables(const QString& path, const QString& password)
{
    return probeRequest(Reading::Tables, {SourceKind::Access, path, password, {}});
}

// Access finds the table by its name; the 1 fills the number that a TableRef also holds.
Request accessFields(const QString& path, const QString& table, const QString& password)
{
    return probeRequest(Reading::Fields, {SourceKind::Access, path, password, {}}, {1, table});
}

Request workbookTables(const QString& path)
{
    return probeRequest(Reading::Tables, {SourceKind::Workbook, path, {}, {}});
}

// Sheets count from 1 and go to the probe as text, so sheet 3 becomes the operand "3".
Request headerRow(const QString& path, int sheet)
{
    return probeRequest(Reading::Fields, {SourceKind::Workbook, path, {}, {}}, {sheet, {}});
}

// The file is named twice: as the source's table file and as the name of the folder's single
// table, number 1.
Request folderFields(SourceKind kind, const QString& folder, const QString& file)
{
    return probeRequest(Reading::Fields, {kind, folder, {}, file}, {1, file});
}

} // namespace

class TestProbeClient : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this after every test function and data row, also after a failed one. The
    // variables belong to the whole test process, so a mode left set would steer the next test's
    // probe.
    void cleanup();
    void defaultProgramLiesBesideTheExecutable();
    void answersSurviveTheRoundTrip();
    void malformedAnswersAreRejected_data();
    void malformedAnswersAreRejected();
    void passwordGoesOnStandardInputOnly();
    void failedRunsGiveEmptyResults_data();
    void failedRunsGiveEmptyResults();
    void probeIsGivenTwoThirdsOfTheSilenceAsItsStallLimit();
    void silentProbeIsStoppedAtTheSilenceLimit();
    void probeThatKeepsTellingIsNotStopped();
    void cancelStopsARunningProbe();
    void crashingProbeEndsAtOnceAndQuietly();

private:
    const probe::ProbeClient m_fake{{probetest::fakeProbe()}};
};

void TestProbeClient::cleanup()
{
    qunsetenv("LUMACARD_FAKE_PROBE");
    qunsetenv("LUMACARD_FAKE_ANSWER");
}

void TestProbeClient::defaultProgramLiesBesideTheExecutable()
{
#ifdef Q_OS_WIN
    const QString name = u"/lumacard-probe.exe"_s;
#else
    const QString name = u"/lumacard-probe"_s;
#endif
    QCOMPARE(probe::ProbeClient().program(), QCoreApplication::applicationDirPath() + name);
}

// Encodes and decodes without running a process. The third name is a lone surrogate, which a
// conversion to UTF-8 would replace, and a progress frame stands before the answer, which the
// decoder has to pass over.
void TestProbeClient::answersSurviveTheRoundTrip()
{
    const TablesResult tables{true, {}, {u"学生"_s, u"q \"1\""_s, QString(QChar(0xD800))}};
    const auto decodedTables = probeprotocol::decodeTables(probeprotocol::encodeProgress(5) +
                                                           probeprotocol::encodeTables(tables));
    QVERIFY(decodedTables && decodedTables->opened);
    QCOMPARE(decodedTables->tables, tables.tables);

    // The empty cell in the middle must keep its place, or the cells after it would move to other
    // columns.
    const HeaderRowResult row{true, {}, {u" 姓名 "_s, QString(), u"x"_s}};
    const auto decodedRow = probeprotocol::decodeHeaderRow(probeprotocol::encodeHeaderRow(row));
    QVERIFY(decodedRow && decodedRow->opened);
    QCOMPARE(decodedRow->cells, row.cells);

    // A result that was not opened carries its error but never names.
    const auto failed = probeprotocol::decodeFields(
        probeprotocol::encodeFields({false, u"Not a valid password"_s, {u"leftover"_s}}));
    QVERIFY(failed && !failed->opened);
    QCOMPARE(failed->error, u"Not a valid password"_s);
    QVERIFY(failed->fields.isEmpty());
}

void TestProbeClient::malformedAnswersAreRejected_data()
{
    QTest::addColumn<QByteArray>("answer");
    const QByteArray fields = probeprotocol::encodeFields({true, {}, {u"a"_s}});
    // The offset below, 5 + 2 + 4 = 11, depends on the layout encodeFields() writes. If anything
    // ahead of the count changes size, the offset has to change with it, or this row damages
    // another byte.
    QByteArray wrongCount = fields;
    wrongCount[5 + 2 + 4] = 2; // two names said, one there
    QTest::newRow("nothing") << QByteArray();
    QTest::newRow("not a frame") << QByteArray("Segmentation fault");
    QTest::newRow("cut short") << fields.chopped(1);
    QTest::newRow("a byte after it") << fields + 'x';
    // A well-formed answer, but of another type than the Fields answer the test asks for.
    QTest::newRow("wrong list") << probeprotocol::encodeHeaderRow({true, {}, {u"a"_s}});
    QTest::newRow("a count past the names") << wrongCount;
    QTest::newRow("rows for names") << probeprotocol::encodeRowsEnd({true, {}, 0, false});
    // A valid frame that is no answer: progress alone must not count as a result.
    QTest::newRow("progress only") << probeprotocol::encodeProgress(1);
}

void TestProbeClient::malformedAnswersAreRejected()
{
    QFETCH(QByteArray, answer);
    probetest::fakeAnswer(answer);
    const Names result =
        m_fake.names(folderFields(SourceKind::TextFolder, u"/x/"_s, u"a.csv"_s), Answer::Fields);
    QVERIFY(!result.opened);
    QVERIFY(result.names.isEmpty());
    QCOMPARE(result.error, probe::failureText(probe::RunFailure::Malformed));
}

// In echo mode the fake probe answers with its command, its operands and, after "stdin:", what it
// read from standard input. Comparing the whole list therefore also shows that the password is in
// none of the operands.
void TestProbeClient::passwordGoesOnStandardInputOnly()
{
    probetest::fakeMode("echo");
    const QString password = u"s3cret;Provider=x 密码"_s;

    const Names tables = m_fake.names(accessTables(u"/data/a b.mdb"_s, password), Answer::Tables);
    QVERIFY(tables.opened);
    QCOMPARE(tables.names,
             QStringList({u"mdb-tables"_s, u"/data/a b.mdb"_s, u"stdin:"_s + password}));

    const Names fields =
        m_fake.names(accessFields(u"/a.mdb"_s, u"-t ]x"_s, password), Answer::Fields);
    QCOMPARE(fields.names,
             QStringList({u"mdb-fields"_s, u"/a.mdb"_s, u"-t ]x"_s, u"stdin:"_s + password}));

    // Without a password standard input is empty, which leaves the bare "stdin:".
    const Names row = m_fake.names(headerRow(u"/b.xls"_s, 3), Answer::HeaderRow);
    QCOMPARE(row.names, QStringList({u"xls-header-row"_s, u"/b.xls"_s, u"3"_s, u"stdin:"_s}));
}

void TestProbeClient::failedRunsGiveEmptyResults_data()
{
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<QString>("program");
    QTest::addColumn<probe::RunFailure>("failure");
    const QString fake = probetest::fakeProbe();
    QTest::newRow("crash") << QByteArray("crash") << fake << probe::RunFailure::Crashed;
    // The exit code outranks the answer: a complete answer followed by an error exit is still a
    // failure.
    QTest::newRow("error exit after an answer")
        << QByteArray("exit3") << fake << probe::RunFailure::Crashed;
    QTest::newRow("probe's stall limit")
        << QByteArray("stall") << fake << probe::RunFailure::Stalled;
    QTest::newRow("probe's memory limit, no answer")
        << QByteArray("memory-limit") << fake << probe::RunFailure::MemoryLimit;
    QTest::newRow("no such program")
        << QByteArray("echo") << u"/nonexistent/lumacard-probe"_s << probe::RunFailure::NotStarted;
}

void TestProbeClient::failedRunsGiveEmptyResults()
{
    QFETCH(QByteArray, mode);
    QFETCH(QString, program);
    QFETCH(probe::RunFailure, failure);
    const probe::ProbeClient client({program});
    probetest::fakeMode(mode.constData());

    const Names tables = client.names(accessTables(u"/a.mdb"_s, u"pw"_s), Answer::Tables);
    QVERIFY(!tables.opened);
    QVERIFY(tables.names.isEmpty());
    QCOMPARE(tables.error, probe::failureText(failure));
    const Names row = client.names(headerRow(u"/b.xls"_s, 1), Answer::HeaderRow);
    QVERIFY(!row.opened);
    QVERIFY(row.names.isEmpty());
    QCOMPARE(row.error, probe::failureText(failure));
}

// Two thirds of 4500 is 3000. As the probe's limit is the shorter one, a stalled probe can report
// that itself before the client ends it, and the user gets the Stalled text instead of TimeLimit.
void TestProbeClient::probeIsGivenTwoThirdsOfTheSilenceAsItsStallLimit()
{
    probetest::fakeMode("stall-given");
    const probe::ProbeClient client({probetest::fakeProbe(), 4500});
    QCOMPARE(
        client.names(folderFields(SourceKind::TextFolder, u"/x/"_s, u"a.csv"_s), Answer::Fields)
            .names,
        QStringList{u"3000"_s});
}

void TestProbeClient::silentProbeIsStoppedAtTheSilenceLimit()
{
    probetest::fakeMode("hang");
    const probe::ProbeClient client({probetest::fakeProbe(), 300});
    QElapsedTimer timer;
    timer.start();
    const Names result =
        client.names(folderFields(SourceKind::DBaseFolder, u"/x/"_s, u"a.dbf"_s), Answer::Fields);
    QVERIFY(!result.opened);
    QCOMPARE(result.error, probe::failureText(probe::RunFailure::TimeLimit));
    // Generous bound: only shows that the probe was ended instead of awaited.
    QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
}

// A probe that writes a progress frame now and then may take many times the silence limit.
void TestProbeClient::probeThatKeepsTellingIsNotStopped()
{
    // The run takes 1500 ms against a silence limit of 400 ms, so it can succeed only if the limit
    // starts again with each sign of life.
    probetest::fakeMode("slow");
    qputenv("LUMACARD_FAKE_SLOW_MS", "1500");
    const probe::ProbeClient client({probetest::fakeProbe(), 400});
    std::atomic<qint64> lastReport{0};
    const Names result =
        client.names(workbookTables(u"/b.xls"_s), Answer::Tables,
                     {nullptr, [&](const ReadingProgress& step) { lastReport = step.done; }});
    // Unset before the first check, because a failing QVERIFY returns at once and cleanup() does
    // not remove this variable.
    qunsetenv("LUMACARD_FAKE_SLOW_MS");
    QVERIFY2(result.opened, qPrintable(result.error));
    QCOMPARE(result.names.size(), 3); // the command line and standard input, as echo
    QVERIFY(lastReport > 0);          // the bytes the probe said it read
}

void TestProbeClient::cancelStopsARunningProbe()
{
    // Set before the reading: no probe runs (this one would answer).
    probetest::fakeMode("echo");
    CancelFlag early;
    early.cancel();
    const Names none = m_fake.names(workbookTables(u"/b.xls"_s), Answer::Tables, {&early, {}});
    QVERIFY(!none.opened);
    QCOMPARE(none.error, probe::cancelledText());

    // Set from another thread while the probe runs: the probe is ended, not awaited.
    probetest::fakeMode("hang");
    // With a silence limit of 60 s, an end within the 30 s checked below can come only from the
    // flag.
    const probe::ProbeClient client({probetest::fakeProbe(), 60000});
    CancelFlag flag;
    // Atomic, since the reading's thread writes these while the test's thread polls them.
    std::atomic<int> reports{0};
    std::atomic<bool> totalKnown{false};
    const ReadingControl control{&flag, [&](const ReadingProgress& step) {
                                     ++reports;
                                     if (step.total != 0)
                                         totalKnown = true;
                                 }};
    QElapsedTimer timer;
    timer.start();
    // The future is declared after everything the task refers to. It is destroyed first and waits
    // for the task, so the task cannot outlive those locals.
    auto reading = std::async(std::launch::async, [&] {
        return client.names(accessFields(u"/a.mdb"_s, u"T"_s, u"pw"_s), Answer::Fields, control);
    });
    // Waiting for a first report makes sure that the flag reaches a running probe and not one
    // still to be started.
    QTRY_VERIFY(reports > 0); // running, and telling so
    flag.cancel();
    const Names result = reading.get();
    QVERIFY(!result.opened);
    QCOMPARE(result.error, probe::cancelledText());
    QVERIFY(!totalKnown);
    // Generous bound: only shows that the probe was ended instead of awaited.
    QVERIFY2(timer.elapsed() < 30000, qPrintable(QString::number(timer.elapsed())));
}

// Starts the program directly instead of through ProbeClient, so that its exit status and its
// standard error can be looked at.
void TestProbeClient::crashingProbeEndsAtOnceAndQuietly()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the sanitizers report the fault themselves");
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    // Tested in a nested #if because a compiler without __has_feature could not parse the call in
    // the #elif.
    QSKIP("the sanitizers report the fault themselves");
#endif
#endif
    // No crash report and no debugger may hold the process or write anything.
    QProcess process;
    // Starts from a copy of the system environment, since setProcessEnvironment() replaces the
    // child's whole environment.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"LUMACARD_FAKE_PROBE"_s, u"crash"_s);
    process.setProcessEnvironment(environment);
    process.start(probetest::fakeProbe(), {u"mdb-tables"_s, u"/a.mdb"_s});
    QVERIFY(process.waitForStarted());
    // Ends the child's standard input, so a child that reads it to the end is not left waiting.
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitStatus(), QProcess::CrashExit);
    QCOMPARE(process.readAllStandardError(), QByteArray());
#ifdef Q_OS_WIN
    // exitCode() is a signed int and this value is above its range, hence the comparison as
    // unsigned numbers.
    QCOMPARE(quint32(process.exitCode()), quint32(0xC0000005)); // STATUS_ACCESS_VIOLATION
#endif
}

QTEST_GUILESS_MAIN(TestProbeClient)
#include "tst_probeclient.moc"
