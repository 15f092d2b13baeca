// The handlers of app/photocheckui.cpp and the sample values of the field lists: what the
// lists show, what OK saves, and the check on OK with its dialog.

#include "../photonamecheck/checkheadings.h"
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

const QString kCheckTitle = u"拍照前检查"_s;
const QString kSaveAnyway = u"仍然保存(&S)"_s;
const QString kGoBack = u"返回修改"_s;

// The rows below list their values in this order. The number before them is the row number in the
// sheet, which starts at 2 because the field names take row 1. Row 3 of kSamples has an empty 学号
// and a 姓名 of blanks, to show that such values are passed over as samples.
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
    // The scripted reader needs its answers in advance, so tables, field names and sample rows are
    // queued before the file is chosen. Callers keep the returned reader and queue a further
    // expectRows for the read that OK starts.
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
    // The row function counts from 1, hence r - 1. With the field names in sheet row 1, the gap is
    // sheet row 4 and the second 张三 is in row 5, the numbers the dialog must give.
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
    // Searched from the end, since one test may see several checks, with dialogs of other kinds
    // among them. The result points into the recorded list, so look it up again after a further
    // dialog.
    const auto& shown = app.dialogs.shown();
    for (auto it = shown.crbegin(); it != shown.crend(); ++it) {
        if (it->kind == ScriptedDialogs::Shown::Ask)
            return &*it;
    }
    return nullptr;
}

// Presses OK, answers the check's dialog by pressing the button and gives its text.
QString answeredCheck(AppUnderTest& app, const QString& press)
{
    app.dialogs.expectAsk(press);
    clickOk(app);
    // In a second call lastAsk would still find the dialog of the first, so the queue is tested as
    // well. The fixed text makes the caller's comparison fail with a readable value and keeps a
    // null pointer from being dereferenced.
    if (!app.dialogs.allAnswered() || !lastAsk(app))
        return u"<no check dialog>"_s;
    return lastAsk(app)->text;
}

} // namespace

// The tests press OK and judge the check by the text of its dialog, by whether the window is still
// open and by what the settings file holds. Going back saves nothing and keeps the window, so one
// test can mend a value and check again in the same run; a successful save closes the window.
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
    void storedFieldsTheTableLacks();
    void typedValuesAreChecked();
    void numbersWithoutADatabaseAndFilesThatAreNoTable();
    void saveFailureAfterSavingAnyway();
    void databaseTheCaptureProgramCannotReadIsAFinding();
    void textTheCaptureProgramMisreadsIsAFinding_data();
    void textTheCaptureProgramMisreadsIsAFinding();
};

void TestPhotoCheckUi::listsShowSamplesBoxesHoldBareNames()
{
    AppUnderTest app;
    app.writeIni(u"[display]\r\ndisplay1=姓名\r\n[search]\r\nsearchname1=学号\r\n"_s);
    const auto reader = showWorkbook(app);
    // The page's read is limited to kSampleRows; the check on OK reads the rows again for itself.
    QCOMPARE(reader->calls().last().limit, lumacard::mapping::kSampleRows);

    // The samples are the first three values that are not blank, repeats included: 学号 passes over
    // row 3 and goes on to row 5, while 班级 finds 一班 in rows 2 to 4 and does not get to 二班.
    const QStringList shown{u"学号 — 20230101, 20230102, 20230103"_s, u"姓名 — 张三, 李四, 王五"_s,
                            u"班级 — 一班, 一班, 一班"_s};
    for (int i = 1; i <= lumacard::kFieldBoxCount; ++i) {
        QComboBox* box = app.fieldBox(i);
        // The items are the bare names, and the samples are added by the delegate for display
        // only. That keeps them out of the box's text and so out of the settings file.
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
    // The boxes count through the search fields first: 组合框1 is searchname1, 组合框4 is display1, and
    // so 组合框7, used below, is display4.
    QCOMPARE(app.fieldBox(1)->currentText(), u"学号"_s);
    QCOMPARE(app.fieldBox(2)->currentText(), QString());

    // Picking an item from the list: the box holds the bare name.
    QComboBox* box = app.fieldBox(7);
    box->showPopup();
    QAbstractItemView* view = box->view();
    // The click is aimed by the item's rectangle, so the popup has to be on screen first. It may
    // close only after further events, so its hiding is waited for.
    QVERIFY(QTest::qWaitForWindowExposed(view->window()));
    const QRect item = view->visualRect(box->model()->index(2, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, item.center());
    QTRY_VERIFY(!view->isVisible());
    QCOMPARE(box->currentText(), u"班级"_s);
    QCOMPARE(box->lineEdit()->text(), u"班级"_s);

    // Tables and field names are not queued again: they are known from the search page, and OK
    // asks for rows only.
    reader->expectRows(kClean); // the check finds nothing: OK saves at once
    clickOk(app);
    QVERIFY(app.dialogs.allAnswered());
    QVERIFY(reader->allAnswered());
    const QString ini = app.iniText();
    QVERIFY2(ini.contains(u"display1=姓名\r\n"_s), qPrintable(ini));
    QVERIFY(ini.contains(u"display4=班级\r\n"_s));
    QVERIFY(ini.contains(u"searchname1=学号\r\n"_s));
    // The dash separates name and samples in the list, so its absence shows that no sample text
    // reached the file.
    QVERIFY(!ini.contains(u"—"_s));
    QVERIFY(!app.window->isVisible());
}

// Every field key holds a name of its own: the row check takes the photo name, folder and
// search fields from their keys, and none of the display and mark fields.
void TestPhotoCheckUi::checkTakesTheSavedFieldsByTheirRoles()
{
    // Each field key gets its own key name as its value, so a field taken from the wrong key shows
    // up by name in the comparisons.
    lumacard::SettingsValues values = lumacard::defaultSettings();
    for (const lumacard::FieldBox& box : lumacard::kFieldBoxes)
        value(values, box.key) = lumacard::keyDefinition(box.key).key.toString();
    const lumacard::mapping::PhotoNameFields fields = lumacard::photoNameFields(values);
    QCOMPARE(fields.namePart1, u"display1"_s);
    QCOMPARE(fields.namePart2, u"display2"_s);
    QCOMPARE(fields.folder, u"display3"_s);
    QCOMPARE(fields.searchFields,
             (QStringList{u"searchname1"_s, u"searchname2"_s, u"searchname3"_s}));
    // Every box, named by its role, for the fields the table lacks.
    const lumacard::mapping::CheckInput input = lumacard::checkInput(values);
    QCOMPARE(input.fields.size(), lumacard::kFieldBoxCount);
    // The index is the box number less one: fields[3] is 组合框4 and fields[13] is 组合框14, whose key
    // and role text are the same word.
    QCOMPARE(input.fields[3].roleText, u"照片名第一部分"_s);
    QCOMPARE(input.fields[3].name, u"display1"_s);
    QCOMPARE(input.fields[13].roleText, u"标记字段"_s);
    QCOMPARE(input.fields[13].name, u"标记字段"_s);
}

void TestPhotoCheckUi::checkDialogForEachKindOfTable_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("password");   // null: no prompt
    QTest::addColumn<QStringList>("fields"); // 组合框4, 组合框5, 组合框6, 组合框1
    QTest::addColumn<QStringList>("lines");  // expected lines of the dialog; none: no dialog
    // The lines are picked out of the dialog and are not the whole of it. CON is a device name on
    // Windows and cannot be a file name, not even with an extension, as CON.jpg in the dBASE row
    // shows.
    QTest::newRow("text file")
        << u"text/gen_roster_gbk.csv"_s << QString()
        << QStringList{u"姓名"_s, {}, u"班级"_s, u"学号"_s}
        << QStringList{
               u"检查了设置和数据表“gen_roster_gbk.csv”的 13 行，发现以下问题："_s,
               u"照片重名：2 处（同一文件夹中，后一行的照片会覆盖前一行的照片）"_s,
               u"    第 4 行（学号“20230103”，照片名“张三”）：与第 2 行同名（文件夹“初一1班”）"_s,
               u"照片名为空或缺少一部分：1 行"_s,
               u"    第 5 行（学号“20230104”，照片名“”）"_s,
               u"    第 7 行（学号“20230106”，照片名“赵\"六\"”）：文件夹“初一:1”含有不允许的字符“:”"_s,
               u"    第 9 行（学号“20230107”，照片名“CON”）：照片名是 Windows 的保留名称"_s,
               u"搜索字段“学号”为空：1 行（无法用这一项找到这些人）"_s,
               u"    第 13 行（学号“”，照片名“孙七”）：没有值"_s};
    // A dBASE file keeps its field names outside the records, so the first record is row 1, where
    // the text file above starts at 2. The numbers are positions in the file, not a count of
    // checked rows: row 8 is named although 6 rows were checked. One row may bring several
    // findings, with a line for each.
    QTest::newRow("dBASE file")
        << u"dbf/gen_roster.dbf"_s << QString() << QStringList{u"姓名"_s, {}, u"班级"_s, u"学号"_s}
        << QStringList{
               u"检查了设置和数据表“gen_roster.dbf”的 6 行，发现以下问题："_s,
               u"    第 4 行（学号“20230103”，照片名“张三”）：与第 1 行同名（文件夹“初一1班”）"_s,
               u"    第 8 行（学号“”，照片名“CON.jpg”）：照片名是 Windows 的保留名称"_s,
               u"    第 8 行（学号“”，照片名“CON.jpg”）：文件夹“初一2班.”以句点或空格结尾"_s};
    // The two parts are joined with an underscore: AA␁AA and row1 make AA␁AA_row1. In row 233 the
    // first part is empty, which leaves _row600; the name is not empty but still counts as lacking
    // a part. The control character appears in the dialog as a visible sign.
    QTest::newRow("Access database, two parts of the name, one empty")
        << u"mdb/testIndexCodesV1997.mdb"_s << u""_s
        << QStringList{u"data"_s, u"name"_s, {}, u"name"_s}
        << QStringList{
               u"检查了设置和数据表“Table1”的 275 行，发现以下问题："_s,
               u"照片名为空或缺少一部分：1 行"_s,
               u"    第 233 行（name“row600”，照片名“_row600”）"_s,
               u"    第 2 行（name“row1”，照片名“AA␁AA_row1”）：照片名含有控制字符（如换行）"_s};
    // The same table with data as the only part of the name: nothing from the name field tells
    // equal values apart, so repeats are findings here.
    QTest::newRow("Access database, control characters and forbidden characters")
        << u"mdb/testIndexCodesV1997.mdb"_s << u""_s << QStringList{u"data"_s, {}, {}, u"name"_s}
        << QStringList{u"照片重名：54 处（同一文件夹中，后一行的照片会覆盖前一行的照片）"_s,
                       u"不能用作 Windows 文件名或文件夹名：66 处"_s};
    // The gap row is checked like the others: it counts among the 4 rows and is reported for its
    // missing name, its missing folder and its missing search value.
    QTest::newRow("workbook with a gap row")
        << u"@gap.xls"_s << QString() << QStringList{u"姓名"_s, {}, u"班级"_s, u"学号"_s}
        << QStringList{
               u"检查了设置和数据表“名单$”的 4 行，发现以下问题："_s,
               u"    第 5 行（学号“20230104”，照片名“张三”）：与第 2 行同名（文件夹“一班”）"_s,
               u"照片名为空或缺少一部分：1 行"_s,
               u"    第 4 行（学号“”，照片名“”）"_s,
               u"文件夹为空：1 行"_s,
               u"搜索字段“学号”为空：1 行（无法用这一项找到这些人）"_s};
    // Spreadsheets keep 15 significant digits, and a number written in exponent form may have lost
    // more. E+17 means 18 digits, of which 1.10101E+17 keeps 6 and 1.10101200001011E+17 keeps 15,
    // so the full number cannot be got back from either.
    QTest::newRow("numbers a spreadsheet rounded")
        << u"text/gen_rounded_ids.csv"_s << QString()
        << QStringList{u"身份证号"_s, {}, {}, u"学号"_s}
        << QStringList{
               roundedHeading(2),
               u"    第 2 行（学号“20230101”，照片名“1.10101E+17”）：身份证号是“1.10101E+17”"_s,
               u"    第 4 行（学号“20230103”，照片名“1.10101200001011E+17”）：身份证号是"
               u"“1.10101200001011E+17”"_s};
    // With no photo name field chosen, a row is identified by its search value alone, so the label
    // in brackets has no 照片名 part.
    QTest::newRow("search fields only")
        << u"text/gen_roster_gbk.csv"_s << QString() << QStringList{{}, {}, {}, u"学号"_s}
        << QStringList{u"搜索字段“学号”为空：1 行（无法用这一项找到这些人）"_s,
                       u"    第 13 行（学号“”）：没有值"_s};
    QTest::newRow("a clean table: saved at once")
        << u"text/gen_people_gbk.csv"_s << QString()
        << QStringList{u"姓名"_s, {}, u"部门"_s, u"编号"_s} << QStringList{};
    QTest::newRow("no field chosen, a table with rows: saved at once")
        << u"text/gen_people_gbk.csv"_s << QString() << QStringList{{}, {}, {}, {}}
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
    // The password question comes while the file is being chosen, so its answer is queued from the
    // function handed to browseTo.
    browseTo(app, file, [&] {
        if (!password.isNull())
            app.dialogs.expectInput(password);
    });
    next(app);
    // A name the table lacks would be a finding of its own, so the search field is first looked up
    // in the list the page has read.
    QVERIFY(fields[3].isEmpty() || app.choice().fieldList().contains(fields[3]));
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
    // Whole lines are compared, indentation included, but neither their order nor further lines. A
    // failure prints the line looked for and the full dialog.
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
    // Index 1 is 返回修改, so both Enter and Escape take the choice that saves nothing.
    QCOMPARE(ask->defaultButton, 1);
    QCOMPARE(ask->escapeButton, 1);
    QVERIFY(ask->text.contains(u"    第 3 行（照片名“张三”）：与第 2 行同名（文件夹“一班”）"_s));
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
    // Two rows, then the error. Those two are free of findings, so the dialog holds the read
    // failure alone, and its count of 2 tells how far the check got.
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
    // This read does not end by itself; it waits for the cancel that the next line arranges in the
    // progress dialog. No question is queued, since a cancelled check must show no findings and
    // save nothing.
    reader->expectRows(kCollision, {}, ScriptedSourceReader::untilCancelled());
    app.dialogs.cancelNextProgress(1);
    // Showing the workbook may already have opened progress dialogs, so only the increase is
    // compared.
    const qsizetype progressBefore = app.dialogs.progressShown().size();
    clickOk(app);
    QVERIFY(app.dialogs.allAnswered());
    QVERIFY(!lastAsk(app));
    QVERIFY(app.window->isVisible());
    QVERIFY(!QFile::exists(app.iniPath()));
    QCOMPARE(app.dialogs.progressShown().size(), progressBefore + 1);
    const auto& progress = app.dialogs.progressShown().last();
    QVERIFY(progress.texts.first().startsWith(u"正在检查数据表"_s));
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
    // No reader was passed to start, so the file itself is read. This is the only dialog queued: a
    // question about the table, for instance, would find no answer.
    app.dialogs.expectAsk(kGoBack);
    clickOk(app);
    QVERIFY(app.dialogs.allAnswered());
    const ScriptedDialogs::Shown* ask = lastAsk(app);
    QVERIFY(ask);
    QVERIFY2(ask->text.startsWith(u"检查了设置和数据表“roster.csv”的 13 行"_s),
             qPrintable(ask->text));
    QVERIFY(ask->text.contains(u"照片重名：2 处"_s));
}

// Field names stored for another table: each is named by its box, and the rows are checked
// with the fields the table has.
void TestPhotoCheckUi::storedFieldsTheTableLacks()
{
    AppUnderTest app;
    place(app, u"text/gen_roster_gbk.csv"_s, u"roster.csv"_s);
    app.writeIni(u"[database]\r\ndbname=roster.csv\r\n[search]\r\nsearchname1=学号\r\n"
                 u"searchname3=编号\r\n[display]\r\ndisplay1=名字\r\ndisplay3=班级\r\n"
                 u"display6=电话\r\n[photo]\r\n标记字段=Xh\r\n"_s);
    app.start();
    // The missing fields come in box order, with the label of each box: display4 is the first 显示项,
    // so display6 is 显示项 3. 学号 and 班级 exist and are not listed. As 名字 is missing there is no photo
    // name to check, so the row finding comes from the search field and its label names 学号 alone.
    QCOMPARE(answeredCheck(app, kSaveAnyway),
             QStringList({u"检查了设置和数据表“roster.csv”的 13 行，发现以下问题："_s,
                          {},
                          missingHeading(u"roster.csv"_s, 4),
                          u"    搜索项目 3：“编号”"_s,
                          u"    照片名第一部分：“名字”"_s,
                          u"    显示项 3：“电话”"_s,
                          u"    标记字段：“Xh”"_s,
                          {},
                          u"搜索字段“学号”为空：1 行（无法用这一项找到这些人）"_s,
                          u"    第 13 行（学号“”）：没有值"_s})
                 .join(u'\n'));
    // Saved as they were.
    QVERIFY(app.iniText().contains(u"display1=名字\r\n"_s));
    QVERIFY(app.iniText().contains(u"标记字段=Xh\r\n"_s));
}

// Typed into the window: the numbers of the basic page and a field name of the search page;
// once they are mended OK saves at once.
void TestPhotoCheckUi::typedValuesAreChecked()
{
    AppUnderTest app;
    app.start();
    browseTo(app, place(app, u"text/gen_people_gbk.csv"_s, u"people.csv"_s));
    app.typeAndLeave(names::kPhotoWidthBox, u"abc"_s);
    app.typeAndLeave(names::kPhotoHeightBox, u"12.5"_s);
    app.typeAndLeave(names::kVideoWidthBox, u"800"_s);
    app.typeAndLeave(names::kFromLeftBox, u"0"_s);
    next(app);
    app.fieldBox(4)->setEditText(u"编号"_s);
    app.fieldBox(8)->setEditText(u"电话"_s);
    // The numbers are reported in a fixed order and not as typed: the video width, typed third,
    // comes first. 组合框4 names a field the table has and brings no line; 组合框8 is display5, the
    // second 显示项.
    QCOMPARE(answeredCheck(app, kGoBack),
             QStringList({u"检查了设置和数据表“people.csv”的 2 行，发现以下问题："_s,
                          {},
                          numbersHeading(4),
                          u"    视频预览区的宽度“800”超过了 560"_s,
                          u"    生成照片的宽度“abc”不是整数"_s,
                          u"    生成照片的高度“12.5”不是整数"_s,
                          u"    照片标记距左边的距离“0”必须大于 0"_s,
                          {},
                          missingHeading(u"people.csv"_s, 1),
                          u"    显示项 2：“电话”"_s})
                 .join(u'\n'));
    QVERIFY(!QFile::exists(app.iniPath()));

    // A mark field, and the mark placed off the top of a photo 200 high.
    app.control<QTabWidget>(names::kTabs)->setCurrentIndex(0);
    app.typeAndLeave(names::kPhotoWidthBox, u"300"_s);
    app.typeAndLeave(names::kPhotoHeightBox, u"200"_s);
    // The limit itself is allowed: 800 was reported above, and with 560 the last OK of this test
    // saves at once.
    app.typeAndLeave(names::kVideoWidthBox, u"560"_s);
    app.typeAndLeave(names::kFromLeftBox, u"20"_s);
    // With font size 20 the mark would reach 190 + 20 = 210, above the photo's height of 200. The
    // distance of 20 set further down brings its top to 40.
    app.typeAndLeave(names::kFromBottomBox, u"190"_s);
    next(app);
    app.fieldBox(8)->setEditText(QString());
    app.fieldBox(14)->setEditText(u"编号"_s);
    QVERIFY(
        answeredCheck(app, kGoBack)
            .endsWith(
                u"\n    照片标记超出了照片：照片 300 × 200，标记距左边 20、距底端 190，字号 20"_s));

    app.control<QTabWidget>(names::kTabs)->setCurrentIndex(0);
    app.typeAndLeave(names::kFromBottomBox, u"20"_s);
    next(app);
    clickOk(app);
    QVERIFY(app.dialogs.allAnswered());
    QVERIFY(!app.window->isVisible());
    QVERIFY(app.iniText().contains(u"photo_height=200\r\n"_s));
}

// No database: the numbers are checked all the same. A database file that is not there, or
// empty, is a finding of its own.
void TestPhotoCheckUi::numbersWithoutADatabaseAndFilesThatAreNoTable()
{
    AppUnderTest app;
    app.writeIni(u"[photo]\r\nphoto_width=0\r\n"_s);
    app.start();
    QCOMPARE(answeredCheck(app, kGoBack), u"检查了设置，发现以下问题：\n\n"_s + numbersHeading(1) +
                                              u"\n    生成照片的宽度“0”必须大于 0"_s);
    // Mended so that the comparisons that follow, which take the whole text, hold nothing but the
    // finding about the file.
    app.typeAndLeave(names::kPhotoWidthBox, u"300"_s);

    const QString missing = app.pathOf(u"gone.csv"_s);
    app.control<lumacard::FileNameEdit>(names::kDatabaseBox)->setFileName(missing);
    QCOMPARE(answeredCheck(app, kGoBack),
             u"检查了设置，发现以下问题：\n\n数据库文件不存在："_s + missing +
                 u"\n拍照程序打不开它，请在“基本设置”页重新选择数据库文件。"_s);

    const QString empty = lumacard::testing::writeFile(app.programDir, u"empty.csv"_s, {});
    // An empty file is reported twice: by a message as soon as it is chosen, whose answer is
    // queued here, and again by the check on OK.
    browseTo(app, empty, [&] { app.dialogs.expectMessage(lumacard::MessageAnswer::Ok); });
    QCOMPARE(app.dialogs.shown().last().text, u"这个文件是空的。\n"_s + empty);
    QCOMPARE(answeredCheck(app, kGoBack),
             u"检查了设置，发现以下问题：\n\n数据库文件“empty.csv”：这个文件是空的。拍照时找不到"
             u"任何人，请在“基本设置”页选择存有名单的文件。"_s);

    // A header line and no rows.
    const QString header = lumacard::testing::writeFile(app.programDir, u"header.csv"_s,
                                                        *lumacard::gbk::encode(u"学号,姓名\r\n"_s));
    browseTo(app, header);
    // No field is chosen here, and a table without rows is a finding all the same, whereas a table
    // with rows and no field chosen is saved at once.
    QCOMPARE(answeredCheck(app, kGoBack),
             u"检查了设置和数据表“header.csv”的 0 行，发现以下问题：\n\n表“header.csv”中没有一条"
             u"记录：拍照时找不到任何人，请检查是否选对了数据库文件和表。"_s);
    QCOMPARE(app.iniText(), u"[photo]\r\nphoto_width=0\r\n"_s); // nothing saved
}

void TestPhotoCheckUi::saveFailureAfterSavingAnyway()
{
    AppUnderTest app;
    const QByteArray before = "[reg]\r\nlogo=old\r\n";
    app.writeIniBytes(before);
    // A read-only file can still be loaded at the start, so the failure comes only when the
    // settings are written.
    QFile::setPermissions(app.iniPath(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    const auto reader = showWorkbook(app);
    setFields(app, u"姓名"_s, {}, u"班级"_s, {});
    reader->expectRows(kCollision);
    app.dialogs.expectAsk(kSaveAnyway);
    // Writing begins after the check has been answered, so its failure has a message of its own.
    // The window then stays open, so the choices made in it are not lost.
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
    // No table read is queued for this first OK, and the finding still comes: it does not depend
    // on a chosen field. Enter takes the default button, which goes back.
    app.dialogs.expectAsk(ScriptedDialogs::kEnter);
    clickOk(app);
    QVERIFY(app.dialogs.allAnswered());
    QVERIFY2(lastAsk(app)->text.contains(finding), qPrintable(lastAsk(app)->text));
    QCOMPARE(lastAsk(app)->title, kCheckTitle);
    QCOMPARE(lastAsk(app)->buttonTexts, (QStringList{kSaveAnyway, kGoBack}));
    QCOMPARE(app.iniText(), u"[database]\r\ndbname=名单.accdb\r\n"_s); // not saved

    // With the photo name check: both findings in the one dialog.
    app.fieldBox(4)->setEditText(u"Field1"_s);
    // The search page was not shown in this run, so the check asks for tables and field names
    // before the rows. The second value of each row belongs to Field1 and is 张三 both times; with
    // no folder field chosen that makes one collision.
    reader->expectTables(Listing::success({u"Table1"_s}));
    reader->expectFieldNames(Listing::success({u"ID"_s, u"Field1"_s}));
    reader->expectRows(kCollision);
    app.dialogs.expectAsk(kSaveAnyway);
    clickOk(app);
    QVERIFY(app.dialogs.allAnswered());
    const QString both = lastAsk(app)->text;
    QVERIFY2(both.contains(u"\n\n"_s + finding + u"\n\n照片重名：1 处"_s), qPrintable(both));
    QVERIFY(app.iniText().contains(u"display1=Field1\r\n"_s));
}

// The last column is the name the dialog gives the encoding: UTF-8 is called the same with or
// without a mark, and UTF-16 is named without its byte order.
void TestPhotoCheckUi::textTheCaptureProgramMisreadsIsAFinding_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("as");
    QTest::addColumn<QString>("encoding");
    QTest::newRow("UTF-8 with a mark")
        << u"text/gen_class_utf8bom.csv"_s << u"名单.csv"_s << u"UTF-8"_s;
    QTest::newRow("UTF-8 without a mark")
        << u"text/gen_class_utf8.csv"_s << u"名单.csv"_s << u"UTF-8"_s;
    QTest::newRow("UTF-16 BE") << u"text/gen_marks_utf16be.txt"_s << u"成绩.txt"_s << u"UTF-16"_s;
}

// A stored text file in a Unicode encoding, checked without the search page: the capture
// program would read it garbled. The tool itself reads it right, so its rows are checked.
void TestPhotoCheckUi::textTheCaptureProgramMisreadsIsAFinding()
{
    QFETCH(QString, fixture);
    QFETCH(QString, as);
    QFETCH(QString, encoding);
    AppUnderTest app;
    const QString file = place(app, fixture, as);
    const QByteArray before = lumacard::testing::readFile(file);
    const QString ini = u"[database]\r\ndbname=%1\r\n[search]\r\nsearchname1=学号\r\n"_s.arg(as);
    app.writeIni(ini);
    app.start();
    const QString finding =
        u"数据库文件“%1”是 %2 编码，拍照程序按 GBK 编码读取它，其中的中文（包括字段名）都会成为"
        u"乱码，照片名、搜索和显示都会出错。\n请在“基本设置”页再选一次这个文件，把它转换为 GBK "
        u"编码；或在制作它的程序中把它另存为 GBK 编码的文件。"_s.arg(as, encoding);
    const QString text = answeredCheck(app, kGoBack);
    QVERIFY2(text.contains(u"\n\n"_s + finding), qPrintable(text));
    // For the .csv files the finding is the entire dialog. Had the header been read garbled, 学号
    // would not be found in the table and would be listed as a missing field.
    if (as.endsWith(u".csv"))
        QCOMPARE(text, u"检查了设置和数据表“%1”的 3 行，发现以下问题：\n\n"_s.arg(as) + finding);
    // The check only reports: after going back, neither the text file nor the settings file has
    // changed.
    QCOMPARE(lumacard::testing::readFile(file), before);
    QCOMPARE(app.iniText(), ini);
}

QTEST_MAIN(TestPhotoCheckUi)
#include "tst_photocheckui.moc"
