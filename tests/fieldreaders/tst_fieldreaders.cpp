/*
 * Tests the field name readers and nextColumnCell, first against a fake probe program that echoes
 * its request, crashes or gives a prepared answer, then against the real probe on fixture files.
 * The fake probe in echo mode is the starting state of every test, so a test that needs something
 * else sets it in its own body and leaves the resetting to init(). Where a list starts out with a
 * "stale" entry, the reader has to replace that content, with the names found or with nothing when
 * the read fails.
 */
#include "mapping/columnnames.h"
#include "mapping/fieldreaders.h"

#include "../datasource/probetest.h"
#include "datasource/excel.h"
#include "datasource/odbc.h"
#include "datasource/probeclient.h"
#include "datasource/probeprotocol.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace lumacard;

namespace {

// Builds the answer with the protocol's own encoder, so a test can choose any row of cells without
// a workbook. Call it inside the test body: init() has set echo mode just before.
void fakeHeaderRow(const QStringList& cells)
{
    probetest::fakeAnswer(probeprotocol::encodeHeaderRow({true, {}, cells}));
}

// The width of 2 is a minimum that pads with zeros and never cuts: 5 gives F05, 30 gives F30 and
// 256 gives F256. Counting starts at 1, so zero gives an empty list.
QStringList numbered(int count)
{
    QStringList names;
    for (int i = 1; i <= count; ++i)
        names.append(u"F%1"_s.arg(i, 2, 10, QChar(u'0')));
    return names;
}

} // namespace

class TestFieldReaders : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void columnAfterEachField_data();
    void columnAfterEachField();

    void headerRowEndsAtTheFirstEmptyCell_data();
    void headerRowEndsAtTheFirstEmptyCell();
    void excelReaderReadsTheChosenSheetAndClosesEverything();
    void unreadableSourcesLeaveAnEmptyList();
    void tableNameReachesTheReaderUnchanged();

    void accessReaderOnRealDatabases_data();
    void accessReaderOnRealDatabases();
    void textAndDbaseReadersOnRealFiles_data();
    void textAndDbaseReadersOnRealFiles();
    void excelReaderOnARealWorkbook_data();
    void excelReaderOnARealWorkbook();

private:
    QTemporaryDir m_dir;
    // Created empty once for the whole run. The tests that pass it use the fake probe, so the
    // results they expect don't depend on its content.
    QString m_file;
};

void TestFieldReaders::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_file = m_dir.filePath(u"book.xls"_s);
    QFile file(m_file);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

// Qt Test calls this before every test function and every data row. Tests on real files switch to
// the real probe and don't switch back, so without this the outcome would depend on their order.
void TestFieldReaders::init()
{
    probe::setProbeProgram(probetest::fakeProbe());
    probetest::fakeMode("echo");
}

// n is the number of columns already passed, and the expected cell is the header cell of column n
// + 1. With 26 letters, 25 still gives Z1 and 26 moves on to AA1; 701 gives ZZ1, because 26 + 26 *
// 26 = 702 is the last column with two letters. Outside that range the result is an empty string.
void TestFieldReaders::columnAfterEachField_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<QString>("cell");
    QTest::newRow("1") << 1 << u"B1"_s;
    QTest::newRow("25") << 25 << u"Z1"_s;
    QTest::newRow("26") << 26 << u"AA1"_s;
    QTest::newRow("29") << 29 << u"AD1"_s;
    QTest::newRow("51") << 51 << u"AZ1"_s;
    QTest::newRow("52") << 52 << u"BA1"_s;
    QTest::newRow("701") << 701 << u"ZZ1"_s;
    QTest::newRow("past ZZ") << 702 << QString();
    QTest::newRow("negative") << -1 << QString();
}

void TestFieldReaders::columnAfterEachField()
{
    QFETCH(int, n);
    QFETCH(QString, cell);
    QCOMPARE(nextColumnCell(n), cell);
}

void TestFieldReaders::headerRowEndsAtTheFirstEmptyCell_data()
{
    QTest::addColumn<QStringList>("row");
    QTest::addColumn<QStringList>("fields");
    // The name after the gap must be dropped as well: reading stops at the gap and doesn't skip
    // over it.
    QTest::newRow("gap at C") << QStringList{u"学号"_s, u"姓名"_s, QString(), u"备注"_s}
                              << QStringList{u"学号"_s, u"姓名"_s};
    QTest::newRow("blanks only") << QStringList{u"a"_s, u"   "_s, u"b"_s} << QStringList{u"a"_s};
    // U+3000, the wide blank of Chinese text, counts as blank just like the ASCII one.
    QTest::newRow("ideographic blanks only")
        << QStringList{u"a"_s, u"\u3000 \u3000"_s, u"b"_s} << QStringList{u"a"_s};
    // Blanks only matter for deciding whether a cell is empty. The name itself is passed on
    // untrimmed.
    QTest::newRow("blanks around a name kept")
        << QStringList{u" 姓名 "_s, u"\u3000班级"_s} << QStringList{u" 姓名 "_s, u"\u3000班级"_s};
    QTest::newRow("A1 empty") << QStringList{QString(), u"b"_s} << QStringList();
    QTest::newRow("no cells") << QStringList() << QStringList();
    // Goes past Z into two-letter columns: 30 names fill A1 to AD1, the empty cell AE1 ends the
    // row, and the x in AF1 is not reached.
    QTest::newRow("30 columns, through AD1")
        << numbered(30) + QStringList{QString(), u"x"_s} << numbered(30);
    // IV is column 9 * 26 + 22 = 256, and here the row ends without any empty cell.
    QTest::newRow("to the sheet's last column IV") << numbered(256) << numbered(256);
    // Without an empty cell the row still ends at column 702, so the last 98 of the 800 names are
    // left out.
    QTest::newRow("no further than ZZ") << numbered(800) << numbered(702);
}

void TestFieldReaders::headerRowEndsAtTheFirstEmptyCell()
{
    QFETCH(QStringList, row);
    QFETCH(QStringList, fields);
    fakeHeaderRow(row);
    ExcelApplication application;
    ExcelWorkbook workbook;
    QStringList fieldList{u"stale"_s};
    excelReader(application, workbook, m_file, 1, fieldList);
    QCOMPARE(fieldList, fields);
}

// Relies on echo mode: the fake probe returns the command, its arguments and its standard input as
// if they were header cells, so the field list shows exactly what was asked. The application and
// workbook belong to the caller, yet the reader has to leave both closed.
void TestFieldReaders::excelReaderReadsTheChosenSheetAndClosesEverything()
{
    ExcelApplication application;
    ExcelWorkbook workbook;
    QStringList fieldList;
    excelReader(application, workbook, m_file, 2, fieldList);
    QCOMPARE(fieldList, QStringList({u"xls-header-row"_s, m_file, u"2"_s, u"stdin:"_s}));
    QVERIFY(!application.isRunning());
    QVERIFY(!workbook.isOpen());
}

void TestFieldReaders::unreadableSourcesLeaveAnEmptyList()
{
    DatabaseConnection connection;
    Recordset recordset;
    QStringList fieldList{u"stale"_s};
    // The probe is still in echo mode here, so it is the missing file, not a crash, that has to
    // empty the list.
    accessReader(connection, recordset, m_dir.filePath(u"missing.mdb"_s), u"T"_s, {}, fieldList);
    QVERIFY(fieldList.isEmpty());

    // Filled again because the call before emptied the list; otherwise the check would pass even
    // if the reader never touched it.
    fieldList = QStringList{u"stale"_s};
    probetest::fakeMode("crash");
    textReader(connection, recordset, m_dir.path() + u"/"_s, u"a.csv"_s, fieldList);
    QVERIFY(fieldList.isEmpty());
    QVERIFY(!recordset.isOpen());
    QVERIFY(!connection.isOpen());

    fieldList = QStringList{u"stale"_s};
    ExcelApplication application;
    ExcelWorkbook workbook;
    excelReader(application, workbook, m_file, 1, fieldList);
    QVERIFY(fieldList.isEmpty());
    excelReader(application, workbook, m_dir.filePath(u"missing.xls"_s), 1, fieldList);
    QVERIFY(fieldList.isEmpty());
}

// The names carry characters that quoting would change: brackets have a meaning in SQL names, and
// ; and } in ODBC connection strings. The echo shows the table name arriving as given, and the
// password going through standard input instead of the argument list.
void TestFieldReaders::tableNameReachesTheReaderUnchanged()
{
    const QString database = m_dir.filePath(u"db.mdb"_s);
    QFile file(database);
    // Opening for writing creates the file, so this test differs from the one with a missing
    // database.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    DatabaseConnection connection;
    Recordset recordset;
    QStringList fieldList;
    const QString table = u"a]b [c]] d"_s;
    accessReader(connection, recordset, database, table, u"p;w}"_s, fieldList);
    QCOMPARE(fieldList, QStringList({u"mdb-fields"_s, database, table, u"stdin:p;w}"_s}));
    QVERIFY(!recordset.isOpen());
    QVERIFY(!connection.isOpen());

    const QString folder = m_dir.path() + u"/"_s;
    // The folder, with its closing slash, and the file name travel as two separate arguments. The
    // list still holds the Access answer, which this call has to replace.
    dbaseReader(connection, recordset, folder, u"staff.dbf"_s, fieldList);
    QCOMPARE(fieldList, QStringList({u"dbf-fields"_s, folder, u"staff.dbf"_s, u"stdin:"_s}));
}

void TestFieldReaders::accessReaderOnRealDatabases_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QStringList>("fields");
    QTest::newRow("Jet 4 table") << u"mdb/queryTestV2000.mdb"_s << u"Table2"_s << QString()
                                 << QStringList{u"col1"_s, u"col2"_s, u"col3"_s};
    QTest::newRow("name with blanks") << u"mdb/weirdObjectNames.mdb"_s << u"19 MB 01 BEZAHLT ???"_s
                                      << QString() << QStringList{u"ID"_s, u"TextField"_s};
    QTest::newRow("right password") << u"mdb/V2003_with-password.mdb"_s << u"Table1"_s
                                    << u"password"_s << QStringList{u"ID"_s, u"Data"_s};
    // Differs from the right password only in its capital P, so the comparison has to respect
    // case.
    QTest::newRow("wrong password")
        << u"mdb/V2003_with-password.mdb"_s << u"Table1"_s << u"Password"_s << QStringList();
    // The same database as in the first row, so the empty list comes from the name and not from
    // the file.
    QTest::newRow("a stored query is no table")
        << u"mdb/queryTestV2000.mdb"_s << u"SelectQuery"_s << QString() << QStringList();
    QTest::newRow("zero bytes") << u"mdb/gen_zero_bytes.mdb"_s << u"Table1"_s << QString()
                                << QStringList();
}

void TestFieldReaders::accessReaderOnRealDatabases()
{
    QFETCH(QString, file);
    QFETCH(QString, table);
    QFETCH(QString, password);
    QFETCH(QStringList, fields);
    probe::setProbeProgram(probetest::realProbe());
    DatabaseConnection connection;
    Recordset recordset;
    QStringList fieldList{u"stale"_s};
    accessReader(connection, recordset, probetest::dataDir() + u"/"_s + file, table, password,
                 fieldList);
    QCOMPARE(fieldList, fields);
}

void TestFieldReaders::textAndDbaseReadersOnRealFiles_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("fields");
    // The last name contains a comma, so the header line can't simply be cut at every comma. The
    // names must also come out of GBK as proper Unicode.
    QTest::newRow("GBK csv") << u"text"_s << u"gen_people_gbk.csv"_s
                             << QStringList{u"编号"_s, u"姓名"_s, u"部门"_s, u"备注, 说明"_s};
    QTest::newRow("GBK dbf") << u"dbf"_s << u"gen_gbk_names.dbf"_s
                             << QStringList{u"编号"_s, u"姓名"_s, u"部门"_s};
    QTest::newRow("missing csv") << u"text"_s << u"none.csv"_s << QStringList();
}

void TestFieldReaders::textAndDbaseReadersOnRealFiles()
{
    QFETCH(QString, folder);
    QFETCH(QString, table);
    QFETCH(QStringList, fields);
    probe::setProbeProgram(probetest::realProbe());
    DatabaseConnection connection;
    Recordset recordset;
    QStringList fieldList{u"stale"_s};
    const QString path = probetest::dataDir() + u"/"_s + folder + u"/"_s;
    // The ending of the table name picks the reader, so a new dBASE row needs a name in .dbf;
    // anything else is read as text.
    if (table.endsWith(u".dbf"_s))
        dbaseReader(connection, recordset, path, table, fieldList);
    else
        textReader(connection, recordset, path, table, fieldList);
    QCOMPARE(fieldList, fields);
}

void TestFieldReaders::excelReaderOnARealWorkbook_data()
{
    QTest::addColumn<int>("sheet");
    QTest::addColumn<QStringList>("fields");
    QTest::newRow("gap at D") << 1 << QStringList{u"编号"_s, u"名称"_s, u"数量"_s};
    QTest::newRow("blank-only cell") << 2 << QStringList{u"Name"_s};
    // One column more than the alphabet has letters, so the last name comes from AA1.
    QTest::newRow("27 columns") << 3 << numbered(27);
    QTest::newRow("blanks kept") << 5 << QStringList{u"  Code"_s, u"Name "_s, u"单价"_s};
    QTest::newRow("A1 empty") << 6 << QStringList();
    // A sheet number beyond the workbook gives an empty list, the same result as a sheet whose A1
    // is empty.
    QTest::newRow("no such sheet") << 99 << QStringList();
}

void TestFieldReaders::excelReaderOnARealWorkbook()
{
    QFETCH(int, sheet);
    QFETCH(QStringList, fields);
    probe::setProbeProgram(probetest::realProbe());
    ExcelApplication application;
    ExcelWorkbook workbook;
    QStringList fieldList{u"stale"_s};
    excelReader(application, workbook, probetest::dataDir() + u"/xls/gen_header_rows.xls"_s, sheet,
                fieldList);
    QCOMPARE(fieldList, fields);
}

QTEST_GUILESS_MAIN(TestFieldReaders)
#include "tst_fieldreaders.moc"
