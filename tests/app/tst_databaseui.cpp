#include "apptest.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QToolButton>
#include <functional>

using namespace Qt::StringLiterals;
using lumacard::FileNameEdit;
using lumacard::MessageAnswer;

namespace {

const QString kData = QStringLiteral(LUMACARD_TEST_DATA);

// Copies a fixture into the program folder, so that the program may correct it.
QString place(const AppUnderTest& app, const QString& fixture, const QString& as = {})
{
    const QString target = app.pathOf(as.isEmpty() ? QFileInfo(fixture).fileName() : as);
    QFile::remove(target);
    if (!QFile::copy(kData + u'/' + fixture, target))
        qWarning("cannot copy %s", qPrintable(fixture));
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    return target;
}

// Browses to the file; `andThen` scripts the dialogs that choosing it brings up.
void browseTo(AppUnderTest& app, const QString& path, const std::function<void()>& andThen = {})
{
    app.dialogs.expectOpenFile(path);
    if (andThen)
        andThen();
    auto* box = app.control<FileNameEdit>(u"文件名编辑框_数据库位置"_s);
    QTest::mouseClick(box->browseButton(), Qt::LeftButton);
    QCOMPARE(box->fileName(), path);
}

void next(AppUnderTest& app)
{
    QTest::mouseClick(app.control<QPushButton>(u"按钮_下一步"_s), Qt::LeftButton);
}

QStringList captions(const QList<QRadioButton*>& choices)
{
    QStringList out;
    for (auto* c : choices)
        out << c->text();
    return out;
}

QStringList items(QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i);
    return out;
}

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
};

void TestDatabaseUi::chooseEachKind_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("as");
    QTest::addColumn<QStringList>(
        "script"); // expected dialogs: "input:<answer>", "cancel", "message"
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("folderPath");
    QTest::addColumn<QStringList>("tables");

    QTest::newRow("mdb, right password")
        << u"mdb/V2003_with-password.mdb"_s << u"Staff.MDB"_s << QStringList{u"input:password"_s}
        << u"mdb"_s << false << QStringList{u"Table1"_s};
    QTest::newRow("mdb, wrong password")
        << u"mdb/V2003_with-password.mdb"_s << QString() << QStringList{u"input:Password"_s}
        << u"mdb"_s << false << QStringList{};
    QTest::newRow("mdb, prompt cancelled")
        << u"mdb/V2003_with-password.mdb"_s << QString() << QStringList{u"cancel"_s} << u"mdb"_s
        << false << QStringList{};
    QTest::newRow("mdb without password, any") << u"mdb/V2003_no-password.mdb"_s << u"a.b.mdb"_s
                                               << QStringList{u"input:x;Provider=Other"_s}
                                               << u"mdb"_s << false << QStringList{u"Table1"_s};
    QTest::newRow("csv") << u"text/gen_people_gbk.csv"_s << u"people.csv"_s << QStringList{}
                         << u"csv"_s << true << QStringList{u"people.csv"_s};
    QTest::newRow("dbf") << u"dbf/gen_staff_lo.dbf"_s << u"staff.dbf"_s << QStringList{} << u"dbf"_s
                         << true << QStringList{u"staff.dbf"_s};
    QTest::newRow("xls") << u"xls/gen_workbook_order.xls"_s << u"book.xls"_s << QStringList{}
                         << u"xls"_s << false
                         << QStringList{u"Staff$"_s, u"Archive$"_s, u"Class$"_s};
    QTest::newRow("other kind: reminder once")
        << u"text/gen_people_gbk.csv"_s << u"notes.doc"_s << QStringList{u"message"_s} << u"doc"_s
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

    const auto& source = app.controller->dataSource();
    QTEST(source.kind, "kind");
    QCOMPARE(source.path, folderPath ? app.dir() + app.separator() : path);
    QTEST(source.tableList, "tables");
    QVERIFY(source.fieldList.isEmpty());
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
    auto* check = app.control<QCheckBox>(u"选择框_文本文件自动校正"_s);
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
    const QString csv = app.programDir.filePath(u"tabs.csv"_s);
    QFile c(csv);
    QVERIFY(c.open(QIODevice::WriteOnly));
    c.write(tabbed);
    c.close();
    browseTo(app, csv);
    QVERIFY(c.open(QIODevice::ReadOnly));
    QCOMPARE(c.readAll(), tabbed);
}

void TestDatabaseUi::passwordStaysInMemory()
{
    AppUnderTest app;
    app.start();
    const QString db = place(app, u"mdb/V2003_with-password.mdb"_s, u"people.mdb"_s);
    browseTo(app, db, [&] { app.dialogs.expectInput(u"password"_s); });
    QCOMPARE(app.controller->dataSource().password, u"password"_s);
    app.control<QPushButton>(u"按钮_确定"_s)->click();
    QVERIFY(!app.iniText().contains(u"password"_s));
    QVERIFY(app.iniText().contains(u"dbname=people.mdb\r\n"_s));

    // Choosing another file forgets it.
    AppUnderTest again;
    again.start();
    browseTo(again, place(again, u"mdb/V2003_with-password.mdb"_s),
             [&] { again.dialogs.expectInput(u"password"_s); });
    browseTo(again, place(again, u"text/gen_people_gbk.csv"_s));
    QCOMPARE(again.controller->dataSource().password, QString());
}

void TestDatabaseUi::emptyBoxChangesNothing()
{
    AppUnderTest app;
    app.start();
    next(app);
    QCOMPARE(app.control<QTabWidget>(u"选择夹1"_s)->currentIndex(), 1);
    const auto choices = app.controller->tableChoices();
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
    app.control<FileNameEdit>(u"文件名编辑框_数据库位置"_s)->setFileName(app.pathOf(u"gone.mdb"_s));
    app.dialogs.expectMessage(MessageAnswer::Ok);
    next(app);
    app.dialogs.expectMessage(MessageAnswer::Ok);
    app.control<QTabWidget>(u"选择夹1"_s)->setCurrentIndex(0);
    QVERIFY(app.dialogs.allAnswered());
    QCOMPARE(app.dialogs.shown().size(), 2);
    for (const auto& shown : app.dialogs.shown()) {
        QCOMPARE(shown.text, u"文件不存在，请仔细检查！"_s);
        QCOMPARE(shown.title, u"警告！"_s);
    }
    QCOMPARE(app.control<QTabWidget>(u"选择夹1"_s)->currentIndex(), 0);
    QCOMPARE(app.controller->tableChoices().size(), 1);
}

void TestDatabaseUi::eightTablesInRowsOfFive()
{
    AppUnderTest app;
    app.writeIni(u"[search]\r\nsearchname1=名称\r\nsearchname2=不在表中\r\n"_s);
    app.start();
    browseTo(app, place(app, u"xls/gen_header_rows.xls"_s));
    next(app);
    const auto choices = app.controller->tableChoices();
    QCOMPARE(captions(choices),
             (QStringList{u"gap_at_D$"_s, u"blank_cell$"_s, u"wide_27$"_s, u"numbers$"_s,
                          u"lead_trail$"_s, u"a1_empty$"_s, u"empty$"_s, u"formula$"_s}));
    const QList<QPoint> places{{8, 16},   {128, 16}, {248, 16}, {368, 16},
                               {488, 16}, {8, 41},   {128, 41}, {248, 41}};
    for (int i = 0; i < choices.size(); ++i) {
        QCOMPARE(choices[i]->pos(), places[i]);
        QCOMPARE(choices[i]->size(), QSize(120, 24));
        QCOMPARE(choices[i]->parentWidget()->objectName(), u"分组框1"_s);
        QCOMPARE(choices[i]->property("tag").toString(), QString::number(i + 1));
        QCOMPARE(choices[i]->isChecked(), i == 0);
        QVERIFY(choices[i]->isVisible());
    }
    QCOMPARE(app.control<QLabel>(u"标签_隐藏_字段内容"_s)->text(),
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
    auto choices = app.controller->tableChoices();
    QTest::mouseClick(choices[2], Qt::LeftButton);
    QVERIFY(choices[2]->isChecked());
    QCOMPARE(items(app.fieldBox(7)), (QStringList{u"班级"_s, u"班主任"_s, u"人数"_s}));
    QCOMPARE(app.fieldBox(4)->currentText(), u"姓名"_s); // the stored choice comes back
    QTest::mouseClick(choices[1], Qt::LeftButton);
    QCOMPARE(app.controller->dataSource().fieldList, (QStringList{u"Year"_s, u"Count"_s}));
}

void TestDatabaseUi::choicesFollowTheNewDatabase()
{
    AppUnderTest app;
    app.start();
    browseTo(app, place(app, u"xls/gen_header_rows.xls"_s));
    next(app);
    QCOMPARE(app.controller->tableChoices().size(), 8);
    QTest::mouseClick(app.controller->tableChoices()[4], Qt::LeftButton);

    // Again with the same database: each choice once, the first checked.
    app.control<QTabWidget>(u"选择夹1"_s)->setCurrentIndex(0);
    next(app);
    auto choices = app.controller->tableChoices();
    QCOMPARE(choices.size(), 8);
    QVERIFY(choices[0]->isChecked());
    QCOMPARE(app.control<QWidget>(u"分组框1"_s)->findChildren<QRadioButton*>().size(), 8);

    // A database with fewer tables: the old choices go.
    app.control<QTabWidget>(u"选择夹1"_s)->setCurrentIndex(0);
    browseTo(app, place(app, u"xls/gen_workbook_order.xls"_s));
    QTest::mouseClick(choices[5], Qt::LeftButton); // an old choice beyond the new list: nothing
    next(app);
    QCOMPARE(captions(app.controller->tableChoices()),
             (QStringList{u"Staff$"_s, u"Archive$"_s, u"Class$"_s}));
    QCOMPARE(app.control<QWidget>(u"分组框1"_s)->findChildren<QRadioButton*>().size(), 3);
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
    QCOMPARE(captions(app.controller->tableChoices()), QStringList{u"Table1"_s});
    QCOMPARE(items(app.fieldBox(1)), (QStringList{u"ID"_s, u"Data"_s}));
    // Once set up, turning the pages does not ask again.
    app.control<QTabWidget>(u"选择夹1"_s)->setCurrentIndex(0);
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
    app.control<QTabWidget>(u"选择夹1"_s)->setCurrentIndex(0);

    browseTo(app, place(app, u"mdb/V2003_with-password.mdb"_s),
             [&] { app.dialogs.expectInput(u"wrong"_s); });
    next(app);
    const auto choices = app.controller->tableChoices();
    QCOMPARE(choices.size(), 1);
    QCOMPARE(choices[0]->text(), u"单选框"_s);
    QVERIFY(!choices[0]->isChecked());
    QVERIFY(app.control<QLabel>(u"标签_隐藏_字段内容"_s)->text().contains(u"密码"_s));
    QCOMPARE(app.fieldBox(1)->count(), 0);
    QCOMPARE(app.fieldBox(1)->currentText(), u"学号"_s);
    QTest::mouseClick(choices[0], Qt::LeftButton); // nothing to read
    QVERIFY(app.controller->dataSource().fieldList.isEmpty());
}

void TestDatabaseUi::typedNameWithBlanks()
{
    AppUnderTest app;
    app.start();
    place(app, u"dbf/gen_staff_lo.dbf"_s, u"staff.dbf"_s);
    auto* box = app.control<FileNameEdit>(u"文件名编辑框_数据库位置"_s);
    box->lineEdit()->setFocus();
    QTest::keyClicks(box->lineEdit(), u" staff.dbf  "_s);
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    QCOMPARE(app.controller->dataSource().path, app.dir() + app.separator());
    QCOMPARE(app.controller->dataSource().tableList, QStringList{u"staff.dbf"_s});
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
    QCOMPARE(app.controller->dataSource().tableList, QStringList{u"R&D.csv"_s});
    // "&&" is how a radio button shows one "&" instead of taking it as a shortcut mark.
    QCOMPARE(app.controller->tableChoices()[0]->text(), u"R&&D.csv"_s);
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
        QCOMPARE(app.controller->dataSource().fieldList, road.fields);
        app.fieldBox(1)->setCurrentIndex(1);
        app.fieldBox(14)->setCurrentIndex(0);
        app.fieldBox(7)->setEditText(u"typed"_s);
        QTest::mouseClick(app.control<QPushButton>(u"按钮_确定"_s), Qt::LeftButton);
        const QString ini = app.iniText();
        QVERIFY2(ini.contains(u"searchname1="_s + road.fields[1] + u"\r\n"_s), qPrintable(ini));
        QVERIFY(ini.contains(u"标记字段="_s + road.fields[0] + u"\r\n"_s));
        QVERIFY(ini.contains(u"display4=typed\r\n"_s));
        QVERIFY(ini.contains(u"dbname="_s + road.as + u"\r\n"_s));
        QVERIFY(!app.window->isVisible());
    }
}

QTEST_MAIN(TestDatabaseUi)
#include "tst_databaseui.moc"
