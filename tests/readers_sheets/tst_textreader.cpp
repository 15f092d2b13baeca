/*
 * Checks the reading of text tables at three levels: column names through textFields, data rows
 * through textRows, and the choice of character set through detectEncoding. A slot whose name ends
 * in _data fills a table of named cases, and Qt Test then runs the slot without that ending once
 * per case, fetching the columns by name. Input is either a fixture below LUMACARD_TEST_DATA or
 * bytes written to a QTemporaryDir made within the test, so no test leaves files or state for the
 * next. The readers are handed the folder, ending in a slash, and the bare file name apart.
 */
#include "datasource/readers/rowreader.h"
#include "datasource/readers/textencoding.h"
#include "datasource/readers/textreader.h"

#include "settings/gbk.h"
#include "testfiles.h"

#include <QDir>
#include <QTest>

using namespace Qt::StringLiterals;
using lumacard::FieldsResult;
using lumacard::RowSink;
using lumacard::RowsResult;
using namespace lumacard::readers;
using namespace lumacard::testing;

namespace {

// The slash at the end matters: fixtures() appends a subfolder name directly, and the readers are
// handed folders in this form throughout.
const QString kFixtures = QStringLiteral(LUMACARD_TEST_DATA "/text/");

// The result of encode is dereferenced without a check, so the text must be something GBK can
// hold.
QByteArray gbk(const QString& text)
{
    return *lumacard::gbk::encode(text);
}

// Copies the code units as they lie in memory, which makes them little-endian on a little-endian
// host. A surrogate pair is two units and so four bytes. No byte-order mark is added; a caller
// that wants one starts the text with U+FEFF.
QByteArray utf16le(const QString& text)
{
    return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

// Counts from 1, as column positions do: numbered("c", 3) is c1, c2, c3.
QStringList numbered(const QString& prefix, int count)
{
    QStringList names;
    for (int i = 1; i <= count; ++i)
        names.append(prefix + QString::number(i));
    return names;
}

} // namespace

// Qt Test finds the private slots through the meta-object and runs them in the order declared; a
// _data slot is not a test by itself.
class TestTextReader : public QObject
{
    Q_OBJECT

private slots:
    void fixtures_data();
    void fixtures();
    void rowsInEveryEncoding_data();
    void rowsInEveryEncoding();
    void encodingOfTheStart_data();
    void encodingOfTheStart();
    void encodingIsToldByTheFirstMebibyte();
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
    QTest::addColumn<QString>("fileName"); // in the fixtures' folder, or its "named/"
    QTest::addColumn<QStringList>("fields");
    const QStringList people{u"编号"_s, u"姓名"_s, u"部门"_s, u"备注, 说明"_s};
    const QStringList pupils{u"学号"_s, u"姓名"_s, u"班级"_s, u"备注"_s};
    const QStringList marks{u"学号\t姓名\t科目\t成绩"_s}; // no correction: one column
    QTest::newRow("GBK csv with a quoted comma") << u"gen_people_gbk.csv"_s << people;
    // The same fixture as in the row above, asked for in capitals: a name that differs only in
    // letter case still has to find the file.
    QTest::newRow("name in other letter case") << u"GEN_PEOPLE_GBK.CSV"_s << people;
    // The ending .txt does not change the separator. Without a setting the comma separates, so the
    // whole line with its tabs is one field.
    QTest::newRow("tab-separated txt is one column")
        << u"gen_scores_tab.txt"_s << QStringList{u"学号\t科目\t成绩"_s};
    QTest::newRow("GBK") << u"gen_class_gbk.csv"_s << pupils;
    QTest::newRow("UTF-8 with a byte-order mark") << u"gen_class_utf8bom.csv"_s << pupils;
    QTest::newRow("UTF-8 without a mark") << u"gen_class_utf8.csv"_s << pupils;
    QTest::newRow("ASCII") << u"gen_class_ascii.csv"_s
                           << QStringList{u"id"_s, u"name"_s, u"class"_s};
    // Both byte orders give the same single field as GBK text would: detection settles the
    // character set and leaves the separator alone.
    QTest::newRow("UTF-16 LE, tab-separated") << u"gen_marks_utf16le.txt"_s << marks;
    QTest::newRow("UTF-16 BE, tab-separated") << u"gen_marks_utf16be.txt"_s << marks;
    QTest::newRow("UTF-8 with characters outside GBK")
        << u"gen_outside_gbk.csv"_s << QStringList{u"学号"_s, u"姓名"_s, u"备注"_s};
    // schema.ini names the character set: UTF-8 named ANSI stays garbled, as the driver reads it.
    QStringList garbled;
    // Each name is two Chinese characters, so six UTF-8 bytes, which GBK takes as three pairs. The
    // even count leaves no lead byte over to swallow the comma, so a name decoded alone equals the
    // same name decoded within its line.
    for (const QString& name : pupils)
        garbled.append(lumacard::gbk::decode(name.toUtf8()));
    QTest::newRow("UTF-8 named ANSI") << u"named/gen_class_utf8.csv"_s << garbled;
    QTest::newRow("UTF-16 LE without a mark named Unicode")
        << u"named/gen_marks_unicode.txt"_s << marks;
}

void TestTextReader::fixtures()
{
    QFETCH(QString, fileName);
    QFETCH(QStringList, fields);
    // Without a slash indexOf gives -1, so left(0) is empty and mid(0) is the whole name. For
    // "named/x.csv" it gives 5: left(6) is "named/" and mid(6) is "x.csv".
    const qsizetype slash = fileName.indexOf(u'/');
    const FieldsResult result =
        textFields(kFixtures + fileName.left(slash + 1), fileName.mid(slash + 1));
    QVERIFY2(result.opened, qPrintable(result.error));
    QCOMPARE(result.fields, fields);
}

// Samples and the rows of the check come from the rows reader: each encoding of the same
// list gives the same rows, numbered by record (the last cell spans two lines).
void TestTextReader::rowsInEveryEncoding_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("sameAs");
    QTest::newRow("UTF-8 with a mark") << u"gen_class_utf8bom.csv"_s << u"gen_class_gbk.csv"_s;
    QTest::newRow("UTF-8 without a mark") << u"gen_class_utf8.csv"_s << u"gen_class_gbk.csv"_s;
    QTest::newRow("UTF-16 LE") << u"gen_marks_utf16le.txt"_s << u"gen_marks_gbk.txt"_s;
    QTest::newRow("UTF-16 BE") << u"gen_marks_utf16be.txt"_s << u"gen_marks_gbk.txt"_s;
}

void TestTextReader::rowsInEveryEncoding()
{
    QFETCH(QString, fileName);
    QFETCH(QString, sameAs);
    // Puts the record number in front of the requested cell, so that wrong numbering shows up as
    // well as wrong text. A failed read gives an empty list.
    const auto rowsOf = [](const QString& name) {
        QList<QStringList> rows;
        const RowsResult result =
            textRows(kFixtures, name, {0}, [&](qint64 row, const QStringList& values) {
                rows.append(QStringList{QString::number(row)} + values);
                return true;
            });
        return result.opened && result.error.isEmpty() ? rows : QList<QStringList>();
    };
    const QList<QStringList> rows = rowsOf(fileName);
    QCOMPARE(rows, rowsOf(sameAs));
    // Two failed reads would compare equal as empty lists; the fixed count rules that out.
    QCOMPARE(rows.size(), 3);
    // Index 0 is the record number, 1 the cell. Only eight characters are compared, because in the
    // tab-separated files the whole line is one cell that merely begins with the pupil's number.
    QCOMPARE(rows.at(1).at(1).left(8), u"20230102"_s);

    QList<QStringList> cells;
    // Columns are counted from 0, so 1 and 3 pick the name and the remark out of four. The header
    // is record 1, hence the data starts at 2.
    const RowsResult result =
        textRows(kFixtures, u"gen_class_utf8.csv"_s, {1, 3}, [&](qint64 row, const QStringList& v) {
            cells.append(QStringList{QString::number(row)} + v);
            return true;
        });
    QVERIFY(result.opened);
    QCOMPARE(cells, (QList<QStringList>{{u"2"_s, u"张三"_s, QString()},
                                        {u"3"_s, u"李吉"_s, u"说明, 带逗号"_s},
                                        {u"4"_s, u"王五"_s, u"两行\r\n备注"_s}}));
}

// The rules behind the table: a byte-order mark decides at once. Without one, UTF-8 needs at least
// one complete multi-byte sequence and no malformed one; everything else is ANSI.
void TestTextReader::encodingOfTheStart_data()
{
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<TextEncoding>("encoding");
    const auto ansi = TextEncoding::Ansi;
    const auto utf8 = TextEncoding::Utf8;
    QTest::newRow("empty") << QByteArray() << ansi;
    QTest::newRow("ASCII") << QByteArray("id,name\r\n1,x\r\n") << ansi;
    QTest::newRow("UTF-8 mark") << QByteArray("\xEF\xBB\xBF") << utf8;
    // FF cannot occur in UTF-8, yet the mark has already settled the answer.
    QTest::newRow("UTF-8 mark before bytes that are no UTF-8")
        << QByteArray("\xEF\xBB\xBF\xFF") << utf8;
    // The length is given because the constructor would otherwise stop at the zero byte. The
    // literal is in two parts since "\xFEa" would be read as one longer hex escape.
    QTest::newRow("UTF-16 LE mark") << QByteArray("\xFF\xFE"
                                                  "a\0",
                                                  4)
                                    << TextEncoding::Utf16LE;
    QTest::newRow("UTF-16 BE mark") << QByteArray("\xFE\xFF\0a", 4) << TextEncoding::Utf16BE;
    QTest::newRow("two, three and four bytes") << u"é,中,😀"_s.toUtf8() << utf8;
    // The sample may end in the middle of a character, so an unfinished sequence at the very end
    // is no evidence against UTF-8; the complete one before the comma decides.
    QTest::newRow("a sequence cut by the end") << QByteArray("\xE4\xB8\xAD,\xE4\xB8") << utf8;
    // Here nothing but the unfinished sequence hints at UTF-8, which is not enough.
    QTest::newRow("only a cut sequence") << QByteArray("a,\xE4\xB8") << ansi;
    QTest::newRow("GBK") << gbk(u"学号,姓名"_s) << ansi;
    // 联通 in GBK is C1 AA CD A8: pairs shaped like UTF-8, but C1 only starts an overlong form.
    QTest::newRow("GBK that looks like UTF-8") << gbk(u"联通"_s) << ansi;
    // These three bytes would spell U+002F, which fits in one; after E0 the next byte must be at
    // least A0.
    QTest::newRow("overlong") << QByteArray("\xE0\x80\xAF") << ansi;
    // Would decode to U+D800, half of a surrogate pair, which UTF-8 does not allow.
    QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << ansi;
    // Would decode to U+110000, one past the last code point.
    QTest::newRow("past U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << ansi;
    QTest::newRow("continuation without a lead") << QByteArray("a\x80") << ansi;
    // Unlike the cut at the end, the comma proves that the third byte is not going to come.
    QTest::newRow("a lead without its continuation") << QByteArray("\xE4\xB8,") << ansi;
}

void TestTextReader::encodingOfTheStart()
{
    QFETCH(QByteArray, start);
    QTEST(detectEncoding(start), "encoding");
}

// Bytes past the first MiB tell nothing; the readers decode the whole file as its start says.
void TestTextReader::encodingIsToldByTheFirstMebibyte()
{
    // The loop stops at or just past the sample size, so whatever is appended afterwards lies
    // wholly outside the sample.
    QByteArray ascii;
    while (ascii.size() < kEncodingSampleBytes)
        ascii += "1,Zhang San\r\n";
    const QByteArray chinese = u"2,张三\r\n"_s.toUtf8();
    QCOMPARE(detectEncoding(ascii + chinese), TextEncoding::Ansi);
    // The other way round: once the start has shown UTF-8, a bad byte beyond the sample does not
    // take it back.
    QCOMPARE(detectEncoding(chinese + ascii + "\xFF"), TextEncoding::Utf8);

    QTemporaryDir dir;
    // The invalid byte stands in the last row but one, and the last row has no line end, so the
    // file also shows that reading goes on after a bad byte and up to the very end.
    writeFile(dir, u"late.csv"_s,
              "id,name\r\n" + chinese + ascii + "4,\xFF\r\n" + u"3,李四"_s.toUtf8());
    QStringList names;
    textRows(dir.path() + u'/', u"late.csv"_s, {1}, [&](qint64, const QStringList& values) {
        names.append(values.at(0));
        return true;
    });
    QCOMPARE(names.first(), u"张三"_s);
    QCOMPARE(names.last(), u"李四"_s);
    // The lone FF becomes one replacement character; the row is kept.
    QCOMPARE(names.at(names.size() - 2), QString(QChar::ReplacementCharacter));

    // Within the first MiB, a GBK row after 100 KiB of UTF-8 ones makes the file ANSI.
    QByteArray mixed = "id,name\r\n";
    // At 100 KiB the GBK row falls behind the first 64 KiB read piece but inside the sample, so a
    // choice made on the first piece alone would wrongly be UTF-8.
    while (mixed.size() < qsizetype(100) * 1024)
        mixed += chinese;
    writeFile(dir, u"mixed.csv"_s, mixed + gbk(u"3,李四\r\n"_s));
    // The lambda appends to the same list, so the names of late.csv must go first.
    names.clear();
    textRows(dir.path() + u'/', u"mixed.csv"_s, {1}, [&](qint64, const QStringList& values) {
        names.append(values.at(0));
        return true;
    });
    // Only the GBK row can be compared with its true text; the UTF-8 rows before it are now
    // decoded as ANSI.
    QCOMPARE(names.last(), u"李四"_s);
}

void TestTextReader::notOpened_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("reason");
    const QString notAFileName = u"数据表的文件名无效。"_s;
    QTest::newRow("missing") << u"missing.csv"_s << u"文本文件不存在。"_s;
    // This path leads back to a fixture that exists, so only a check of the name itself can turn
    // it down.
    QTest::newRow("parent folder") << u"../text/gen_people_gbk.csv"_s << notAFileName;
    QTest::newRow("sub folder") << u"sub/people.csv"_s << notAFileName;
    // Refused on every platform, even where a backslash is an ordinary character in file names.
    QTest::newRow("backslash") << u"..\\people.csv"_s << notAFileName;
    // With an empty name the path would be the folder itself.
    QTest::newRow("empty") << QString() << notAFileName;
}

// A file that is not opened gives a reason to show and no fields at all.
void TestTextReader::notOpened()
{
    QFETCH(QString, fileName);
    const FieldsResult result = textFields(kFixtures, fileName);
    QVERIFY(!result.opened);
    QTEST(result.error, "reason");
    QVERIFY(result.fields.isEmpty());
}

// The files of these cases have no schema.ini beside them, so the defaults hold: comma, double
// quote, names in the first line, character set by detection.
void TestTextReader::headerLine_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("fields");
    // Positions count from 1, and the comma at the end opens one more empty field: five fields, of
    // which 1, 3 and 5 get a made-up name.
    QTest::newRow("empty names get F and the position")
        << QByteArray(",b,,d,\r\n1,2,3,4,5")
        << QStringList{u"F1"_s, u"b"_s, u"F3"_s, u"d"_s, u"F5"_s};
    QTest::newRow("dots become #")
        << QByteArray("E.Mail,a.b.c") << QStringList{u"E#Mail"_s, u"a#b#c"_s};
    // A doubled quote stands for one, and a line break between quotes belongs to the cell, so the
    // header runs over two lines of the file.
    QTest::newRow("quotes, doubled quote, comma and line break inside")
        << QByteArray("\"a\"\"b\",\"c,d\",\"e\r\nf\"\r\nx")
        << QStringList{u"a\"b"_s, u"c,d"_s, u"e\r\nf"_s};
    // A quote opens quoted text only at the start of a cell.
    QTest::newRow("quote inside a cell is a character")
        << QByteArray("a\"b\",c") << QStringList{u"a\"b\""_s, u"c"_s};
    // Tabs count as blanks, and the trimming reaches inside the quotes too.
    QTest::newRow("blanks trimmed") << gbk(u"  姓名 , 学号\t,\"  quoted \"\r\n"_s)
                                    << QStringList{u"姓名"_s, u"学号"_s, u"quoted"_s};
    // Trimming comes before the test for an empty name, so this field gets a made-up one.
    QTest::newRow("blanks only") << QByteArray("   ,a") << QStringList{u"F1"_s, u"a"_s};
    QTest::newRow("LF line end") << QByteArray("a,b\nc,d") << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("CR line end") << QByteArray("a,b\rc,d") << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("no line end") << QByteArray("a,b") << QStringList{u"a"_s, u"b"_s};
    QTest::newRow("empty file") << QByteArray() << QStringList{};
    // An empty first line has no fields, rather than one empty field called F1.
    QTest::newRow("empty first line") << QByteArray("\r\nx,y") << QStringList{};
    // The limit counts characters, not bytes: the 70 characters take 140 bytes in GBK.
    QTest::newRow("cut at 64 characters")
        << gbk(QString(70, u'中') + u",x"_s) << QStringList{QString(64, u'中'), u"x"_s};
    // Further columns are dropped without an error.
    QTest::newRow("at most 255 columns")
        << numbered(u"c"_s, 300).join(u',').toLatin1() << numbered(u"c"_s, 255);
    // Detection drops the mark. Where schema.ini forces ANSI, as a case of schemaIni_data does,
    // GBK pairs EF with BB and BF with the 49 of "I", which leaves two odd characters and "D".
    QTest::newRow("UTF-8 byte-order mark")
        << QByteArray("\xEF\xBB\xBFID,name") << QStringList{u"ID"_s, u"name"_s};
    // The file is read in pieces of 64 KiB: the pair's halves are in two of them.
    QTest::newRow("UTF-16 mark, a surrogate pair across the read pieces")
        << utf16le(u"\uFEFF"_s + QString(32765, u'a') + u",𠀀,b"_s)
        << QStringList{QString(64, u'a'), u"𠀀"_s, u"b"_s};
}

void TestTextReader::headerLine()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, fields);
    QTemporaryDir dir;
    // The bytes go to disk unchanged, so offsets can be worked out from the table. In the last
    // case the mark, 32765 letters and the comma take 2 + 65530 + 2 = 65534 bytes; the high
    // surrogate fills bytes 65534 and 65535, and the low one begins at 65536, the next piece.
    writeFile(dir, u"data.csv"_s, bytes);
    const FieldsResult result = textFields(dir.path() + u'/', u"data.csv"_s);
    QVERIFY2(result.opened, qPrintable(result.error));
    QCOMPARE(result.fields, fields);
}

// A section of schema.ini applies to the file it is named after, and its settings replace the
// defaults and the detection. The cases change one setting or a few that work together.
void TestTextReader::schemaIni_data()
{
    QTest::addColumn<QString>("schema");   // written in GBK as "schema.ini"
    QTest::addColumn<QByteArray>("bytes"); // of "people.csv"
    QTest::addColumn<bool>("opened");
    QTest::addColumn<QStringList>("fields");
    const QByteArray header = gbk(u"编号,姓名,部门\r\n1,张三,人事\r\n"_s);
    const QStringList names{u"编号"_s, u"姓名"_s, u"部门"_s};

    // The first line is now data; it only tells how many columns there are.
    QTest::newRow("no header row") << u"[people.csv]\r\nColNameHeader=False\r\n"_s << header << true
                                   << QStringList{u"F1"_s, u"F2"_s, u"F3"_s};
    // A column line holds name, type and perhaps width; quotes keep a name with a blank together.
    // Dots turn into # here as well.
    QTest::newRow("no header row, named columns")
        << u"[people.csv]\nColNameHeader=False\nCol1=ID Integer\nCol2=\"First Name\" Text Width 20\nCol3=E.Mail Text\n"_s
        << header << true << QStringList{u"ID"_s, u"First Name"_s, u"E#Mail"_s};
    // The list replaces the header line in number too: three columns in the file, two named, two
    // fields.
    QTest::newRow("header row, named columns win")
        << u"[people.csv]\nColNameHeader=True\nCol1=工号 Text\nCol2=名字 Text\n"_s << header << true
        << QStringList{u"工号"_s, u"名字"_s};
    // Col2 is missing, so Col3 is not looked at and one field remains.
    QTest::newRow("column numbers stop at a gap")
        << u"[people.csv]\nCol1=A Text\nCol3=C Text\n"_s << header << true << QStringList{u"A"_s};
    QTest::newRow("tab delimited")
        << u"[people.csv]\nFormat=TabDelimited\n"_s << gbk(u"学号\t科目\t成绩\r\n"_s) << true
        << QStringList{u"学号"_s, u"科目"_s, u"成绩"_s};
    // With another separator the comma is an ordinary character.
    QTest::newRow("own delimiter")
        << u"[people.csv]\nFormat=Delimited(;)\n"_s << QByteArray("a;b,c;d") << true
        << QStringList{u"a"_s, u"b,c"_s, u"d"_s};
    // The line must be decoded before it is split: "|" is 0x7C, which can also be the second byte
    // of a GBK pair, and splitting the bytes would cut such a character in two.
    QTest::newRow("delimiter that is also a GBK trail byte")
        << u"[people.csv]\nFormat=Delimited(|)\n"_s << gbk(u"亅名|倈"_s) << true
        << QStringList{u"亅名"_s, u"倈"_s};
    QTest::newRow("UTF-8 with byte order mark")
        << u"[people.csv]\nCharacterSet=65001\n"_s
        << QByteArray("\xEF\xBB\xBF") + u"编号,姓名"_s.toUtf8() << true
        << QStringList{u"编号"_s, u"姓名"_s};
    QTest::newRow("UTF-8 by name") << u"[people.csv]\nCharacterSet=UTF-8\n"_s << u"名字"_s.toUtf8()
                                   << true << QStringList{u"名字"_s};
    // Seven code units with the line end, so 14 bytes.
    QTest::newRow("Unicode") << u"[people.csv]\nCharacterSet=Unicode\n"_s
                             << QByteArray("\xFF\xFE", 2) +
                                    QByteArray(reinterpret_cast<const char*>(u"学号,姓名\r\n"), 14)
                             << true << QStringList{u"学号"_s, u"姓名"_s};
    // Read as ANSI, the byte-order mark of a UTF-8 file becomes part of the first name.
    QTest::newRow("UTF-8 byte-order mark named ANSI")
        << u"[people.csv]\nCharacterSet=ANSI\n"_s << QByteArray("\xEF\xBB\xBFID,name") << true
        << QStringList{u"锘縄D"_s, u"name"_s};
    QTest::newRow("code page by number")
        << u"[people.csv]\nCharacterSet=1252\n"_s << QByteArray("Caf\xE9,b") << true
        << QStringList{u"Café"_s, u"b"_s};
    // The limit of 64 counts UTF-16 units. The pair would take units 64 and 65, so it is left out
    // whole and 63 letters remain.
    QTest::newRow("surrogate pair not split at 64")
        << u"[people.csv]\nCharacterSet=65001\n"_s << (QString(63, u'a') + u"𠀀b"_s).toUtf8()
        << true << QStringList{QString(63, u'a')};
    QTest::newRow("section name in other letter case, comments")
        << u"; made by hand\n[PEOPLE.CSV]\n;ColNameHeader=True\nColNameHeader=False\n"_s << header
        << true << QStringList{u"F1"_s, u"F2"_s, u"F3"_s};
    QTest::newRow("only another file's section")
        << u"[other.csv]\nColNameHeader=False\n"_s << header << true << names;
    // A section ends where the next begins; otherwise the last setting in the file would win.
    QTest::newRow("our section after another")
        << u"[other.csv]\nColNameHeader=True\n[people.csv]\nColNameHeader=False\n[third.csv]\nColNameHeader=True\n"_s
        << header << true << QStringList{u"F1"_s, u"F2"_s, u"F3"_s};
    // Without a qualifier the quotes stay in the name.
    QTest::newRow("no text qualifier")
        << u"[people.csv]\nTextDelimiter=none\n"_s << QByteArray("\"a\",b") << true
        << QStringList{u"\"a\""_s, u"b"_s};
    QTest::newRow("apostrophe as text qualifier")
        << u"[people.csv]\nTextDelimiter='\n"_s << QByteArray("'a,b',c") << true
        << QStringList{u"a,b"_s, u"c"_s};
    // Without widths there is no way to cut the line, so the file is refused; the next case adds
    // the columns and is opened.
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
    // The settings file is written in mixed letter case, so every case also relies on it being
    // found that way.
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
    // 31 bytes a row, so some 6.2 million bytes behind the header.
    for (int i = 0; i < 200000; ++i)
        rows += "20240001,Zhang San,\"a, b\",1.5\r\n";
    writeFile(dir, u"big.csv"_s, gbk(u"学号,姓名,备注,成绩\r\n"_s) + rows);
    QCOMPARE(textFields(dir.path() + u'/', u"big.csv"_s).fields,
             (QStringList{u"学号"_s, u"姓名"_s, u"备注"_s, u"成绩"_s}));

    // A first line of several megabytes without a line end: read up to the cap, cut to 64.
    writeFile(dir, u"one line.csv"_s, "id," + QByteArray(qsizetype(3) * 1024 * 1024, 'y'));
    QCOMPARE(textFields(dir.path() + u'/', u"one line.csv"_s).fields,
             (QStringList{u"id"_s, QString(64, u'y')}));
}

void TestTextReader::firstOfTheNamesInOtherLetterCase()
{
#ifdef Q_OS_WIN
    QSKIP("file names on Windows have no letter case of their own");
#endif
    QTemporaryDir dir;
    // It matches the requested name apart from letter case, so the search has to pass over
    // folders.
    QDir(dir.path()).mkdir(u"people.CSV"_s); // a folder, not a table
    writeFile(dir, u"People.csv"_s, "later,name");
    // Written after People.csv and still chosen: the order is by character code, where "E" comes
    // before "e", not by creation.
    writeFile(dir, u"PEOPLE.csv"_s, "first,name");
    // The match is on the whole name, not on its beginning.
    writeFile(dir, u"people.csv.bak"_s, "not,this");
    QCOMPARE(textFields(dir.path() + u'/', u"people.csv"_s).fields,
             (QStringList{u"first"_s, u"name"_s}));
    // An exact match beats the sorted order, in which PEOPLE.csv would still come first.
    writeFile(dir, u"people.csv"_s, "exact,name");
    QCOMPARE(textFields(dir.path() + u'/', u"people.csv"_s).fields,
             (QStringList{u"exact"_s, u"name"_s}));
}

// Needs no GUI: this main makes a QCoreApplication. The .moc include has to follow because the
// Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestTextReader)
#include "tst_textreader.moc"
