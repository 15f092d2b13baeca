// The handlers of app/photocheckui.cpp and the sample values of the field lists: what the
// lists show, what OK saves, and the check of photo names on OK with its dialog.

#include "app/fieldsampledelegate.h"
#include "apptest.h"
#include "bench/biffwriter.h"
#include "mapping/fieldsamples.h"
#include "scriptedsourcereader.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>

using namespace Qt::StringLiterals;
namespace names = lumacard::names;
using lumacard::FieldSampleDelegate;
using Listing = lumacard::Outcome<QStringList>;
using Row = ScriptedSourceReader::Row;

namespace {

const QString kCheckTitle = u"照片名检查"_s;
const QString kSaveAnyway = u"仍然保存(&S)"_s;
const QString kGoBack = u"返回修改"_s;

const QStringList kFields{u"学号"_s, u"姓名"_s, u"班级"_s};
// The first rows of the table, as the sample values are read from them.
const QList<Row> kSamples{{2, {u"20230101"_s, u"张三"_s, u"一班"_s}},
                          {3, {QString(), u"  "_s, u"一班"_s}},
                          {4, {u"20230102"_s, u"李四"_s, u"一班"_s}},
                          {5, {u"20230103"_s, u"王五"_s, u"二班"_s}}};
// A table in which the check finds nothing.
const QList<Row> kClean{{2, {u"1"_s, u"张三"_s, u"一班"_s}},
                        {3, {u"2"_s, u"李四"_s, u"二班"_s}},
                        {4, {u"3"_s, u"王五"_s, u"一班"_s}}};
// 张三 twice in one folder.
const QList<Row> kCollision{{2, {u"1"_s, u"张三"_s, u"一班"_s}},
                            {3, {u"2"_s, u"张三"_s, u"一班"_s}}};

// The search page shown for a workbook of one sheet with kFields, read through the scripted
// reader in the program started here; its sample values come from samples.
std::shared_ptr<ScriptedSourceReader> showWorkbook(AppUnderTest& app,
                                                   const QList<Row>& samples = kSamples)
{
    auto reader = std::make_shared<ScriptedSourceReader>();
    app.start(reader);
    reader->expectTables(Listing::success({u"Sheet1$"_s}));
    reader->expectFieldNames(Listing::success(kFields));
    reader->expectRows(samples);
    browseTo(app, place(app, u"xls/gen_workbook_order.xls"_s, u"book.xls"_s));
    next(app);
    return reader;
}

// A roster worksheet whose fourth row is empty between rows with values, as Excel writes it
// (no cells); 张三 twice in 一班.
QByteArray workbookWithAGapRow()
{
    const QList<QStringList> rows{{u"20230101"_s, u"张三"_s, u"一班"_s},
                                  {u"20230102"_s, u"李四"_s, u"一班"_s},
                                  {QString(), QString(), QString()},
                                  {u"20230104"_s, u"张三"_s, u"一班"_s}};
    return lumacard::bench::writeWorkbook(
        {{u"名单"_s, kFields, int(rows.size()), [rows](int r) { return rows.at(r - 1); }}});
}

// The boxes the check looks at: 组合框4 to 组合框6 and the search boxes 组合框1 to 组合框3.
void setFields(AppUnderTest& app, const QString& name1, const QString& name2, const QString& folder,
               const QString& search)
{
    app.fieldBox(4)->setEditText(name1);
    app.fieldBox(5)->setEditText(name2);
    app.fieldBox(6)->setEditText(folder);
    app.fieldBox(1)->setEditText(search);
}

const ScriptedDialogs::Shown* lastAsk(const AppUnderTest& app)
{
    const auto& shown = app.dialogs.shown();
    for (auto it = shown.crbegin(); it != shown.crend(); ++it) {
        if (it->kind == ScriptedDialogs::Shown::Ask)
            return &*it;
    }
    return nullptr;
}

} // namespace

class TestPhotoCheckUi : public QObject
{
    Q_OBJECT

private slots:
    void listsShowSamplesBoxesHoldBareNames();
    void checkTakesTheSavedFieldsByTheirRoles();
    void checkDialogForEachKindOfTable_data();
    void checkDialogForEachKindOfTable();
    void buttonsAndKeysDoWhatTheySay_data();
    void buttonsAndKeysDoWhatTheySay();
    void readFailureIsSaidAndSavingStaysPossible();
    void cancelDuringTheCheckGoesBackToTheWindow();
    void storedDatabaseIsCheckedWithoutNext();
    void saveFailureAfterSavingAnyway();
    void databaseTheCaptureProgramCannotReadIsAFinding();
};

void TestPhotoCheckUi::listsShowSamplesBoxesHoldBareNames()
{
    AppUnderTest app;
    app.writeIni(u"[display]\r\ndisplay1=姓名\r\n[search]\r\nsearchname1=学号\r\n"_s);
    const auto reader = showWorkbook(app);
    QCOMPARE(reader->calls().last().limit, lumacard::mapping::kSampleRows);

    const QStringList shown{u"学号 — 20230101, 20230102, 20230103"_s, u"姓名 — 张三, 李四, 王五"_s,
                            u"班级 — 一班, 一班, 一班"_s};
    for (int i = 1; i <= lumacard::kFieldBoxCount; ++i) {
        QComboBox* box = app.fieldBox(i);
        QCOMPARE(items(box), kFields);
        QVERIFY(qobject_cast<FieldSampleDelegate*>(box->itemDelegate()));
        QStringList texts;
        for (int row = 0; row < box->count(); ++row)
            texts.append(FieldSampleDelegate::shownText(box->model()->index(row, 0)));
        QCOMPARE(texts, shown);
        // The list is wide enough for the samples; the box itself keeps its size.
        QVERIFY(box->view()->minimumWidth() > box->fontMetrics().horizontalAdvance(shown[0]));
        QCOMPARE(box->width(), 100);
    }
    // The stored choices are put back as the bare names they are.
    QCOMPARE(app.fieldBox(4)->currentText(), u"姓名"_s);
    QCOMPARE(app.fieldBox(1)->currentText(), u"学号"_s);
    QCOMPARE(app.fieldBox(2)->currentText(), QString());

    // Picking an item from the list: the box holds the bare name.
    QComboBox* box = app.fieldBox(7);
    box->showPopup();
    QAbstractItemView* view = box->view();
    QVERIFY(QTest::qWaitForWindowExposed(view->window()));
    const QRect item = view->visualRect(box->model()->index(2, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, item.center());
    QTRY_VERIFY(!view->isVisible());
    QCOMPARE(box->currentText(), u"班级"_s);
    QCOMPARE(box->lineEdit()->text(), u"班级"_s);

    reader->expectRows(kClean); // the check finds nothing: OK saves at once
    clickOk(app);
    QVERIFY(app.dialogs.allAnswered());
    QVERIFY(reader->allAnswered());
    const QString ini = app.iniText();
    QVERIFY2(ini.contains(u"display1=姓名\r\n"_s), qPrintable(ini));
    QVERIFY(ini.contains(u"display4=班级\r\n"_s));
    QVERIFY(ini.contains(u"searchname1=学号\r\n"_s));
    QVERIFY(!ini.contains(u"—"_s));
    QVERIFY(!app.window->isVisible());
}

// Every field key holds a name of its own: the check takes the photo name, folder and search
// fields from their keys, and none of the display and mark fields.
void TestPhotoCheckUi::checkTakesTheSavedFieldsByTheirRoles()
{
    lumacard::SettingsValues values = lumacard::defaultSettings();
    for (const lumacard::FieldBox& box : lumacard::kFieldBoxes)
        value(values, box.key) = lumacard::keyDefinition(box.key).key.toString();
    const lumacard::mapping::PhotoNameFields fields = lumacard::photoNameFields(values);
    QCOMPARE(fields.namePart1, u"display1"_s);
    QCOMPARE(fields.namePart2, u"display2"_s);
    QCOMPARE(fields.folder, u"display3"_s);
    QCOMPARE(fields.searchFields,
             (QStringList{u"searchname1"_s, u"searchname2"_s, u"searchname3"_s}));
}

void TestPhotoCheckUi::checkDialogForEachKindOfTable_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("password");   // null: no prompt
    QTest::addColumn<QStringList>("fields"); // 组合框4, 组合框5, 组合框6, 组合框1
    QTest::addColumn<QStringList>("lines");  // expected lines of the dialog; none: no dialog
    QTest::newRow("text file")
        << u"text/gen_roster_gbk.csv"_s << QString()
        << QStringList{u"姓名"_s, {}, u"班级"_s, u"学号"_s}
        << QStringList{u"检查了数据表的 13 行，发现以下问题："_s,
                       u"照片重名：2 处（同一文件夹中，后一行的照片会覆盖前一行的照片）"_s,
                       u"    第 4 行：照片名“张三”，文件夹“初一1班”，与第 2 行的照片同名"_s,
                       u"照片名为空或缺少一部分：1 行"_s,
                       u"    第 7 行：文件夹“初一:1”含有不允许的字符“:”"_s,
                       u"    第 9 行：照片名“CON”是 Windows 的保留名称"_s,
                       u"搜索字段“学号”为空：1 行（无法用这一项找到这些人）"_s};
    QTest::newRow("dBASE file")
        << u"dbf/gen_roster.dbf"_s << QString() << QStringList{u"姓名"_s, {}, u"班级"_s, u"学号"_s}
        << QStringList{u"检查了数据表的 6 行，发现以下问题："_s,
                       u"    第 4 行：照片名“张三”，文件夹“初一1班”，与第 1 行的照片同名"_s,
                       u"    第 8 行：照片名“CON.jpg”是 Windows 的保留名称"_s,
                       u"    第 8 行：文件夹“初一2班.”以句点或空格结尾"_s};
    QTest::newRow("Access database, two parts of the name, one empty")
        << u"mdb/testIndexCodesV1997.mdb"_s << u""_s
        << QStringList{u"data"_s, u"name"_s, {}, u"name"_s}
        << QStringList{u"检查了数据表的 275 行，发现以下问题："_s,
                       u"照片名为空或缺少一部分：1 行"_s, u"    第 233 行：照片名“_row600”"_s,
                       u"    第 2 行：照片名“AA␁AA_row1”含有控制字符（如换行）"_s};
    QTest::newRow("Access database, control characters and forbidden characters")
        << u"mdb/testIndexCodesV1997.mdb"_s << u""_s << QStringList{u"data"_s, {}, {}, u"name"_s}
        << QStringList{u"照片重名：54 处（同一文件夹中，后一行的照片会覆盖前一行的照片）"_s,
                       u"不能用作 Windows 文件名或文件夹名：66 处"_s};
    QTest::newRow("workbook with a gap row")
        << u"@gap.xls"_s << QString() << QStringList{u"姓名"_s, {}, u"班级"_s, u"学号"_s}
        << QStringList{u"检查了数据表的 4 行，发现以下问题："_s,
                       u"    第 5 行：照片名“张三”，文件夹“一班”，与第 2 行的照片同名"_s,
                       u"照片名为空或缺少一部分：1 行"_s,
                       u"    第 4 行：照片名“”"_s,
                       u"文件夹为空：1 行"_s,
                       u"搜索字段“学号”为空：1 行（无法用这一项找到这些人）"_s};
    QTest::newRow("a clean table: saved at once")
        << u"text/gen_people_gbk.csv"_s << QString()
        << QStringList{u"姓名"_s, {}, u"部门"_s, u"编号"_s} << QStringList{};
    QTest::newRow("search fields only: no check")
        << u"text/gen_roster_gbk.csv"_s << QString() << QStringList{{}, {}, {}, u"学号"_s}
        << QStringList{};
}

void TestPhotoCheckUi::checkDialogForEachKindOfTable()
{
    QFETCH(QString, fixture);
    QFETCH(QString, password);
    QFETCH(QStringList, fields);
    QFETCH(QStringList, lines);
    AppUnderTest app;
    app.start();
    QString file;
    if (fixture.startsWith(u'@'))
        QVERIFY(
            lumacard::testing::writeFile(file = app.pathOf(fixture.mid(1)), workbookWithAGapRow()));
    else
        file = place(app, fixture);
    browseTo(app, file, [&] {
        if (!password.isNull())
            app.dialogs.expectInput(password);
    });
    next(app);
    QVERIFY(app.choice().fieldList().contains(fields.value(3)));
    setFields(app, fields[0], fields[1], fields[2], fields[3]);

    if (!lines.isEmpty())
        app.dialogs.expectAsk(kGoBack);
    clickOk(app);
    QVERIFY(app.dialogs.allAnswered());
    const ScriptedDialogs::Shown* ask = lastAsk(app);
    if (lines.isEmpty()) {
        QVERIFY(!ask);
        QVERIFY(!app.window->isVisible());
        QVERIFY(app.iniText().contains(u"display1="_s + fields[0] + u"\r\n"_s));
        return;
    }
    QVERIFY(ask);
    const QStringList shown = ask->text.split(u'\n');
    for (const QString& line : lines)
        QVERIFY2(shown.contains(line), qPrintable(line + u"\n---\n"_s + ask->text));
    QVERIFY(app.window->isVisible());
    QVERIFY(!QFile::exists(app.iniPath()));
}

void TestPhotoCheckUi::buttonsAndKeysDoWhatTheySay_data()
{
    QTest::addColumn<QString>("press");
    QTest::addColumn<bool>("saved");
    QTest::newRow("仍然保存") << kSaveAnyway << true;
    QTest::newRow("返回修改") << kGoBack << false;
    QTest::newRow("Enter") << ScriptedDialogs::kEnter << false;
    QTest::newRow("Escape") << ScriptedDialogs::kEscape << false;
}

void TestPhotoCheckUi::buttonsAndKeysDoWhatTheySay()
{
    QFETCH(QString, press);
    QFETCH(bool, saved);
    AppUnderTest app;
    const auto reader = showWorkbook(app);
    setFields(app, u"姓名"_s, {}, u"班级"_s, {});
    reader->expectRows(kCollision);
    app.dialogs.expectAsk(press);
    clickOk(app);
    QVERIFY(app.dialogs.allAnswered());
    const ScriptedDialogs::Shown* ask = lastAsk(app);
    QVERIFY(ask);
    QCOMPARE(ask->title, kCheckTitle);
    QCOMPARE(ask->buttonTexts, QStringList({kSaveAnyway, kGoBack}));
    QCOMPARE(ask->defaultButton, 1);
    QCOMPARE(ask->escapeButton, 1);
    QVERIFY(ask->text.contains(u"    第 3 行：照片名“张三”，文件夹“一班”，与第 2 行的照片同名"_s));
    QCOMPARE(QFile::exists(app.iniPath()), saved);
    QCOMPARE(app.window->isVisible(), !saved);
    if (saved)
        QVERIFY(app.iniText().contains(u"display1=姓名\r\ndisplay2=\r\ndisplay3=班级\r\n"_s));
    else // the window keeps what it showed
        QCOMPARE(app.fieldBox(4)->currentText(), u"姓名"_s);
}

void TestPhotoCheckUi::readFailureIsSaidAndSavingStaysPossible()
{
    AppUnderTest app;
    const auto reader = showWorkbook(app);
    setFields(app, u"姓名"_s, {}, {}, {});
    const QString reason = u"文件可能已损坏，读取超出了时间限制。"_s;
    reader->expectRows(kClean.first(2), reason);
    app.dialogs.expectAsk(kSaveAnyway);
    clickOk(app);
    QVERIFY(app.dialogs.allAnswered());
    const ScriptedDialogs::Shown* ask = lastAsk(app);
    QVERIFY(ask);
    QCOMPARE(ask->text, u"读取数据表的记录时出错，只检查了前 2 行。\n原因："_s + reason);
    QVERIFY(app.iniText().contains(u"display1=姓名\r\n"_s));
    QVERIFY(!app.window->isVisible());
}

void TestPhotoCheckUi::cancelDuringTheCheckGoesBackToTheWindow()
{
    AppUnderTest app;
    const auto reader = showWorkbook(app);
    setFields(app, {}, {}, u"班级"_s, {});
    reader->expectRows(kCollision, {}, ScriptedSourceReader::untilCancelled());
    app.dialogs.cancelNextProgress(1);
    const qsizetype progressBefore = app.dialogs.progressShown().size();
    clickOk(app);
    QVERIFY(app.dialogs.allAnswered());
    QVERIFY(!lastAsk(app));
    QVERIFY(app.window->isVisible());
    QVERIFY(!QFile::exists(app.iniPath()));
    QCOMPARE(app.dialogs.progressShown().size(), progressBefore + 1);
    const auto& progress = app.dialogs.progressShown().last();
    QVERIFY(progress.texts.first().startsWith(u"正在检查照片名"_s));
    QVERIFY(progress.texts.first().contains(u"book.xls"_s));
    QVERIFY2(progress.texts.last().contains(u"\n已读取 "_s), qPrintable(progress.texts.last()));
    QVERIFY(progress.cancelPressed && progress.closed);

    // OK again checks again.
    reader->expectRows(kClean);
    clickOk(app);
    QVERIFY(!app.window->isVisible());
    QVERIFY(app.iniText().contains(u"display3=班级\r\n"_s));
}

// A stored database whose page was not shown in this run: its table that holds the stored
// fields is read, without asking anything.
void TestPhotoCheckUi::storedDatabaseIsCheckedWithoutNext()
{
    AppUnderTest app;
    place(app, u"text/gen_roster_gbk.csv"_s, u"roster.csv"_s);
    app.writeIni(u"[database]\r\ndbname=roster.csv\r\n[display]\r\ndisplay1=姓名\r\n"
                 u"display3=班级\r\n"_s);
    app.start();
    app.dialogs.expectAsk(kGoBack);
    clickOk(app);
    QVERIFY(app.dialogs.allAnswered());
    const ScriptedDialogs::Shown* ask = lastAsk(app);
    QVERIFY(ask);
    QVERIFY2(ask->text.startsWith(u"检查了数据表的 13 行"_s), qPrintable(ask->text));
    QVERIFY(ask->text.contains(u"照片重名：2 处"_s));

    // Fields that its table does not hold: the check says so.
    app.fieldBox(4)->setEditText(u"名字"_s);
    app.dialogs.expectAsk(kGoBack);
    clickOk(app);
    QCOMPARE(lastAsk(app)->text,
             u"无法读取数据表的记录，未能检查照片名。\n原因：表“roster.csv”中没有字段“名字”。"_s);
    QVERIFY(app.iniText().contains(u"display1=姓名\r\n"_s)); // as it was
}

void TestPhotoCheckUi::saveFailureAfterSavingAnyway()
{
    AppUnderTest app;
    const QByteArray before = "[reg]\r\nlogo=old\r\n";
    app.writeIniBytes(before);
    QFile::setPermissions(app.iniPath(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    const auto reader = showWorkbook(app);
    setFields(app, u"姓名"_s, {}, u"班级"_s, {});
    reader->expectRows(kCollision);
    app.dialogs.expectAsk(kSaveAnyway);
    app.dialogs.expectMessage(lumacard::MessageAnswer::Ok);
    clickOk(app);
    QVERIFY(app.dialogs.allAnswered());
    QCOMPARE(app.dialogs.shown().last().title, u"保存失败"_s);
    QVERIFY(app.dialogs.shown().last().text.contains(u"只读"_s));
    QCOMPARE(app.iniBytes(), before);
    QVERIFY(app.window->isVisible());
}

// Named by the box or stored from before, with or without the photo name check: OK says that
// the capture program cannot read the file, and saves only when told to.
void TestPhotoCheckUi::databaseTheCaptureProgramCannotReadIsAFinding()
{
    const QString finding =
        u"拍照程序不能读取 .accdb 文件：它的驱动程序只能读取 .mdb、.xls、.csv、.txt、.dbf 文件"
        u"（Excel 工作簿只到 97-2003 格式）。\n请在“搜索与显示设置”页中把选中的表另存为 .csv "
        u"文件，拍照程序就能读取它了。"_s;
    AppUnderTest app;
    place(app, u"mdb/linkerTestV2007.accdb"_s, u"名单.accdb"_s);
    app.writeIni(u"[database]\r\ndbname=名单.accdb\r\n"_s);
    const auto reader = std::make_shared<ScriptedSourceReader>();
    app.start(reader);
    app.dialogs.expectAsk(ScriptedDialogs::kEnter);
    clickOk(app);
    QVERIFY(app.dialogs.allAnswered());
    QVERIFY(reader->calls().isEmpty());
    QCOMPARE(lastAsk(app)->text, finding);
    QCOMPARE(lastAsk(app)->title, kCheckTitle);
    QCOMPARE(lastAsk(app)->buttonTexts, (QStringList{kSaveAnyway, kGoBack}));
    QCOMPARE(app.iniText(), u"[database]\r\ndbname=名单.accdb\r\n"_s); // not saved

    // With the photo name check: both findings in the one dialog.
    app.fieldBox(4)->setEditText(u"Field1"_s);
    reader->expectTables(Listing::success({u"Table1"_s}));
    reader->expectFieldNames(Listing::success({u"ID"_s, u"Field1"_s}));
    reader->expectRows(kCollision);
    app.dialogs.expectAsk(kSaveAnyway);
    clickOk(app);
    QVERIFY(app.dialogs.allAnswered());
    QVERIFY(lastAsk(app)->text.startsWith(finding + u"\n\n检查了数据表的 2 行"_s));
    QVERIFY(app.iniText().contains(u"display1=Field1\r\n"_s));
}

QTEST_MAIN(TestPhotoCheckUi)
#include "tst_photocheckui.moc"
