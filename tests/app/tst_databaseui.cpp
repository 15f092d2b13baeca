// The handlers of app/databaseui.cpp: choosing the database, its tables and fields, and the
// page flow, driven through the window.

#include "apptest.h"
#include "scriptedsourcereader.h"
#include "workthreads.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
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
    const auto& d = app.choice();
    QStringList choices;
    for (auto* c : app.tableChoices())
        choices << c->text() + (c->isChecked() ? u" (checked)"_s : QString());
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

// Counts the paint events of a widget, on any thread.
struct PaintCounter : QObject
{
    std::atomic<int> paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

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
    void windowRepaintsButTakesNoInputDuringAReading();
    void closingDuringAReadingCancelsItAndCloses();
};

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

    QTest::newRow("mdb, right password")
        << u"mdb/V2003_with-password.mdb"_s << u"Staff.MDB"_s << QStringList{u"input:password"_s}
        << Access << false << QStringList{u"Table1"_s};
    QTest::newRow("mdb, wrong password")
        << u"mdb/V2003_with-password.mdb"_s << QString() << QStringList{u"input:Password"_s}
        << Access << false << QStringList{};
    QTest::newRow("mdb, prompt cancelled")
        << u"mdb/V2003_with-password.mdb"_s << QString() << QStringList{u"cancel"_s} << Access
        << false << QStringList{};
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
    QCOMPARE(source.source.path, folderPath ? app.dir() + app.separator() : path);
    QTEST(source.tableList, "tables");
    // The choice holds its first table's reading from the start.
    QCOMPARE(source.fieldList().isEmpty(), source.tableList.isEmpty());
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
    QSignalSpy captions(app.window.get(), &QWidget::windowTitleChanged);

    // A .txt file is corrected even when the box is unticked, and ticks it.
    check->setChecked(false);
    const QString txt = place(app, u"text/gen_scores_tab.txt"_s, u"scores.TXT"_s);
    browseTo(app, txt);
    QVERIFY(check->isChecked());
    QFile f(txt);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray corrected = f.readAll();
    QVERIFY(!corrected.contains('\t'));
    QVERIFY(corrected.startsWith(*lumacard::gbk::encode(u"学号,科目,成绩"_s)));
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
    app.control<QPushButton>(names::kOkButton)->click();
    QVERIFY(!app.iniText().contains(u"password"_s));
    QVERIFY(app.iniText().contains(u"dbname=people.mdb\r\n"_s));

    // Choosing another file forgets it.
    AppUnderTest again;
    again.start();
    browseTo(again, place(again, u"mdb/V2003_with-password.mdb"_s),
             [&] { again.dialogs.expectInput(u"password"_s); });
    browseTo(again, place(again, u"text/gen_people_gbk.csv"_s));
    QCOMPARE(again.choice().source.password, QString());
}

void TestDatabaseUi::emptyBoxChangesNothing()
{
    AppUnderTest app;
    app.start();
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
    app.control<FileNameEdit>(names::kDatabaseBox)->setFileName(app.pathOf(u"gone.mdb"_s));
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
    app.writeIni(u"[search]\r\nsearchname1=名称\r\nsearchname2=不在表中\r\n"_s);
    app.start();
    browseTo(app, place(app, u"xls/gen_header_rows.xls"_s));
    next(app);
    const auto choices = app.tableChoices();
    QCOMPARE(captions(choices),
             (QStringList{u"gap_at_D$"_s, u"blank_cell$"_s, u"wide_27$"_s, u"numbers$"_s,
                          u"lead_trail$"_s, u"a1_empty$"_s, u"empty$"_s, u"formula$"_s}));
    const QList<QPoint> places{{8, 16},   {128, 16}, {248, 16}, {368, 16},
                               {488, 16}, {8, 41},   {128, 41}, {248, 41}};
    for (int i = 0; i < choices.size(); ++i) {
        QCOMPARE(choices[i]->pos(), places[i]);
        QCOMPARE(choices[i]->size(), QSize(120, 24));
        QCOMPARE(choices[i]->parentWidget()->objectName(), names::kTablesGroup);
        QCOMPARE(choices[i]->property("tag").toString(), QString::number(i + 1));
        QCOMPARE(choices[i]->isChecked(), i == 0);
        QVERIFY(choices[i]->isVisible());
    }
    QCOMPARE(app.control<QLabel>(names::kFieldsLabel)->text(),
             u"当前选中的表单有如下字段：  1.编号  2.名称  3.数量"_s);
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
    app.fieldBox(4)->setEditText(u"工号"_s);
    auto choices = app.tableChoices();
    QTest::mouseClick(choices[2], Qt::LeftButton);
    QVERIFY(choices[2]->isChecked());
    QCOMPARE(items(app.fieldBox(7)), (QStringList{u"班级"_s, u"班主任"_s, u"人数"_s}));
    QCOMPARE(app.fieldBox(4)->currentText(), u"姓名"_s); // the stored choice comes back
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
    QTest::mouseClick(app.tableChoices()[4], Qt::LeftButton);

    // Again with the same database: each choice once, the first checked.
    app.control<QTabWidget>(names::kTabs)->setCurrentIndex(0);
    next(app);
    auto choices = app.tableChoices();
    QCOMPARE(choices.size(), 8);
    QVERIFY(choices[0]->isChecked());
    QCOMPARE(app.control<QWidget>(names::kTablesGroup)->findChildren<QRadioButton*>().size(), 8);

    // A database with fewer tables: the old choices go.
    app.control<QTabWidget>(names::kTabs)->setCurrentIndex(0);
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
    QVERIFY(QDir::currentPath() != QDir(app.dir()).path());
    place(app, u"mdb/V2003_with-password.mdb"_s, stored);
    app.writeIni(u"[database]\r\ndbname="_s + stored + u"\r\n"_s);
    app.start(); // no prompt at start
    QVERIFY(app.dialogs.shown().isEmpty());
    app.dialogs.expectInput(u"password"_s);
    next(app);
    QVERIFY(app.dialogs.allAnswered());
    QCOMPARE(captions(app.tableChoices()), QStringList{u"Table1"_s});
    QCOMPARE(items(app.fieldBox(1)), (QStringList{u"ID"_s, u"Data"_s}));
    // Once set up, turning the pages does not ask again.
    app.control<QTabWidget>(names::kTabs)->setCurrentIndex(0);
    next(app);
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

    browseTo(app, place(app, u"mdb/V2003_with-password.mdb"_s),
             [&] { app.dialogs.expectInput(u"wrong"_s); });
    next(app);
    const auto choices = app.tableChoices();
    QCOMPARE(choices.size(), 1);
    QCOMPARE(choices[0]->text(), u"单选框"_s);
    QVERIFY(!choices[0]->isChecked());
    QVERIFY(app.control<QLabel>(names::kFieldsLabel)->text().contains(u"密码"_s));
    QCOMPARE(app.fieldBox(1)->count(), 0);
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
    QCOMPARE(app.fieldBox(1)->count(), 4);
}

void TestDatabaseUi::wholeRoadSavesTheFieldChoices()
{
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
        browseTo(app, place(app, road.fixture, road.as), [&] {
            if (road.as.endsWith(u".mdb"))
                app.dialogs.expectInput(QString());
        });
        next(app);
        QCOMPARE(app.choice().fieldList(), road.fields);
        app.fieldBox(1)->setCurrentIndex(1);
        app.fieldBox(14)->setCurrentIndex(0);
        app.fieldBox(7)->setEditText(u"typed"_s);
        QTest::mouseClick(app.control<QPushButton>(names::kOkButton), Qt::LeftButton);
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
    QCOMPARE(calls[0].source.password, u"p;w"_s);
    QCOMPARE(calls[2].kind, ScriptedSourceReader::Call::Rows);
    QCOMPARE(calls[2].source.password, u"p;w"_s);
    QCOMPARE(calls[3].source.password, u"p;w"_s);
    QCOMPARE(calls[3].table.number, 2);
    QCOMPARE(calls[3].table.name, u"R&D"_s);
}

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
    const QStringList before = choiceState(app);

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
    const QStringList before = choiceState(app);

    // Next sets the stored workbook up; its listing is done, its first sheet's fields not.
    reader->expectTables(Listing::success({u"Sheet1$"_s}));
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
    app.fieldBox(2)->setEditText(u"typed"_s);
    const QStringList before = choiceState(app);

    reader->expectFieldNames(Listing::success({u"x"_s}), ScriptedSourceReader::untilCancelled());
    app.dialogs.cancelNextProgress(1);
    auto choices = app.tableChoices();
    QTest::mouseClick(choices[1], Qt::LeftButton);
    QVERIFY(reader->allAnswered());
    QVERIFY(choices[0]->isChecked());
    QCOMPARE(choiceState(app), before);
    QVERIFY(app.dialogs.progressShown()[0].texts[0].contains(u"“B$”"_s));
}

void TestDatabaseUi::cancelledCorrectionLeavesTheFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("ticked");
    QTest::newRow("csv, box ticked") << u"people.csv"_s << true;
    QTest::newRow("txt, box unticked") << u"scores.txt"_s << false;
}

void TestDatabaseUi::cancelledCorrectionLeavesTheFile()
{
    QFETCH(QString, name);
    QFETCH(bool, ticked);
    AppUnderTest app;
    app.start();
    browseTo(app, place(app, u"dbf/gen_staff_lo.dbf"_s, u"staff.dbf"_s));
    next(app);
    app.control<QTabWidget>(names::kTabs)->setCurrentIndex(0);
    app.control<QCheckBox>(names::kAutoCorrectCheck)->setChecked(ticked);
    const QStringList before = choiceState(app);
    const QString caption = app.window->windowTitle();

    QByteArray tabbed;
    while (tabbed.size() < (4 << 20))
        tabbed += "1001\t张三\t2001-09-01\r\n"_ba;
    const QString file = lumacard::testing::writeFile(app.programDir, name, tabbed);
    const QStringList files = lumacard::testing::entries(app.dir());
    // (The readings of the set-up show a dialog too when they take longer than its delay.)
    const qsizetype shownBefore = app.dialogs.progressShown().size();
    app.handlers->backgroundWork().setDialogDelay(0ms);
    app.dialogs.cancelNextProgress(0);
    browse(app, file);

    QVERIFY(app.dialogs.allAnswered());
    QCOMPARE(app.dialogs.progressShown().size(), shownBefore + 1);
    QCOMPARE(app.dialogs.progressShown().last().texts[0],
             u"正在校正文本文件，把制表符换成逗号……\n文件："_s + name);
    QVERIFY(lumacard::testing::readFile(file) == tabbed);
    QCOMPARE(lumacard::testing::entries(app.dir()), files);
    QCOMPARE(app.window->windowTitle(), caption);
    QCOMPARE(choiceState(app), before);
}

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

void TestDatabaseUi::windowRepaintsButTakesNoInputDuringAReading()
{
    AppUnderTest app;
    const auto reader = showFirstWorkbook(app, true);
    PaintCounter counter;
    app.window->installEventFilter(&counter);

    // While the second table's fields are read, the window repaints; OK, Cancel, the first
    // choice and a page change are pressed and come to nothing.
    std::atomic<bool> pressed = false;
    int triesBefore = 0;
    EveryFewMs user([&] {
        app.window->update();
        if (counter.paints < 3 || pressed)
            return;
        triesBefore = int(app.dialogs.shown().size());
        QTest::mouseClick(app.control<QPushButton>(names::kOkButton), Qt::LeftButton);
        QTest::mouseClick(app.control<QPushButton>(names::kCancelButton), Qt::LeftButton);
        QTest::mouseClick(app.tableChoices()[0], Qt::LeftButton);
        QTest::keyClick(app.control<QTabWidget>(names::kTabs)->tabBar(), Qt::Key_Left);
        pressed = true;
    });
    reader->expectFieldNames(Listing::success({u"年份"_s}), [&](const lumacard::ReadingControl&) {
        QVERIFY(waitOnWorker([&] { return pressed && counter.paints >= 6; }));
    });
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
        if (reading && app.window->isVisible())
            app.window->windowHandle()->close();
    });
    reader->expectFieldNames(Listing::success({u"年份"_s}), [&](const lumacard::ReadingControl& c) {
        reading = true;
        QVERIFY(waitOnWorker([&] { return c.cancelled(); }));
    });
    QTest::mouseClick(app.tableChoices()[1], Qt::LeftButton);
    QVERIFY(reader->allAnswered());
    QCOMPARE(choiceState(app), before);
    QTRY_VERIFY(!app.window->isVisible());
    QVERIFY(!QFile::exists(app.iniPath()));
}

QTEST_MAIN(TestDatabaseUi)
#include "tst_databaseui.moc"
