// The check of the photo name, folder and search fields against the rows of a table, the
// check of the numbers, and the text of the dialog that shows what they found.

#include "datasource/readers/rowreader.h"
#include "mapping/capturefile.h"
#include "mapping/findingstext.h"
#include "mapping/photonamecheck.h"

#include "checkheadings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace lumacard::mapping;
namespace readers = lumacard::readers;

using lumacard::SettingKey;

Q_DECLARE_METATYPE(lumacard::mapping::NameProblem)
Q_DECLARE_METATYPE(lumacard::SettingKey)

namespace {

// The values must stand in the order of PhotoNameCheck::columns(): first name part, second part,
// folder, then the search fields, with unset fields left out and a repeated field given once.
struct Row
{
    qint64 number;
    QStringList values;
};

// Feeds rows straight to the checker, past any reader and positionsIn. With kRoster a row is name,
// class, number. The order of the rows matters, since a collision is charged to the later one.
PhotoNameFindings check(const PhotoNameFields& fields, const QList<Row>& rows)
{
    PhotoNameCheck checker(fields);
    for (const Row& row : rows)
        checker.addRow(row.number, row.values);
    return checker.findings();
}

// Examples are capped, so this list can be shorter than the finding's count; a row with two
// problems appears twice in it.
QList<qint64> rowsOf(const Finding& finding)
{
    QList<qint64> rows;
    for (const Example& example : finding.examples)
        rows.append(example.row);
    return rows;
}

QString data(const QString& relative)
{
    return QStringLiteral(LUMACARD_TEST_DATA "/") + relative;
}

// The fields of the roster fixtures: name, class, number.
const PhotoNameFields kRoster{u"姓名"_s, {}, u"班级"_s, {u"学号"_s, {}, {}}};

// The checker turns its fields into positions in fieldList, the read function fetches the values
// at those positions, and the sink passes them on in the checker's own column order.
PhotoNameFindings checkTable(
    const PhotoNameFields& fields, const QStringList& fieldList,
    const std::function<lumacard::RowsResult(const QList<int>&, const lumacard::RowSink&)>& read)
{
    PhotoNameCheck checker(fields);
    const std::optional<QList<int>> positions = checker.positionsIn(fieldList);
    // A field missing from the list is a mistake in the test's setup. qFatal ends the program, so
    // the unset positions are not dereferenced below.
    if (!positions)
        qFatal("fields missing");
    // The sink holds the checker by reference, so read must be done with it before it returns.
    const lumacard::RowsResult result =
        read(*positions, [&checker](qint64 row, const QStringList& values) {
            checker.addRow(row, values);
            return true;
        });
    // Rows read before a failure would give counts that are merely too low, so a reading that did
    // not open or ended in an error stops the whole run.
    if (!result.opened || !result.error.isEmpty())
        qFatal("%s", qPrintable(result.error));
    return checker.findings();
}

} // namespace

// The slots go from the rules for a single name, through the check over rows, to the settings'
// numbers and the dialog's text. PhotoNameCheck carries state from row to row, so a new checker is
// made for each list of rows.
class TestPhotoNameCheck : public QObject
{
    Q_OBJECT

private slots:
    void photoNames_data();
    void photoNames();
    void folderNames_data();
    void folderNames();
    void sameFileOnWindows_data();
    void sameFileOnWindows();
    void columnsAreReadOnce();
    void collisionsWithinAFolder();
    void photoNameParts();
    void emptyValues();
    void examplesAreCappedCountsAreNot();
    void rosterFixtures();
    void accessFixture();
    void roundedNumbers_data();
    void roundedNumbers();
    void roundedNumbersOfTheSearchAndNameFields();
    void numbers_data();
    void numbers();
    void findingsText();
    void findingsOfTheSettingsAndTheTable();
    void readFailureIsSaid();
    void noFindingNoDialog();
    void encodingFindingOfTextFilesOnly_data();
    void encodingFindingOfTextFilesOnly();
};

// The name is judged as it stands before .jpg is added, which decides the cases of a trailing dot,
// a trailing blank and the length.
void TestPhotoNameCheck::photoNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<NameProblem>("problem");
    QTest::newRow("Chinese name") << u"张三"_s << NameProblem::None;
    QTest::newRow("two parts") << u"20230101_张三"_s << NameProblem::None;
    // One row for each of the nine characters, such as a:b for the colon. The character also goes
    // into the row's name as a plain char, which works because the nine are ASCII.
    for (const QChar c : QStringView(u"\\/:*?\"<>|"))
        QTest::addRow("forbidden %c", char(c.unicode()))
            << u"a%1b"_s.arg(c) << NameProblem::ForbiddenCharacter;
    QTest::newRow("line break") << u"a\r\nb"_s << NameProblem::ControlCharacter;
    QTest::newRow("tab") << u"a\tb"_s << NameProblem::ControlCharacter;
    QTest::newRow("CON") << u"CON"_s << NameProblem::ReservedName;
    QTest::newRow("con, lower case") << u"con"_s << NameProblem::ReservedName;
    // What stands before the dot decides, so an extension does not make NUL usable; a blank before
    // the dot does not help either, as the next row shows.
    QTest::newRow("NUL with an extension") << u"NUL.tar"_s << NameProblem::ReservedName;
    QTest::newRow("AUX, blank before the dot") << u"AUX .x"_s << NameProblem::ReservedName;
    QTest::newRow("COM1") << u"COM1"_s << NameProblem::ReservedName;
    QTest::newRow("LPT9") << u"lpt9"_s << NameProblem::ReservedName;
    QTest::newRow("COM superscript 1") << u"COM¹"_s << NameProblem::ReservedName;
    QTest::newRow("COM0 is a name") << u"COM0"_s << NameProblem::None;
    // The reserved word has to be the whole part before the dot; CONSOLE and PRN_1 merely begin
    // with one.
    QTest::newRow("CONSOLE is a name") << u"CONSOLE"_s << NameProblem::None;
    QTest::newRow("PRN_1 is a name") << u"PRN_1"_s << NameProblem::None;
    QTest::newRow("a trailing dot comes before .jpg") << u"name."_s << NameProblem::None;
    QTest::newRow("a trailing blank comes before .jpg") << u"name "_s << NameProblem::None;
    // The limit is on the UTF-16 units of the full file name: 251 + 4 for .jpg is 255, and one
    // more makes 256.
    QTest::newRow("251 units: 255 with .jpg") << QString(251, u'名') << NameProblem::None;
    QTest::newRow("252 units") << QString(252, u'名') << NameProblem::TooLong;
}

void TestPhotoNameCheck::photoNames()
{
    QFETCH(QString, name);
    QFETCH(NameProblem, problem);
    QCOMPARE(photoNameProblem(name), problem);
}

// A folder gets no extension, so its last character really comes last: a dot or blank there is a
// problem, unlike in a photo name.
void TestPhotoNameCheck::folderNames_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<NameProblem>("problem");
    QTest::newRow("class") << u"初一1班"_s << NameProblem::None;
    QTest::newRow("slash") << u"3/2"_s << NameProblem::ForbiddenCharacter;
    QTest::newRow("colon") << u"初一:1"_s << NameProblem::ForbiddenCharacter;
    QTest::newRow("trailing dot") << u"初一2班."_s << NameProblem::TrailingDotOrBlank;
    QTest::newRow("trailing blank") << u"初一2班 "_s << NameProblem::TrailingDotOrBlank;
    QTest::newRow("dot") << u"."_s << NameProblem::TrailingDotOrBlank;
    QTest::newRow("dot dot") << u".."_s << NameProblem::TrailingDotOrBlank;
    QTest::newRow("leading blank") << u" 初一"_s << NameProblem::None;
    QTest::newRow("reserved with extension") << u"aux.txt"_s << NameProblem::ReservedName;
    QTest::newRow("control character") << u"a\nb"_s << NameProblem::ControlCharacter;
    // The longest folder name allowed has 244 units, 7 fewer than the 251 of a photo name.
    QTest::newRow("244 units") << QString(244, u'班') << NameProblem::None;
    QTest::newRow("245 units") << QString(245, u'班') << NameProblem::TooLong;
}

void TestPhotoNameCheck::folderNames()
{
    QFETCH(QString, folder);
    QFETCH(NameProblem, problem);
    QCOMPARE(folderNameProblem(folder), problem);
}

// Two names are the same file when their keys are equal. The column folders picks the key
// function, because a folder loses a trailing dot or blank and a photo name keeps it.
void TestPhotoNameCheck::sameFileOnWindows_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("folders");
    QTest::addColumn<bool>("same");
    QTest::newRow("letter case") << u"zhang"_s << u"ZHANG"_s << false << true;
    QTest::newRow("accented letters") << u"Äpfel"_s << u"äPFEL"_s << false << true;
    QTest::newRow("Cyrillic") << u"мир"_s << u"МИР"_s << false << true;
    // Letter case is levelled, width is not: full-width ｚ equals full-width Ｚ but not half-width
    // z.
    QTest::newRow("full-width and half-width") << u"ｚｈａｎｇ"_s << u"zhang"_s << false << false;
    QTest::newRow("full-width letter case") << u"ｚｈａｎｇ"_s << u"ＺＨＡＮＧ"_s << false << true;
    QTest::newRow("full-width digits") << u"１班"_s << u"1班"_s << false << false;
    // ß stays one letter. A folding that turned it into SS would report a collision between two
    // files that can lie side by side.
    QTest::newRow("no case folding to two letters")
        << u"straße"_s << u"STRASSE"_s << false << false;
    QTest::newRow("trailing blank of a photo name") << u"张三 "_s << u"张三"_s << false << false;
    QTest::newRow("folder trailing dot dropped") << u"初一2班."_s << u"初一2班"_s << true << true;
    QTest::newRow("folder trailing blank dropped") << u"初一 "_s << u"初一"_s << true << true;
    QTest::newRow("supplementary characters stay") << u"𠀀"_s << u"𠀀"_s << false << true;
}

void TestPhotoNameCheck::sameFileOnWindows()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, folders);
    QFETCH(bool, same);
    const auto key = folders ? windowsFolderKey : windowsNameKey;
    QCOMPARE(key(a) == key(b), same);
}

void TestPhotoNameCheck::columnsAreReadOnce()
{
    // 学号 and 姓名 are name parts and search fields at once. A column keeps the place of its first
    // use, so the search list adds just 电话 at the end.
    const PhotoNameCheck checker(
        {u"学号"_s, u"姓名"_s, u"班级"_s, {u"姓名"_s, u"学号"_s, u"电话"_s}});
    QCOMPARE(checker.columns(), QStringList({u"学号"_s, u"姓名"_s, u"班级"_s, u"电话"_s}));
    // The result follows columns(), not the table: 学号 is at 3 in this list, 姓名 at 2, 班级 at 1, 电话
    // at 0.
    QCOMPARE(checker.positionsIn({u"电话"_s, u"班级"_s, u"姓名"_s, u"学号"_s}),
             QList<int>({3, 2, 1, 0}));
    // An exact match wins over one that differs in letter case, even when it comes later. The next
    // line has no exact match, and there XM is accepted for xm.
    QCOMPARE(PhotoNameCheck({u"xm"_s, {}, {}, {}}).positionsIn({u"XM"_s, u"xm"_s}), QList<int>{1});
    QCOMPARE(PhotoNameCheck({u"xm"_s, {}, {}, {}}).positionsIn({u"id"_s, u"XM"_s}), QList<int>{1});
    // 班级 and 电话 are missing here. A missing column voids the whole result, so no list with gaps
    // gets to a reader.
    QCOMPARE(checker.positionsIn({u"学号"_s, u"姓名"_s}), std::nullopt);
}

void TestPhotoNameCheck::collisionsWithinAFolder()
{
    // Row 3 has the same name in another class and is no collision. Row 5's folder is written with
    // a trailing dot, comes down to the same key as 一班 and so collides with row 2.
    const PhotoNameFindings findings = check(kRoster, {{2, {u"张三"_s, u"一班"_s, u"1"_s}},
                                                       {3, {u"张三"_s, u"二班"_s, u"2"_s}},
                                                       {4, {u"李四"_s, u"一班"_s, u"3"_s}},
                                                       {5, {u"张三"_s, u"一班."_s, u"4"_s}},
                                                       {6, {u"张三"_s, u"一班"_s, u"5"_s}}});
    QCOMPARE(findings.rowsRead, 5);
    QCOMPARE(findings.collisions.count, 2);
    QCOMPARE(rowsOf(findings.collisions), QList<qint64>({5, 6}));
    QCOMPARE(findings.collisions.examples[0].earlierRow, 2); // "一班." is the folder "一班"
    // Row 6 points to row 2, the first with this name, and not to row 5, which came in between.
    QCOMPARE(findings.collisions.examples[1].earlierRow, 2);
    QCOMPARE(findings.collisions.examples[1].folder, u"一班"_s);
    QCOMPARE(findings.badNames.count, 1); // the trailing dot

    // Without a folder field every photo goes into one folder.
    const PhotoNameFindings flat =
        check({u"姓名"_s, {}, {}, {}}, {{1, {u"张三"_s}}, {2, {u"张三"_s}}, {3, {u"李四"_s}}});
    QCOMPARE(flat.collisions.count, 1);
}

void TestPhotoNameCheck::photoNameParts()
{
    // Both parts: "<1>_<2>"; part 1 alone: "<1>"; part 2 alone: "_<2>".
    const PhotoNameFindings both = check({u"a"_s, u"b"_s, {}, {}}, {{1, {u"x"_s, u"1"_s}},
                                                                    {2, {u"x"_s, u"2"_s}},
                                                                    {3, {u"x_1"_s, QString()}},
                                                                    {4, {u"x"_s, u"1"_s}}});
    // Row 4 makes x_1 again, as row 1 did. Row 3 has x_1 as its first part and nothing as its
    // second; the underscore is still written, so it becomes x_1_ and does not collide.
    QCOMPARE(rowsOf(both.collisions), QList<qint64>{4});
    // One empty part is enough for the name to count as empty.
    QCOMPARE(both.emptyNames.count, 1);
    QCOMPARE(both.emptyNames.examples[0].value, u"x_1_"_s);

    const PhotoNameFindings second =
        check({{}, u"b"_s, {}, {}}, {{1, {u"CON"_s}}, {2, {u"con"_s}}});
    QCOMPARE(second.badNames.count, 0); // "_CON" is a name
    // The underscore takes the name out of the reserved ones but not out of the comparison: _CON
    // and _con differ in letter case alone.
    QCOMPARE(second.collisions.count, 1);
    QCOMPARE(second.collisions.examples[0].value, u"_con"_s);

    // Only the folder: no photo name to check.
    const PhotoNameFindings folderOnly =
        check({{}, {}, u"c"_s, {}}, {{1, {u"一班"_s}}, {2, {u"一班"_s}}, {3, {u"3/2"_s}}});
    // Rows 1 and 2 share a folder, which is normal for a class and not a collision.
    QCOMPARE(folderOnly.collisions.count, 0);
    QCOMPARE(folderOnly.badNames.count, 1);
    QVERIFY(folderOnly.badNames.examples[0].isFolder);
}

void TestPhotoNameCheck::emptyValues()
{
    // The search list names s twice, so the columns are a, b, c, s, t and a row has five values.
    const PhotoNameFindings findings =
        check({u"a"_s, u"b"_s, u"c"_s, {u"s"_s, u"t"_s, u"s"_s}},
              {{1, {QString(), QString(), u"一班"_s, u"1"_s, u"x"_s}},
               {2, {u"  "_s, u"　"_s, u"一班"_s, u"2"_s, u"x"_s}},
               {3, {u"张三"_s, u"1"_s, QString(), QString(), u" "_s}},
               {4, {u"李四"_s, u"2"_s, u" "_s, u"4"_s, u"x"_s}}});
    // Rows 1 and 2 are "_.jpg" and "  _　.jpg": empty, and not also a collision.
    QCOMPARE(rowsOf(findings.emptyNames), QList<qint64>({1, 2}));
    QCOMPARE(findings.collisions.count, 0);
    QCOMPARE(rowsOf(findings.emptyFolders), QList<qint64>({3, 4}));
    // The folder of row 4 is a single blank. It counts as empty and not also as a name with a
    // trailing blank, so the row is reported once for it.
    QCOMPARE(findings.badNames.count, 0);
    QCOMPARE(findings.emptySearch.size(), 2); // the field s once, then t
    QCOMPARE(findings.emptySearch[0].field, u"s"_s);
    QCOMPARE(rowsOf(findings.emptySearch[0].empty), QList<qint64>{3});
    // t holds a blank in row 3, which counts as empty as well; each search field has its own
    // finding, so the row appears under both.
    QCOMPARE(rowsOf(findings.emptySearch[1].empty), QList<qint64>{3});
    QVERIFY(findings.any());
}

void TestPhotoNameCheck::examplesAreCappedCountsAreNot()
{
    QList<Row> rows;
    for (int i = 1; i <= 12; ++i)
        rows.append({i, {u"同名"_s}});
    const PhotoNameFindings findings = check({u"a"_s, {}, {}, {}}, rows);
    // Twelve equal names make eleven collisions, as the first has nothing before it to collide
    // with.
    QCOMPARE(findings.collisions.count, 11);
    QCOMPARE(findings.collisions.examples.size(), kMaxExamples);
    // The examples are the first ones met, rows 2 to 6, which also shows that kMaxExamples is 5.
    QCOMPARE(rowsOf(findings.collisions), QList<qint64>({2, 3, 4, 5, 6}));
}

void TestPhotoNameCheck::rosterFixtures()
{
    const QStringList fields{u"学号"_s, u"姓名"_s, u"班级"_s, u"备注"_s};
    const PhotoNameFindings text =
        checkTable(kRoster, fields, [](const QList<int>& positions, const lumacard::RowSink& sink) {
            return readers::textRows(data(u"text/"_s), u"gen_roster_gbk.csv"_s, positions, sink);
        });
    // Row numbers are the reader's and not a running count: rows up to 15 are reported below
    // though 13 are read.
    QCOMPARE(text.rowsRead, 13);
    QCOMPARE(rowsOf(text.collisions), QList<qint64>({4, 11})); // 张三 twice, zhang and ZHANG
    QCOMPARE(text.collisions.examples[1].earlierRow, 10);
    QCOMPARE(rowsOf(text.emptyNames), QList<qint64>{5});
    QCOMPARE(rowsOf(text.emptyFolders), QList<qint64>{15});
    // A row whose folder and name are both bad is listed twice, the folder first: row 7 has 初一:1
    // and then 赵"六". Five entries are the cap of the examples, so these are the first five
    // problems and not necessarily the total.
    QCOMPARE(rowsOf(text.badNames), QList<qint64>({6, 7, 7, 9, 14}));
    QCOMPARE(text.badNames.examples[1].problem, NameProblem::ForbiddenCharacter); // 初一:1
    QCOMPARE(text.badNames.examples[2].character, u'"');                          // 赵"六"
    QCOMPARE(text.badNames.examples[3].problem, NameProblem::ReservedName);       // CON
    QCOMPARE(rowsOf(text.emptySearch[0].empty), QList<qint64>{13});

    const PhotoNameFindings dbase = checkTable(
        kRoster, {u"学号"_s, u"姓名"_s, u"班级"_s, u"生日"_s, u"在校"_s, u"身高"_s},
        [](const QList<int>& positions, const lumacard::RowSink& sink) {
            return readers::dbfRows(data(u"dbf/"_s), u"gen_roster.dbf"_s, positions, sink);
        });
    QCOMPARE(dbase.rowsRead, 6);
    QCOMPARE(rowsOf(dbase.collisions), QList<qint64>{4}); // the deleted 李四 does not count
    QCOMPARE(rowsOf(dbase.emptyNames), QList<qint64>{5});
    QCOMPARE(rowsOf(dbase.badNames), QList<qint64>({6, 8, 8}));
    QCOMPARE(rowsOf(dbase.emptySearch[0].empty), QList<qint64>{8});
}

// Table1's texts differ in single characters: control characters, the characters Windows
// forbids, and letters that differ only in case.
void TestPhotoNameCheck::accessFixture()
{
    // The field data gives the photo name and name is the search field. The table has them the
    // other way round, so the positions are 1, 0.
    const PhotoNameFindings findings =
        checkTable({u"data"_s, {}, {}, {u"name"_s}}, {u"name"_s, u"data"_s},
                   [](const QList<int>& positions, const lumacard::RowSink& sink) {
                       return readers::mdbRows(data(u"mdb/testIndexCodesV1997.mdb"_s), u"Table1"_s,
                                               {}, positions, sink);
                   });
    QCOMPARE(findings.rowsRead, 275);
    QCOMPARE(findings.collisions.count, 54); // among them AAdAA (row 4) and AADAA (row 241)
    QCOMPARE(findings.collisions.examples[0].row, 37);
    // A name with a forbidden character still takes part in the comparison, so AA?AA in row 37 is
    // a collision with row 34 and a bad name too.
    QCOMPARE(findings.collisions.examples[0].value, u"AA?AA"_s);
    QCOMPARE(findings.collisions.examples[0].earlierRow, 34);
    QCOMPARE(findings.badNames.count, 66); // control characters, \ / : * ? " < > |
    QCOMPARE(findings.emptySearch[0].empty.count, 0);
}

void TestPhotoNameCheck::roundedNumbers_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("rounded");
    // A spreadsheet that shows a long number in scientific notation leaves this form: digits, E, a
    // sign and the exponent. The digits it dropped cannot be got back from the text.
    QTest::newRow("shown with few digits") << u"1.10101E+17"_s << true;
    QTest::newRow("more than 15 digits") << u"1.10101200001011E+17"_s << true;
    QTest::newRow("lower case, negative exponent") << u"2.5e-3"_s << true;
    QTest::newRow("no point") << u"1E+15"_s << true;
    QTest::newRow("blanks around") << u" 1.1E+17 "_s << true;
    QTest::newRow("18 digits as text") << u"110101200001011234"_s << false;
    // Digits must come before the E and after it, with nothing but blanks around the whole;
    // otherwise texts such as E3 or 1E5班 would be reported.
    QTest::newRow("a name with E") << u"E3"_s << false;
    QTest::newRow("exponent without digits") << u"1.5E"_s << false;
    QTest::newRow("letters after it") << u"1E5班"_s << false;
    QTest::newRow("empty") << QString() << false;
}

void TestPhotoNameCheck::roundedNumbers()
{
    QFETCH(QString, value);
    QTEST(looksRounded(value), "rounded");
}

// The search and photo name fields are looked at, each field once a row; the folder is not.
void TestPhotoNameCheck::roundedNumbersOfTheSearchAndNameFields()
{
    // 身份证号 is the first name part and also a search field, yet row 2 yields one finding for it.
    // The folder value 1E+2 in that row has the form of a rounded number and is passed over. Row 3
    // adds the second finding through 学号.
    const PhotoNameFindings findings =
        check({u"身份证号"_s, u"姓名"_s, u"班级"_s, {u"身份证号"_s, u"学号"_s}},
              {{2, {u"1.10101E+17"_s, u"张三"_s, u"1E+2"_s, u"1"_s}},
               {3, {u"110101200001011234"_s, u"李四"_s, u"一班"_s, u"2.2E+3"_s}}});
    QCOMPARE(findings.roundedNumbers.count, 2);
    QCOMPARE(findings.roundedNumbers.examples[0].field, u"身份证号"_s);
    QCOMPARE(findings.roundedNumbers.examples[1].field, u"学号"_s);
    QCOMPARE(findings.roundedNumbers.examples[1].value, u"2.2E+3"_s);
    // Every example says whom it is about.
    QCOMPARE(findings.searchField, u"身份证号"_s);
    QVERIFY(findings.photosNamed);
    // The row is identified by the first search field, 身份证号, though the rounded value is in 学号.
    QCOMPARE(findings.roundedNumbers.examples[1].searchValue, u"110101200001011234"_s);
    QCOMPARE(findings.roundedNumbers.examples[1].photoName, u"110101200001011234_李四"_s);
    QVERIFY(findings.any());
}

// Each row changes one setting, and the mark field where it is chosen, and leaves the rest at
// their defaults. The expected lines show those in use: photo 300 × 400, mark 20 from the left and
// 20 from the bottom, size 20.
void TestPhotoNameCheck::numbers_data()
{
    QTest::addColumn<SettingKey>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("markField"); // a mark field is chosen
    QTest::addColumn<QString>("line");   // the dialog's line; "" for no finding
    using K = SettingKey;
    QTest::newRow("defaults") << K::PhotoWidth << u"300"_s << true << QString();
    QTest::newRow("blanks around a number") << K::PhotoWidth << u" 300 "_s << true << QString();
    QTest::newRow("not a number") << K::PhotoWidth << u"abc"_s << false
                                  << u"生成照片的宽度“abc”不是整数"_s;
    QTest::newRow("a fraction") << K::PhotoHeight << u"12.5"_s << false
                                << u"生成照片的高度“12.5”不是整数"_s;
    QTest::newRow("empty") << K::VideoWidth << QString() << false << u"视频预览区的宽度没有填写"_s;
    QTest::newRow("full-width digits")
        << K::VideoHeight << u"２４０"_s << false << u"视频预览区的高度“２４０”不是整数"_s;
    QTest::newRow("zero") << K::PhotoWidth << u"0"_s << false << u"生成照片的宽度“0”必须大于 0"_s;
    // The distances have to be above 0 even with no mark field chosen; it is the place of the mark
    // on the photo that is checked just when there is one.
    QTest::newRow("negative distance")
        << K::MarkFromLeft << u"-3"_s << false << u"照片标记距左边的距离“-3”必须大于 0"_s;
    QTest::newRow("zero distance")
        << K::MarkFromBottom << u"0"_s << false << u"照片标记距底端的距离“0”必须大于 0"_s;
    QTest::newRow("video at its limit") << K::VideoWidth << u"560"_s << false << QString();
    QTest::newRow("video past its limit")
        << K::VideoWidth << u"561"_s << false << u"视频预览区的宽度“561”超过了 560"_s;
    QTest::newRow("video height past its limit")
        << K::VideoHeight << u"480"_s << false << u"视频预览区的高度“480”超过了 420"_s;
    QTest::newRow("photo at its limit") << K::PhotoHeight << u"10000"_s << false << QString();
    QTest::newRow("photo past its limit")
        << K::PhotoHeight << u"99999"_s << false << u"生成照片的高度“99999”超过了 10000"_s;
    // This value does not fit an integer type. It is still reported as too large and not as no
    // integer, so an overflow has to be told from a wrong character.
    QTest::newRow("a number past every range")
        << K::PhotoWidth << u"99999999999999999999999"_s << false
        << u"生成照片的宽度“99999999999999999999999”超过了 10000"_s;
    // The mark, 20 high, on the photo 300 x 400.
    QTest::newRow("mark at the top edge") << K::MarkFromBottom << u"380"_s << true << QString();
    // 381 + 20 = 401 is above the photo's height of 400, while 380 + 20 = 400 just fits.
    QTest::newRow("mark past the top edge")
        << K::MarkFromBottom << u"381"_s << true
        << u"照片标记超出了照片：照片 300 × 400，标记距左边 20、距底端 381，字号 20"_s;
    QTest::newRow("first character at the right edge")
        << K::MarkFromLeft << u"280"_s << true << QString();
    // Across, the room for one character is checked: 280 + 20 = 300 fits the width, 281 + 20 = 301
    // does not.
    QTest::newRow("first character past the right edge")
        << K::MarkFromLeft << u"281"_s << true
        << u"照片标记超出了照片：照片 300 × 400，标记距左边 281、距底端 20，字号 20"_s;
    QTest::newRow("no mark field: nothing is stamped")
        << K::MarkFromLeft << u"281"_s << false << QString();
    // The default mark reaches up to 20 + 20 = 40, past a height of 30. Both numbers are valid
    // alone; they conflict when taken together.
    QTest::newRow("a smaller photo") << K::PhotoHeight << u"30"_s << true
                                     << u"照片标记超出了照片：照片 300 × 30，标记距左边 20、"
                                        u"距底端 20，字号 20"_s;
}

void TestPhotoNameCheck::numbers()
{
    QFETCH(SettingKey, key);
    QFETCH(QString, text);
    QFETCH(bool, markField);
    QFETCH(QString, line);
    lumacard::SettingsValues values = lumacard::defaultSettings();
    value(values, key) = text;
    if (markField)
        value(values, SettingKey::MarkField) = u"学号"_s;
    const CheckFindings findings{checkNumbers(values), {}, {}, {}};
    QCOMPARE(findings.numbers.count(), line.isEmpty() ? 0 : 1);
    QCOMPARE(findingsDialogWanted(findings), !line.isEmpty());
    if (line.isEmpty())
        return;
    const QString shown = lumacard::mapping::findingsText(findings);
    // The whole text is compared, so one wrong setting must give one heading with the count 1 and
    // one indented line, with no second message about the same value.
    QCOMPARE(shown, u"检查了设置，发现以下问题：\n\n"_s + numbersHeading(1) + u"\n    "_s + line);
}

void TestPhotoNameCheck::findingsText()
{
    CheckFindings findings;
    CheckOutcome& table = findings.database;
    table.table = lumacard::TableRef{1, u"名单$"_s};
    table.rowsChecked = true;
    // The field's name holds %1. If the text were built by chained QString::arg calls, a later
    // value could land inside the name; the lines expected below show it unchanged.
    table.findings = check({u"姓名"_s, {}, u"班级"_s, {u"学%1号"_s}},
                           {{2, {u"张三"_s, u"一班"_s, u"1"_s}},
                            {3, {u"张三"_s, u"一班"_s, u"2"_s}},
                            {4, {QString(), u"一班"_s, u"3"_s}},
                            {5, {u"李四"_s, QString(), u"4"_s}},
                            {6, {u"王五"_s, u"3/2"_s, u"5"_s}},
                            {7, {u"CON"_s, u"一班"_s, u"6"_s}},
                            {8, {u"两行\r\n"_s, u"一班"_s, QString()}},
                            {9, {QString(260, u'长'), u"一班"_s, u"8"_s}}});
    const QString text = lumacard::mapping::findingsText(findings);
    const QStringList lines = text.split(u'\n');
    QCOMPARE(lines.front(), u"检查了设置和数据表“名单$”的 8 行，发现以下问题："_s);
    QVERIFY2(
        lines.contains(u"    第 3 行（学%1号“2”，照片名“张三”）：与第 2 行同名（文件夹“一班”）"_s),
        qPrintable(text));
    QVERIFY(lines.contains(u"    第 4 行（学%1号“3”，照片名“”）"_s));
    QVERIFY(lines.contains(u"文件夹为空：1 行"_s));
    QVERIFY(lines.contains(u"    第 5 行（学%1号“4”，照片名“李四”）：没有文件夹名"_s));
    QVERIFY(lines.contains(
        u"    第 6 行（学%1号“5”，照片名“王五”）：文件夹“3/2”含有不允许的字符“/”"_s));
    QVERIFY(
        lines.contains(u"    第 7 行（学%1号“6”，照片名“CON”）：照片名是 Windows 的保留名称"_s));
    // The line break in the name is shown as the symbols ␍␊. Put in as it is, it would tear the
    // line apart, and the split above would not yield it whole.
    QVERIFY(
        lines.contains(u"    第 8 行（学%1号“”，照片名“两行␍␊”）：照片名含有控制字符（如换行）"_s));
    // Of the 260 characters 40 are shown, then an ellipsis, which keeps the line readable.
    QVERIFY(lines.contains(u"    第 9 行（学%1号“8”，照片名“"_s + QString(40, u'长') +
                           u"…”）：照片名太长"_s));
    QVERIFY(lines.contains(u"搜索字段“学%1号”为空：1 行（无法用这一项找到这些人）"_s));
    QVERIFY(findingsDialogWanted(findings));

    // Without search fields and photo names a row is named by its number alone.
    table.findings = check({{}, {}, u"班级"_s, {}}, {{2, {QString()}}});
    QVERIFY(lumacard::mapping::findingsText(findings).endsWith(u"\n    第 2 行：没有文件夹名"_s));
}

// Every kind that needs no rows, in the order the dialog gives them.
void TestPhotoNameCheck::findingsOfTheSettingsAndTheTable()
{
    lumacard::SettingsValues values = lumacard::defaultSettings();
    value(values, SettingKey::PhotoWidth) = u"abc"_s;
    // The video width is reported first although the photo width is set first: the order is that
    // of the check, not of the assignments.
    value(values, SettingKey::VideoWidth) = u"800"_s;
    CheckFindings findings{checkNumbers(values), {}, {}, {}};
    CheckOutcome& table = findings.database;
    table.table = lumacard::TableRef{2, u"Sheet2$"_s};
    table.bestMatch = true;
    table.missingFields = {{u"照片名第一部分"_s, u"名字"_s}, {u"显示项 3"_s, u"电话"_s}};
    table.rowsChecked = true;
    // With a search field alone no photo name is formed, so the row is named by 学号 and its value.
    table.findings = check({{}, {}, {}, {u"学号"_s}}, {{2, {u"1.10101E+17"_s}}});
    // Each empty string in the list becomes a blank line when joined, and these separate the
    // sections. Comparing the full text also fixes their order: numbers, missing fields, rounded
    // numbers.
    QCOMPARE(
        lumacard::mapping::findingsText(findings),
        QStringList({u"检查了设置和数据表“Sheet2$”的 1 行，发现以下问题："_s,
                     {},
                     numbersHeading(2),
                     u"    视频预览区的宽度“800”超过了 560"_s,
                     u"    生成照片的宽度“abc”不是整数"_s,
                     {},
                     missingHeading(u"Sheet2$"_s, 2),
                     u"    （数据库中没有一个表含有所选的全部字段，这是含有其中最多字段的表）"_s,
                     u"    照片名第一部分：“名字”"_s,
                     u"    显示项 3：“电话”"_s,
                     {},
                     roundedHeading(1),
                     u"    第 2 行（学号“1.10101E+17”）：学号是“1.10101E+17”"_s})
            .join(u'\n'));

    CheckFindings noRows;
    noRows.database.table = lumacard::TableRef{1, u"名单.csv"_s};
    // This tells an empty table from a check that has not been made, where rowsRead is 0 as well.
    noRows.database.rowsChecked = true;
    QVERIFY(findingsDialogWanted(noRows));
    QCOMPARE(lumacard::mapping::findingsText(noRows),
             u"检查了设置和数据表“名单.csv”的 0 行，发现以下问题：\n\n"
             u"表“名单.csv”中没有一条记录：拍照时找不到任何人，请检查是否选对了数据库文件和表。"_s);

    CheckFindings empty;
    empty.database.file = u"/d/名单.csv"_s;
    // The message names the file without its folder, and with no table set the first line speaks
    // of the settings alone.
    empty.database.emptyFile = true;
    QVERIFY(findingsDialogWanted(empty));
    QCOMPARE(lumacard::mapping::findingsText(empty),
             u"检查了设置，发现以下问题：\n\n数据库文件“名单.csv”：这个文件是空的。拍照时找不到"
             u"任何人，请在“基本设置”页选择存有名单的文件。"_s);
}

void TestPhotoNameCheck::readFailureIsSaid()
{
    CheckFindings findings;
    findings.database.readFailure = u"time limit"_s;
    QVERIFY(findingsDialogWanted(findings));
    QCOMPARE(lumacard::mapping::findingsText(findings),
             u"无法读取数据表的记录，未能检查照片名。\n原因：time limit"_s);
    findings.database.readFailure = u"damaged"_s;
    // With one row read before the failure, the message changes from no check at all to how far
    // the check got.
    findings.database.findings = check(kRoster, {{2, {u"张三"_s, u"一班"_s, u"1"_s}}});
    QVERIFY(lumacard::mapping::findingsText(findings).startsWith(
        u"读取数据表的记录时出错，只检查了前 1 行。\n原因：damaged"_s));
}

void TestPhotoNameCheck::noFindingNoDialog()
{
    CheckFindings findings{checkNumbers(lumacard::defaultSettings()), {}, {}, {}};
    QVERIFY(!findingsDialogWanted(findings)); // no database
    findings.database.table = lumacard::TableRef{1, u"A$"_s};
    findings.database.rowsChecked = true;
    // The two 张三 are in different classes and so in different folders, which must not bring up the
    // dialog.
    findings.database.findings =
        check(kRoster, {{2, {u"张三"_s, u"一班"_s, u"1"_s}}, {3, {u"张三"_s, u"二班"_s, u"2"_s}}});
    QVERIFY(!findings.database.findings.any());
    QVERIFY(!findingsDialogWanted(findings));
}

// The fixture is copied under the name in the column as, since the extension, in either letter
// case, decides whether a file counts as text.
void TestPhotoNameCheck::encodingFindingOfTextFilesOnly_data()
{
    QTest::addColumn<QString>("fixture"); // of tests/data; empty: no file
    QTest::addColumn<QString>("as");
    QTest::addColumn<QString>("encoding"); // named by the finding; empty: no finding
    QTest::newRow("UTF-8 .csv") << u"text/gen_class_utf8.csv"_s << u"a.csv"_s << u"UTF-8"_s;
    QTest::newRow("UTF-16 LE .TXT") << u"text/gen_marks_utf16le.txt"_s << u"a.TXT"_s << u"UTF-16"_s;
    QTest::newRow("GBK .csv") << u"text/gen_class_gbk.csv"_s << u"a.csv"_s << QString();
    // The bytes are those of a text file, but the extension says otherwise, so no encoding is
    // reported for it or for the .xls below.
    QTest::newRow("UTF-8 bytes in a .dbf")
        << u"text/gen_class_utf8bom.csv"_s << u"a.dbf"_s << QString();
    QTest::newRow("UTF-8 bytes in an .xls")
        << u"text/gen_class_utf8.csv"_s << u"a.xls"_s << QString();
    QTest::newRow("no file") << QString() << u"a.csv"_s << QString();
}

// Only a text file that the capture program would read garbled is a finding, and it is
// shown as one on its own.
void TestPhotoNameCheck::encodingFindingOfTextFilesOnly()
{
    QFETCH(QString, fixture);
    QFETCH(QString, as);
    QFETCH(QString, encoding);
    QTemporaryDir dir;
    const QString path = dir.filePath(as);
    if (!fixture.isEmpty())
        QVERIFY(QFile::copy(QStringLiteral(LUMACARD_TEST_DATA "/") + fixture, path));
    // With an empty fixture nothing was copied and path names no file; that gives an empty
    // finding.
    const QString finding = captureEncodingFinding(path);
    QCOMPARE(finding.isEmpty(), encoding.isEmpty());
    if (encoding.isEmpty())
        return;
    QVERIFY(finding.startsWith(u"数据库文件“%1”是 %2 编码，"_s.arg(as, encoding)));
    CheckFindings findings;
    // No table and no wrong numbers are set, so the dialog is wanted for the encoding alone.
    findings.misreadEncoding = finding;
    QVERIFY(findingsDialogWanted(findings));
    QCOMPARE(lumacard::mapping::findingsText(findings),
             u"检查了设置，发现以下问题：\n\n"_s + finding);
}

QTEST_GUILESS_MAIN(TestPhotoNameCheck)
#include "tst_photonamecheck.moc"
