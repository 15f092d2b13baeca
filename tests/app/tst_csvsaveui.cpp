// The handlers of app/csvsaveui.cpp: a database that the capture program cannot read, its
// shown table saved as a .csv file beside it, driven through the window with real files.

#include "apptest.h"
#include "scriptedsourcereader.h"

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

using namespace Qt::StringLiterals;
namespace names = lumacard::names;
using lumacard::FileNameEdit;
using lumacard::MessageAnswer;
using lumacard::testing::entries;
using lumacard::testing::readFile;
using namespace std::chrono_literals;

namespace {

const QString kTitle = u"另存为 .csv 文件"_s;
const QString kSave = u"另存为拍照程序能读取的 .csv 文件(&S)"_s;
// The notice on the page and the offer dialog both begin with this sentence, so the tests append
// what each adds to it.
const QString kCannotReadXlsx = u"拍照程序不能读取 .xlsx 文件：它的驱动程序只能读取 .mdb、.xls、"
                                u".csv、.txt、.dbf 文件（Excel 工作簿只到 97-2003 格式）。"_s;

QString boxText(const AppUnderTest& app)
{
    return app.control<FileNameEdit>(names::kDatabaseBox)->fileName();
}

// Gives an empty string for a hidden label, so one comparison checks both the text and whether the
// user can see it. Visibility needs the window to be shown, which AppUnderTest::start() does.
QString notice(const AppUnderTest& app)
{
    auto* label = app.control<QLabel>(names::kCaptureNotice);
    return label->isVisible() ? label->text() : QString();
}

QPushButton* saveButton(const AppUnderTest& app)
{
    return app.control<QPushButton>(names::kSaveAsCsvButton);
}

// The table captions in the order of the radio buttons, the same order in which the tests index
// tableChoices().
QStringList captions(const AppUnderTest& app)
{
    QStringList out;
    for (auto* choice : app.tableChoices())
        out << choice->text();
    return out;
}

// The folder's files with the bytes of each.
QMap<QString, QByteArray> folderFiles(const AppUnderTest& app)
{
    QMap<QString, QByteArray> files;
    for (const QString& name : entries(app.dir()))
        files.insert(name, readFile(app.pathOf(name)));
    return files;
}

} // namespace

class TestCsvSaveUi : public QObject
{
    Q_OBJECT

private slots:
    void nextSavesTheShownTableOnEnter_data();
    void nextSavesTheShownTableOnEnter();
    void escapeLeavesEverythingAsItWas();
    void buttonSavesTheChosenTableAndKeepsTheBoxes();
    void existingCsvIsReplacedOnlyWhenTheUserSays();
    void valuesOutsideGbkAreNamedAndNothingIsWritten();
    void cancelLeavesNothingBehind();
    void tooManyFieldsAreSaidInsteadOfTheOffer();
    void noNoticeForFilesTheCaptureProgramReads();
};

void TestCsvSaveUi::nextSavesTheShownTableOnEnter_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("as");
    QTest::addColumn<bool>("password"); // the prompt comes when the file is chosen
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("fields"); // of the .csv file
    // These are the names after saving. The workbook's last field has spaces around it, which the
    // .csv reading drops, so it is listed here as plain 空格.
    const QStringList roster{u"学号"_s, u"姓名"_s, u"班级"_s, u"出生日期"_s, u"入学时间"_s,
                             u"分数"_s, u"在校"_s, u"备注"_s, u"空格"_s};
    QTest::newRow("LibreOffice workbook")
        << u"xlsx/lo_roster.xlsx"_s << u"名单.xlsx"_s << false << u"学生名单$"_s << roster;
    // The upper-case extension checks that the kind of file is recognised whatever its case, and
    // that 学生.XLSX becomes 学生.csv.
    QTest::newRow("openpyxl workbook")
        << u"xlsx/openpyxl_roster.xlsx"_s << u"学生.XLSX"_s << false << u"学生名单$"_s << roster;
    QTest::newRow("Access 2007 database")
        << u"mdb/linkerTestV2007.accdb"_s << u"名单.accdb"_s << true << u"Table1"_s
        << QStringList{u"ID"_s, u"Field1"_s};
}

// The whole road: chosen, Next, Enter on the offer, the new file named and shown, OK saves it.
void TestCsvSaveUi::nextSavesTheShownTableOnEnter()
{
    QFETCH(QString, fixture);
    QFETCH(QString, as);
    QFETCH(bool, password);
    QFETCH(QString, table);
    QFETCH(QStringList, fields);
    AppUnderTest app;
    app.start();
    const QString original = place(app, fixture, as);
    const QByteArray originalBytes = readFile(original);
    // The password prompt comes up while the file is being chosen, so its answer has to be
    // scripted inside browseTo(), after the file dialog's and before the click.
    browseTo(app, original, [&] {
        if (password)
            app.dialogs.expectInput(QString());
    });
    app.dialogs.expectAsk(ScriptedDialogs::kEnter);
    next(app);
    QVERIFY(app.dialogs.allAnswered());

    // Only the last extension is replaced, so 名单.accdb gives 名单.csv, in the same folder as the
    // original.
    const QString csvName = QFileInfo(as).completeBaseName() + u".csv"_s;
    const QString csv = app.pathOf(csvName);
    const auto& offer = app.dialogs.shown().last();
    QCOMPARE(offer.kind, ScriptedDialogs::Shown::Ask);
    QCOMPARE(offer.title, kTitle);
    QCOMPARE(offer.buttonTexts, (QStringList{kSave, u"不保存"_s}));
    // Button 0 saves and is the default, button 1 declines and takes Escape. The other tests rely
    // on this when they answer with kEnter or kEscape.
    QCOMPARE(offer.defaultButton, 0);
    QCOMPARE(offer.escapeButton, 1);
    QVERIFY(offer.text.contains(
        u"要把表“%1”另存为拍照程序能读取的 .csv 文件吗？\n%2\n"_s.arg(table, csv)));

    QCOMPARE(readFile(original), originalBytes);
    QVERIFY(QFileInfo(csv).isFile());
    QStringList files{as, csvName};
    // Sorted without regard to case to match the order entries() gives. The exact list also shows
    // that no temporary file is left beside the two.
    files.sort(Qt::CaseInsensitive);
    QCOMPARE(entries(app.dir()), files);
    QCOMPARE(boxText(app), csv);
    // After saving, the program has switched its source to the new file: a text folder whose
    // single table is named after the .csv file itself, no longer after the sheet.
    QCOMPARE(app.choice().source.kind, lumacard::SourceKind::TextFolder);
    QCOMPARE(captions(app), QStringList{csvName});
    QCOMPARE(items(app.fieldBox(1)), fields);
    QCOMPARE(notice(app), u"已把表“%1”另存为“%2”，拍照程序读取这个文件；“%3”没有改变。"_s.arg(
                              table, csvName, as));
    QVERIFY(saveButton(app)->isHidden());

    clickOk(app);
    QVERIFY(app.dialogs.allAnswered());
    // The settings store the bare file name, without its folder, because the .csv file lies in the
    // program folder.
    QVERIFY(app.iniText().contains(u"dbname=%1\r\n"_s.arg(csvName)));
}

void TestCsvSaveUi::escapeLeavesEverythingAsItWas()
{
    AppUnderTest app;
    app.start();
    const QString original = place(app, u"xlsx/lo_roster.xlsx"_s, u"名单.xlsx"_s);
    browseTo(app, original);
    const auto before = folderFiles(app);
    app.dialogs.expectAsk(ScriptedDialogs::kEscape);
    next(app);
    QVERIFY(app.dialogs.allAnswered());
    // The whole offer is compared once here. The renamed field is quoted with its spaces, “ 空格 ”,
    // next to the name it will be read by, so that the user can see the difference.
    QCOMPARE(
        app.dialogs.shown().last().text,
        kCannotReadXlsx + u"\n\n要把表“学生名单$”另存为拍照程序能读取的 .csv 文件吗？\n"_s +
            app.pathOf(u"名单.csv"_s) +
            u"\n原来的文件不会改变；以后拍照程序读取这个 .csv 文件。\n\n"
            u"拍照程序读取 .csv 文件时，有 1 个字段的名字与原来的不同：\n“ 空格 ”读作“空格”"_s);
    QCOMPARE(folderFiles(app), before);
    QCOMPARE(boxText(app), original);
    // Declining must leave the chosen source as well as the box alone, and the button stays usable
    // so that the offer can be taken up later.
    QCOMPARE(app.choice().source.path, original);
    QCOMPARE(captions(app).first(), u"学生名单$"_s);
    QCOMPARE(notice(app), kCannotReadXlsx + u"请把选中的表另存为 .csv 文件。"_s);
    QVERIFY(saveButton(app)->isVisible());
    QVERIFY(saveButton(app)->isEnabled());
}

// The button saves the table shown at the time; the field boxes keep what the user picked,
// a renamed field by its new name.
void TestCsvSaveUi::buttonSavesTheChosenTableAndKeepsTheBoxes()
{
    AppUnderTest app;
    // Written before start(), because the handlers are built and started there with this folder.
    app.writeIni(u"[search]\r\nsearchname1=stored\r\n"_s);
    app.start();
    browseTo(app, place(app, u"xlsx/lo_roster.xlsx"_s, u"名单.xlsx"_s));
    app.dialogs.expectAsk(u"不保存"_s);
    next(app);

    // A sheet whose first row is empty has no fields: nothing to save.
    QTest::mouseClick(app.tableChoices()[4], Qt::LeftButton);
    QCOMPARE(app.fieldBox(1)->count(), 0);
    QVERIFY(saveButton(app)->isVisible());
    // The button stays visible because the file is still one that the capture program cannot read,
    // but is disabled while the shown table has no fields.
    QVERIFY(!saveButton(app)->isEnabled());

    QTest::mouseClick(app.tableChoices()[1], Qt::LeftButton);
    // Box 1 gets a name that the saved file also has, box 2 a text with spaces around it. Both
    // must survive the switch to the .csv file, although its field list replaces the old items.
    app.fieldBox(1)->setEditText(u"编号"_s);
    app.fieldBox(2)->setEditText(u" 说明 "_s); // as typed, no field of it
    app.dialogs.expectAsk(ScriptedDialogs::kEnter);
    QTest::mouseClick(saveButton(app), Qt::LeftButton);
    QVERIFY(app.dialogs.allAnswered());
    QVERIFY(app.dialogs.shown().last().text.contains(u"要把表“字符串表$”另存为"_s));
    QCOMPARE(items(app.fieldBox(1)), (QStringList{u"编号"_s, u"说明"_s}));
    QCOMPARE(app.fieldBox(1)->currentText(), u"编号"_s);
    // The text keeps its spaces even though the list now holds 说明 without them: typed text is not
    // swapped for a similar field name.
    QCOMPARE(app.fieldBox(2)->currentText(), u" 说明 "_s);
    QCOMPARE(boxText(app), app.pathOf(u"名单.csv"_s));
    // Compared as GBK bytes, the encoding the file must have, with a header line ended by CRLF and
    // then the first row.
    QVERIFY(readFile(app.pathOf(u"名单.csv"_s))
                .startsWith(*lumacard::gbk::encode(u"编号,说明\r\n0,第00000条："_s)));
}

void TestCsvSaveUi::existingCsvIsReplacedOnlyWhenTheUserSays()
{
    AppUnderTest app;
    app.start();
    const QString csv = app.pathOf(u"名单.csv"_s);
    QVERIFY(lumacard::testing::writeFile(csv, "other list"));
    browseTo(app, place(app, u"xlsx/openpyxl_roster.xlsx"_s, u"名单.xlsx"_s));
    // The same key gives opposite answers: the first Enter accepts the offer, whose default is to
    // save, and the second takes the default of the replace question, which is to keep the file.
    app.dialogs.expectAsk(ScriptedDialogs::kEnter);
    app.dialogs.expectAsk(ScriptedDialogs::kEnter); // the default keeps the file
    next(app);
    QVERIFY(app.dialogs.allAnswered());
    const auto& question = app.dialogs.shown().last();
    QCOMPARE(question.text, u"“名单.csv”已经存在。要用表“学生名单$”替换它吗？\n%1\n"
                            u"替换后，这个文件原来的内容就没有了。"_s.arg(csv));
    QCOMPARE(question.title, kTitle);
    QCOMPARE(question.buttonTexts, (QStringList{u"替换(&R)"_s, u"不替换"_s}));
    QCOMPARE(question.defaultButton, 1);
    QCOMPARE(question.escapeButton, 1);
    QCOMPARE(readFile(csv), QByteArray("other list"));
    QCOMPARE(boxText(app), app.pathOf(u"名单.xlsx"_s));

    // The refusal changed nothing, so the offer can be made again. This time the second answer
    // names the replace button, since Enter would refuse once more.
    app.dialogs.expectAsk(ScriptedDialogs::kEnter);
    app.dialogs.expectAsk(u"替换(&R)"_s);
    QTest::mouseClick(saveButton(app), Qt::LeftButton);
    QVERIFY(app.dialogs.allAnswered());
    QVERIFY(readFile(csv).startsWith(*lumacard::gbk::encode(u"学号,姓名,"_s)));
    QCOMPARE(boxText(app), csv);
    QCOMPARE(entries(app.dir()), (QStringList{u"名单.csv"_s, u"名单.xlsx"_s}));
}

void TestCsvSaveUi::valuesOutsideGbkAreNamedAndNothingIsWritten()
{
    AppUnderTest app;
    app.start();
    const QString original = place(app, u"mdb/odbcLinkerTestV2007.accdb"_s, u"名单.accdb"_s);
    browseTo(app, original, [&] { app.dialogs.expectInput(QString()); });
    // Taken after the database was placed and before saving starts, so an unfinished .csv file or
    // a temporary one would show up as a difference.
    const auto before = folderFiles(app);
    app.dialogs.expectAsk(ScriptedDialogs::kEnter);
    app.dialogs.expectMessage(MessageAnswer::Ok);
    next(app);
    QVERIFY(app.dialogs.allAnswered());
    const auto& message = app.dialogs.shown().last();
    QCOMPARE(message.title, kTitle);
    // The one value counted is a field name, not a cell: the ä in Användare has no GBK code. Names
    // are therefore checked along with the rows.
    QCOMPARE(message.text,
             u"表“Lokal”中有 1 个值含有 GBK 编码中没有的字符，拍照程序读不出这些字符，"
             u"所以没有另存为 .csv 文件：\n字段名“Användare”\n"
             u"请在原来的文件中改掉这些字符，再另存。"_s);
    QCOMPARE(folderFiles(app), before);
    QCOMPARE(boxText(app), original);
    QVERIFY(notice(app).startsWith(u"拍照程序不能读取 .accdb 文件：它的驱动程序"_s));
}

void TestCsvSaveUi::cancelLeavesNothingBehind()
{
    AppUnderTest app;
    app.start();
    const QString original = place(app, u"xlsx/openpyxl_long.xlsx"_s, u"长表.xlsx"_s);
    browseTo(app, original);
    // The first offer is declined only to reach the page with the save button; the save that gets
    // cancelled is started from there.
    app.dialogs.expectAsk(ScriptedDialogs::kEscape);
    next(app);
    const auto before = folderFiles(app);
    // The readings so far may have shown progress on a slow machine: count from here.
    const qsizetype shownBefore = app.dialogs.progressShown().size();

    // Set only now, so that the progress of the save appears at once however fast it runs. Zero
    // updates in the next line means that Cancel is pressed as the dialog opens.
    app.handlers->backgroundWork().setDialogDelay(0ms);
    app.dialogs.cancelNextProgress(0);
    app.dialogs.expectAsk(ScriptedDialogs::kEnter);
    QTest::mouseClick(saveButton(app), Qt::LeftButton);
    QVERIFY(app.dialogs.allAnswered());
    QCOMPARE(app.dialogs.progressShown().size(), shownBefore + 1);
    // Index shownBefore is the first entry added since the count was taken, and so belongs to the
    // save, not to an earlier reading.
    const QString progress = app.dialogs.progressShown()[shownBefore].texts[0];
    QVERIFY2(progress.startsWith(u"正在把表“长表$”另存为 .csv 文件"_s), qPrintable(progress));
    QVERIFY(progress.contains(u"长表.csv"_s));
    QCOMPARE(folderFiles(app), before);
    QCOMPARE(boxText(app), original);
    QCOMPARE(app.choice().source.path, original);
}

void TestCsvSaveUi::tooManyFieldsAreSaidInsteadOfTheOffer()
{
    AppUnderTest app;
    auto reader = std::make_shared<ScriptedSourceReader>();
    app.start(reader);
    QStringList fields;
    // 256 fields, F1 to F256, is one more than the limit of 255 and so the smallest number that
    // must be turned down.
    for (int i = 1; i <= 256; ++i)
        fields.append(u"F%1"_s.arg(i));
    // The scripted reader supplies the table, its fields and no rows, so the workbook placed below
    // only provides a file to choose; its own sheets play no part.
    reader->expectTables(lumacard::Outcome<QStringList>::success({u"宽表$"_s}));
    reader->expectFieldNames(lumacard::Outcome<QStringList>::success(fields));
    reader->expectRows({});
    browseTo(app, place(app, u"xlsx/lo_roster.xlsx"_s, u"宽.xlsx"_s));
    app.dialogs.expectMessage(MessageAnswer::Ok);
    next(app);
    QVERIFY(app.dialogs.allAnswered());
    QVERIFY(reader->allAnswered());
    QCOMPARE(
        app.dialogs.shown().last().text,
        u"表“宽表$”有 256 个字段，拍照程序读取 .csv 文件时最多只能读取 255 个字段，所以不能另存。"
        u"请在原来的文件中删去用不到的字段，再另存。"_s);
    QCOMPARE(app.dialogs.shown().last().title, kTitle);
    QCOMPARE(entries(app.dir()), QStringList{u"宽.xlsx"_s});
}

void TestCsvSaveUi::noNoticeForFilesTheCaptureProgramReads()
{
    AppUnderTest app;
    app.start();
    browseTo(app, place(app, u"xlsx/lo_roster.xls"_s, u"名单.xls"_s));
    next(app);
    QCOMPARE(notice(app), QString());
    QVERIFY(saveButton(app)->isHidden());
    // Called directly because the hidden button cannot be clicked by a user. Even then no offer or
    // message may appear, so the only dialog counted is the one that chose the file.
    app.handlers->csvSave().saveClicked();
    QCOMPARE(app.dialogs.shown().size(), 1); // the file dialog only
}

QTEST_MAIN(TestCsvSaveUi)
#include "tst_csvsaveui.moc"
