/*
 * Checks accessTableListing() and spreadsheetTableListing() from outside, by the list they leave
 * and by how often the reminder callback runs. init() selects the real probe for each test or data
 * row; tests of chosen answers then switch to the fake probe and set its answer or mode before
 * they call a listing. Probe program, time limit and environment variables outlive a single test,
 * so init() and cleanup() have to put them back.
 */
#include "datasource/probeclient.h"
#include "datasource/probeprotocol.h"
#include "datasource/tablelisting.h"
#include "probetest.h"

#include <QCoreApplication>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace lumacard;

namespace {

void fakeTables(const readers::TablesResult& tables)
{
    probetest::fakeAnswer(probeprotocol::encodeTables(tables));
}

// One answer shared by both filter tests. Beside plain tables it has a table with a null name, a
// type in lower case and a null type, so a filter that ignores case or drops unnamed rows shows
// up.
const readers::TablesResult mixedSchema{true,
                                        {},
                                        {{u"ACCESS TABLE"_s, u"MSysNavPaneGroups"_s},
                                         {u"SYSTEM TABLE"_s, u"MSysObjects"_s},
                                         {u"TABLE"_s, u"班级"_s},
                                         {u"TABLE"_s, QString()},
                                         {u"TABLE"_s, u"Staff"_s},
                                         {u"table"_s, u"lower"_s},
                                         {QString(), u"untyped"_s},
                                         {u"VIEW"_s, u"SelectQuery"_s}}};

} // namespace

class TestTableListing : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void accessListingOfRealDatabases_data();
    void accessListingOfRealDatabases();
    void spreadsheetListingOfRealFiles_data();
    void spreadsheetListingOfRealFiles();

    void accessListingKeepsTableRowsOnly();
    void spreadsheetListingKeepsEveryRow();
    void retryAfterTheReminderCanSucceed();
    void faultyProbeGivesAnEmptyList();
};

void TestTableListing::init()
{
    // The fake-probe tests leave their program set, so without this line the order of the tests
    // would decide which probe runs.
    probe::setProbeProgram(probetest::realProbe());
}

void TestTableListing::cleanup()
{
    qunsetenv("LUMACARD_FAKE_PROBE");
    qunsetenv("LUMACARD_FAKE_ANSWER");
    // The hang test lowers the limit to 200 ms; left there, it could cut off a real probe in a
    // later test.
    probe::setProbeTimeout(15000);
}

void TestTableListing::accessListingOfRealDatabases_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QStringList>("tables");
    // An unreadable file and a database with no user tables both give an empty list here, as this
    // listing has no callback to tell them apart.
    const QStringList none;
    QTest::newRow("tables and nine stored queries")
        << u"mdb/queryTestV2000.mdb"_s << QString()
        << QStringList{u"Table1"_s, u"Table2"_s, u"Table3"_s};
    QTest::newRow("no user tables") << u"mdb/empty.mdb"_s << QString() << none;
    QTest::newRow("right password")
        << u"mdb/V2003_with-password.mdb"_s << u"password"_s << QStringList{u"Table1"_s};
    QTest::newRow("empty password") << u"mdb/V2003_with-password.mdb"_s << QString() << none;
    QTest::newRow("wrong password") << u"mdb/V2003_with-password.mdb"_s << u"wrong"_s << none;
    QTest::newRow("password letter case")
        << u"mdb/V2003_with-password.mdb"_s << u"Password"_s << none;
    QTest::newRow("zero bytes") << u"mdb/gen_zero_bytes.mdb"_s << QString() << none;
    QTest::newRow("a workbook named as a database")
        << u"xls/gen_workbook_order.xls"_s << QString() << none;
    QTest::newRow("missing file") << u"mdb/no such file.mdb"_s << QString() << none;
}

void TestTableListing::accessListingOfRealDatabases()
{
    QFETCH(QString, file);
    QFETCH(QString, password);
    QFETCH(QStringList, tables);
    // The old entry shows that the list is replaced: a listing that appended, or that returned
    // early on failure, would leave it behind.
    QStringList tableList{u"left from the last file"_s};
    accessTableListing(probetest::dataDir() + u"/"_s + file, password, tableList);
    QCOMPARE(tableList, tables);
}

void TestTableListing::spreadsheetListingOfRealFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("tables");
    // 0 when the first open works, otherwise 1: the files below stay unreadable, and a second
    // failure must not bring a second reminder.
    QTest::addColumn<int>("reminders");
    const QStringList none;
    // The expected order is not alphabetical, so a listing that sorted the sheets would fail.
    QTest::newRow("sheets in workbook order")
        << u"xls/gen_workbook_order.xls"_s << QStringList{u"Staff$"_s, u"Archive$"_s, u"Class$"_s}
        << 0;
    QTest::newRow("encrypted workbook") << u"xls/xor-encryption-abc.xls"_s << none << 1;
    QTest::newRow("not a workbook") << u"xls/gen_not_a_workbook.xls"_s << none << 1;
    QTest::newRow("zero bytes") << u"mdb/gen_zero_bytes.mdb"_s << none << 1;
    QTest::newRow("missing file") << u"xls/no such file.xls"_s << none << 1;
}

void TestTableListing::spreadsheetListingOfRealFiles()
{
    QFETCH(QString, file);
    QFETCH(QStringList, tables);
    QFETCH(int, reminders);
    QStringList tableList{u"left from the last file"_s};
    int shown = 0;
    spreadsheetTableListing(probetest::dataDir() + u"/"_s + file, tableList, [&] { ++shown; });
    QCOMPARE(tableList, tables);
    QCOMPARE(shown, reminders);
}

void TestTableListing::accessListingKeepsTableRowsOnly()
{
    probe::setProbeProgram(probetest::fakeProbe());
    fakeTables(mixedSchema);
    QStringList tableList;
    accessTableListing(u"/x.mdb"_s, QString(), tableList);
    // Three of the eight rows stay, in the order of the answer. Only the exact type TABLE counts,
    // so "lower" and "untyped" go, while the null name is kept as an entry.
    QCOMPARE(tableList, QStringList({u"班级"_s, QString(), u"Staff"_s}));
}

void TestTableListing::spreadsheetListingKeepsEveryRow()
{
    probe::setProbeProgram(probetest::fakeProbe());
    fakeTables(mixedSchema);
    QStringList tableList;
    int shown = 0;
    spreadsheetTableListing(u"/x.xls"_s, tableList, [&] { ++shown; });
    // The expected names come from the schema itself, all eight of them, whatever their type and
    // including the null one.
    QStringList all;
    for (const readers::SchemaRow& row : mixedSchema.rows)
        all.append(row.tableName);
    QCOMPARE(tableList, all);
    QCOMPARE(shown, 0);
}

void TestTableListing::retryAfterTheReminderCanSucceed()
{
    // The user opens the workbook while the reminder is shown; the second open works.
    probe::setProbeProgram(probetest::fakeProbe());
    fakeTables({false, u"Could not decrypt file"_s, {}});
    QStringList tableList;
    int shown = 0;
    spreadsheetTableListing(u"/x.xls"_s, tableList, [&] {
        ++shown;
        // Runs between the two attempts, so the second one reads this answer. Were the callback
        // called after the retry, the list would stay empty.
        fakeTables({true, {}, {{u"SYSTEM TABLE"_s, u"Sheet1$"_s}}});
    });
    QCOMPARE(shown, 1);
    QCOMPARE(tableList, QStringList{u"Sheet1$"_s});
}

void TestTableListing::faultyProbeGivesAnEmptyList()
{
    probe::setProbeProgram(probetest::fakeProbe());
    probetest::fakeMode("crash");
    QStringList tableList{u"stale"_s};
    accessTableListing(u"/x.mdb"_s, u"pw"_s, tableList);
    QVERIFY(tableList.isEmpty());

    probetest::fakeMode("hang");
    // A probe that hangs ends only by this limit, so it is kept short.
    probe::setProbeTimeout(200);
    int shown = 0;
    // The call above emptied the list; without a new stale entry the next isEmpty() check would
    // prove nothing.
    tableList = QStringList{u"stale"_s};
    spreadsheetTableListing(u"/x.xls"_s, tableList, [&] { ++shown; });
    QVERIFY(tableList.isEmpty());
    QCOMPARE(shown, 1);
}

QTEST_GUILESS_MAIN(TestTableListing)
#include "tst_tablelisting.moc"
