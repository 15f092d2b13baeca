/*
 * Checks the field names that dbfFields reads from dBASE and FoxPro tables, and the error text it
 * gives when a table cannot be opened. Two tests read real tables from the fixture folder. The
 * other two mostly take a header built in memory by dbfHeader, patch bytes in it where a case
 * needs an unusual or broken one, and write it as t.dbf to a temporary folder. Field lists and
 * error texts are compared exactly, so order, duplicate names and wording all count. Each row
 * writes to a fresh folder, so rows share no files.
 */
#include "datasource/readers/dbfreader.h"

#include "testfiles.h"

#include <QTest>
#include <QtEndian>

using namespace Qt::StringLiterals;
using namespace lumacard;
using namespace lumacard::readers;
using namespace lumacard::testing;

namespace {

// Ends in a slash because dbfFields takes the folder with its trailing separator; the tests add
// one to temporary paths as well.
const QString kFixtures = QStringLiteral(LUMACARD_TEST_DATA "/dbf/");

struct Field
{
    QByteArray name; // up to 11 bytes as stored
    // The default lets a row name a field as {"A"} and leave the type out.
    char type = 'C';
};

// A header: version, header length, language driver byte, descriptors,
// terminator, the Visual FoxPro backlink when asked for.
QByteArray dbfHeader(quint8 version, const QList<Field>& fields, quint8 languageDriver = 0,
                     bool backlink = false)
{
    // Bytes not set below stay zero, among them the record count, so the header describes a table
    // without records.
    QByteArray out(32, '\0');
    out[0] = char(version);
    // Counts the terminator as well: two fields give 32 + 64 + 1 = 97, or 360 with the backlink.
    const quint16 length = quint16(32 + 32 * fields.size() + 1 + (backlink ? 263 : 0));
    qToLittleEndian(length, out.data() + 8);
    out[29] = char(languageDriver);
    for (const Field& f : fields) {
        // The last argument cuts longer names to 11 bytes, which keeps the descriptor size fixed.
        // A name of exactly 11 bytes gets no zero after it.
        QByteArray d = f.name.leftJustified(11, '\0', true);
        d += f.type;
        d += QByteArray(20, '\0');
        // The field length. It can only be set once the zeros are appended, when the descriptor
        // has its full 11 + 1 + 20 = 32 bytes.
        d[16] = 10;
        out += d;
    }
    out += '\x0D';
    if (backlink)
        out += QByteArray(263, '\0');
    return out;
}

} // namespace

class TestDbfReader : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test pairs each test with its _data function by name and runs the test once per row, so
    // rename both together.
    void fixtures_data();
    void fixtures();
    void tableNameLookup_data();
    void tableNameLookup();
    void headerLayout_data();
    void headerLayout();
    void notOpened_data();
    void notOpened();
};

void TestDbfReader::fixtures_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QStringList>("fields");
    QTest::newRow("dBASE III, GBK names, driver byte 0x4D")
        << u"gen_gbk_names.dbf"_s << QStringList{u"编号"_s, u"姓名"_s, u"部门"_s};
    QTest::newRow("dBASE III by LibreOffice")
        << u"gen_staff_lo.dbf"_s << QStringList{u"ID"_s, u"NAME"_s, u"DEPT"_s, u"SALARY"_s};
    QTest::newRow("dBASE III") << u"people.dbf"_s << QStringList{u"NAME"_s, u"BIRTHDATE"_s};
    // Point_ID is both first and last in the list: duplicates must be neither dropped nor renamed.
    QTest::newRow("dBASE III, a name twice")
        << u"dbase_03.dbf"_s
        << QStringList{u"Point_ID"_s,   u"Type"_s,       u"Shape"_s,     u"Circular_D"_s,
                       u"Non_circul"_s, u"Flow_prese"_s, u"Condition"_s, u"Comments"_s,
                       u"Date_Visit"_s, u"Time"_s,       u"Max_PDOP"_s,  u"Max_HDOP"_s,
                       u"Corr_Type"_s,  u"Rcvr_Type"_s,  u"GPS_Date"_s,  u"GPS_Time"_s,
                       u"Update_Sta"_s, u"Feat_Name"_s,  u"Datafile"_s,  u"Unfilt_Pos"_s,
                       u"Filt_Pos"_s,   u"Data_Dicti"_s, u"GPS_Week"_s,  u"GPS_Second"_s,
                       u"GPS_Height"_s, u"Vert_Prec"_s,  u"Horz_Prec"_s, u"Std_Dev"_s,
                       u"Northing"_s,   u"Easting"_s,    u"Point_ID"_s};
    QTest::newRow("dBASE III with memo")
        << u"dbase_83.dbf"_s
        << QStringList{u"ID"_s,   u"CATCOUNT"_s, u"AGRPCOUNT"_s, u"PGRPCOUNT"_s, u"ORDER"_s,
                       u"CODE"_s, u"NAME"_s,     u"THUMBNAIL"_s, u"IMAGE"_s,     u"PRICE"_s,
                       u"COST"_s, u"DESC"_s,     u"WEIGHT"_s,    u"TAXABLE"_s,   u"ACTIVE"_s};
    QTest::newRow("dBASE IV with memo")
        << u"dbase_8b.dbf"_s << QStringList{u"CHARACTER"_s, u"NUMERICAL"_s, u"DATE"_s,
                                            u"LOGICAL"_s,   u"FLOAT"_s,     u"MEMO"_s};
    QTest::newRow("dBASE II layout")
        << u"dbase_02.dbf"_s
        << QStringList{u"EMP:NMBR"_s, u"LAST"_s,  u"FIRST"_s,   u"ADDR"_s,     u"CITY"_s,
                       u"ZIP:CODE"_s, u"PHONE"_s, u"SSN"_s,     u"HIREDATE"_s, u"TERMDATE"_s,
                       u"CLASS"_s,    u"DEPT"_s,  u"PAYRATE"_s, u"START:PAY"_s};
    QTest::newRow("Visual FoxPro, code page 1251")
        << u"cp1251.dbf"_s << QStringList{u"RN"_s, u"NAME"_s};
    // The hidden system column is expected in the result like an ordinary field.
    QTest::newRow("Visual FoxPro, hidden _NullFlags")
        << u"dbase_31.dbf"_s
        << QStringList{u"PRODUCTID"_s,  u"PRODUCTNAM"_s, u"SUPPLIERID"_s, u"CATEGORYID"_s,
                       u"QUANTITYPE"_s, u"UNITPRICE"_s,  u"UNITSINSTO"_s, u"UNITSONORD"_s,
                       u"REORDERLEV"_s, u"DISCONTINU"_s, u"_NullFlags"_s};
    QTest::newRow("Visual FoxPro with varchar")
        << u"dbase_32.dbf"_s << QStringList{u"NAME"_s, u"_NullFlags"_s};
    QTest::newRow("Visual FoxPro, Mazovia, no records")
        << u"mazovia.dbf"_s << QStringList{u"A1"_s, u"A2"_s};
    QTest::newRow("Visual FoxPro with memo")
        << u"memotest.dbf"_s << QStringList{u"NAME"_s, u"BIRTHDATE"_s, u"MEMO"_s};
    // A table without fields still counts as opened, so an empty list alone does not mean failure.
    QTest::newRow("no fields") << u"polygon.dbf"_s << QStringList{};
}

void TestDbfReader::fixtures()
{
    QFETCH(QString, fileName);
    QFETCH(QStringList, fields);
    const FieldsResult result = dbfFields(kFixtures, fileName);
    // Checked first so that a failed open shows the reader's own message instead of a list
    // mismatch.
    QVERIFY2(result.opened, qPrintable(result.error));
    QCOMPARE(result.fields, fields);
}

void TestDbfReader::tableNameLookup_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<int>("fieldCount");
    QTest::newRow("with .dbf") << u"people.dbf"_s << 2;
    QTest::newRow("without .dbf") << u"people"_s << 2;
    QTest::newRow("other letter case") << u"PEOPLE.DBF"_s << 2;
    // Comparing just the number of fields spares this row from spelling out 145 names.
    QTest::newRow("other letter case, no extension") << u"Dbase_30"_s << 145;
}

void TestDbfReader::tableNameLookup()
{
    QFETCH(QString, fileName);
    QFETCH(int, fieldCount);
    const FieldsResult result = dbfFields(kFixtures, fileName);
    QVERIFY2(result.opened, qPrintable(result.error));
    QCOMPARE(result.fields.size(), fieldCount);
}

void TestDbfReader::headerLayout_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("fields");
    const QByteArray gbkName = QByteArray::fromHex("d1a7bac5"); // 学号
    QTest::newRow("no language driver: GBK")
        << dbfHeader(0x03, {{gbkName}}) << QStringList{u"学号"_s};
    QTest::newRow("driver byte 0x7A: GBK")
        << dbfHeader(0x03, {{gbkName}}, 0x7A) << QStringList{u"学号"_s};
    QTest::newRow("driver byte 0xC9: 1251")
        << dbfHeader(0x03, {{QByteArray("\xC8\xCC\xDF")}}, 0xC9) << QStringList{u"ИМЯ"_s};
    QTest::newRow("driver byte 0x57: 1252")
        << dbfHeader(0x8B, {{QByteArray("CAF\xC9")}}, 0x57) << QStringList{u"CAFÉ"_s};
    // The literal is split after \x57 because A and B are hex digits too and would otherwise join
    // that escape.
    QTest::newRow("driver byte 0x4F: Big5, a lone lead byte at the end kept")
        << dbfHeader(0x03,
                     {{QByteArray("\xA6\x57"
                                  "AB\xA6")}},
                     0x4F)
        << QStringList{u"名AB\uFFFD"_s};
    // With no zero to end the name, the reader has to stop after 11 bytes and not run on into the
    // type byte 'C'.
    QTest::newRow("name fills all 11 bytes")
        << dbfHeader(0x03, {{"ABCDEFGHIJK"}, {"B"}}) << QStringList{u"ABCDEFGHIJK"_s, u"B"_s};
    // Without its terminator the field list of a Visual FoxPro table ends
    // where the backlink (the path of its database container) begins.
    QByteArray foxPro = dbfHeader(0x30, {{"A"}, {"B"}}, 0x7A, true);
    // The 17 bytes overwrite the terminator at offset 96 and the first 16 bytes of the backlink,
    // so the size and the stored length of 360 still hold. Going by that length alone, the
    // backlink would leave room for eight more descriptors.
    foxPro.replace(32 + 64, 17, QByteArray(" ..\\data\\shop.dbc"));
    QTest::newRow("Visual FoxPro backlink not read as fields")
        << foxPro << QStringList{u"A"_s, u"B"_s};
    QByteArray noTerminator = dbfHeader(0x03, {{"A"}, {"B"}});
    // Offset 96 held the terminator. The stored length of 97 leaves room for just two descriptors,
    // which is what must stop the reader here.
    noTerminator[32 + 64] = 'X';
    QTest::newRow("no terminator: header length ends the fields")
        << noTerminator << QStringList{u"A"_s, u"B"_s};
    QByteArray padded = dbfHeader(0x03, {{"A"}});
    padded.append(QByteArray(32, '\0'));
    // The stored length grows from 65 to 97, enough for a second descriptor, yet the terminator at
    // offset 64 must end the list after A.
    qToLittleEndian(quint16(padded.size()), padded.data() + 8);
    QTest::newRow("terminator before the header's end") << padded << QStringList{u"A"_s};
}

void TestDbfReader::headerLayout()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, fields);
    QTemporaryDir dir;
    // The byte 0x1A is the dBASE end-of-file mark, which directly follows the header as there are
    // no records.
    writeFile(dir, u"t.dbf"_s, bytes + '\x1A');
    const FieldsResult result = dbfFields(dir.path() + u'/', u"t"_s);
    QVERIFY2(result.opened, qPrintable(result.error));
    QCOMPARE(result.fields, fields);
}

void TestDbfReader::notOpened_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    const QByteArray good = dbfHeader(0x03, {{"A"}, {"B"}, {"C"}});
    const QString tooShort = u"文件太短，不是dBASE文件，或者已损坏。"_s;
    QTest::newRow("missing file") << u"missing"_s << QByteArray() << u"dBASE文件不存在。"_s;
    // From the fixture folder this path leads back to people.dbf, which exists, so the error must
    // come from rejecting the name and not from a failed lookup.
    QTest::newRow("path in the table name")
        << u"../dbf/people"_s << QByteArray() << u"数据表的文件名无效。"_s;
    QTest::newRow("too short") << u"t"_s << good.left(20) << tooShort;
    // The cut at byte 72 falls 8 bytes into the second descriptor, after a complete first one.
    QTest::newRow("header cut in a descriptor")
        << u"t"_s << good.left(32 + 40) << u"文件已损坏：dBASE文件头不完整。"_s;
    QByteArray dbase7 = good;
    dbase7[0] = 0x04;
    QTest::newRow("dBASE 7") << u"t"_s << dbase7
                             << u"这不是dBASE文件，或者是无法识别的版本（版本字节 0x04）。"_s;
    // The text is 34 bytes long, enough to get past the length check, and its first letter N is
    // the 0x4E in the message.
    QTest::newRow("text file named .dbf")
        << u"t"_s << QByteArray("NAME,BIRTHDATE\r\nAlice,1987-03-01\r\n")
        << u"这不是dBASE文件，或者是无法识别的版本（版本字节 0x4E）。"_s;
    QByteArray tinyLength = good;
    qToLittleEndian(quint16(10), tinyLength.data() + 8);
    // 33 is the 32-byte fixed part plus the terminator, the least a header can take.
    QTest::newRow("header length below 33")
        << u"t"_s << tinyLength << u"文件已损坏：dBASE文件头的长度太小。"_s;
    QTest::newRow("empty file") << u"t"_s << QByteArray() << tooShort;
}

void TestDbfReader::notOpened()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    // Written for every row, though only rows named t read it; the others look in the fixture
    // folder.
    writeFile(dir, u"t.dbf"_s, bytes);
    const FieldsResult result =
        dbfFields(fileName == u"t"_s ? dir.path() + u'/' : kFixtures, fileName);
    QVERIFY(!result.opened);
    QCOMPARE(result.error, reason);
    // A failed open must not hand back the fields read before the error, such as the intact first
    // one of the cut header.
    QVERIFY(result.fields.isEmpty());
}

// Needs no display, since it sets up a QCoreApplication. The moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestDbfReader)
#include "tst_dbfreader.moc"
