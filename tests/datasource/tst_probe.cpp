// lumacard-probe as a program: its command line and what it prints.

#include "datasource/probeclient.h"
#include "datasource/probeprotocol.h"
#include "probetest.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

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

QByteArray record(quint16 type, const QByteArray& data)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(type, bytes.data());
    qToLittleEndian(quint16(data.size()), bytes.data() + 2);
    return bytes + data;
}

QByteArray le16(quint16 value)
{
    QByteArray bytes(2, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// An Excel 2.1 file: one sheet, "ID" in A1.
QByteArray excel21File()
{
    return record(0x0009, le16(2) + le16(0x10)) + record(0x0042, le16(936)) +
           record(0x0000, le16(0) + le16(1) + le16(0) + le16(1)) +
           record(0x0004, le16(0) + le16(0) + QByteArray(3, '\0') + '\x02' + "ID") +
           record(0x000A, {});
}

bool copyFixture(const QString& fixture, const QString& target)
{
    return QFile::copy(probetest::dataDir() + u'/' + fixture, target);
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
    void everyReaderOpensFilesByAnyName_data();
    void everyReaderOpensFilesByAnyName();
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
    QTemporaryDir base;
    QVERIFY(QDir(base.path()).mkdir(folder));
    const QString dir = QDir::toNativeSeparators(base.filePath(folder)) + QDir::separator();
    QVERIFY(copyFixture(u"mdb/V2003_with-password.mdb"_s, dir + u"学生.mdb"_s));
    QVERIFY(copyFixture(u"xls/gen_workbook_order.xls"_s, dir + u"名单.xls"_s));
    QVERIFY(copyFixture(u"text/gen_people_gbk.csv"_s, dir + u"人员.csv"_s));
    QVERIFY(copyFixture(u"dbf/gen_staff_lo.dbf"_s, dir + u"员工.dbf"_s));
    QFile old(dir + u"旧表.xls"_s);
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write(excel21File()) > 0);
    old.close();

    const readers::TablesResult tables = probe::mdbTables(dir + u"学生.mdb"_s, u"password"_s);
    QVERIFY2(tables.opened, qPrintable(tables.error));
    QCOMPARE(tables.rows.size(), 1);
    QCOMPARE(tables.rows[0].tableName, u"Table1"_s);
    const readers::FieldsResult columns =
        probe::mdbFields(dir + u"学生.mdb"_s, u"Table1"_s, u"password"_s);
    QCOMPARE(columns.fields, (QStringList{u"ID"_s, u"Data"_s}));

    const readers::TablesResult sheets = probe::xlsTables(dir + u"名单.xls"_s);
    QVERIFY2(sheets.opened, qPrintable(sheets.error));
    QCOMPARE(sheets.rows.size(), 3);
    const readers::HeaderRowResult legacy = probe::xlsHeaderRow(dir + u"旧表.xls"_s, 1);
    QVERIFY2(legacy.opened, qPrintable(legacy.error));
    QCOMPARE(legacy.cells, QStringList{u"ID"_s});

    const readers::FieldsResult text = probe::textFields(dir, u"人员.csv"_s);
    QVERIFY2(text.opened, qPrintable(text.error));
    QCOMPARE(text.fields.value(1), u"姓名"_s);
    const readers::FieldsResult dbf = probe::dbfFields(dir, u"员工.dbf"_s);
    QVERIFY2(dbf.opened, qPrintable(dbf.error));
    QCOMPARE(dbf.fields, (QStringList{u"ID"_s, u"NAME"_s, u"DEPT"_s, u"SALARY"_s}));
}

QTEST_GUILESS_MAIN(TestProbe)
#include "tst_probe.moc"
