// The ADO objects, the ODBC components and the workbook component, driven against a
// stand-in probe that reports the command line and standard input it was given.

#include "datasource/ado.h"
#include "datasource/connectionstring.h"
#include "datasource/excel.h"
#include "datasource/odbc.h"
#include "datasource/probeclient.h"
#include "datasource/probeprotocol.h"
#include "probetest.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace lumacard;

namespace {

QStringList schemaNames(AdoConnection& connection)
{
    QStringList names;
    std::unique_ptr<AdoRecordset> schema = connection.openSchema(adSchemaTables);
    while (schema && !schema->eof()) {
        names.append(schema->fields().item(u"TABLE_NAME"_s).value());
        schema->moveNext();
    }
    return names;
}

// In echo mode the field names are what the probe was given, so this list shows the command line
// that a recordset caused.
QStringList fieldNames(const Recordset& recordset)
{
    QStringList names;
    for (int i = 0; i < recordset.fieldCount(); ++i)
        names.append(recordset.fieldName(i));
    return names;
}

} // namespace

class TestDataComponents : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void onlyTheConnectionProgIdIsKnown();
    void connectionStringChoosesTheReading_data();
    void connectionStringChoosesTheReading();
    void failedOpenIsRecordedNotThrown_data();
    void failedOpenIsRecordedNotThrown();
    void schemaRecordsetWalksItsRows();

    void queryNamesExactlyOneTable_data();
    void queryNamesExactlyOneTable();
    void recordsetReadsThroughItsConnection();
    void recordsetRefusesWhatItCannotOpen();

    void cellNames_data();
    void cellNames();
    void workbookReadsTheFirstRowOfTheChosenSheet();
    void workbookNeedsARunningApplication();

private:
    QTemporaryDir m_dir;
    QString m_file;
};

void TestDataComponents::initTestCase()
{
    probe::setProbeProgram(probetest::fakeProbe());
    QVERIFY(m_dir.isValid());
    m_file = m_dir.filePath(u"a b.mdb"_s);
    QFile file(m_file);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

void TestDataComponents::init()
{
    probetest::fakeMode("echo");
}

void TestDataComponents::onlyTheConnectionProgIdIsKnown()
{
    // The identifier is matched whatever its letter case, and one that is not known gives a null
    // object, which callers have to check for.
    QVERIFY(createObject(u"ADODB.Connection"_s));
    QVERIFY(createObject(u"adodb.connection"_s));
    QVERIFY(!createObject(u"ADODB.Recordset"_s));
    QVERIFY(!createObject(u"Excel.Application"_s));
}

void TestDataComponents::connectionStringChoosesTheReading_data()
{
    QTest::addColumn<QString>("connectionString");
    // The expected table names are the echo: the command, its operands, then "stdin:" with the
    // input. The password thus has to appear in the last entry and not among the arguments.
    QTest::addColumn<QStringList>("probeSaw");
    QTest::newRow("Jet") << accessListingConnectionString(u"/d/x.mdb"_s, u"pw"_s)
                         << QStringList{u"mdb-tables"_s, u"/d/x.mdb"_s, u"stdin:pw"_s};
    // The whole text has to arrive as the password. If the builder or the parser let it split, the
    // path would become /y or the string would be refused.
    QTest::newRow("Jet, injected password")
        << accessListingConnectionString(u"/d/x.mdb"_s, u"x;Provider=Other;Data Source=/y"_s)
        << QStringList{u"mdb-tables"_s, u"/d/x.mdb"_s, u"stdin:x;Provider=Other;Data Source=/y"_s};
    QTest::newRow("Jet, path with a semicolon")
        << accessListingConnectionString(u"/d/a;b.mdb"_s, QString())
        << QStringList{u"mdb-tables"_s, u"/d/a;b.mdb"_s, u"stdin:"_s};
    // The driver's name selects the workbook command although the path itself contains ";Driver=".
    // There is no password, so the input is empty.
    QTest::newRow("Excel driver") << spreadsheetListingConnectionString(u"/d/b;Driver=x.xls"_s)
                                  << QStringList{u"xls-tables"_s, u"/d/b;Driver=x.xls"_s,
                                                 u"stdin:"_s};
}

void TestDataComponents::connectionStringChoosesTheReading()
{
    QFETCH(QString, connectionString);
    QFETCH(QStringList, probeSaw);
    auto connection = createObject(u"ADODB.Connection"_s);
    // The string can be set as a property, under a name in any letter case, and open() without an
    // argument then uses it. The failure test below passes it to open() instead.
    QVERIFY(connection->setProperty(u"connectionstring"_s, connectionString));
    QVERIFY(connection->open());
    QVERIFY(!connection->errors().item(0));
    QVERIFY(connection->lastErrorText().isEmpty());
    QCOMPARE(schemaNames(*connection), probeSaw);
}

void TestDataComponents::failedOpenIsRecordedNotThrown_data()
{
    QTest::addColumn<QString>("connectionString");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("error");
    const QByteArray none;
    QTest::newRow("other provider") << u"Provider=SQLOLEDB;Data Source=x"_s << none << QString();
    QTest::newRow("other driver") << u"DBQ=/x;Driver={SQL Server};"_s << none << QString();
    QTest::newRow("malformed") << u"Provider={Microsoft.Jet.OLEDB.4.0"_s << none << QString();
    QTest::newRow("no file named")
        << accessListingConnectionString(QString(), QString()) << none << QString();
    QTest::newRow("reader refuses")
        << accessListingConnectionString(u"/x.mdb"_s, u"wrong"_s)
        << QByteArray(R"({"opened":false,"error":"Not a valid password","rows":[]})")
        << u"Not a valid password"_s;
}

void TestDataComponents::failedOpenIsRecordedNotThrown()
{
    QFETCH(QString, connectionString);
    QFETCH(QByteArray, answer);
    QFETCH(QString, error);
    if (!answer.isEmpty()) {
        probetest::fakeAnswer(answer);
    }
    auto connection = createObject(u"ADODB.Connection"_s);
    QVERIFY(!connection->open(connectionString));
    QVERIFY(!connection->isOpen());
    // A failure shows in three places: open() returns false, the first entry of errors() exists,
    // and lastErrorText() is filled. When the probe gave a reason, that entry's description is the
    // reason word for word.
    const auto first = connection->errors().item(0);
    QVERIFY(first);
    QVERIFY(!connection->lastErrorText().isEmpty());
    if (!error.isEmpty())
        QCOMPARE(first->description(), error);
    // A connection that failed to open gives a null recordset, which is the case schemaNames()
    // guards against.
    QVERIFY(!connection->openSchema(adSchemaTables));
}

void TestDataComponents::schemaRecordsetWalksItsRows()
{
    const readers::TablesResult tables{true, {}, {{u"TABLE"_s, u"Staff"_s}, {u"VIEW"_s, u"Q"_s}}};
    probetest::fakeAnswer(probeprotocol::encodeTables(tables));

    auto connection = createObject(u"ADODB.Connection"_s);
    QVERIFY(connection->open(accessListingConnectionString(u"/x.mdb"_s, QString())));
    QVERIFY(!connection->open()); // already open
    QVERIFY(!connection->lastErrorText().isEmpty());
    // The connection is open at this point, so the null result is due to the schema number alone.
    QVERIFY(!connection->openSchema(4));

    auto schema = connection->openSchema(adSchemaTables);
    QVERIFY(schema && !schema->eof());
    QCOMPARE(schema->fields().item(u"table_type"_s).value(), u"TABLE"_s);
    // The column exists although the probe's rows carry only a type and a name.
    QVERIFY(schema->fields().item(u"TABLE_CATALOG"_s).exists());
    // An unknown column gives a field object that says it does not exist and has an empty value,
    // so a lookup can be chained without a null check.
    const AdoField missing = schema->fields().item(u"NO_SUCH_COLUMN"_s);
    QVERIFY(!missing.exists());
    QCOMPARE(missing.value(), QString());
    QVERIFY(schema->moveNext());
    QCOMPARE(schema->fields().item(u"TABLE_NAME"_s).value(), u"Q"_s);
    // Stepping off the last row still succeeds. With the rows Staff and Q, the first call reaches
    // Q, the second reaches the end and returns true, and only the third, made at the end, returns
    // false.
    QVERIFY(schema->moveNext());
    QVERIFY(schema->eof());
    // At the end a known column reads as empty; it does not keep the value of the last row.
    QCOMPARE(schema->fields().item(u"TABLE_NAME"_s).value(), QString());
    QVERIFY(!schema->moveNext());
    QVERIFY(schema->close());
    QVERIFY(connection->close());
    QVERIFY(!connection->close());
}

void TestDataComponents::queryNamesExactlyOneTable_data()
{
    QTest::addColumn<QString>("query");
    // An empty table name stands for a query that is refused.
    QTest::addColumn<QString>("table");
    QTest::newRow("plain") << u"SELECT * FROM [Staff]"_s << u"Staff"_s;
    // Blanks around the words do not matter, but the one inside the brackets belongs to the name
    // and is kept.
    QTest::newRow("blanks and letter case") << u"  select *  from [学生 名单] "_s << u"学生 名单"_s;
    QTest::newRow("doubled bracket") << u"SELECT * FROM [a]]b]"_s << u"a]b"_s;
    // Read from the left, the first two closing brackets are one doubled bracket and the third
    // ends the name, which gives x].
    QTest::newRow("bracket at the end") << u"SELECT * FROM [x]]]"_s << u"x]"_s;
    QTest::newRow("opening bracket inside") << u"SELECT * FROM [[x]"_s << u"[x"_s;
    // The single bracket after a ends the name, and the rest, b], is text that may not follow it.
    QTest::newRow("undoubled bracket") << u"SELECT * FROM [a]b]"_s << QString();
    QTest::newRow("second statement") << u"SELECT * FROM [a]; DROP TABLE [b]"_s << QString();
    QTest::newRow("condition") << u"SELECT * FROM [a] WHERE 1=1"_s << QString();
    QTest::newRow("no brackets") << u"SELECT * FROM a"_s << QString();
    QTest::newRow("empty name") << u"SELECT * FROM []"_s << QString();
    QTest::newRow("one column") << u"SELECT x FROM [a]"_s << QString();
}

void TestDataComponents::queryNamesExactlyOneTable()
{
    QFETCH(QString, query);
    QFETCH(QString, table);
    QCOMPARE(Recordset::tableOfQuery(query), table);
}

void TestDataComponents::recordsetReadsThroughItsConnection()
{
    DatabaseConnection connection;
    Recordset recordset;
    // The semicolon in the password has to survive the connection string and arrive whole on the
    // probe's standard input.
    QVERIFY(connection.open(accessReaderConnectionString(m_file, u"p;w"_s)));
    QCOMPARE(connection.driver(), DatabaseConnection::Driver::Access);
    recordset.bind(connection);
    // The doubled bracket is resolved before the probe is called: the argument seen below is a]b.
    QVERIFY(recordset.open(u"SELECT * FROM [a]]b]"_s, 1));
    QCOMPARE(fieldNames(recordset),
             QStringList({u"mdb-fields"_s, m_file, u"a]b"_s, u"stdin:p;w"_s}));

    const QString folder = m_dir.path() + u"/"_s;
    // The connection is still open here and takes the new string in place of the old one, unlike
    // the ADO connection, whose second open() fails. The recordset stays bound and follows the
    // change without another bind().
    QVERIFY(connection.open(textReaderConnectionString(folder)));
    QVERIFY(recordset.open(u"SELECT * FROM [people.csv]"_s, 1));
    QCOMPARE(fieldNames(recordset),
             QStringList({u"text-fields"_s, folder, u"people.csv"_s, u"stdin:"_s}));

    QVERIFY(connection.open(dbaseReaderConnectionString(folder)));
    QVERIFY(recordset.open(u"SELECT * FROM [staff.dbf]"_s, 1));
    QCOMPARE(recordset.fieldName(0), u"dbf-fields"_s);
    // The echo gives four names, numbered 0 to 3, so 4 is the first index past the end. An index
    // out of range gives an empty name.
    QCOMPARE(recordset.fieldName(4), QString());
    QCOMPARE(recordset.fieldName(-1), QString());

    recordset.close();
    QCOMPARE(recordset.fieldCount(), 0);
}

void TestDataComponents::recordsetRefusesWhatItCannotOpen()
{
    DatabaseConnection connection;
    Recordset recordset;
    QVERIFY(!recordset.open(u"SELECT * FROM [t]"_s, 1)); // not bound

    recordset.bind(connection);
    QVERIFY(!connection.open(accessReaderConnectionString(m_dir.filePath(u"none.mdb"_s), {})));
    QVERIFY(!connection.open(u"ODBC;DBQ=/tmp;Driver={SQL Server};"_s));
    QVERIFY(!connection.open(textReaderConnectionString(m_dir.filePath(u"nofolder/"_s))));
    QVERIFY(!connection.isOpen());
    QVERIFY(!recordset.open(u"SELECT * FROM [t]"_s, 1)); // connection not open
    QCOMPARE(recordset.fieldCount(), 0);

    QVERIFY(connection.open(accessReaderConnectionString(m_file, {})));
    // With the connection open, the second argument is the only thing wrong here; the calls that
    // succeed pass 1.
    QVERIFY(!recordset.open(u"SELECT * FROM [t]"_s, 2));
    QVERIFY(!recordset.open(u"SELECT * FROM t"_s, 1));

    // Now the probe itself refuses. Its text must come through unchanged, and no fields may be
    // left behind.
    probetest::fakeAnswer(R"({"opened":false,"error":"no such table","fields":[]})");
    QVERIFY(!recordset.open(u"SELECT * FROM [t]"_s, 1));
    QCOMPARE(recordset.lastErrorText(), u"no such table"_s);
    QCOMPARE(recordset.fieldCount(), 0);
}

void TestDataComponents::cellNames_data()
{
    QTest::addColumn<QString>("cell");
    // Columns count from 0 and rows from 1. The letters are digits of base 26 with A as 1, less
    // one at the end: AD is 1 * 26 + 4 - 1 = 29, and ZZ is 26 * 26 + 26 - 1 = 701.
    QTest::addColumn<int>("column"); // -1: not a cell name
    QTest::addColumn<int>("row");
    QTest::newRow("A1") << u"A1"_s << 0 << 1;
    QTest::newRow("Z1") << u"Z1"_s << 25 << 1;
    QTest::newRow("AA1") << u"AA1"_s << 26 << 1;
    QTest::newRow("AD1") << u"AD1"_s << 29 << 1;
    QTest::newRow("ZZ1") << u"ZZ1"_s << 701 << 1;
    QTest::newRow("lower case") << u"b12"_s << 1 << 12;
    QTest::newRow("no row") << u"A"_s << -1 << 0;
    QTest::newRow("row 0") << u"A0"_s << -1 << 0;
    QTest::newRow("no column") << u"12"_s << -1 << 0;
    QTest::newRow("junk after") << u"A1:B1"_s << -1 << 0;
    QTest::newRow("empty") << QString() << -1 << 0;
}

void TestDataComponents::cellNames()
{
    QFETCH(QString, cell);
    QFETCH(int, column);
    QFETCH(int, row);
    int parsedColumn = -1;
    int parsedRow = 0;
    QCOMPARE(ExcelWorkbook::parseCellName(cell, parsedColumn, parsedRow), column >= 0);
    // For a name that is refused, only the false result counts; what the two outputs hold then is
    // not checked.
    if (column >= 0) {
        QCOMPARE(parsedColumn, column);
        QCOMPARE(parsedRow, row);
    }
}

void TestDataComponents::workbookReadsTheFirstRowOfTheChosenSheet()
{
    ExcelApplication application;
    ExcelWorkbook workbook;
    QVERIFY(application.start());
    workbook.attach(application);
    QVERIFY(workbook.open(m_file));
    QVERIFY(workbook.prepare());
    QCOMPARE(workbook.rangeValue(), QString()); // no sheet read yet
    // The sheet is chosen first and read by activateSheet(). Its number comes back in C1 below.
    workbook.setCurrentSheet(2);
    QVERIFY(workbook.activateSheet());

    // Reads one range of the activated sheet. The echoed header row has four cells: A1 the
    // command, B1 the file, C1 the sheet number and D1 the input, so E1 is the first one past the
    // end.
    const auto valueOf = [&](const QString& start, const QString& end) {
        workbook.setRange(start, end);
        return workbook.rangeValue();
    };
    QCOMPARE(valueOf(u"A1"_s, u"A1"_s), u"xls-header-row"_s);
    QCOMPARE(valueOf(u"B1"_s, u"B1"_s), m_file);
    QCOMPARE(valueOf(u"C1"_s, u"C1"_s), u"2"_s);
    QCOMPARE(valueOf(u"E1"_s, u"E1"_s), QString()); // past the last column
    QCOMPARE(valueOf(u"A2"_s, u"A2"_s), QString()); // only row 1 is read
    QCOMPARE(valueOf(u"A1"_s, u"B1"_s), QString()); // not one cell
    QCOMPARE(valueOf(u"A1x"_s, u"A1x"_s), QString());

    workbook.close();
    // Closing drops the row that was read, so a cell that had a value now gives an empty text.
    QCOMPARE(valueOf(u"A1"_s, u"A1"_s), QString());
}

void TestDataComponents::workbookNeedsARunningApplication()
{
    ExcelApplication application;
    ExcelWorkbook workbook;
    workbook.attach(application);
    QVERIFY(!workbook.open(m_file)); // not started
    QVERIFY(application.start());
    QVERIFY(!workbook.open(m_dir.filePath(u"missing.xls"_s)));
    QVERIFY(workbook.open(m_file));
    QVERIFY(workbook.activateSheet());
    workbook.setRange(u"A1"_s, u"A1"_s);
    QCOMPARE(workbook.rangeValue(), u"xls-header-row"_s);
    // The workbook depends on the application it is attached to: after quit() it gives no value,
    // not even for the row already read, and cannot read a sheet again.
    application.quit();
    QCOMPARE(workbook.rangeValue(), QString());
    QVERIFY(!workbook.activateSheet());

    probetest::fakeMode("crash");
    QVERIFY(application.start());
    // Opening succeeds even with a probe that crashes, because the reading takes place in
    // activateSheet(). The crash shows up there as a plain false, and the row read earlier does
    // not come back.
    QVERIFY(workbook.open(m_file));
    QVERIFY(!workbook.activateSheet());
    QCOMPARE(workbook.rangeValue(), QString());
}

QTEST_GUILESS_MAIN(TestDataComponents)
#include "tst_datacomponents.moc"
