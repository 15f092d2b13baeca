// The readings behind the check of photo names and the sample values of the field lists:
// which table they read, what they make of the rows, and how a failed reading shows.

#include "mapping/fieldsamples.h"
#include "mapping/photonamereading.h"
#include "scriptedsourcereader.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace lumacard;
using namespace lumacard::mapping;
using Row = ScriptedSourceReader::Row;
using Listing = Outcome<QStringList>;

namespace {

// The path is never opened by these tests, because the scripted reader supplies the answers.
const Source kBook{SourceKind::Workbook, u"/d/book.xls"_s, {}, {}};
const QStringList kFields{u"学号"_s, u"姓名"_s, u"班级"_s};
// Each row is a row number and its values in the order of kFields. Rows 2 and 3 share name and
// class and so collide, while row 4 has an empty name and a class with a slash. That gives one
// finding of each kind.
const QList<Row> kRows{{2, {u"1"_s, u"张三"_s, u"一班"_s}},
                       {3, {u"2"_s, u"张三"_s, u"一班"_s}},
                       {4, {u"3"_s, QString(), u"3/2"_s}}};
// The order is first name part, second name part, folder, search fields. The empty second part
// means that the name alone makes the photo name.
const PhotoNameFields kCheck{u"姓名"_s, {}, u"班级"_s, {u"学号"_s}};

} // namespace

// Each test first queues the answers the reader is to give, in the order they will be asked for,
// then runs the reading and looks at the recorded calls. A changed order or number of readings
// therefore breaks these tests even if the findings stay the same.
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
};

void TestCheckReading::samplesText_data()
{
    QTest::addColumn<QStringList>("samples");
    QTest::addColumn<QString>("text");
    QTest::newRow("three") << QStringList{u"20230101"_s, u"20230102"_s, u"20230103"_s}
                           << u"20230101, 20230102, 20230103"_s;
    QTest::newRow("none") << QStringList{} << QString();
    QTest::newRow("line breaks and tabs become one blank")
        << QStringList{u"两行\r\n备注\t末尾\n"_s} << u"两行 备注 末尾"_s;
    // The value of 30 characters is cut only as long as kShownSampleLength is below 30.
    QTest::newRow("a long value is cut")
        << QStringList{QString(30, u'长')} << QString(kShownSampleLength, u'长') + u'…';
    // The emoji takes two UTF-16 units, and the limit falls between them. Cutting there would
    // leave half a character, so the text ends one unit earlier.
    QTest::newRow("a cut keeps a surrogate pair whole")
        << QStringList{QString(kShownSampleLength - 1, u'a') + u"😀b"_s}
        << QString(kShownSampleLength - 1, u'a') + u'…';
}

void TestCheckReading::samplesText()
{
    QFETCH(QStringList, samples);
    // The qualification is needed, since the slot of the same name hides the function inside this
    // class.
    QTEST(mapping::samplesText(samples), "text");
    // Without samples the name must stand alone, with no dangling dash.
    QCOMPARE(nameWithSamples(u"学号"_s, mapping::samplesText(samples)),
             samples.isEmpty() ? u"学号"_s : u"学号 — "_s + mapping::samplesText(samples));
}

void TestCheckReading::samplesAreTheFirstNonEmptyValues()
{
    ScriptedSourceReader reader;
    // Three samples per field are enough, so 赵六 in row 6 is left out. The third column holds an
    // empty text, a blank and a full-width blank before 一班, and none of them counts as a value.
    // The fourth field has no values in the rows and still gets an empty text, which keeps the
    // result parallel to the fields.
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
    // addRow() tells whether more rows are wanted. The third value completes the single field, so
    // the answer turns false.
    QVERIFY(samples.addRow({u"a"_s}));
    QVERIFY(samples.addRow({u"b"_s}));
    QVERIFY(!samples.addRow({u"c"_s}));
}

void TestCheckReading::sampleReadingFailsQuietly()
{
    ScriptedSourceReader reader;
    // The row arrives before the error, yet its value is not shown: a failed reading leaves an
    // empty text for each field.
    reader.expectRows({{2, {u"1"_s}}}, u"文件可能已损坏，读取程序意外终止。"_s);
    QCOMPARE(readSampleTexts(reader, kBook, {1, {}}, {u"学号"_s}), QStringList{QString()});
    // No fields give an empty list, and no answer is queued for this call.
    QCOMPARE(readSampleTexts(reader, kBook, {1, {}}, {}), QStringList());

    // The first kMaxRowFields fields are read, the others show bare.
    QStringList many;
    for (int i = 0; i < kMaxRowFields + 2; ++i)
        many.append(u"F%1"_s.arg(i));
    // The row has a value for every field, so only the limit on fields can leave a text empty.
    reader.expectRows({{2, QStringList(many.size(), u"v"_s)}});
    const QStringList texts = readSampleTexts(reader, kBook, {1, {}}, many);
    QCOMPARE(texts.size(), many.size());
    QCOMPARE(texts.at(kMaxRowFields - 1), u"v"_s);
    QCOMPARE(texts.at(kMaxRowFields), QString());
    QCOMPARE(reader.calls().last().positions.size(), kMaxRowFields);
}

void TestCheckReading::checkOfTheChosenTable()
{
    ScriptedSourceReader reader;
    reader.expectRows(kRows);
    // Table, fields and table list are all known here, so no listing of tables or fields is
    // queued.
    const CheckTarget target{kBook, TableRef{2, u"B$"_s}, kFields, {u"A$"_s, u"B$"_s}};
    const CheckOutcome outcome = checkPhotoNames(reader, target, kCheck);
    QVERIFY(outcome.readFailure.isEmpty());
    QCOMPARE(outcome.findings.rowsRead, 3);
    QCOMPARE(outcome.findings.collisions.count, 1);
    QCOMPARE(outcome.findings.emptyNames.count, 1);
    QCOMPARE(outcome.findings.badNames.count, 1);
    // The known field list is used: one reading only, of every row, the fields by place.
    const auto calls = reader.calls();
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls[0].kind, ScriptedSourceReader::Call::Rows);
    QCOMPARE(calls[0].table.number, 2);
    // The reader returns values in the order of these positions, not in table order, which is why
    // 姓名 at place 1 comes first.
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
    if (!listed)
        reader.expectTables(Listing::success({u"A$"_s, u"B$"_s, u"C$"_s}));
    reader.expectFieldNames(Listing::success({u"学号"_s, u"姓名"_s})); // no 班级
    // The second table has all fields, so the search must stop there. No field list is queued for
    // C$.
    reader.expectFieldNames(Listing::success({u"班级"_s, u"学号"_s, u"姓名"_s}));
    reader.expectRows({{2, {u"一班"_s, u"1"_s, u"张三"_s}}});
    CheckTarget target{kBook, std::nullopt, {}, {}};
    if (listed)
        target.tableList = {u"A$"_s, u"B$"_s, u"C$"_s};
    const CheckOutcome outcome = checkPhotoNames(reader, target, kCheck);
    QVERIFY(outcome.readFailure.isEmpty());
    QCOMPARE(outcome.findings.rowsRead, 1);
    QVERIFY(!outcome.findings.any());
    QVERIFY(reader.allAnswered());
    QCOMPARE(reader.calls().last().table.number, 2);
    // In B$ the fields stand in another order, so the places must come from the table found, not
    // from kFields.
    QCOMPARE(reader.calls().last().positions, QList<int>({2, 0, 1}));
}

// A script is a list of steps parted by "|". "kind:a,b" answers with a list and "kind!text" fails
// with that text.
void TestCheckReading::checkThatCannotReadSaysWhy_data()
{
    QTest::addColumn<QString>("script"); // what the reader answers, in order
    QTest::addColumn<bool>("chosen");    // a table was chosen
    QTest::addColumn<QString>("reason");
    QTest::addColumn<qint64>("rowsRead");
    QTest::newRow("the chosen table lacks a field")
        << u"fields:学号,姓名"_s << true << u"表“B$”中没有字段“班级”。"_s << qint64(0);
    QTest::newRow("its fields cannot be read")
        << u"fields!no such sheet"_s << true << u"no such sheet"_s << qint64(0);
    // The three rows delivered before the error still count as read.
    QTest::newRow("the rows break off")
        << u"fields:学号,姓名,班级|rows!damaged"_s << true << u"damaged"_s << qint64(3);
    // One table could be read and lacks fields, so the reason names the missing fields and not the
    // damage to the other table. Where no table can be read at all, the reading error itself is
    // the reason.
    QTest::newRow("no table holds the fields")
        << u"tables:A$,B$|fields:学号|fields!damaged"_s << false
        << u"数据库中没有一个表含有所选的字段“姓名”、“班级”、“学号”。"_s << qint64(0);
    QTest::newRow("the one table lacks fields")
        << u"tables:A$|fields:姓名"_s << false << u"表“A$”中没有字段“班级”、“学号”。"_s
        << qint64(0);
    QTest::newRow("no table can be read")
        << u"tables:A$|fields!damaged"_s << false << u"damaged"_s << qint64(0);
    QTest::newRow("the tables cannot be listed")
        << u"tables!wrong password"_s << false << u"wrong password"_s << qint64(0);
    QTest::newRow("no tables") << u"tables:"_s << false << u"数据库中没有任何表。"_s << qint64(0);
}

void TestCheckReading::checkThatCannotReadSaysWhy()
{
    QFETCH(QString, script);
    QFETCH(bool, chosen);
    ScriptedSourceReader reader;
    for (const QString& step : script.split(u'|')) {
        const bool fails = step.contains(u'!');
        const QString kind = step.section(fails ? u'!' : u':', 0, 0);
        // Everything after the first separator is kept, including later ones in a message.
        const QString rest = step.section(fails ? u'!' : u':', 1);
        // Skipping empty parts turns "tables:" into an empty list instead of one table without a
        // name.
        const Listing answer =
            fails ? Listing::failure(rest) : Listing::success(rest.split(u',', Qt::SkipEmptyParts));
        if (kind == u"tables")
            reader.expectTables(answer);
        else if (kind == u"fields")
            reader.expectFieldNames(answer);
        else
            reader.expectRows(kRows, rest);
    }
    CheckTarget target{kBook, std::nullopt, {}, {}};
    if (chosen)
        target.table = TableRef{2, u"B$"_s};
    const CheckOutcome outcome = checkPhotoNames(reader, target, kCheck);
    QTEST(outcome.readFailure, "reason");
    QTEST(outcome.findings.rowsRead, "rowsRead");
    // A failed reading alone must bring up the dialog, even with no row read and nothing found.
    QVERIFY(findingsDialogWanted(outcome.findings, outcome.readFailure));
    QVERIFY(reader.allAnswered());
}

QTEST_GUILESS_MAIN(TestCheckReading)
#include "tst_checkreading.moc"
