// The readings behind the check of photo names and the sample values of the field lists:
// which table they read, what they make of the rows, and how a failed reading shows.

#include "mapping/fieldsamples.h"
#include "mapping/photonamereading.h"
#include "scriptedsourcereader.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace lumacard;
using namespace lumacard::mapping;
using Row = ScriptedSourceReader::Row;
using Listing = Outcome<QStringList>;

namespace {

// Scripted readings of a file that exists.
const Source kBook{
    SourceKind::Workbook, QStringLiteral(LUMACARD_TEST_DATA "/xls/gen_workbook_order.xls"), {}, {}};
// The readings ask the reader for fields by their place in such a list: 学号 is 0, 姓名 1, 班级 2.
const QStringList kFields{u"学号"_s, u"姓名"_s, u"班级"_s};
// Under kCheck, rows 2 and 3 both name their photo 张三 in the folder 一班, so row 3 collides with row
// 2. Row 4 has an empty name and a folder, 3/2, with a forbidden slash.
const QList<Row> kRows{{2, {u"1"_s, u"张三"_s, u"一班"_s}},
                       {3, {u"2"_s, u"张三"_s, u"一班"_s}},
                       {4, {u"3"_s, QString(), u"3/2"_s}}};
const PhotoNameFields kCheck{u"姓名"_s, {}, u"班级"_s, {u"学号"_s}};
// kCheck as the field boxes give it, with a display field besides.
const CheckInput kInput{{{u"搜索项目 1"_s, u"学号"_s},
                         {u"照片名第一部分"_s, u"姓名"_s},
                         {u"照片名第二部分"_s, {}},
                         {u"文件夹"_s, u"班级"_s},
                         {u"显示项 1"_s, u"姓名"_s}},
                        kCheck};

} // namespace

// QtTest runs the private slots; one ending in _data fills the rows for the slot named like it
// without that ending. Slots that read build their own ScriptedSourceReader, so answers and
// recorded calls do not carry over from one test to the next.
class TestCheckReading : public QObject
{
    Q_OBJECT

private slots:
    void samplesText_data();
    void samplesText();
    void samplesAreTheFirstNonEmptyValues();
    void sampleReadingFailsQuietly();
    void checkOfTheChosenTable();
    void checkFindsTheTableOfTheStoredFields_data();
    void checkFindsTheTableOfTheStoredFields();
    void checkThatCannotReadSaysWhy_data();
    void checkThatCannotReadSaysWhy();
    void fieldsTheTableLacksAreNamedByTheirBoxes_data();
    void fieldsTheTableLacksAreNamedByTheirBoxes();
    void emptyOrMissingFileAndTableWithoutRows();
};

void TestCheckReading::samplesText_data()
{
    QTest::addColumn<QStringList>("samples");
    QTest::addColumn<QString>("text");
    QTest::newRow("three") << QStringList{u"20230101"_s, u"20230102"_s, u"20230103"_s}
                           << u"20230101, 20230102, 20230103"_s;
    QTest::newRow("none") << QStringList{} << QString();
    // CR and LF between the words give one blank, not two, and the line break at the end gives
    // none.
    QTest::newRow("line breaks and tabs become one blank")
        << QStringList{u"两行\r\n备注\t末尾\n"_s} << u"两行 备注 末尾"_s;
    QTest::newRow("a long value is cut")
        << QStringList{QString(30, u'长')} << QString(kShownSampleLength, u'长') + u'…';
    // The emoji takes two UTF-16 units, and the first of them is the last unit within
    // kShownSampleLength. A cut there would leave half a pair, so the text ends one unit earlier,
    // after the last a.
    QTest::newRow("a cut keeps a surrogate pair whole")
        << QStringList{QString(kShownSampleLength - 1, u'a') + u"😀b"_s}
        << QString(kShownSampleLength - 1, u'a') + u'…';
}

void TestCheckReading::samplesText()
{
    QFETCH(QStringList, samples);
    // The qualifier is needed: inside the class the plain name samplesText finds this slot, not
    // the function.
    QTEST(mapping::samplesText(samples), "text");
    QCOMPARE(nameWithSamples(u"学号"_s, mapping::samplesText(samples)),
             samples.isEmpty() ? u"学号"_s : u"学号 — "_s + mapping::samplesText(samples));
}

void TestCheckReading::samplesAreTheFirstNonEmptyValues()
{
    ScriptedSourceReader reader;
    // 姓名 skips its empty value in row 2 and takes rows 3 to 5, so 赵六 in row 6 would be a fourth
    // value and is left out. 班级 passes over a blank, an ideographic blank and two empty values
    // before it gets 一班. The rows hold no value for 备注, whose text stays empty.
    reader.expectRows({{2, {u"1"_s, QString(), u" "_s}},
                       {3, {u"2"_s, u"张三"_s, u"　"_s}},
                       {4, {u"3"_s, u"李四"_s, QString()}},
                       {5, {u"4"_s, u"王五"_s, QString()}},
                       {6, {u"5"_s, u"赵六"_s, u"一班"_s}}});
    const QStringList fields{u"学号"_s, u"姓名"_s, u"班级"_s, u"备注"_s};
    QCOMPARE(readSampleTexts(reader, kBook, {1, u"Sheet1$"_s}, fields),
             QStringList({u"1, 2, 3"_s, u"张三, 李四, 王五"_s, u"一班"_s, QString()}));
    const auto call = reader.calls().constFirst();
    QCOMPARE(call.positions, QList<int>({0, 1, 2, 3}));
    QCOMPARE(call.limit, kSampleRows);
    QCOMPARE(call.table.number, 1);

    // Once every field has its samples, no further row is read.
    FieldSamples samples(1);
    // addRow tells whether more rows are wanted: true after the first and second value, false with
    // the third, when the one field is full.
    QVERIFY(samples.addRow({u"a"_s}));
    QVERIFY(samples.addRow({u"b"_s}));
    QVERIFY(!samples.addRow({u"c"_s}));
}

void TestCheckReading::sampleReadingFailsQuietly()
{
    ScriptedSourceReader reader;
    // The reader gives row 2 and then fails. The value 1 is dropped with it, and the result, a
    // plain list of texts, has no place for the reason.
    reader.expectRows({{2, {u"1"_s}}}, u"文件可能已损坏，读取程序意外终止。"_s);
    QCOMPARE(readSampleTexts(reader, kBook, {1, {}}, {u"学号"_s}), QStringList{QString()});
    QCOMPARE(readSampleTexts(reader, kBook, {1, {}}, {}), QStringList());

    // The first kMaxRowFields fields are read, the others show bare.
    QStringList many;
    for (int i = 0; i < kMaxRowFields + 2; ++i)
        many.append(u"F%1"_s.arg(i));
    // Values are scripted for the two extra fields as well, so an empty text past the limit comes
    // from the reading's own cut and not from a lack of data.
    reader.expectRows({{2, QStringList(many.size(), u"v"_s)}});
    const QStringList texts = readSampleTexts(reader, kBook, {1, {}}, many);
    // The list keeps its full length, so that text i still belongs to field i.
    QCOMPARE(texts.size(), many.size());
    QCOMPARE(texts.at(kMaxRowFields - 1), u"v"_s);
    QCOMPARE(texts.at(kMaxRowFields), QString());
    QCOMPARE(reader.calls().last().positions.size(), kMaxRowFields);
}

void TestCheckReading::checkOfTheChosenTable()
{
    ScriptedSourceReader reader;
    // The scripted rows are in table order, and the reader hands out the values at the positions
    // asked for. Without that, 学号 would be taken for the name and row 3 would not collide.
    reader.expectRows(kRows);
    const CheckTarget target{kBook, TableRef{2, u"B$"_s}, kFields, {u"A$"_s, u"B$"_s}};
    const CheckOutcome outcome = checkDatabase(reader, target, kInput);
    QVERIFY(outcome.readFailure.isEmpty());
    QVERIFY(outcome.rowsChecked);
    QVERIFY(outcome.missingFields.isEmpty());
    QCOMPARE(outcome.findings.rowsRead, 3);
    // Row 4 adds to two of these counts: an empty name does not keep its folder from being
    // checked.
    QCOMPARE(outcome.findings.collisions.count, 1);
    QCOMPARE(outcome.findings.emptyNames.count, 1);
    QCOMPARE(outcome.findings.badNames.count, 1);
    // The known field list is used: one reading only, of every row, the fields by place.
    const auto calls = reader.calls();
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls[0].kind, ScriptedSourceReader::Call::Rows);
    QCOMPARE(calls[0].table.number, 2);
    QCOMPARE(calls[0].positions, QList<int>({1, 2, 0})); // 姓名, 班级, 学号
    QCOMPARE(calls[0].limit, 0);
}

void TestCheckReading::checkFindsTheTableOfTheStoredFields_data()
{
    QTest::addColumn<bool>("listed"); // the tables were listed in this run
    QTest::newRow("tables listed in this run") << true;
    QTest::newRow("tables not listed") << false;
}

void TestCheckReading::checkFindsTheTableOfTheStoredFields()
{
    QFETCH(bool, listed);
    ScriptedSourceReader reader;
    // A listing is scripted just for the run without a stored list; with one, the check goes
    // straight to the field names.
    if (!listed)
        reader.expectTables(Listing::success({u"A$"_s, u"B$"_s, u"C$"_s}));
    reader.expectFieldNames(Listing::success({u"学号"_s, u"姓名"_s})); // no 班级
    // B$ has the three fields the check needs, so the search ends there: no field names are
    // scripted for C$.
    reader.expectFieldNames(Listing::success({u"班级"_s, u"学号"_s, u"姓名"_s}));
    reader.expectRows({{2, {u"一班"_s, u"1"_s, u"张三"_s}}});
    CheckTarget target{kBook, std::nullopt, {}, {}};
    if (listed)
        target.tableList = {u"A$"_s, u"B$"_s, u"C$"_s};
    const CheckOutcome outcome = checkDatabase(reader, target, kInput);
    QVERIFY(outcome.readFailure.isEmpty());
    QCOMPARE(outcome.findings.rowsRead, 1);
    QVERIFY(!outcome.any());
    QVERIFY(!outcome.bestMatch);
    QVERIFY(reader.allAnswered());
    QCOMPARE(reader.calls().last().table.number, 2);
    QCOMPARE(reader.calls().last().positions, QList<int>({2, 0, 1}));
}

// The scripts are read by script() below. A chosen table comes without its fields, so those
// scripts begin with a fields step; the others begin by listing the tables.
void TestCheckReading::checkThatCannotReadSaysWhy_data()
{
    QTest::addColumn<QString>("script"); // what the reader answers, in order
    QTest::addColumn<bool>("chosen");    // a table was chosen
    QTest::addColumn<QString>("reason");
    QTest::addColumn<qint64>("rowsRead");
    QTest::newRow("its fields cannot be read")
        << u"fields!no such sheet"_s << true << u"no such sheet"_s << qint64(0);
    // The three rows before the failure are counted, yet the rows do not pass as checked.
    QTest::newRow("the rows break off")
        << u"fields:学号,姓名,班级|rows!damaged"_s << true << u"damaged"_s << qint64(3);
    QTest::newRow("no table can be read")
        << u"tables:A$|fields!damaged"_s << false << u"damaged"_s << qint64(0);
    // Both tables fail. The first reason, damaged, is kept, and locked is not shown.
    QTest::newRow("no table of two can be read")
        << u"tables:A$,B$|fields!damaged|fields!locked"_s << false << u"damaged"_s << qint64(0);
    QTest::newRow("the tables cannot be listed")
        << u"tables!wrong password"_s << false << u"wrong password"_s << qint64(0);
    QTest::newRow("no tables") << u"tables:"_s << false << u"数据库中没有任何表。"_s << qint64(0);
}

namespace {

// Scripts the reader: "tables:A$,B$", "fields:学号,姓名", "fields!reason", "rows", "rows!reason";
// rows are kRows.
void script(ScriptedSourceReader& reader, const QString& steps)
{
    for (const QString& step : steps.split(u'|')) {
        // An exclamation mark sets off the reason of a failure, a colon the names of a success:
        // "fields!locked" gives the kind fields and the rest locked. A bare "rows" is the kind as
        // a whole.
        const bool fails = step.contains(u'!');
        const QString kind = step.section(fails ? u'!' : u':', 0, 0);
        const QString rest = step.section(fails ? u'!' : u':', 1);
        // Skipping empty parts makes "tables:" an empty list; otherwise it would be one table with
        // an empty name.
        const Listing answer =
            fails ? Listing::failure(rest) : Listing::success(rest.split(u',', Qt::SkipEmptyParts));
        if (kind == u"tables")
            reader.expectTables(answer);
        else if (kind == u"fields")
            reader.expectFieldNames(answer);
        else if (fails)
            reader.expectRows(kRows, rest);
        else
            reader.expectRows(kRows);
    }
}

// kInput checked against kBook as the reader answers from the steps; chosen: the table
// B$ was chosen, else none.
CheckOutcome checkScripted(ScriptedSourceReader& reader, const QString& steps, bool chosen)
{
    script(reader, steps);
    CheckTarget target{kBook, std::nullopt, {}, {}};
    if (chosen)
        target.table = TableRef{2, u"B$"_s};
    return checkDatabase(reader, target, kInput);
}

} // namespace

void TestCheckReading::checkThatCannotReadSaysWhy()
{
    // In this body script is the fetched text and hides the function of that name; checkScripted,
    // outside the class, still reaches the function.
    QFETCH(QString, script);
    QFETCH(bool, chosen);
    ScriptedSourceReader reader;
    const CheckOutcome outcome = checkScripted(reader, script, chosen);
    QTEST(outcome.readFailure, "reason");
    QTEST(outcome.findings.rowsRead, "rowsRead");
    // This holds for the case with three rows read too, and a failure counts as something to show
    // even with no row read.
    QVERIFY(!outcome.rowsChecked);
    QVERIFY(outcome.any());
    QVERIFY(reader.allAnswered());
}

// The missing fields come in the order of kInput's boxes, and the second name part, left unset
// there, is not reported as missing.
void TestCheckReading::fieldsTheTableLacksAreNamedByTheirBoxes_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("chosen");
    QTest::addColumn<int>("table"); // the table compared, by its number
    QTest::addColumn<bool>("bestMatch");
    QTest::addColumn<QStringList>("missing");  // role: name
    QTest::addColumn<QList<int>>("positions"); // of the rows read
    QTest::newRow("the chosen table lacks the folder")
        << u"fields:学号,姓名|rows"_s << true << 2 << false << QStringList{u"文件夹：班级"_s}
        << QList<int>{0}; // without the folder no name is checked, the search field is
    QTest::newRow("the chosen table lacks the search field")
        << u"fields:姓名,班级|rows"_s << true << 2 << false << QStringList{u"搜索项目 1：学号"_s}
        << QList<int>{0, 1};
    // 姓名 is chosen in two boxes, so both are listed. 班级 is in the table but is not read, as there
    // is no photo name to check. With a single table there was no choice to make, and bestMatch
    // stays false.
    QTest::newRow("the one table lacks a display field and the name")
        << u"tables:A$|fields:学号,班级|rows"_s << false << 1 << false
        << QStringList{u"照片名第一部分：姓名"_s, u"显示项 1：姓名"_s} << QList<int>{0};
    QTest::newRow("no table has them all: the one with the most")
        << u"tables:A$,B$,C$|fields:学号|fields:学号,姓名|fields:姓名|rows"_s << false << 2 << true
        << QStringList{u"文件夹：班级"_s} << QList<int>{0};
    // When no table has a chosen field, the first one is taken and the four filled boxes are
    // listed.
    QTest::newRow("a table has none of them: the first")
        << u"tables:A$,B$|fields:编号|fields:代码|rows"_s << false << 1 << true
        << QStringList{u"搜索项目 1：学号"_s, u"照片名第一部分：姓名"_s, u"文件夹：班级"_s,
                       u"显示项 1：姓名"_s}
        << QList<int>{0}; // the rows are counted all the same
    // The failure of A$ is not reported, since B$ could be read; B$ keeps its number 2.
    QTest::newRow("a table that cannot be read is passed over")
        << u"tables:A$,B$|fields!damaged|fields:学号|rows"_s << false << 2 << true
        << QStringList{u"照片名第一部分：姓名"_s, u"文件夹：班级"_s, u"显示项 1：姓名"_s}
        << QList<int>{0};
}

void TestCheckReading::fieldsTheTableLacksAreNamedByTheirBoxes()
{
    QFETCH(QString, script);
    QFETCH(bool, chosen);
    QFETCH(QStringList, missing);
    ScriptedSourceReader reader;
    const CheckOutcome outcome = checkScripted(reader, script, chosen);
    QVERIFY(reader.allAnswered());
    QVERIFY2(outcome.readFailure.isEmpty(), qPrintable(outcome.readFailure));
    QVERIFY(outcome.table);
    QTEST(outcome.table->number, "table");
    QTEST(outcome.bestMatch, "bestMatch");
    QStringList named;
    for (const ChosenField& field : outcome.missingFields)
        named.append(field.roleText + u'：' + field.name);
    QCOMPARE(named, missing);
    QVERIFY(outcome.rowsChecked);
    // Missing fields do not stop the reading. The values of kRows do not fit the scripted field
    // lists, so the number of rows is compared here and not what was found in them.
    QCOMPARE(outcome.findings.rowsRead, kRows.size());
    QTEST(reader.calls().last().positions, "positions");
    QVERIFY(outcome.any());
}

void TestCheckReading::emptyOrMissingFileAndTableWithoutRows()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(u"empty.csv"_s);
    QFile(file).open(QIODevice::WriteOnly);
    ScriptedSourceReader reader; // nothing is read
    const Source empty{SourceKind::TextFolder, dir.path() + u'/', {}, u"empty.csv"_s};
    // No answers are scripted: the state of the file settles the outcome, and the empty call list
    // below shows that the reader was not asked in either case.
    CheckOutcome outcome = checkDatabase(reader, {empty, std::nullopt, {}, {}}, kInput);
    QVERIFY(isEmptyFile(file));
    QVERIFY(outcome.emptyFile);
    QVERIFY(!outcome.missingFile);
    QVERIFY(outcome.any());
    const Source missing{SourceKind::TextFolder, dir.path() + u'/', {}, u"missing.csv"_s};
    outcome = checkDatabase(reader, {missing, std::nullopt, {}, {}}, kInput);
    QVERIFY(outcome.missingFile);
    QVERIFY(!outcome.emptyFile);
    QVERIFY(outcome.any());
    QVERIFY(reader.calls().isEmpty());

    // A header and no rows.
    reader.expectRows({});
    outcome = checkDatabase(reader, {kBook, TableRef{1, u"A$"_s}, kFields, {}}, kInput);
    QVERIFY(!outcome.emptyFile);
    QVERIFY(outcome.rowsChecked);
    QCOMPARE(outcome.findings.rowsRead, 0);
    // A table without rows is itself something to show, although the check ran to its end and
    // found no bad value.
    QVERIFY(outcome.any());
    QVERIFY(!isEmptyFile(dir.filePath(u"missing.csv"_s)));
}

QTEST_GUILESS_MAIN(TestCheckReading)
#include "tst_checkreading.moc"
