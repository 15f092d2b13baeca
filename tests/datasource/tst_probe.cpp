// lumacard-probe as a program: its command line and what it prints.

#include "datasource/probeprotocol.h"
#include "probetest.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace lumacard;

namespace {

struct Run
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Run runProbe(const QStringList& arguments, const QByteArray& input = {})
{
    QProcess process;
    process.start(probetest::realProbe(), arguments);
    Run run;
    if (!process.waitForStarted())
        return run;
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

} // namespace

class TestProbe : public QObject
{
    Q_OBJECT
private slots:
    void usageErrorsGiveNoAnswer_data();
    void usageErrorsGiveNoAnswer();
    void damagedFilesGiveOneQuietAnswer_data();
    void damagedFilesGiveOneQuietAnswer();
};

void TestProbe::usageErrorsGiveNoAnswer_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("nothing") << QStringList();
    QTest::newRow("unknown command") << QStringList{u"mdb-drop"_s, u"/x.mdb"_s};
    QTest::newRow("operand missing") << QStringList{u"mdb-fields"_s, u"/x.mdb"_s};
    QTest::newRow("operand too many") << QStringList{u"xls-tables"_s, u"/x.xls"_s, u"pw"_s};
    QTest::newRow("sheet 0") << QStringList{u"xls-header-row"_s, u"/x.xls"_s, u"0"_s};
    QTest::newRow("sheet not a number") << QStringList{u"xls-header-row"_s, u"/x.xls"_s, u"1x"_s};
}

void TestProbe::usageErrorsGiveNoAnswer()
{
    QFETCH(QStringList, arguments);
    const Run run = runProbe(arguments);
    QCOMPARE(run.exitCode, 2);
    QVERIFY(run.out.isEmpty());
}

void TestProbe::damagedFilesGiveOneQuietAnswer_data()
{
    QTest::addColumn<QStringList>("arguments");
    const QString data = probetest::dataDir();
    QTest::newRow("zero-byte database")
        << QStringList{u"mdb-tables"_s, data + u"/mdb/gen_zero_bytes.mdb"_s};
    QTest::newRow("missing database")
        << QStringList{u"mdb-fields"_s, data + u"/mdb/none.mdb"_s, u"T"_s};
    QTest::newRow("not a workbook")
        << QStringList{u"xls-header-row"_s, data + u"/xls/gen_not_a_workbook.xls"_s, u"1"_s};
}

void TestProbe::damagedFilesGiveOneQuietAnswer()
{
    QFETCH(QStringList, arguments);
    const Run run = runProbe(arguments, "secret");
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.err.isEmpty(), run.err.constData());
    const QString command = arguments.front();
    std::optional<bool> opened;
    if (command.endsWith(u"-tables"_s)) {
        if (const auto answer = probeprotocol::decodeTables(run.out))
            opened = answer->opened;
    } else if (command == u"xls-header-row"_s) {
        if (const auto answer = probeprotocol::decodeHeaderRow(run.out))
            opened = answer->opened;
    } else if (const auto answer = probeprotocol::decodeFields(run.out)) {
        opened = answer->opened;
    }
    QVERIFY2(opened.has_value(), run.out.constData());
    QVERIFY(!*opened);
    QVERIFY(!run.out.contains("secret"));
}

QTEST_GUILESS_MAIN(TestProbe)
#include "tst_probe.moc"
