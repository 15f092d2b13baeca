/*
 * Runs the probe client against a fake probe program and checks what comes back for good answers,
 * bad answers, failed runs, time limits and cancelling. A test picks the fake's behaviour by mode
 * or by a ready answer, calls one of the client's reading functions, and compares the result's
 * opened flag, list and error text. The program path, the time limit and the environment variables
 * belong to the whole process, so a test that changes the path puts it back, and the rest is reset
 * after each test. Two tests go around the client: one calls the encoders and decoders directly,
 * one starts the fake itself.
 */
#include "datasource/probeclient.h"
#include "datasource/probeprotocol.h"
#include "probetest.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <atomic>
#include <future>

using namespace Qt::StringLiterals;
using namespace lumacard;

class TestProbeClient : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void defaultProgramLiesBesideTheExecutable();
    void answersSurviveTheRoundTrip();
    void malformedAnswersAreRejected_data();
    void malformedAnswersAreRejected();
    void passwordGoesOnStandardInputOnly();
    void failedRunsGiveEmptyResults_data();
    void failedRunsGiveEmptyResults();
    void probeIsGivenTwoThirdsOfTheTimeLimit();
    void hangingProbeIsStoppedAtTheTimeLimit();
    void cancelStopsARunningProbe();
    void crashingProbeEndsAtOnceAndQuietly();
};

void TestProbeClient::initTestCase()
{
    // Holds for the whole run, since it is set once; a test that sets another program has to
    // restore this one for the tests after it.
    probe::setProbeProgram(probetest::fakeProbe());
}

void TestProbeClient::cleanup()
{
    // Child processes inherit these variables, so a mode or answer left behind would steer the
    // probe of the next test.
    qunsetenv("LUMACARD_FAKE_PROBE");
    qunsetenv("LUMACARD_FAKE_ANSWER");
    probe::setProbeTimeout(15000);
}

void TestProbeClient::defaultProgramLiesBesideTheExecutable()
{
    const QString fake = probe::probeProgram();
    // An empty path selects the default again, which is the executable's own folder plus the
    // platform's file name.
    probe::setProbeProgram(QString());
#ifdef Q_OS_WIN
    const QString name = u"/lumacard-probe.exe"_s;
#else
    const QString name = u"/lumacard-probe"_s;
#endif
    QCOMPARE(probe::probeProgram(), QCoreApplication::applicationDirPath() + name);
    probe::setProbeProgram(fake);
}

void TestProbeClient::answersSurviveTheRoundTrip()
{
    // The Chinese name and the embedded quotes need proper encoding and escaping; a plain ASCII
    // name would not show a loss.
    const readers::TablesResult tables{
        true, {}, {{u"TABLE"_s, u"学生"_s}, {u"VIEW"_s, u"q \"1\""_s}}};
    const auto decodedTables = probeprotocol::decodeTables(probeprotocol::encodeTables(tables));
    QVERIFY(decodedTables && decodedTables->opened);
    QCOMPARE(decodedTables->rows.size(), 2);
    QCOMPARE(decodedTables->rows[1].tableType, u"VIEW"_s);
    QCOMPARE(decodedTables->rows[1].tableName, u"q \"1\""_s);

    // The blanks around the first name must survive, so nothing may trim. QString compares null
    // and empty as equal, so the middle cell may come back as either.
    const readers::HeaderRowResult row{true, {}, {u" 姓名 "_s, QString(), u"x"_s}};
    const auto decodedRow = probeprotocol::decodeHeaderRow(probeprotocol::encodeHeaderRow(row));
    QVERIFY(decodedRow && decodedRow->opened);
    QCOMPARE(decodedRow->cells, row.cells);

    // A result that was not opened carries its error but never names.
    const auto failed = probeprotocol::decodeFields(
        R"({"opened":false,"error":"Not a valid password","fields":["leftover"]})");
    QVERIFY(failed && !failed->opened);
    QCOMPARE(failed->error, u"Not a valid password"_s);
    QVERIFY(failed->fields.isEmpty());
}

void TestProbeClient::malformedAnswersAreRejected_data()
{
    // The first three rows are no complete JSON. The others parse, but break the expected shape:
    // an object with exactly the keys opened, error and the list that belongs to the command,
    // holding strings only.
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("nothing") << QByteArray();
    QTest::newRow("not JSON") << QByteArray("Segmentation fault");
    QTest::newRow("cut short") << QByteArray(R"({"opened":true,"error":"","fields":["a")");
    QTest::newRow("array") << QByteArray(R"([true,"",["a"]])");
    QTest::newRow("missing error") << QByteArray(R"({"opened":true,"fields":["a"]})");
    QTest::newRow("extra key") << QByteArray(R"({"opened":true,"error":"","fields":[],"x":1})");
    // A list under the key of a header row answer must not pass for a list of fields.
    QTest::newRow("wrong list") << QByteArray(R"({"opened":true,"error":"","cells":["a"]})");
    QTest::newRow("opened as text") << QByteArray(R"({"opened":"true","error":"","fields":[]})");
    QTest::newRow("number as a name") << QByteArray(R"({"opened":true,"error":"","fields":[1]})");
    QTest::newRow("null as a name") << QByteArray(R"({"opened":true,"error":"","fields":[null]})");
}

void TestProbeClient::malformedAnswersAreRejected()
{
    QFETCH(QByteArray, answer);
    probetest::fakeAnswer(answer);
    // The path does not matter here, because the fake gives the prepared bytes whatever it is
    // asked.
    const readers::FieldsResult result = probe::textFields(u"/x/"_s, u"a.csv"_s);
    QVERIFY(!result.opened);
    QVERIFY(result.fields.isEmpty());
    QCOMPARE(result.error, probe::failureText(probe::RunFailure::Malformed));
}

void TestProbeClient::passwordGoesOnStandardInputOnly()
{
    // In this mode the fake returns its arguments as names, then "stdin:" followed by what it read
    // from standard input.
    probetest::fakeMode("echo");
    const QString password = u"s3cret;Provider=x 密码"_s;

    const readers::TablesResult tables = probe::mdbTables(u"/data/a b.mdb"_s, password);
    QVERIFY(tables.opened);
    QStringList seen;
    for (const readers::SchemaRow& row : tables.rows)
        seen.append(row.tableName);
    // The comparison covers the whole list, so a password that also went out as an argument would
    // show up as an extra entry.
    QCOMPARE(seen, QStringList({u"mdb-tables"_s, u"/data/a b.mdb"_s, u"stdin:"_s + password}));

    const readers::FieldsResult fields = probe::mdbFields(u"/a.mdb"_s, u"-t ]x"_s, password);
    QCOMPARE(fields.fields,
             QStringList({u"mdb-fields"_s, u"/a.mdb"_s, u"-t ]x"_s, u"stdin:"_s + password}));

    // The sheet number travels as decimal text, and without a password nothing follows "stdin:".
    const readers::HeaderRowResult row = probe::xlsHeaderRow(u"/b.xls"_s, 3);
    QCOMPARE(row.cells, QStringList({u"xls-header-row"_s, u"/b.xls"_s, u"3"_s, u"stdin:"_s}));
}

void TestProbeClient::failedRunsGiveEmptyResults_data()
{
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<QString>("program");
    QTest::addColumn<probe::RunFailure>("failure");
    const QString fake = probetest::fakeProbe();
    QTest::newRow("crash") << QByteArray("crash") << fake << probe::RunFailure::Crashed;
    // The exit code outweighs the answer: a run that ends with an error counts as crashed even if
    // it wrote a result first.
    QTest::newRow("error exit after an answer")
        << QByteArray("exit3") << fake << probe::RunFailure::Crashed;
    QTest::newRow("probe's time limit")
        << QByteArray("time-limit") << fake << probe::RunFailure::TimeLimit;
    QTest::newRow("probe's memory limit, no answer")
        << QByteArray("memory-limit") << fake << probe::RunFailure::MemoryLimit;
    // The mode has no effect in this row, since no process starts.
    QTest::newRow("no such program")
        << QByteArray("echo") << u"/nonexistent/lumacard-probe"_s << probe::RunFailure::NotStarted;
}

void TestProbeClient::failedRunsGiveEmptyResults()
{
    QFETCH(QByteArray, mode);
    QFETCH(QString, program);
    QFETCH(probe::RunFailure, failure);
    const QString fake = probe::probeProgram();
    probe::setProbeProgram(program);
    probetest::fakeMode(mode.constData());

    // Two commands with different result types are tried, as each has to turn the same failure
    // into its own empty result.
    const readers::TablesResult tables = probe::mdbTables(u"/a.mdb"_s, u"pw"_s);
    QVERIFY(!tables.opened);
    QVERIFY(tables.rows.isEmpty());
    QCOMPARE(tables.error, probe::failureText(failure));
    const readers::HeaderRowResult row = probe::xlsHeaderRow(u"/b.xls"_s, 1);
    QVERIFY(!row.opened);
    QVERIFY(row.cells.isEmpty());
    QCOMPARE(row.error, probe::failureText(failure));

    probe::setProbeProgram(fake);
}

void TestProbeClient::probeIsGivenTwoThirdsOfTheTimeLimit()
{
    probetest::fakeMode("time-given");
    // Two thirds of 4500 ms is 3000 ms, which the fake reports as its only field. The remaining
    // 1500 ms let the probe end by its own limit before the client steps in.
    probe::setProbeTimeout(4500);
    QCOMPARE(probe::textFields(u"/x/"_s, u"a.csv"_s).fields, QStringList{u"3000"_s});
}

void TestProbeClient::hangingProbeIsStoppedAtTheTimeLimit()
{
    probetest::fakeMode("hang");
    probe::setProbeTimeout(300);
    QElapsedTimer timer;
    timer.start();
    const readers::FieldsResult result = probe::dbfFields(u"/x/"_s, u"a.dbf"_s);
    QVERIFY(!result.opened);
    QCOMPARE(result.error, probe::failureText(probe::RunFailure::TimeLimit));
    // Generous bound: only shows that the probe was ended instead of awaited.
    QVERIFY2(timer.elapsed() < 10000, qPrintable(QString::number(timer.elapsed())));
}

void TestProbeClient::cancelStopsARunningProbe()
{
    // Set before the reading: no probe runs (this one would answer).
    probetest::fakeMode("echo");
    CancelFlag early;
    early.cancel();
    const readers::TablesResult none = probe::xlsTables(u"/b.xls"_s, {&early, {}});
    QVERIFY(!none.opened);
    QCOMPARE(none.error, probe::cancelledText());

    // Set from another thread while the probe runs: the probe is ended, not awaited.
    probetest::fakeMode("hang");
    // Far above the 30 seconds checked at the end, so an early finish can only come from the
    // cancel and not from the time limit.
    probe::setProbeTimeout(60000);
    CancelFlag flag;
    // Atomic because the reading runs on another thread while this one polls the count.
    std::atomic<int> reports{0};
    std::atomic<bool> totalKnown{false};
    const ReadingControl control{&flag, [&](const ReadingProgress& step) {
                                     ++reports;
                                     if (step.total != 0)
                                         totalKnown = true;
                                 }};
    QElapsedTimer timer;
    timer.start();
    // The future of std::async waits for its task when destroyed, and it is declared after all
    // that the task refers to. So a check that fails and returns early still leaves the flag and
    // the counters alive until the reading is over.
    auto reading = std::async(std::launch::async, [&] {
        return probe::mdbFields(u"/a.mdb"_s, u"T"_s, u"pw"_s, control);
    });
    // The cancel has to wait for a first report; sent earlier, it might only repeat the case
    // above, where no probe runs.
    QTRY_VERIFY(reports > 0); // running, and telling so
    flag.cancel();
    const readers::FieldsResult result = reading.get();
    QVERIFY(!result.opened);
    QCOMPARE(result.error, probe::cancelledText());
    QVERIFY(!totalKnown);
    // Generous bound: only shows that the probe was ended instead of awaited.
    QVERIFY2(timer.elapsed() < 30000, qPrintable(QString::number(timer.elapsed())));
}

void TestProbeClient::crashingProbeEndsAtOnceAndQuietly()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("the sanitizers report the fault themselves");
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    QSKIP("the sanitizers report the fault themselves");
#endif
#endif
    // No crash report and no debugger may hold the process or write anything.
    QProcess process;
    // The mode goes into a copy of the environment given to this one process, and the fake is
    // started without the client so that its exit status and error output can be seen.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"LUMACARD_FAKE_PROBE"_s, u"crash"_s);
    process.setProcessEnvironment(environment);
    process.start(probetest::fakeProbe(), {u"mdb-tables"_s, u"/a.mdb"_s});
    QVERIFY(process.waitForStarted());
    // Gives the process an end of input, so that it cannot wait for a password.
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitStatus(), QProcess::CrashExit);
    QCOMPARE(process.readAllStandardError(), QByteArray());
#ifdef Q_OS_WIN
    // QProcess returns the code as a signed int, in which this value is negative; both sides are
    // therefore compared as unsigned.
    QCOMPARE(quint32(process.exitCode()), quint32(0xC0000005)); // STATUS_ACCESS_VIOLATION
#endif
}

// Creates a QCoreApplication, which applicationDirPath and the event loop in QTRY_VERIFY rely on.
QTEST_GUILESS_MAIN(TestProbeClient)
#include "tst_probeclient.moc"
