#include "datasource/readers/textreader.h"

#include "settings/gbk.h"
#include "testfiles.h"

#include <QDir>
#include <QTest>

using namespace Qt::StringLiterals;
using lumacard::FieldsResult;
using namespace lumacard::readers;
using namespace lumacard::testing;

namespace {

const QString kFixtures = QStringLiteral(LUMACARD_TEST_DATA "/text/");

QByteArray gbk(const QString& text)
{
    return *lumacard::gbk::encode(text);
}

QStringList numbered(const QString& prefix, int count)
{
    QStringList names;
    for (int i = 1; i <= count; ++i)
        names.append(prefix + QString::number(i));
    return names;
}

} // namespace

class TestTextReader : public QObject
{
    Q_OBJECT

private slots:
    void fixtures_data();
    void fixtures();
    void notOpened_data();
    void notOpened();
    void headerLine_data();
    void headerLine();
    void schemaIni_data();
    void schemaIni();
    void onlyTheHeaderOfALargeFileIsRead();
    void firstOfTheNamesInOtherLetterCase();
};

void TestTextReader::fixtures_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QStringList>("fields");
    const QStringList people{u"编号"_s, u"姓名"_s, u"部门"_s, u"备注, 说明"_s};
    QTest::newRow("GBK csv with a quoted comma") << u"gen_people_gbk.csv"_s << people;
    QTest::newRow("name in other letter case") << u"GEN_PEOPLE_GBK.CSV"_s << people;
    QTest::newRow("tab-separated txt is one column")
        << u"gen_scores_tab.txt"_s << QStringList{u"学号\t科目\t成绩"_s};
}

void TestTextReader::fixtures()
{
    QFETCH(QString, fileName);
    QFETCH(QStringList, fields);
    const FieldsResult result = textFields(kFixtures, fileName);
    QVERIFY2(result.opened, qPrintable(result.error));
    QCOMPARE(result.fields, fields);
}

void TestTextReader::notOpened_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("reason");
    const QString notAFileName = u"数据表的文件名无效。"_s;
    QTest::newRow("missing") << u"missing.csv"_s << u"文本文件不存在。"_s;
    QTest::newRow("parent folder") << u"../text/gen_people_gbk.csv"_s << notAFileName;
    QTest::newRow("sub folder") << u"sub/people.csv"_s << notAFileName;
    QTest::newRow("backslash") << u"..\\people.csv"_s << notAFileName;
    QTest::newRow("empty") << QString() << notAFileName;
}

void TestTextReader::notOpened()
{
    QFETCH(QString, fileName);
    const FieldsResult result = textFields(kFixtures, fileName);
    QVERIFY(!result.opened);
    QTEST(result.error, "reason");
    QVERIFY(result.fields.isEmpty());
}

void TestTextReader::headerLine_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("fields");
    QTest::newRow("empty names get F and the position")
        << QByteArray(",b,,d,\r\n1,2,3,4,5")
        << QStringList{u"F1"_s, u"b"_s, u"F3"_s, u"d"_s, u"F5"_s};
    QTest::newRow("dots become #")
        << QByteArray("E.Mail,a.b.c") << QStringList{u"E#Mail"_s, u"a#b#c"_s};
    QTest::newRow("quotes, doubled quote, comma and line break inside")
        << QByteArray("\"a\"\"b\",\"c,d\",\"e\r\nf\"\r\nx")
        << QStringList{u"a\"b"_s, u"c,d"_s, u"e\r\nf"_s};
    QTest::newRow("quote inside a cell is a character")
        << QByteArray("a\"b\",c") << QStringList{u"a\"b\""_s, u"c"_s};
    QTest::newRow("blanks trimmed") << gbk(u"  姓名 , 学号\t,\"  quoted \"\r\n"_s)
                                    << QStringList{u"姓名"_s, u"学号"_s, u"quoted"_s};
    QTest::newRow("blanks only") << QByteArray("   ,a") << QStringList{u"F1"_s, u"a"_s};
    QTest::newRow("LF line end") << QByteArray("a,b\nc,d") << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("CR line end") << QByteArray("a,b\rc,d") << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("no line end") << QByteArray("a,b") << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("empty file") << QByteArray() << QStringList{};
    QTest::newRow("empty first line") << QByteArray("\r\nx,y") << QStringList{};
    QTest::newRow("cut at 64 characters")
        << gbk(QString(70, u'中') + u",x"_s) << QStringList{QString(64, u'中'), u"x"_s};
    QTest::newRow("at most 255 columns")
        << numbered(u"c"_s, 300).join(u',').toLatin1() << numbered(u"c"_s, 255);
    // Read as ANSI, the byte order mark of a UTF-8 file becomes part of the first name.
    QTest::newRow("UTF-8 byte order mark read as GBK")
        << QByteArray("\xEF\xBB\xBFID,name") << QStringList{u"锘縄D"_s, u"name"_s};
}

void TestTextReader::headerLine()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, fields);
    QTemporaryDir dir;
    writeFile(dir, u"data.csv"_s, bytes);
    const FieldsResult result = textFields(dir.path() + u'/', u"data.csv"_s);
    QVERIFY2(result.opened, qPrintable(result.error));
    QCOMPARE(result.fields, fields);
}

void TestTextReader::schemaIni_data()
{
    QTest::addColumn<QString>("schema");   // written in GBK as "schema.ini"
    QTest::addColumn<QByteArray>("bytes"); // of "people.csv"
    QTest::addColumn<bool>("opened");
    QTest::addColumn<QStringList>("fields");
    const QByteArray header = gbk(u"编号,姓名,部门\r\n1,张三,人事\r\n"_s);
    const QStringList names{u"编号"_s, u"姓名"_s, u"部门"_s};

    QTest::newRow("no header row") << u"[people.csv]\r\nColNameHeader=False\r\n"_s << header << true
                                   << QStringList{u"F1"_s, u"F2"_s, u"F3"_s};
    QTest::newRow("no header row, named columns")
        << u"[people.csv]\nColNameHeader=False\nCol1=ID Integer\nCol2=\"First Name\" Text Width 20\nCol3=E.Mail Text\n"_s
        << header << true << QStringList{u"ID"_s, u"First Name"_s, u"E#Mail"_s};
    QTest::newRow("header row, named columns win")
        << u"[people.csv]\nColNameHeader=True\nCol1=工号 Text\nCol2=名字 Text\n"_s << header << true
        << QStringList{u"工号"_s, u"名字"_s};
    QTest::newRow("column numbers stop at a gap")
        << u"[people.csv]\nCol1=A Text\nCol3=C Text\n"_s << header << true << QStringList{u"A"_s};
    QTest::newRow("tab delimited")
        << u"[people.csv]\nFormat=TabDelimited\n"_s << gbk(u"学号\t科目\t成绩\r\n"_s) << true
        << QStringList{u"学号"_s, u"科目"_s, u"成绩"_s};
    QTest::newRow("own delimiter")
        << u"[people.csv]\nFormat=Delimited(;)\n"_s << QByteArray("a;b,c;d") << true
        << QStringList{u"a"_s, u"b,c"_s, u"d"_s};
    QTest::newRow("delimiter that is also a GBK trail byte")
        << u"[people.csv]\nFormat=Delimited(|)\n"_s << gbk(u"亅名|倈"_s) << true
        << QStringList{u"亅名"_s, u"倈"_s};
    QTest::newRow("UTF-8 with byte order mark")
        << u"[people.csv]\nCharacterSet=65001\n"_s
        << QByteArray("\xEF\xBB\xBF") + u"编号,姓名"_s.toUtf8() << true
        << QStringList{u"编号"_s, u"姓名"_s};
    QTest::newRow("UTF-8 by name") << u"[people.csv]\nCharacterSet=UTF-8\n"_s << u"名字"_s.toUtf8()
                                   << true << QStringList{u"名字"_s};
    QTest::newRow("Unicode") << u"[people.csv]\nCharacterSet=Unicode\n"_s
                             << QByteArray("\xFF\xFE", 2) +
                                    QByteArray(reinterpret_cast<const char*>(u"学号,姓名\r\n"), 14)
                             << true << QStringList{u"学号"_s, u"姓名"_s};
    QTest::newRow("code page by number")
        << u"[people.csv]\nCharacterSet=1252\n"_s << QByteArray("Caf\xE9,b") << true
        << QStringList{u"Café"_s, u"b"_s};
    QTest::newRow("surrogate pair not split at 64")
        << u"[people.csv]\nCharacterSet=65001\n"_s << (QString(63, u'a') + u"𠀀b"_s).toUtf8()
        << true << QStringList{QString(63, u'a')};
    QTest::newRow("section name in other letter case, comments")
        << u"; made by hand\n[PEOPLE.CSV]\n;ColNameHeader=True\nColNameHeader=False\n"_s << header
        << true << QStringList{u"F1"_s, u"F2"_s, u"F3"_s};
    QTest::newRow("only another file's section")
        << u"[other.csv]\nColNameHeader=False\n"_s << header << true << names;
    QTest::newRow("our section after another")
        << u"[other.csv]\nColNameHeader=True\n[people.csv]\nColNameHeader=False\n[third.csv]\nColNameHeader=True\n"_s
        << header << true << QStringList{u"F1"_s, u"F2"_s, u"F3"_s};
    QTest::newRow("no text qualifier")
        << u"[people.csv]\nTextDelimiter=none\n"_s << QByteArray("\"a\",b") << true
        << QStringList{u"\"a\""_s, u"b"_s};
    QTest::newRow("apostrophe as text qualifier")
        << u"[people.csv]\nTextDelimiter='\n"_s << QByteArray("'a,b',c") << true
        << QStringList{u"a,b"_s, u"c"_s};
    QTest::newRow("fixed length without columns")
        << u"[people.csv]\nFormat=FixedLength\n"_s << header << false << QStringList{};
    QTest::newRow("fixed length with columns")
        << u"[people.csv]\nFormat=FixedLength\nCol1=Code Text Width 4\nCol2=Name Text Width 10\n"_s
        << header << true << QStringList{u"Code"_s, u"Name"_s};
}

void TestTextReader::schemaIni()
{
    QFETCH(QString, schema);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, opened);
    QFETCH(QStringList, fields);
    QTemporaryDir dir;
    writeFile(dir, u"Schema.INI"_s, gbk(schema));
    writeFile(dir, u"people.csv"_s, bytes);
    const FieldsResult result = textFields(dir.path() + u'/', u"people.csv"_s);
    QCOMPARE(result.opened, opened);
    QCOMPARE(result.fields, fields);
}

void TestTextReader::onlyTheHeaderOfALargeFileIsRead()
{
    QTemporaryDir dir;
    QByteArray rows;
    for (int i = 0; i < 200000; ++i)
        rows += "20240001,Zhang San,\"a, b\",1.5\r\n";
    writeFile(dir, u"big.csv"_s, gbk(u"学号,姓名,备注,成绩\r\n"_s) + rows);
    QCOMPARE(textFields(dir.path() + u'/', u"big.csv"_s).fields,
             (QStringList{u"学号"_s, u"姓名"_s, u"备注"_s, u"成绩"_s}));

    // A first line of several megabytes without a line end: read up to the cap, cut to 64.
    writeFile(dir, u"one line.csv"_s, "id," + QByteArray(3 * 1024 * 1024, 'y'));
    QCOMPARE(textFields(dir.path() + u'/', u"one line.csv"_s).fields,
             (QStringList{u"id"_s, QString(64, u'y')}));
}

void TestTextReader::firstOfTheNamesInOtherLetterCase()
{
#ifdef Q_OS_WIN
    QSKIP("file names on Windows have no letter case of their own");
#endif
    QTemporaryDir dir;
    QDir(dir.path()).mkdir(u"people.CSV"_s); // a folder, not a table
    writeFile(dir, u"People.csv"_s, "later,name");
    writeFile(dir, u"PEOPLE.csv"_s, "first,name");
    writeFile(dir, u"people.csv.bak"_s, "not,this");
    QCOMPARE(textFields(dir.path() + u'/', u"people.csv"_s).fields,
             (QStringList{u"first"_s, u"name"_s}));
    writeFile(dir, u"people.csv"_s, "exact,name");
    QCOMPARE(textFields(dir.path() + u'/', u"people.csv"_s).fields,
             (QStringList{u"exact"_s, u"name"_s}));
}

QTEST_GUILESS_MAIN(TestTextReader)
#include "tst_textreader.moc"
