// The handlers of app/databaseui.cpp: choosing the database, its tables and fields, and the
// page flow, driven through the window.

#include "app/fieldboxmark.h"
#include "apptest.h"
#include "scriptedsourcereader.h"
#include "settings/filesafety.h"
#include "workthreads.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QToolButton>
#include <QWindow>
#include <atomic>
#include <functional>

using namespace Qt::StringLiterals;
namespace names = lumacard::names;
using lumacard::FileNameEdit;
using lumacard::MessageAnswer;
using Listing = lumacard::Outcome<QStringList>;
using namespace std::chrono_literals;
using lumacard::testing::EveryFewMs;
using lumacard::testing::waitOnWorker;

namespace {

// The texts come back as the buttons hold them, in the order of the given list. A caption with an
// ampersand is therefore returned doubled: table R&D.csv gives R&&D.csv.
QStringList captions(const QList<QRadioButton*>& choices)
{
    QStringList out;
    for (auto* c : choices)
        out << c->text();
    return out;
}

// Everything a choice of a database may change: the data source, the table choices, the
// field label, the field boxes, the database box and the correction box.
QStringList choiceState(const AppUnderTest& app)
{
    // The tests for cancelled work take this list before and after and compare the two. Every
    // entry starts with its own label, so a failed QCOMPARE shows at once which part of the state
    // moved. A part left out here could change on a cancelled choice without a test noticing.
    const auto& d = app.choice();
    QStringList choices;
    for (auto* c : app.tableChoices())
        choices << c->text() + (c->isChecked() ? u" (checked)"_s : QString());
    // A box is recorded by its offered items and by its current text, because the text may be
    // typed and need not be among the items. With two fields and a typed name an entry reads:
    // 学号|姓名 / typed.
    QStringList boxes;
    for (int i = 1; i <= lumacard::kFieldBoxCount; ++i)
        boxes << items(app.fieldBox(i)).join(u'|') + u" / "_s + app.fieldBox(i)->currentText();
    return {
        u"kind %1"_s.arg(int(d.source.kind)),
        u"path "_s + d.source.path,
        u"password "_s + d.source.password,
        u"table file "_s + d.source.tableFile,
        u"tables "_s + d.tableList.join(u'|'),
        u"fields "_s + d.fieldList().join(u'|'),
        u"listing failure "_s + d.listingFailure,
        u"choices "_s + choices.join(u'|'),
        u"label "_s + app.control<QLabel>(names::kFieldsLabel)->text(),
        u"boxes "_s + boxes.join(u", "_s),
        u"database box "_s + app.control<FileNameEdit>(names::kDatabaseBox)->fileName(),
        u"correction box %1"_s.arg(app.control<QCheckBox>(names::kAutoCorrectCheck)->isChecked())};
}

// The search page shown for a workbook read through the scripted reader: tables A$ and B$,
// fields 学号 and 姓名 of A$, in the program started here. Then back on the basic page, unless
// told to stay.
std::shared_ptr<ScriptedSourceReader> showFirstWorkbook(AppUnderTest& app, bool stay = false)
{
    // The scripted answers are queued before the workbook is chosen, because choosing it already
    // lists the tables and reads the fields of the first one. The caller keeps the returned reader
    // to queue further answers and to look at the calls made so far.
    auto reader = std::make_shared<ScriptedSourceReader>();
    app.start(reader);
    reader->expectTables(Listing::success({u"A$"_s, u"B$"_s}));
    reader->expectFieldNames(Listing::success({u"学号"_s, u"姓名"_s}));
    browseTo(app, place(app, u"xls/gen_workbook_order.xls"_s, u"first.xls"_s));
    next(app);
    if (!stay)
        app.control<QTabWidget>(names::kTabs)->setCurrentIndex(0);
    return reader;
}

// Shared by the question about converting and by the message about characters that GBK lacks, so
// both are expected under the same title.
const QString kEncodingTitle = u"文本文件的编码"_s;

// The text must equal the dialog's wording character for character, since the tests compare it
// whole. Only the name of the encoding varies, UTF-8 or UTF-16, and it is the same for both byte
// orders of UTF-16.
QString encodingQuestion(const QString& encoding)
{
    return u"这个文本文件是 %1 编码，拍照程序按 GBK 编码读取会出现乱码。要把它转换为 GBK 编码吗？"_s
        .arg(encoding);
}

// Reads the original in the test data folder, not the copy that a test places beside the program,
// which a correction or conversion may rewrite. The folder comes from a macro that must be a plain
// string literal, because it is joined to the slash at compile time.
QByteArray fixtureBytes(const QString& fixture)
{
    return lumacard::testing::readFile(QStringLiteral(LUMACARD_TEST_DATA "/") + fixture);
}

// A UTF-16 LE file with a mark, its tabs turned into commas code unit by code unit.
QByteArray utf16WithCommas(const QByteArray& bytes)
{
    // The first two bytes are the mark and are skipped, and the rest is counted in code units: 10
    // bytes give (10 - 2) / 2 = 4. Tabs cannot be replaced byte by byte here, because 09 is also
    // half of other characters: 三 is U+4E09 and is stored as 09 4E. The cast reads units in the
    // byte order of the machine, so it needs a little-endian one.
    QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2),
                                      (bytes.size() - 2) / 2);
    text.replace(u'\t', u',');
    // The mark is copied back from the input, and the size in code units is doubled to get bytes.
    // A tab and a comma take one unit each, so the result is as long as the input.
    return bytes.left(2) + QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

// The log of shown dialogs also holds file dialogs, messages and password prompts. Tests that
// count questions go through this filter, which keeps the order, so last() is the latest question.
QList<ScriptedDialogs::Shown> asked(const AppUnderTest& app)
{
    QList<ScriptedDialogs::Shown> out;
    for (const auto& shown : app.dialogs.shown()) {
        if (shown.kind == ScriptedDialogs::Shown::Ask)
            out.append(shown);
    }
    return out;
}

QString fieldLabel(const AppUnderTest& app)
{
    return app.control<QLabel>(names::kFieldsLabel)->text();
}

// Asks the label how tall its text is when wrapped at the present width and compares that with the
// height it has. The label does not grow, so a longer text would be cut off. The answer means
// something only once the page has been laid out.
bool labelFits(const AppUnderTest& app)
{
    const auto* label = app.control<QLabel>(names::kFieldsLabel);
    return label->heightForWidth(label->width()) <= label->height();
}

// Counts the paint events of a widget, on any thread.
struct PaintCounter : QObject
{
    // Atomic because the event filter counts on the window's thread while the scripted reading
    // looks at the number from its worker thread.
    std::atomic<int> paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // False passes the event on, so the window still paints as usual. True would swallow the
        // paint events that are being counted.
        return false;
    }
};

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data is not a test itself:
// it fills the table for the slot of the same name, which then runs once per row and takes its
// values with QFETCH. Tests that need a window build their own AppUnderTest, so no test relies on
// what another one left behind.
class TestDatabaseUi : public QObject
{
    Q_OBJECT

private slots:
    void chooseEachKind_data();
    void chooseEachKind();
    void textFileIsCorrectedWithTheCaptionShown();
    void passwordStaysInMemory();
    void emptyBoxChangesNothing();
    void missingFileIsWarnedOnEveryPageChange();
    void eightTablesInRowsOfFive();
    void clickingAChoiceReadsThatTable();
    void choicesFollowTheNewDatabase();
    void storedDatabaseIsSetUpWhenNeeded();
    void unreadableDatabaseShowsWhy();
    void typedNameWithBlanks();
    void ampersandShowsInTheChoice();
    void wholeRoadSavesTheFieldChoices();
    void workbookIsListedAfterTheReminder();
    void choiceReadsItsTableThroughTheReader();
    void cancelledChoiceLeavesTheDataSource_data();
    void cancelledChoiceLeavesTheDataSource();
    void cancelledReadingOfAStoredDatabase();
    void cancelledFieldReadingKeepsTheShownTable();
    void cancelledCorrectionLeavesTheFile_data();
    void cancelledCorrectionLeavesTheFile();
    void failedReadingsSayWhy_data();
    void failedReadingsSayWhy();
    void boxesNamingFieldsTheTableLacksAreMarked();
    void emptyFileIsSaidWhenChosen();
    void tabSeparatedFileReadUncorrected_data();
    void tabSeparatedFileReadUncorrected();
    void failedCorrectionSaysWhy_data();
    void failedCorrectionSaysWhy();
    void unicodeTextIsConvertedOnEnter_data();
    void unicodeTextIsConvertedOnEnter();
    void unconvertedTextIsSaidAndFoundOnOk_data();
    void unconvertedTextIsSaidAndFoundOnOk();
    void charactersOutsideGbkStopTheConversion();
    void storedTextIsAskedOnceWhenThePageShows();
    void nothingIsAskedOfTextTheCaptureProgramReads_data();
    void nothingIsAskedOfTextTheCaptureProgramReads();
    void windowRepaintsButTakesNoInputDuringAReading();
    void closingDuringAReadingCancelsItAndCloses();
};

// Each row names a fixture, the name it is given beside the program, the dialogs to answer and the
// data source expected afterwards. The column folderPath tells two shapes of source apart: for
// text and dBase files the path is the folder and the file is the table, while for Access and
// workbooks the path is the file itself.
void TestDatabaseUi::chooseEachKind_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("as");
    QTest::addColumn<QStringList>(
        "script"); // expected dialogs: "input:<answer>", "cancel", "message"
    QTest::addColumn<lumacard::SourceKind>("kind");
    QTest::addColumn<bool>("folderPath");
    QTest::addColumn<QStringList>("tables");
    using enum lumacard::SourceKind;

    // The upper-case extension still counts as Access, so the kind does not depend on the letter
    // case of the name.
    QTest::newRow("mdb, right password")
        << u"mdb/V2003_with-password.mdb"_s << u"Staff.MDB"_s << QStringList{u"input:password"_s}
        << Access << false << QStringList{u"Table1"_s};
    // The answer differs from the right password in the case of one letter only, and that is
    // enough to leave the table list empty. The kind and the path are set all the same.
    QTest::newRow("mdb, wrong password")
        << u"mdb/V2003_with-password.mdb"_s << QString() << QStringList{u"input:Password"_s}
        << Access << false << QStringList{};
    QTest::newRow("mdb, prompt cancelled")
        << u"mdb/V2003_with-password.mdb"_s << QString() << QStringList{u"cancel"_s} << Access
        << false << QStringList{};
    // A database without a password opens whatever is typed. The semicolon and the text after it
    // are part of the password and do not disturb the reading. The name has two dots, and the last
    // part decides the kind.
    QTest::newRow("mdb without password, any")
        << u"mdb/V2003_no-password.mdb"_s << u"a.b.mdb"_s
        << QStringList{u"input:x;Provider=Other"_s} << Access << false << QStringList{u"Table1"_s};
    QTest::newRow("csv") << u"text/gen_people_gbk.csv"_s << u"people.csv"_s << QStringList{}
                         << TextFolder << true << QStringList{u"people.csv"_s};
    QTest::newRow("dbf") << u"dbf/gen_staff_lo.dbf"_s << u"staff.dbf"_s << QStringList{}
                         << DBaseFolder << true << QStringList{u"staff.dbf"_s};
    QTest::newRow("xls") << u"xls/gen_workbook_order.xls"_s << u"book.xls"_s << QStringList{}
                         << Workbook << false
                         << QStringList{u"Staff$"_s, u"Archive$"_s, u"Class$"_s};
    // An extension that is not otherwise known is treated as a workbook. The content is text, so
    // no table can be listed; the reminder comes once and the table list stays empty.
    QTest::newRow("other kind: reminder once")
        << u"text/gen_people_gbk.csv"_s << u"notes.doc"_s << QStringList{u"message"_s} << Workbook
        << false << QStringList{};
}

void TestDatabaseUi::chooseEachKind()
{
    QFETCH(QString, fixture);
    QFETCH(QString, as);
    QFETCH(QStringList, script);
    QFETCH(bool, folderPath);
    AppUnderTest app;
    app.start();
    const QString path = place(app, fixture, as);
    browseTo(app, path, [&] {
        for (const QString& step : script) {
            // The first six characters are the prefix: input:x;Provider=Other gives
            // x;Provider=Other. A cancelled prompt is scripted as nullopt, which is different from
            // an accepted empty answer.
            if (step.startsWith(u"input:"))
                app.dialogs.expectInput(step.mid(6));
            else if (step == u"cancel")
                app.dialogs.expectInput(std::nullopt);
            else
                app.dialogs.expectMessage(MessageAnswer::Ok);
        }
    });
    QVERIFY(app.dialogs.allAnswered());

    const auto& source = app.choice();
    QTEST(source.source.kind, "kind");
    // The folder is expected with its trailing separator, so that path and table name put together
    // give the file.
    QCOMPARE(source.source.path, folderPath ? app.dir() + app.separator() : path);
    QTEST(source.tableList, "tables");
    // The choice holds its first table's reading from the start.
    QCOMPARE(source.fieldList().isEmpty(), source.tableList.isEmpty());
    // Checks the wording of whatever prompts and reminders the row brought up; rows without them
    // pass through. The password prompt must hide what is typed and start out empty.
    for (const auto& shown : app.dialogs.shown()) {
        if (shown.kind == ScriptedDialogs::Shown::Input) {
            QCOMPARE(shown.text, u"如果数据库包含密码，请输入，无则直接退出！"_s);
            QCOMPARE(shown.title, u"有密码吗？"_s);
            QVERIFY(shown.masked);
            QCOMPARE(shown.initialText, QString());
        } else if (shown.kind == ScriptedDialogs::Shown::Message) {
            QCOMPARE(
                shown.text,
                u"如果数据库有密码，那么在程序运行期间，请一直打开它，先打开数据库，再按‘确定’！"_s);
            QCOMPARE(shown.title, u"提醒："_s);
        }
    }
}

void TestDatabaseUi::textFileIsCorrectedWithTheCaptionShown()
{
    AppUnderTest app;
    app.start();
    auto* check = app.control<QCheckBox>(names::kAutoCorrectCheck);
    const QString caption = app.window->windowTitle();
    // Counts every change of the window title, so that a busy caption which is gone again by the
    // time the choice returns can still be checked. Inside this method the name captions means the
    // spy and hides the helper function.
    QSignalSpy captions(app.window.get(), &QWidget::windowTitleChanged);

    // A .txt file is corrected even when the box is unticked, and ticks it.
    check->setChecked(false);
    // The extension is in upper case, so this also shows that letter case does not matter when
    // deciding whether to correct a text file.
    const QString txt = place(app, u"text/gen_scores_tab.txt"_s, u"scores.TXT"_s);
    browseTo(app, txt);
    QVERIFY(check->isChecked());
    QFile f(txt);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray corrected = f.readAll();
    QVERIFY(!corrected.contains('\t'));
    // encode returns an optional that is empty when a character has no GBK form. It may be
    // dereferenced here because these heading characters all have one. The header shows that the
    // commas stand exactly where the tabs were.
    QVERIFY(corrected.startsWith(*lumacard::gbk::encode(u"学号,科目,成绩"_s)));
    // Two changes are expected: the busy caption at the start and the former caption at the end.
    // More would mean a flickering title, fewer a title left behind.
    QCOMPARE(captions.size(), 2);
    QCOMPARE(captions[0][0].toString(), u"正在处理文件文件,请稍候....."_s);
    QCOMPARE(app.window->windowTitle(), caption);

    // An unticked box leaves a .csv file alone.
    check->setChecked(false);
    const QByteArray tabbed = "a\tb\r\n1\t2\r\n";
    const QString csv = lumacard::testing::writeFile(app.programDir, u"tabs.csv"_s, tabbed);
    browseTo(app, csv);
    QCOMPARE(lumacard::testing::readFile(csv), tabbed);
}

void TestDatabaseUi::passwordStaysInMemory()
{
    AppUnderTest app;
    app.start();
    const QString db = place(app, u"mdb/V2003_with-password.mdb"_s, u"people.mdb"_s);
    browseTo(app, db, [&] { app.dialogs.expectInput(u"password"_s); });
    QCOMPARE(app.choice().source.password, u"password"_s);
    // OK writes the settings. The password must not be among them in any form, while the database
    // is stored under its name alone because it lies in the program folder.
    app.control<QPushButton>(names::kOkButton)->click();
    QVERIFY(!app.iniText().contains(u"password"_s));
    QVERIFY(app.iniText().contains(u"dbname=people.mdb\r\n"_s));

    // Choosing another file forgets it.
    AppUnderTest again;
    again.start();
    browseTo(again, place(again, u"mdb/V2003_with-password.mdb"_s),
             [&] { again.dialogs.expectInput(u"password"_s); });
    // The password belongs to one choice. If it were kept here, it would go along with a source
    // that never asked for one.
    browseTo(again, place(again, u"text/gen_people_gbk.csv"_s));
    QCOMPARE(again.choice().source.password, QString());
}

void TestDatabaseUi::emptyBoxChangesNothing()
{
    AppUnderTest app;
    app.start();
    // With no database named the page still changes. It keeps its one placeholder button, which is
    // unchecked, and the boxes have nothing to offer. No dialog appears, because an empty name is
    // not a missing file.
    next(app);
    QCOMPARE(app.control<QTabWidget>(names::kTabs)->currentIndex(), 1);
    const auto choices = app.tableChoices();
    QCOMPARE(choices.size(), 1);
    QCOMPARE(choices[0]->text(), u"单选框"_s);
    QVERIFY(!choices[0]->isChecked());
    QCOMPARE(app.fieldBox(1)->count(), 0);
    QVERIFY(app.dialogs.shown().isEmpty());
}

void TestDatabaseUi::missingFileIsWarnedOnEveryPageChange()
{
    AppUnderTest app;
    app.start();
    // Setting the name directly puts a missing file in the box without any file dialog, so the two
    // warnings are the only dialogs logged.
    app.control<FileNameEdit>(names::kDatabaseBox)->setFileName(app.pathOf(u"gone.mdb"_s));
    // One answer is queued before each page change, since the warning comes on the way to the
    // search page and again on the way back. It does not hold up the change: the window ends on
    // the basic page.
    app.dialogs.expectMessage(MessageAnswer::Ok);
    next(app);
    app.dialogs.expectMessage(MessageAnswer::Ok);
    app.control<QTabWidget>(names::kTabs)->setCurrentIndex(0);
    QVERIFY(app.dialogs.allAnswered());
    QCOMPARE(app.dialogs.shown().size(), 2);
    for (const auto& shown : app.dialogs.shown()) {
        QCOMPARE(shown.text, u"文件不存在，请仔细检查！"_s);
        QCOMPARE(shown.title, u"警告！"_s);
    }
    QCOMPARE(app.control<QTabWidget>(names::kTabs)->currentIndex(), 0);
    QCOMPARE(app.tableChoices().size(), 1);
}

void TestDatabaseUi::eightTablesInRowsOfFive()
{
    AppUnderTest app;
    // The first stored name is a field of the first table and the second is not. Box 1 takes its
    // value from searchname1 and box 2 from searchname2.
    app.writeIni(u"[search]\r\nsearchname1=名称\r\nsearchname2=不在表中\r\n"_s);
    app.start();
    browseTo(app, place(app, u"xls/gen_header_rows.xls"_s));
    next(app);
    const auto choices = app.tableChoices();
    QCOMPARE(captions(choices),
             (QStringList{u"gap_at_D$"_s, u"blank_cell$"_s, u"wide_27$"_s, u"numbers$"_s,
                          u"lead_trail$"_s, u"a1_empty$"_s, u"empty$"_s, u"formula$"_s}));
    // The buttons are 120 wide and laid out five to a row, 25 apart downwards, starting at (8, 16)
    // inside the group. Index 6 falls in column 1 of row 1: 8 + 1 * 120 = 128 and 16 + 1 * 25 =
    // 41.
    const QList<QPoint> places{{8, 16},   {128, 16}, {248, 16}, {368, 16},
                               {488, 16}, {8, 41},   {128, 41}, {248, 41}};
    for (int i = 0; i < choices.size(); ++i) {
        QCOMPARE(choices[i]->pos(), places[i]);
        QCOMPARE(choices[i]->size(), QSize(120, 24));
        QCOMPARE(choices[i]->parentWidget()->objectName(), names::kTablesGroup);
        // The tag holds the number of the table counted from 1, so the button at index 0 carries
        // 1. The reader is given table numbers that start at 1 as well.
        QCOMPARE(choices[i]->property("tag").toString(), QString::number(i + 1));
        QCOMPARE(choices[i]->isChecked(), i == 0);
        QVERIFY(choices[i]->isVisible());
    }
    QCOMPARE(app.control<QLabel>(names::kFieldsLabel)->text(),
             u"当前选中的表单有如下字段：  1.编号  2.名称  3.数量"_s);
    // All the boxes offer the same fields, those of the checked table, whatever they currently
    // hold.
    for (int i = 1; i <= 14; ++i)
        QCOMPARE(items(app.fieldBox(i)), (QStringList{u"编号"_s, u"名称"_s, u"数量"_s}));
    QCOMPARE(app.fieldBox(1)->currentText(), u"名称"_s);
    QCOMPARE(app.fieldBox(2)->currentText(), u"不在表中"_s); // kept as typed text
    QCOMPARE(app.fieldBox(3)->currentText(), QString());
}

void TestDatabaseUi::clickingAChoiceReadsThatTable()
{
    AppUnderTest app;
    app.writeIni(u"[display]\r\ndisplay1=姓名\r\n"_s);
    app.start();
    browseTo(app, place(app, u"xls/gen_workbook_order.xls"_s));
    next(app);
    // This typed text is not saved, so reading another table discards it. Box 4 shows display1,
    // which is stored as 姓名, and that value is put back even though the new table has no such
    // field.
    app.fieldBox(4)->setEditText(u"工号"_s);
    auto choices = app.tableChoices();
    QTest::mouseClick(choices[2], Qt::LeftButton);
    QVERIFY(choices[2]->isChecked());
    QCOMPARE(items(app.fieldBox(7)), (QStringList{u"班级"_s, u"班主任"_s, u"人数"_s}));
    QCOMPARE(app.fieldBox(4)->currentText(), u"姓名"_s); // the stored choice comes back
    // The second click goes back to an earlier button, so the reading follows the button that was
    // clicked and not the order of the tables.
    QTest::mouseClick(choices[1], Qt::LeftButton);
    QCOMPARE(app.choice().fieldList(), (QStringList{u"Year"_s, u"Count"_s}));
}

void TestDatabaseUi::choicesFollowTheNewDatabase()
{
    AppUnderTest app;
    app.start();
    browseTo(app, place(app, u"xls/gen_header_rows.xls"_s));
    next(app);
    QCOMPARE(app.tableChoices().size(), 8);
    // Moves the check away from the first table, so that the next visit to the page can show that
    // it goes back there.
    QTest::mouseClick(app.tableChoices()[4], Qt::LeftButton);

    // Again with the same database: each choice once, the first checked.
    app.control<QTabWidget>(names::kTabs)->setCurrentIndex(0);
    next(app);
    auto choices = app.tableChoices();
    QCOMPARE(choices.size(), 8);
    QVERIFY(choices[0]->isChecked());
    // Counts the buttons that are really in the group, not only those the program lists. Buttons
    // left over from the earlier visit would show up here.
    QCOMPARE(app.control<QWidget>(names::kTablesGroup)->findChildren<QRadioButton*>().size(), 8);

    // A database with fewer tables: the old choices go.
    app.control<QTabWidget>(names::kTabs)->setCurrentIndex(0);
    // The list choices still points to the eight buttons of the old workbook. They are replaced
    // when the page is shown again, so the click on one of them has to come before the next page
    // change. Index 5 lies beyond the three tables of the new workbook.
    browseTo(app, place(app, u"xls/gen_workbook_order.xls"_s));
    QTest::mouseClick(choices[5], Qt::LeftButton); // an old choice beyond the new list: nothing
    next(app);
    QCOMPARE(captions(app.tableChoices()), (QStringList{u"Staff$"_s, u"Archive$"_s, u"Class$"_s}));
    QCOMPARE(app.control<QWidget>(names::kTablesGroup)->findChildren<QRadioButton*>().size(), 3);
}

void TestDatabaseUi::storedDatabaseIsSetUpWhenNeeded()
{
    AppUnderTest app;
    QDir(app.dir()).mkdir(u"data"_s);
    // Stored relative to the program folder, which is not the working directory.
    const QString stored = u"data"_s + app.separator() + u"people.mdb"_s;
    // If the working directory were the program folder, the relative name would resolve by chance
    // and the test would prove nothing.
    QVERIFY(QDir::currentPath() != QDir(app.dir()).path());
    place(app, u"mdb/V2003_with-password.mdb"_s, stored);
    app.writeIni(u"[database]\r\ndbname="_s + stored + u"\r\n"_s);
    app.start(); // no prompt at start
    QVERIFY(app.dialogs.shown().isEmpty());
    // The stored database is set up on the first page change that needs it, and that is when the
    // password is asked for. The answer must be queued before the change.
    app.dialogs.expectInput(u"password"_s);
    next(app);
    QVERIFY(app.dialogs.allAnswered());
    QCOMPARE(captions(app.tableChoices()), QStringList{u"Table1"_s});
    QCOMPARE(items(app.fieldBox(1)), (QStringList{u"ID"_s, u"Data"_s}));
    // Once set up, turning the pages does not ask again.
    app.control<QTabWidget>(names::kTabs)->setCurrentIndex(0);
    next(app);
    // The one dialog is the password prompt. No file dialog is logged, because the name came from
    // the settings.
    QCOMPARE(app.dialogs.shown().size(), 1);
}

void TestDatabaseUi::unreadableDatabaseShowsWhy()
{
    AppUnderTest app;
    app.writeIni(u"[search]\r\nsearchname1=学号\r\n"_s);
    app.start();
    // First a database that reads, so that the page has choices and fields to lose.
    browseTo(app, place(app, u"xls/gen_workbook_order.xls"_s));
    next(app);
    app.control<QTabWidget>(names::kTabs)->setCurrentIndex(0);

    // A wrong password is a failed choice, not a cancelled one: the earlier workbook is given up
    // and its tables and fields leave the page. After a cancelled reading they would have stayed.
    browseTo(app, place(app, u"mdb/V2003_with-password.mdb"_s),
             [&] { app.dialogs.expectInput(u"wrong"_s); });
    next(app);
    const auto choices = app.tableChoices();
    QCOMPARE(choices.size(), 1);
    QCOMPARE(choices[0]->text(), u"单选框"_s);
    QVERIFY(!choices[0]->isChecked());
    QVERIFY(app.control<QLabel>(names::kFieldsLabel)->text().contains(u"密码"_s));
    QCOMPARE(app.fieldBox(1)->count(), 0);
    // The box has nothing to offer but still shows the stored name, so the user's setting is not
    // lost through a database that cannot be read.
    QCOMPARE(app.fieldBox(1)->currentText(), u"学号"_s);
    QTest::mouseClick(choices[0], Qt::LeftButton); // nothing to read
    QVERIFY(app.choice().fieldList().isEmpty());
}

void TestDatabaseUi::typedNameWithBlanks()
{
    AppUnderTest app;
    app.start();
    place(app, u"dbf/gen_staff_lo.dbf"_s, u"staff.dbf"_s);
    auto* box = app.control<FileNameEdit>(names::kDatabaseBox);
    box->lineEdit()->setFocus();
    // The blanks around the name are typed on purpose. They must be dropped before the name is
    // resolved against the program folder, otherwise the file would count as missing and a warning
    // would appear.
    QTest::keyClicks(box->lineEdit(), u" staff.dbf  "_s);
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    QCOMPARE(app.choice().source.path, app.dir() + app.separator());
    QCOMPARE(app.choice().tableList, QStringList{u"staff.dbf"_s});
    next(app);
    QVERIFY(app.dialogs.shown().isEmpty());
    QCOMPARE(app.fieldBox(1)->count(), 4);
}

void TestDatabaseUi::ampersandShowsInTheChoice()
{
    AppUnderTest app;
    app.start();
    browseTo(app, place(app, u"text/gen_people_gbk.csv"_s, u"R&D.csv"_s));
    next(app);
    QCOMPARE(app.choice().tableList, QStringList{u"R&D.csv"_s});
    // "&&" is how a radio button shows one "&" instead of taking it as a shortcut mark.
    QCOMPARE(app.tableChoices()[0]->text(), u"R&&D.csv"_s);
    // Only the caption is doubled. The file is read under its real name, which the four fields
    // show.
    QCOMPARE(app.fieldBox(1)->count(), 4);
}

void TestDatabaseUi::wholeRoadSavesTheFieldChoices()
{
    // The entry fields holds the whole field list of the table in order. Its first two names are
    // also the ones picked in the boxes, so each road needs at least two fields. The file name
    // serves both for the copy and for the expected dbname line.
    struct Road
    {
        QString fixture, as;
        QStringList fields;
    };
    const QList<Road> roads{
        {u"text/gen_people_gbk.csv"_s,
         u"people.csv"_s,
         {u"编号"_s, u"姓名"_s, u"部门"_s, u"备注, 说明"_s}},
        {u"dbf/gen_staff_lo.dbf"_s, u"staff.dbf"_s, {u"ID"_s, u"NAME"_s, u"DEPT"_s, u"SALARY"_s}},
        {u"mdb/V2003_no-password.mdb"_s, u"db.mdb"_s, {u"ID"_s, u"Data"_s}},
    };
    for (const Road& road : roads) {
        AppUnderTest app;
        app.start();
        // An .mdb file always brings up the password prompt, even one without a password, so that
        // road alone needs an answer. An empty one is enough.
        browseTo(app, place(app, road.fixture, road.as), [&] {
            if (road.as.endsWith(u".mdb"))
                app.dialogs.expectInput(QString());
        });
        next(app);
        QCOMPARE(app.choice().fieldList(), road.fields);
        // Picks are by position in the list: for people.csv index 1 is 姓名 and goes to searchname1,
        // while index 0 is 编号 and goes to 标记字段. Box 7 gets a text that is in no list; it is saved
        // as display4, though the question calls it 显示项 1.
        app.fieldBox(1)->setCurrentIndex(1);
        app.fieldBox(14)->setCurrentIndex(0);
        app.fieldBox(7)->setEditText(u"typed"_s);
        // The check on OK names the typed field, which the table does not have.
        app.dialogs.expectAsk(u"仍然保存(&S)"_s);
        QTest::mouseClick(app.control<QPushButton>(names::kOkButton), Qt::LeftButton);
        QVERIFY(app.dialogs.allAnswered());
        QVERIFY2(app.dialogs.shown().last().text.contains(u"\n    显示项 1：“typed”"_s),
                 qPrintable(app.dialogs.shown().last().text));
        const QString ini = app.iniText();
        QVERIFY2(ini.contains(u"searchname1="_s + road.fields[1] + u"\r\n"_s), qPrintable(ini));
        QVERIFY(ini.contains(u"标记字段="_s + road.fields[0] + u"\r\n"_s));
        QVERIFY(ini.contains(u"display4=typed\r\n"_s));
        QVERIFY(ini.contains(u"dbname="_s + road.as + u"\r\n"_s));
        QVERIFY(!app.window->isVisible());
    }
}

void TestDatabaseUi::workbookIsListedAfterTheReminder()
{
    AppUnderTest app;
    const auto reader = std::make_shared<ScriptedSourceReader>();
    app.start(reader);
    // The user opens the workbook while the reminder is shown; the second try works.
    reader->expectTables(Listing::failure(u"Could not decrypt file"_s));
    reader->expectTables(Listing::success({u"Sheet1$"_s}));
    reader->expectFieldNames(Listing::success({u"学号"_s, u"姓名"_s}));
    const QString book = place(app, u"xls/gen_workbook_order.xls"_s, u"book.xls"_s);
    browseTo(app, book, [&] { app.dialogs.expectMessage(MessageAnswer::Ok); });
    QCOMPARE(
        app.dialogs.messageTexts(),
        QStringList{
            u"如果数据库有密码，那么在程序运行期间，请一直打开它，先打开数据库，再按‘确定’！"_s});
    QCOMPARE(app.choice().tableList, QStringList{u"Sheet1$"_s});
    next(app);
    QCOMPARE(items(app.fieldBox(1)), (QStringList{u"学号"_s, u"姓名"_s}));

    QVERIFY(reader->allAnswered());
    // The calls come in this order: the failed listing, the listing after the reminder, the fields
    // of the first sheet and its sample rows. All of them must name the same workbook; a retry
    // with a changed source would be caught here.
    const auto calls = reader->calls();
    QCOMPARE(calls.size(), 4); // the last: the sample values, not scripted here
    for (const auto& call : calls) {
        QCOMPARE(call.source.kind, lumacard::SourceKind::Workbook);
        QCOMPARE(call.source.path, book);
    }
    QCOMPARE(calls[2].kind, ScriptedSourceReader::Call::FieldNames);
    QCOMPARE(calls[2].table.number, 1);
    QCOMPARE(calls[3].kind, ScriptedSourceReader::Call::Rows);
}

void TestDatabaseUi::choiceReadsItsTableThroughTheReader()
{
    AppUnderTest app;
    const auto reader = std::make_shared<ScriptedSourceReader>();
    app.start(reader);
    reader->expectTables(Listing::success({u"班级"_s, u"R&D"_s}));
    reader->expectFieldNames(Listing::success({u"a"_s}));
    // The second reading fails, so no sample rows are asked for after it. The calls are thus the
    // listing, the fields and rows of table 1, and the fields of table 2.
    reader->expectFieldNames(Listing::failure(u"no such table"_s));
    const QString db = place(app, u"mdb/V2003_no-password.mdb"_s, u"db.mdb"_s);
    browseTo(app, db, [&] { app.dialogs.expectInput(u"p;w"_s); });
    next(app);
    QCOMPARE(items(app.fieldBox(1)), QStringList{u"a"_s});
    QTest::mouseClick(app.tableChoices()[1], Qt::LeftButton);
    QVERIFY(app.choice().fieldList().isEmpty()); // a failed reading reads as none
    QCOMPARE(app.fieldBox(1)->count(), 0);

    QVERIFY(reader->allAnswered());
    const auto calls = reader->calls();
    QCOMPARE(calls.size(), 4); // with the sample values of the first table
    // The password reaches every kind of call exactly as typed, semicolon included. The table name
    // R&D is passed with a single ampersand, since the doubling is only for the button.
    QCOMPARE(calls[0].source.password, u"p;w"_s);
    QCOMPARE(calls[2].kind, ScriptedSourceReader::Call::Rows);
    QCOMPARE(calls[2].source.password, u"p;w"_s);
    QCOMPARE(calls[3].source.password, u"p;w"_s);
    QCOMPARE(calls[3].table.number, 2);
    QCOMPARE(calls[3].table.name, u"R&D"_s);
}

// A cancelAfter of 0 cancels as soon as the progress dialog shows, and 1 waits for one update
// first. The test asks isNull, so a default QString means that no prompt is expected, while an
// empty but non-null password would still script one.
void TestDatabaseUi::cancelledChoiceLeavesTheDataSource_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("as");
    QTest::addColumn<QString>("password"); // null: no prompt
    QTest::addColumn<int>("cancelAfter");  // updates of the progress dialog
    QTest::newRow("workbook, as the dialog shows")
        << u"xls/gen_header_rows.xls"_s << u"second.xls"_s << QString() << 0;
    QTest::newRow("workbook, after a progress report")
        << u"xls/gen_header_rows.xls"_s << u"second.xls"_s << QString() << 1;
    QTest::newRow("Access, after the password")
        << u"mdb/V2003_with-password.mdb"_s << u"people.mdb"_s << u"secret"_s << 1;
}

void TestDatabaseUi::cancelledChoiceLeavesTheDataSource()
{
    QFETCH(QString, fixture);
    QFETCH(QString, as);
    QFETCH(QString, password);
    QFETCH(int, cancelAfter);
    AppUnderTest app;
    app.writeIni(u"[search]\r\nsearchname1=学号\r\n"_s);
    const auto reader = showFirstWorkbook(app);
    // Taken after the first workbook has been shown, so it holds real tables, fields and box
    // contents that a half-done change would disturb.
    const QStringList before = choiceState(app);

    // The listing is held back until the cancelling reaches the reader, so the reading cannot
    // finish first. Its table never$ must not turn up anywhere afterwards.
    reader->expectTables(Listing::success({u"never$"_s}), ScriptedSourceReader::untilCancelled());
    app.dialogs.cancelNextProgress(cancelAfter);
    browse(app, place(app, fixture, as), [&] {
        if (!password.isNull())
            app.dialogs.expectInput(password);
    });
    QVERIFY(app.dialogs.allAnswered());
    QVERIFY(reader->allAnswered());
    QCOMPARE(app.dialogs.progressShown().size(), 1);
    QVERIFY(app.dialogs.progressShown()[0].texts[0].contains(as));
    QCOMPARE(choiceState(app), before);

    // The page goes on from the earlier workbook, whose first table's reading still holds.
    const qsizetype calls = reader->calls().size();
    next(app);
    QCOMPARE(reader->calls().size(), calls);
    QCOMPARE(choiceState(app), before);
}

void TestDatabaseUi::cancelledReadingOfAStoredDatabase()
{
    AppUnderTest app;
    place(app, u"xls/gen_workbook_order.xls"_s, u"stored.xls"_s);
    app.writeIni(u"[database]\r\ndbname=stored.xls\r\n[display]\r\ndisplay1=姓名\r\n"_s);
    const auto reader = std::make_shared<ScriptedSourceReader>();
    app.start(reader);
    // At this point the workbook is only a stored name. Nothing has been listed, and the page
    // still has its placeholder.
    const QStringList before = choiceState(app);

    // Next sets the stored workbook up; its listing is done, its first sheet's fields not.
    reader->expectTables(Listing::success({u"Sheet1$"_s}));
    // The listing succeeds and only the field reading is cancelled. The set-up counts as a whole,
    // so the finished listing is dropped too and the state is the one before. The page change
    // itself is not undone.
    reader->expectFieldNames(Listing::success({u"x"_s}), ScriptedSourceReader::untilCancelled());
    app.dialogs.cancelNextProgress(1);
    next(app);
    QVERIFY(reader->allAnswered());
    QVERIFY(app.dialogs.allAnswered());
    QCOMPARE(app.control<QTabWidget>(names::kTabs)->currentIndex(), 1);
    QCOMPARE(choiceState(app), before);
    QCOMPARE(app.tableChoices()[0]->text(), u"单选框"_s);

    // Shown again, the page sets the workbook up anew.
    app.control<QTabWidget>(names::kTabs)->setCurrentIndex(0);
    // Both answers are queued again because nothing of the cancelled attempt was kept. Had the
    // listing been kept, this one would remain unused.
    reader->expectTables(Listing::success({u"Sheet1$"_s}));
    reader->expectFieldNames(Listing::success({u"学号"_s, u"姓名"_s}));
    next(app);
    QCOMPARE(captions(app.tableChoices()), QStringList{u"Sheet1$"_s});
    QCOMPARE(app.fieldBox(4)->currentText(), u"姓名"_s);
}

void TestDatabaseUi::cancelledFieldReadingKeepsTheShownTable()
{
    AppUnderTest app;
    const auto reader = showFirstWorkbook(app, true);
    // This text is in no setting. A finished reading would replace it with the stored choice, so
    // finding it again shows that the boxes were left alone.
    app.fieldBox(2)->setEditText(u"typed"_s);
    const QStringList before = choiceState(app);

    reader->expectFieldNames(Listing::success({u"x"_s}), ScriptedSourceReader::untilCancelled());
    app.dialogs.cancelNextProgress(1);
    auto choices = app.tableChoices();
    // The click checks the second button before its table is read. After the cancelling the check
    // must go back to the first button, because the page still shows the fields of A$.
    QTest::mouseClick(choices[1], Qt::LeftButton);
    QVERIFY(reader->allAnswered());
    QVERIFY(choices[0]->isChecked());
    QCOMPARE(choiceState(app), before);
    QVERIFY(app.dialogs.progressShown()[0].texts[0].contains(u"“B$”"_s));
}

// A file is corrected when the box is ticked or its name ends in .txt, and a UTF-8 file brings the
// question first. Enter converts, together with the tabs if they are due, and Escape leaves only
// the correction. A null press means that no question is expected.
void TestDatabaseUi::cancelledCorrectionLeavesTheFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<bool>("utf8");     // the file is UTF-8, else GBK
    QTest::addColumn<QString>("press"); // the answer to the encoding question
    QTest::addColumn<QString>("doing"); // the progress dialog's first line
    QTest::addColumn<QString>("said");  // %1: the file
    const QString correcting = u"正在校正文本文件，把制表符换成逗号"_s;
    // The literal is split between the percent sign and the digit. Joined by the compiler they
    // form the placeholder %1, which the test fills with the file.
    const QString correctionCancelled = u"已取消校正，文本文件保持原样：\n%"
                                        u"1\n用制表符分隔字段的文件不校正就分不出各个字段，所以没有"
                                        u"选用这个文件。要使用它，请再选一次，等校正完成。"_s;
    const QString conversionCancelled =
        u"已取消转换，文本文件保持原样：\n%1\n拍照程序按 GBK 编码读取这个文件会出现乱码，所以没有"
        u"选用这个文件。要使用它，请再选一次，等转换完成。"_s;
    QTest::newRow("csv, box ticked")
        << u"people.csv"_s << true << false << QString() << correcting << correctionCancelled;
    QTest::newRow("txt, box unticked")
        << u"scores.txt"_s << false << false << QString() << correcting << correctionCancelled;
    QTest::newRow("UTF-8 csv, converted")
        << u"people.csv"_s << false << true << ScriptedDialogs::kEnter
        << u"正在把文本文件转换为 GBK 编码"_s << conversionCancelled;
    QTest::newRow("UTF-8 txt, converted with its tabs")
        << u"scores.txt"_s << false << true << ScriptedDialogs::kEnter
        << u"正在把文本文件转换为 GBK 编码，把制表符换成逗号"_s << conversionCancelled;
    QTest::newRow("UTF-8 csv, not converted, box ticked")
        << u"people.csv"_s << true << true << ScriptedDialogs::kEscape << correcting
        << correctionCancelled;
}

void TestDatabaseUi::cancelledCorrectionLeavesTheFile()
{
    QFETCH(QString, name);
    QFETCH(bool, ticked);
    QFETCH(bool, utf8);
    QFETCH(QString, press);
    QFETCH(QString, doing);
    QFETCH(QString, said);
    AppUnderTest app;
    app.start();
    // An earlier choice is needed, so that there is a data source the cancelled one could wrongly
    // replace.
    browseTo(app, place(app, u"dbf/gen_staff_lo.dbf"_s, u"staff.dbf"_s));
    next(app);
    app.control<QTabWidget>(names::kTabs)->setCurrentIndex(0);
    app.control<QCheckBox>(names::kAutoCorrectCheck)->setChecked(ticked);
    const QStringList before = choiceState(app);
    const QString caption = app.window->windowTitle();

    const QString line = u"1001\t张三\t2001-09-01\r\n"_s;
    const QByteArray lineBytes = utf8 ? line.toUtf8() : *lumacard::gbk::encode(line);
    QByteArray tabbed;
    // Whole lines are added until the file reaches 4 MiB, 4194304 bytes, so that there is real
    // work to cancel. A GBK line takes 22 bytes, which makes 190651 lines and 4194322 bytes; a
    // UTF-8 line takes 24.
    while (tabbed.size() < (4 << 20))
        tabbed += lineBytes;
    const QString file = lumacard::testing::writeFile(app.programDir, name, tabbed);
    // Listed once the file is written and before it is chosen. A temporary file left behind by the
    // cancelled work would make the later list differ.
    const QStringList files = lumacard::testing::entries(app.dir());
    // (The readings of the set-up show a dialog too when they take longer than its delay.)
    const qsizetype shownBefore = app.dialogs.progressShown().size();
    // Without the delay the progress dialog shows at once, however fast the work is. Otherwise the
    // cancelling might find no dialog to act on.
    app.handlers->backgroundWork().setDialogDelay(0ms);
    app.dialogs.cancelNextProgress(0);
    browse(app, file, [&] {
        if (!press.isEmpty())
            app.dialogs.expectAsk(press);
        // The message comes last, after the question if there is one. It tells why the file was
        // not taken, and its title must be the normal caption, not the busy one.
        app.dialogs.expectMessage(MessageAnswer::Ok);
    });

    QVERIFY(app.dialogs.allAnswered());
    QCOMPARE(app.dialogs.progressShown().size(), shownBefore + 1);
    QCOMPARE(app.dialogs.progressShown().last().texts[0], doing + u"……\n文件："_s + name);
    QCOMPARE(app.dialogs.shown().last().text, said.arg(file));
    QCOMPARE(app.dialogs.shown().last().title, caption);
    QVERIFY(lumacard::testing::readFile(file) == tabbed);
    QCOMPARE(lumacard::testing::entries(app.dir()), files);
    QCOMPARE(app.window->windowTitle(), caption);
    QCOMPARE(choiceState(app), before);
}

// Tables and reason together select the case. No tables with a reason is a failed listing, no
// tables without a reason is a listing that found none, and tables with a reason is a listing that
// worked followed by a failed field reading.
void TestDatabaseUi::failedReadingsSayWhy_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QStringList>("tables"); // empty: the listing fails with "reason"
    QTest::addColumn<QString>("reason");     // why the listing or the field reading failed
    QTest::addColumn<QString>("label");
    const QString damaged = u"文件可能已损坏（读取超过了时间限制）。"_s;
    const QString wrongPassword = u"数据库的密码不对。请重新选择数据库文件，输入正确的密码。"_s;
    QTest::newRow("workbook not listed")
        << u"xls/gen_workbook_order.xls"_s << QStringList{} << damaged
        << u"未能从这个文件中读出任何表。\n原因："_s + damaged;
    QTest::newRow("database not listed")
        << u"mdb/V2003_no-password.mdb"_s << QStringList{} << wrongPassword
        << u"未能从这个文件中读出任何表。\n原因："_s + wrongPassword;
    const QString newerAccess =
        u"这是Access 2007或更新版本的数据库，请在Access中另存为Access 2002-2003数据库（.mdb）。"_s;
    QTest::newRow("database of a newer Access, the longest reason")
        << u"mdb/V2003_no-password.mdb"_s << QStringList{} << newerAccess
        << u"未能从这个文件中读出任何表。\n原因："_s + newerAccess;
    QTest::newRow("no tables in it") << u"mdb/V2003_no-password.mdb"_s << QStringList{} << QString()
                                     << u"这个文件中没有任何表。"_s;
    QTest::newRow("fields not read") << u"mdb/V2003_no-password.mdb"_s << QStringList{u"T1"_s}
                                     << damaged << u"未能读出这个表的字段。\n原因："_s + damaged;
}

void TestDatabaseUi::failedReadingsSayWhy()
{
    QFETCH(QString, fixture);
    QFETCH(QStringList, tables);
    QFETCH(QString, reason);
    QFETCH(QString, label);
    AppUnderTest app;
    const auto reader = std::make_shared<ScriptedSourceReader>();
    app.start(reader);
    const bool workbook = fixture.endsWith(u".xls");
    const auto listing =
        tables.isEmpty() && !reason.isEmpty() ? Listing::failure(reason) : Listing::success(tables);
    // A workbook that cannot be listed is tried again after the reminder, so it uses up two
    // answers. A database uses one, and a field reading is asked for only if there is a table.
    reader->expectTables(listing);
    if (workbook)
        reader->expectTables(listing); // once more, after the reminder
    if (!tables.isEmpty())
        reader->expectFieldNames(Listing::failure(reason));
    browseTo(app, place(app, fixture), [&] {
        if (workbook)
            app.dialogs.expectMessage(MessageAnswer::Ok);
        else
            app.dialogs.expectInput(QString());
    });
    next(app);
    QVERIFY(reader->allAnswered());
    const auto* shown = app.control<QLabel>(names::kFieldsLabel);
    QCOMPARE(shown->text(), label);
    // The label does not grow: the whole reason fits in it.
    QVERIFY(shown->heightForWidth(shown->width()) <= shown->height());
    QCOMPARE(app.fieldBox(1)->count(), 0);
}

// As soon as the fields are read, a box that names a field the table lacks shows a warning
// and the reason; the stored choice stays in it. Letter case does not count, as for the
// drivers.
void TestDatabaseUi::boxesNamingFieldsTheTableLacksAreMarked()
{
    AppUnderTest app;
    // The settings go to boxes 4, 6 and 1. The staff table has ID, NAME, DEPT and SALARY: 名字 is
    // not among them, NAME matches exactly and id matches ID apart from letter case. Only box 4
    // should be marked.
    app.writeIni(u"[display]\r\ndisplay1=名字\r\ndisplay3=NAME\r\n[search]\r\n"
                 u"searchname1=id\r\n"_s);
    app.start();
    // Nothing is known of the fields before a table is read.
    app.control<QTabWidget>(names::kTabs)->setCurrentIndex(1);
    QCOMPARE(lumacard::missingFieldMark(app.fieldBox(4)), QString());
    app.control<QTabWidget>(names::kTabs)->setCurrentIndex(0);

    browseTo(app, place(app, u"dbf/gen_staff_lo.dbf"_s, u"staff.dbf"_s));
    next(app);
    const QString lacked = u"这个表中没有字段“名字”。"_s;
    QCOMPARE(lumacard::missingFieldMark(app.fieldBox(4)), lacked);
    QCOMPARE(app.fieldBox(4)->toolTip(), lacked);
    QCOMPARE(app.fieldBox(4)->currentText(), u"名字"_s);
    // Boxes 1 and 6 hold names the table has, and 2, 5 and 14 hold nothing. An empty box names no
    // field and so gets no mark.
    for (int i : {1, 2, 5, 6, 14})
        QCOMPARE(lumacard::missingFieldMark(app.fieldBox(i)), QString());
    // The mark is an icon in the box.
    auto* icon = app.fieldBox(4)->lineEdit()->findChild<QToolButton*>();
    QVERIFY(icon && icon->isVisible());

    // The mark follows the text at once: dept matches DEPT and clears the mark, tel in box 9 sets
    // one, and picking an item from the list clears it again.
    app.fieldBox(4)->setEditText(u"dept"_s);
    QCOMPARE(lumacard::missingFieldMark(app.fieldBox(4)), QString());
    QCOMPARE(app.fieldBox(4)->toolTip(), QString());
    QVERIFY(!icon->isVisible());
    QTest::keyClicks(app.fieldBox(9)->lineEdit(), u"tel"_s);
    QCOMPARE(lumacard::missingFieldMark(app.fieldBox(9)), u"这个表中没有字段“tel”。"_s);
    app.fieldBox(9)->setCurrentIndex(0);
    QCOMPARE(lumacard::missingFieldMark(app.fieldBox(9)), QString());

    // The page shown again puts the stored choices back, with their marks.
    app.control<QTabWidget>(names::kTabs)->setCurrentIndex(0);
    next(app);
    QCOMPARE(lumacard::missingFieldMark(app.fieldBox(4)), lacked);
}

// Nothing is asked, corrected or listed; the field label says it too.
void TestDatabaseUi::emptyFileIsSaidWhenChosen()
{
    // The three names stand for different ways of choosing: a .csv could bring a correction, an
    // .mdb the password prompt and an .xls the reminder. None of these may come before the
    // emptiness is noticed. Each name gets a fresh program.
    for (const QString& name : {u"empty.csv"_s, u"empty.mdb"_s, u"empty.xls"_s}) {
        AppUnderTest app;
        app.start();
        const QString file = lumacard::testing::writeFile(app.programDir, name, {});
        browseTo(app, file, [&] { app.dialogs.expectMessage(MessageAnswer::Ok); });
        QVERIFY(app.dialogs.allAnswered());
        QCOMPARE(app.dialogs.shown().size(), 2); // the file dialog and the message
        QCOMPARE(app.dialogs.shown().last().text, u"这个文件是空的。\n"_s + file);
        QCOMPARE(app.dialogs.shown().last().title, u"警告！"_s);
        next(app);
        QVERIFY(app.dialogs.allAnswered());
        QCOMPARE(app.control<QLabel>(names::kFieldsLabel)->text(),
                 u"未能从这个文件中读出任何表。\n原因：这个文件是空的。"_s);
        QCOMPARE(lumacard::testing::readFile(file), QByteArray());
    }
}

void TestDatabaseUi::tabSeparatedFileReadUncorrected_data()
{
    QTest::addColumn<bool>("tickedAfter"); // the box ticked after the file was read
    QTest::newRow("box unticked") << false;
    QTest::newRow("box ticked after reading") << true;
}

// A .csv whose fields are separated by tabs, read with the correction box unticked, is one
// field: the label says why and what to do.
void TestDatabaseUi::tabSeparatedFileReadUncorrected()
{
    QFETCH(bool, tickedAfter);
    AppUnderTest app;
    app.start();
    auto* correct = app.control<QCheckBox>(names::kAutoCorrectCheck);
    QCOMPARE(correct->text(), u"自动校正文本文件(*.csv,*.txt)"_s);
    // The box must be unticked before the file is chosen, since that is when the correction takes
    // place. Ticking it later changes the advice in the label but not the file that was already
    // read.
    correct->setChecked(false);
    const QString file = place(app, u"text/gen_scores_tab.txt"_s, u"scores.csv"_s);
    browseTo(app, file);
    correct->setChecked(tickedAfter);
    next(app);
    // With no comma in the heading line the whole line is one field name, tabs included.
    QCOMPARE(app.choice().fieldList(), QStringList{u"学号\t科目\t成绩"_s});
    const QString unseparated = u"这个文件用制表符分隔字段，没有校正，拍照程序分不出各个字段。"_s;
    QCOMPARE(app.control<QLabel>(names::kFieldsLabel)->text(),
             u"当前选中的表单有如下字段：  1.学号\t科目\t成绩\n"_s + unseparated +
                 (tickedAfter ? u"请再选一次这个文件，让它校正。"_s
                              : u"请在“基本设置”页勾选“自动校正文本文件”，再选一次这个文件。"_s));
    const auto* label = app.control<QLabel>(names::kFieldsLabel);
    QVERIFY(label->heightForWidth(label->width()) <= label->height());

    // Corrected, the fields are apart and the label says nothing more.
    app.control<QTabWidget>(names::kTabs)->setCurrentIndex(0);
    correct->setChecked(true);
    // Choosing the same file once more corrects it in place, which is what the label advised. The
    // heading then splits into three fields.
    browseTo(app, file);
    next(app);
    QCOMPARE(app.control<QLabel>(names::kFieldsLabel)->text(),
             u"当前选中的表单有如下字段：  1.学号  2.科目  3.成绩"_s);
}

void TestDatabaseUi::failedCorrectionSaysWhy_data()
{
    using Kind = lumacard::FileFailure::Kind;
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("systemText");
    QTest::addColumn<QString>("text"); // %1: the file
    QTest::newRow("disk full") << Kind::DiskFull << u"No space left on device"_s
                               << u"磁盘已满，文本文件未能校正，文件保持原样：\n%1"_s;
    QTest::newRow("no permission")
        << Kind::NoPermission << u"Permission denied"_s
        << u"没有在这个文件夹中写文件的权限，文本文件未能校正，文件保持原样：\n%1"_s;
    QTest::newRow("read-only disk")
        << Kind::ReadOnly << u"Read-only file system"_s
        << u"文件所在的磁盘是只读的，文本文件未能校正，文件保持原样：\n%1"_s;
    QTest::newRow("other, with the system's words")
        << Kind::Other << u"Input/output error"_s
        << u"文本文件未能校正，文件保持原样：\n%1\n原因：Input/output error"_s;
    // With no system text the line giving the reason is left out altogether, instead of ending in
    // nothing. The kinds with wording of their own leave the system text out even when there is
    // one.
    QTest::newRow("other, nothing said")
        << Kind::Other << QString() << u"文本文件未能校正，文件保持原样：\n%1"_s;
    QTest::newRow("conversion to GBK, with the system's words")
        << Kind::Other << u"Input/output error"_s
        << u"文本文件未能转换为 GBK 编码，文件保持原样：\n%1\n原因：Input/output error"_s;
    QTest::newRow("conversion to GBK, no permission")
        << Kind::NoPermission << u"Permission denied"_s
        << u"没有在这个文件夹中写文件的权限，文本文件未能转换为 GBK 编码，文件保持原样：\n%1"_s;
}

void TestDatabaseUi::failedCorrectionSaysWhy()
{
    QFETCH(lumacard::FileFailure::Kind, kind);
    QFETCH(QString, systemText);
    QFETCH(QString, text);
    const QString file = u"D:\\名单\\list.csv"_s;
    // The flag is derived from the expected text: only the rows about conversion mention GBK. A
    // new correction row that mentions it would wrongly be tested as a conversion. The wording is
    // tested through the function alone, without a window.
    const bool converting = text.contains(u"GBK"_s);
    QCOMPARE(lumacard::correctionFailureText({kind, systemText}, file, converting), text.arg(file));
}

void TestDatabaseUi::unicodeTextIsConvertedOnEnter_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("as");
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QString>("encoding"); // as the question names it
    QTest::addColumn<QByteArray>("gbk");   // the file as it is to be after the conversion
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QString>("samples"); // of 姓名

    const QByteArray classGbk = fixtureBytes(u"text/gen_class_gbk.csv"_s);
    // Here the tabs may be replaced byte by byte. The second byte of a GBK character is 40 hex or
    // higher, so a 09 is always a real tab.
    const QByteArray marksGbk = fixtureBytes(u"text/gen_marks_gbk.txt"_s).replace('\t', ',');
    const QStringList classFields{u"学号"_s, u"姓名"_s, u"班级"_s, u"备注"_s};
    const QStringList marksFields{u"学号"_s, u"姓名"_s, u"科目"_s, u"成绩"_s};
    QTest::newRow("UTF-8 csv with a mark, box ticked")
        << u"text/gen_class_utf8bom.csv"_s << u"名单.csv"_s << true << u"UTF-8"_s << classGbk
        << classFields << u"张三, 李吉, 王五"_s;
    QTest::newRow("UTF-8 csv without a mark, box unticked")
        << u"text/gen_class_utf8.csv"_s << u"名单.csv"_s << false << u"UTF-8"_s << classGbk
        << classFields << u"张三, 李吉, 王五"_s;
    // The two UTF-16 rows differ in byte order but expect the same question and the same GBK
    // bytes. One has the box ticked and the other not, because a .txt file has its tabs corrected
    // either way.
    QTest::newRow("UTF-16 LE txt, tab-separated (Excel's Unicode text)")
        << u"text/gen_marks_utf16le.txt"_s << u"成绩.txt"_s << false << u"UTF-16"_s << marksGbk
        << marksFields << u"张三, 李吉, 吉三"_s;
    QTest::newRow("UTF-16 BE txt, tab-separated")
        << u"text/gen_marks_utf16be.txt"_s << u"成绩.txt"_s << true << u"UTF-16"_s << marksGbk
        << marksFields << u"张三, 李吉, 吉三"_s;
}

// The question names the encoding; Enter converts the file in place, in one pass with the tab
// correction: GBK without a mark, every character kept, nothing else changed. The window shows
// the fields, and OK saves the names as typed.
void TestDatabaseUi::unicodeTextIsConvertedOnEnter()
{
    QFETCH(QString, fixture);
    QFETCH(QString, as);
    QFETCH(bool, ticked);
    QFETCH(QString, encoding);
    QFETCH(QByteArray, gbk);
    QFETCH(QStringList, fields);
    QFETCH(QString, samples);
    AppUnderTest app;
    app.start();
    app.control<QCheckBox>(names::kAutoCorrectCheck)->setChecked(ticked);
    const QString file = place(app, fixture, as);
    const QStringList files = lumacard::testing::entries(app.dir());
    browseTo(app, file, [&] { app.dialogs.expectAsk(ScriptedDialogs::kEnter); });
    QVERIFY(app.dialogs.allAnswered());

    const auto questions = asked(app);
    QCOMPARE(questions.size(), 1);
    QCOMPARE(questions[0].text, encodingQuestion(encoding));
    QCOMPARE(questions[0].title, kEncodingTitle);
    QCOMPARE(questions[0].buttonTexts, (QStringList{u"转换(&C)"_s, u"不转换"_s}));
    // Button 0 answers Enter and converts; button 1 answers Escape and leaves the file. These
    // positions give the keys scripted in the tests their meaning.
    QCOMPARE(questions[0].defaultButton, 0);
    QCOMPARE(questions[0].escapeButton, 1);
    QCOMPARE(app.dialogs.shown().size(), 2); // the file dialog and the question: no message
    // The whole file is compared with the expected GBK bytes, so a mark left at the start, a lost
    // character or a changed line end would each fail. The folder must then hold the same files as
    // before, with no temporary one left.
    QCOMPARE(lumacard::testing::readFile(file), gbk);
    QCOMPARE(lumacard::testing::entries(app.dir()), files);

    next(app);
    QCOMPARE(app.choice().fieldList(), fields);
    // Samples are numbered like the fields, from 0, so value(1) belongs to 姓名. Its three values
    // are joined into one string.
    QCOMPARE(app.choice().fieldSamples().value(1), samples);
    QCOMPARE(fieldLabel(app), u"当前选中的表单有如下字段：  1.%1  2.%2  3.%3  4.%4"_s.arg(
                                  fields[0], fields[1], fields[2], fields[3]));
    // These names are all fields of the table, so the check on OK finds nothing to ask about and
    // the settings are written at once.
    app.fieldBox(1)->setEditText(fields[0]);
    app.fieldBox(4)->setEditText(fields[1]);
    app.fieldBox(7)->setEditText(fields[2]);
    clickOk(app);
    QVERIFY(app.dialogs.allAnswered());
    const QString saved = app.iniText();
    QVERIFY2(saved.contains(u"searchname1=%1\r\n"_s.arg(fields[0])) &&
                 saved.contains(u"display1=%1\r\n"_s.arg(fields[1])) &&
                 saved.contains(u"display4=%1\r\n"_s.arg(fields[2])) &&
                 saved.contains(u"dbname="_s + as + u"\r\n"_s),
             qPrintable(saved));
}

void TestDatabaseUi::unconvertedTextIsSaidAndFoundOnOk_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("as");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QByteArray>("after"); // the file after choosing it
    QTest::addColumn<QString>("fields");   // as the label lists them
    const QByteArray utf8 = fixtureBytes(u"text/gen_class_utf8bom.csv"_s);
    const QByteArray utf16 = fixtureBytes(u"text/gen_marks_utf16le.txt"_s);
    QTest::newRow("UTF-8 csv, left byte for byte")
        << u"text/gen_class_utf8bom.csv"_s << u"名单.csv"_s << u"UTF-8"_s << utf8
        << u"1.学号  2.姓名  3.班级  4.备注"_s;
    // Refusing the conversion does not refuse the correction of a .txt file. Its tabs become
    // commas inside UTF-16, and the mark and all other characters stay.
    QTest::newRow("UTF-16 txt, its tabs corrected all the same")
        << u"text/gen_marks_utf16le.txt"_s << u"成绩.txt"_s << u"UTF-16"_s << utf16WithCommas(utf16)
        << u"1.学号  2.姓名  3.科目  4.成绩"_s;
}

// Escape leaves the encoding: the window shows the true text and says what was chosen, and
// OK does not let it pass without a word.
void TestDatabaseUi::unconvertedTextIsSaidAndFoundOnOk()
{
    QFETCH(QString, fixture);
    QFETCH(QString, as);
    QFETCH(QString, encoding);
    QFETCH(QByteArray, after);
    QFETCH(QString, fields);
    AppUnderTest app;
    app.start();
    const QString file = place(app, fixture, as);
    browseTo(app, file, [&] { app.dialogs.expectAsk(ScriptedDialogs::kEscape); });
    QVERIFY(app.dialogs.allAnswered());
    QCOMPARE(asked(app).size(), 1);
    QCOMPARE(asked(app)[0].text, encodingQuestion(encoding));
    QCOMPARE(lumacard::testing::readFile(file), after);

    next(app);
    QCOMPARE(fieldLabel(app),
             u"当前选中的表单有如下字段：  "_s + fields + u"\n这个文件是 "_s + encoding +
                 u" 编码，你选择了不转换为 GBK 编码，拍照程序读取它会出现乱码。要转换，请再选一次"
                 u"这个文件。"_s);
    QVERIFY(labelFits(app));

    // 学号 exists in both fixtures, so the box itself gives no cause for a finding. The question on
    // OK is then expected to speak of the encoding.
    app.fieldBox(1)->setEditText(u"学号"_s);
    app.dialogs.expectAsk(u"返回修改"_s);
    clickOk(app);
    QVERIFY(app.dialogs.allAnswered());
    const QString finding = u"数据库文件“"_s + as + u"”是 "_s + encoding + u" 编码，"_s;
    QVERIFY2(asked(app).last().text.contains(u"\n\n"_s + finding),
             qPrintable(asked(app).last().text));
    // No settings file existed before, so its absence shows that going back to change something
    // saves nothing.
    QVERIFY(!QFile::exists(app.iniPath()));
    QCOMPARE(lumacard::testing::readFile(file), after);
}

// Nothing is written; the message names the characters with their rows and fields, and what
// to do. The file is taken as it is, and the page says it was not converted.
void TestDatabaseUi::charactersOutsideGbkStopTheConversion()
{
    AppUnderTest app;
    app.start();
    const QString file = place(app, u"text/gen_outside_gbk.csv"_s, u"名单.csv"_s);
    const QByteArray before = lumacard::testing::readFile(file);
    const QStringList files = lumacard::testing::entries(app.dir());
    browseTo(app, file, [&] {
        app.dialogs.expectAsk(ScriptedDialogs::kEnter);
        app.dialogs.expectMessage(MessageAnswer::Ok);
    });
    QVERIFY(app.dialogs.allAnswered());
    // The list goes by place, not by character: U+1F600 is named for row 3 and again for row 7,
    // and row 3 appears twice because two of its fields are affected.
    QCOMPARE(app.dialogs.shown().last().text,
             u"这个文本文件中有 GBK 编码没有的字符，不能转换为 GBK 编码，文件保持原样：\n"_s +
                 file +
                 u"\n其中的前 5 个是："
                 u"\n    第 3 行，字段“姓名”：“\U0001F600”（U+1F600）"
                 u"\n    第 3 行，字段“备注”：“\U00020000”（U+20000）"
                 u"\n    第 5 行，字段“备注”：“\U0001F389”（U+1F389）"
                 u"\n    第 6 行，字段“姓名”：“\u4DAE”（U+4DAE）"
                 u"\n    第 7 行，字段“备注”：“\U0001F600”（U+1F600）"
                 u"\n请在文件中替换这些字符，或在制作它的程序中把它另存为 GBK 编码的文件，再选一次"
                 u"这个文件。"_s);
    QCOMPARE(app.dialogs.shown().last().title, kEncodingTitle);
    QCOMPARE(lumacard::testing::readFile(file), before);
    QCOMPARE(lumacard::testing::entries(app.dir()), files);

    next(app);
    // The wording differs from that after a refused conversion. It does not say that the user
    // chose this, and it does not advise choosing the file again, since that would fail in the
    // same way.
    QCOMPARE(fieldLabel(app),
             u"当前选中的表单有如下字段：  1.学号  2.姓名  3.备注\n这个文件是 UTF-8 "
             u"编码，没有转换为 GBK 编码，拍照程序读取它会出现乱码。"_s);
    // The sample still shows the character beyond GBK, so the window reads the file as the UTF-8
    // it is.
    QCOMPARE(app.choice().fieldSamples().value(1), u"张三, 王\U0001F600, 李四"_s);
}

// The stored database is set up when the search page first shows: the question comes then,
// and not again while the choice is kept.
void TestDatabaseUi::storedTextIsAskedOnceWhenThePageShows()
{
    AppUnderTest app;
    const QString file = place(app, u"text/gen_class_utf8.csv"_s, u"名单.csv"_s);
    app.writeIni(u"[database]\r\ndbname=名单.csv\r\n"_s);
    app.start();
    QVERIFY(app.dialogs.shown().isEmpty());
    app.dialogs.expectAsk(ScriptedDialogs::kEnter);
    next(app);
    QVERIFY(app.dialogs.allAnswered());
    QCOMPARE(asked(app).size(), 1);
    // Turning to the search page has already rewritten the stored file, before anything was saved
    // with OK. From then on it is GBK and gives no cause to ask.
    QCOMPARE(lumacard::testing::readFile(file), fixtureBytes(u"text/gen_class_gbk.csv"_s));
    QCOMPARE(app.choice().fieldList(), (QStringList{u"学号"_s, u"姓名"_s, u"班级"_s, u"备注"_s}));
    app.control<QTabWidget>(names::kTabs)->setCurrentIndex(0);
    next(app);
    QCOMPARE(app.dialogs.shown().size(), 1);
}

void TestDatabaseUi::nothingIsAskedOfTextTheCaptureProgramReads_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<bool>("named"); // beside the schema.ini that names its character set
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("GBK") << u"text/gen_class_gbk.csv"_s << false
                         << fixtureBytes(u"text/gen_class_gbk.csv"_s);
    QTest::newRow("ASCII") << u"text/gen_class_ascii.csv"_s << false
                           << fixtureBytes(u"text/gen_class_ascii.csv"_s);
    QTest::newRow("UTF-8 named ANSI by schema.ini")
        << u"text/named/gen_class_utf8.csv"_s << true
        << fixtureBytes(u"text/named/gen_class_utf8.csv"_s);
    QByteArray unicode = fixtureBytes(u"text/named/gen_marks_unicode.txt"_s);
    // This file has no mark, but the helper expects one and skips two bytes. A mark is therefore
    // put in front for the call and cut off again, so the expected bytes have none either.
    unicode = utf16WithCommas(QByteArray("\xFF\xFE", 2) + unicode).mid(2);
    QTest::newRow("UTF-16 named Unicode by schema.ini, tabs corrected")
        << u"text/named/gen_marks_unicode.txt"_s << true << unicode;
}

// A schema.ini that names the character set is obeyed by the capture program too: no
// question, no finding on OK.
void TestDatabaseUi::nothingIsAskedOfTextTheCaptureProgramReads()
{
    QFETCH(QString, fixture);
    QFETCH(bool, named);
    QFETCH(QByteArray, after);
    AppUnderTest app;
    app.start();
    // The schema.ini has to be in the folder before the file is chosen. Its sections are named
    // after the files they describe, so the fixture keeps its own name.
    if (named)
        place(app, u"text/named/schema.ini"_s);
    const QString file = place(app, fixture);
    browseTo(app, file);
    next(app);
    // No field box was filled in, so only the encoding could give OK something to ask. An
    // unexpected question would show in the number of dialogs below.
    clickOk(app);
    QVERIFY(app.dialogs.allAnswered());
    QCOMPARE(app.dialogs.shown().size(), 1); // the file dialog
    QCOMPARE(lumacard::testing::readFile(file), after);
    QVERIFY(!fieldLabel(app).contains(u"编码"_s));
    QVERIFY(app.iniText().contains(u"dbname="_s + QFileInfo(file).fileName()));
}

void TestDatabaseUi::windowRepaintsButTakesNoInputDuringAReading()
{
    AppUnderTest app;
    const auto reader = showFirstWorkbook(app, true);
    PaintCounter counter;
    // An event filter sees only the events of the object it is installed on, so the count is for
    // the window itself and not for the controls in it.
    app.window->installEventFilter(&counter);

    // While the second table's fields are read, the window repaints; OK, Cancel, the first
    // choice and a page change are pressed and come to nothing.
    std::atomic<bool> pressed = false;
    int triesBefore = 0;
    // Each tick asks for a repaint. The presses wait until three paints have been counted and are
    // made only once, after which pressed stops them from being repeated.
    EveryFewMs user([&] {
        app.window->update();
        if (counter.paints < 3 || pressed)
            return;
        // Remembers how many dialogs there were just before the presses. The same number at the
        // end means that none of them opened anything.
        triesBefore = int(app.dialogs.shown().size());
        QTest::mouseClick(app.control<QPushButton>(names::kOkButton), Qt::LeftButton);
        QTest::mouseClick(app.control<QPushButton>(names::kCancelButton), Qt::LeftButton);
        QTest::mouseClick(app.tableChoices()[0], Qt::LeftButton);
        // On the tab bar the left arrow would go from the search page back to the basic page, so
        // this stands for the page change.
        QTest::keyClick(app.control<QTabWidget>(names::kTabs)->tabBar(), Qt::Key_Left);
        pressed = true;
    });
    reader->expectFieldNames(Listing::success({u"年份"_s}), [&](const lumacard::ReadingControl&) {
        // The reading answers only after the presses were made and six paints were counted, so
        // both are bound to happen while it runs. A QVERIFY that fails in here leaves the lambda
        // only; the checks after the click still run.
        QVERIFY(waitOnWorker([&] { return pressed && counter.paints >= 6; }));
    });
    // The click returns only when the reading has ended, so the checks below can follow directly
    // and the variables the lambdas refer to are still alive.
    QTest::mouseClick(app.tableChoices()[1], Qt::LeftButton);

    QVERIFY(pressed);
    QVERIFY(reader->allAnswered());
    QCOMPARE(app.dialogs.shown().size(), triesBefore);
    QVERIFY(app.window->isVisible());
    QVERIFY(!QFile::exists(app.iniPath()));
    QCOMPARE(app.control<QTabWidget>(names::kTabs)->currentIndex(), 1);
    QVERIFY(app.tableChoices()[1]->isChecked());
    QCOMPARE(items(app.fieldBox(1)), QStringList{u"年份"_s});
}

void TestDatabaseUi::closingDuringAReadingCancelsItAndCloses()
{
    AppUnderTest app;
    const auto reader = showFirstWorkbook(app, true);
    const QStringList before = choiceState(app);

    std::atomic<bool> reading = false;
    EveryFewMs closer([&] {
        // Closing starts only once the reader is at work and is tried on each tick until the
        // window is gone. It goes through the window handle, the way a close from the window
        // system arrives.
        if (reading && app.window->isVisible())
            app.window->windowHandle()->close();
    });
    reader->expectFieldNames(Listing::success({u"年份"_s}), [&](const lumacard::ReadingControl& c) {
        reading = true;
        // The reading goes on until it is told to stop, so the test can pass only if closing the
        // window cancels it.
        QVERIFY(waitOnWorker([&] { return c.cancelled(); }));
    });
    QTest::mouseClick(app.tableChoices()[1], Qt::LeftButton);
    QVERIFY(reader->allAnswered());
    QCOMPARE(choiceState(app), before);
    // The window may still be open when the click returns, since closing can need another turn of
    // the event loop. The check therefore repeats for a while instead of looking once.
    QTRY_VERIFY(!app.window->isVisible());
    QVERIFY(!QFile::exists(app.iniPath()));
}

// Supplies main with a QApplication and runs the slots. The class with Q_OBJECT is defined in a
// source file, so the moc output has to be included below it.
QTEST_MAIN(TestDatabaseUi)
#include "tst_databaseui.moc"
