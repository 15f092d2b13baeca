// The handlers of app/startsave.cpp: filling the window at start-up and saving on OK.

#include "apptest.h"

#include "settings/filesafety.h"

#include <QPushButton>
#include <QTabWidget>

using namespace Qt::StringLiterals;
namespace names = lumacard::names;
using lumacard::EditBox;

namespace {

// What OK writes over a missing file when nothing was changed.
const QString kDefaultFile =
    u"[reg]\r\nlogo=\r\n[database]\r\ndbname=\r\n"
    u"[photo]\r\nphoto_width=300\r\nphoto_height=400\r\nvideo_width=320\r\nvideo_height=240\r\n"
    u"标记字段=\r\n照片标记距底端距离=20\r\n照片标记距左边距离=20\r\n照片字体大小=20\r\n"
    u"照片字体颜色=0\r\n照片字体名称=宋体\r\n照片文本背景颜色=-16777216\r\n插值算法=14\r\n"
    u"[search]\r\nsearchname1=\r\nsearchname2=\r\nsearchname3=\r\n"
    u"[display]\r\ndisplay1=\r\ndisplay2=\r\ndisplay3=\r\ndisplay4=\r\ndisplay5=\r\n"
    u"display6=\r\ndisplay7=\r\ndisplay8=\r\ndisplay9=\r\ndisplay10=\r\n"_s;

} // namespace

// Every test builds its own AppUnderTest. Stored input goes into the ini file before start(), and
// expected dialogs are queued before the click that raises them. The slots ending in _data feed
// rows to the test of the same name, which runs once per row.
class TestStartSave : public QObject
{
    Q_OBJECT

private slots:
    void defaultsWithoutFile();
    void storedValuesAreShownAsStored();
    void algorithmSelection_data();
    void algorithmSelection();
    void zeroPhotoWidthKeepsFormPreview();
    void okOnMissingFileWritesEveryKeyInOrder();
    void okKeepsOtherProgramsLines();
    void okWritesWhatTheWindowShows();
    void storedFieldChoicesWhenTheSearchPageIsBuilt_data();
    void storedFieldChoicesWhenTheSearchPageIsBuilt();
    void databasePathRelativeToProgramDirectory_data();
    void databasePathRelativeToProgramDirectory();
    void cancelAndCloseLeaveTheFile();
    void readOnlyFileIsReportedAndWindowStays();
};

void TestStartSave::defaultsWithoutFile()
{
    AppUnderTest app;
    app.start();
    QCOMPARE(app.text(names::kVideoWidthBox), u"320"_s);
    QCOMPARE(app.text(names::kVideoHeightBox), u"240"_s);
    QCOMPARE(app.text(names::kPhotoWidthBox), u"300"_s);
    QCOMPARE(app.text(names::kPhotoHeightBox), u"400"_s);
    QCOMPARE(app.text(names::kFromLeftBox), u"20"_s);
    QCOMPARE(app.text(names::kFromBottomBox), u"20"_s);
    QCOMPARE(app.text(names::kTitleBox), QString());
    QCOMPARE(app.control<lumacard::FileNameEdit>(names::kDatabaseBox)->fileName(), QString());
    QCOMPARE(app.control<QComboBox>(names::kAlgorithmBox)->currentText(), u"二次方"_s);
    QCOMPARE(app.control<QComboBox>(names::kPhotoSizeBox)->currentIndex(), 0);
    // The panel is 200 high for a 400 high photo, a scale of 0.5, so the 300 wide photo shows 150
    // wide.
    QCOMPARE(app.geometryOf(names::kResultPanel), QRect(455, 210, 150, 200));
    // At scale 0.5 the distances of 20 become 10: the marker starts 10 from the left, and its top
    // is 200 - 10 - 10 = 180.
    QCOMPARE(app.geometryOf(names::kMarkMarker), QRect(10, 180, 100, 10));
    QCOMPARE(app.handlers->mark().previewScale(), 0.5);
    const auto& mark = app.handlers->mark().markSettings();
    QCOMPARE(mark.fontName, u"宋体"_s);
    QCOMPARE(mark.fontSize, 20);
    // Colours are held as the stored text, unlike the font size, which is a number.
    QCOMPARE(mark.fontColour, u"0"_s);
    QCOMPARE(mark.background, u"-16777216"_s);
    // Start-up only reads. The defaults reach the disk when OK saves them.
    QVERIFY(!QFile::exists(app.iniPath()));
    QVERIFY(app.dialogs.shown().isEmpty());
}

void TestStartSave::storedValuesAreShownAsStored()
{
    AppUnderTest app;
    // Covers a value that is no number, a fraction, an empty value, blanks around a value and a
    // preset far down the field boxes.
    app.writeIni(u"[photo]\r\nphoto_width=295\r\nphoto_height=413\r\nvideo_width=abc\r\n"
                 u"照片字体大小=20.9\r\n照片标记距左边距离=\r\n"
                 u"[database]\r\ndbname=people.mdb\r\n[reg]\r\nlogo=  我的照相馆 \r\n"
                 u"[search]\r\nsearchname1=学号\r\n[display]\r\ndisplay10=班级\r\n"_s);
    app.start();
    QCOMPARE(app.text(names::kPhotoWidthBox), u"295"_s);
    QCOMPARE(app.text(names::kVideoWidthBox), u"abc"_s);
    // A key that is present but empty shows as empty; the default of 20 applies only when the key
    // is missing.
    QCOMPARE(app.text(names::kFromLeftBox), QString());
    QCOMPARE(app.text(names::kTitleBox), u"我的照相馆"_s); // values are trimmed on reading
    QCOMPARE(app.control<lumacard::FileNameEdit>(names::kDatabaseBox)->fileName(), u"people.mdb"_s);
    // The stored 20.9 is cut to 20, not rounded to 21.
    QCOMPARE(app.handlers->mark().markSettings().fontSize, 20);
    // The height stays 200 and the width follows the photo's proportions: 295 * 200 / 413 = 142.8,
    // cut to 142.
    QCOMPARE(app.geometryOf(names::kResultPanel).size(), QSize(142, 200));
    // Stored field choices show from the start, with no items until a table is read.
    QCOMPARE(app.fieldBox(1)->currentText(), u"学号"_s);
    // Boxes 1 to 3 hold searchname1 to 3, boxes 4 to 13 hold display1 to 10, and box 14 holds the
    // mark field, so display10 is box 13.
    QCOMPARE(app.fieldBox(13)->currentText(), u"班级"_s);
    QCOMPARE(app.fieldBox(1)->count(), 0);
    QCOMPARE(app.fieldBox(2)->currentText(), QString());
    // Nothing about the stored database is touched before the user asks for it.
    QVERIFY(app.dialogs.shown().isEmpty());
    QVERIFY(app.choice().tableList.isEmpty());
}

void TestStartSave::algorithmSelection_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("saved");
    // The stored number counts the list from 1, while the combo box index counts from 0.
    QTest::newRow("1") << u"1"_s << u"相邻像素"_s << u"1"_s;
    QTest::newRow("16") << u"16"_s << u"CatRom"_s << u"16"_s;
    QTest::newRow("14") << u"14"_s << u"二次方"_s << u"14"_s;
    // The fraction is lost on saving too: 2.7 selects the second entry, and OK writes 2.
    QTest::newRow("2.7 truncates") << u"2.7"_s << u"双线性"_s << u"2"_s;
    // A number outside the list leaves the box without a selection, and OK then writes the stored
    // value back instead of replacing it with the default.
    QTest::newRow("0 selects none") << u"0"_s << QString() << u"0"_s;
    QTest::newRow("17 selects none") << u"17"_s << QString() << u"17"_s;
    // The key exists with an empty value, so the default 14 does not step in.
    QTest::newRow("empty selects none") << QString() << QString() << QString();
}

void TestStartSave::algorithmSelection()
{
    QFETCH(QString, stored);
    AppUnderTest app;
    app.writeIni(u"[photo]\r\n插值算法="_s + stored + u"\r\n"_s);
    app.start();
    QTEST(app.control<QComboBox>(names::kAlgorithmBox)->currentText(), "shown");
    clickOk(app);
    QFETCH(QString, saved);
    // The line ends on both sides pin the whole line; without the last one, a saved 1 would also
    // match 16.
    QVERIFY2(app.iniText().contains(u"\r\n插值算法="_s + saved + u"\r\n"_s),
             qPrintable(app.iniText()));
}

void TestStartSave::zeroPhotoWidthKeepsFormPreview()
{
    AppUnderTest app;
    app.writeIni(u"[photo]\r\nphoto_width=0\r\n"_s);
    app.start();
    // A width of 0 gives no usable scale, so the panel and the marker are not resized. The marker
    // differs here from the (10, 180, 100, 10) it gets at scale 0.5.
    QCOMPARE(app.geometryOf(names::kResultPanel), QRect(455, 210, 150, 200));
    QCOMPARE(app.geometryOf(names::kMarkMarker), QRect(15, 190, 60, 6));
    QCOMPARE(app.handlers->mark().previewScale(), 0.0);
    // The first preset is still the size as loaded.
    app.control<QComboBox>(names::kPhotoSizeBox)->setCurrentIndex(2);
    // setCurrentIndex() does not emit activated(), which Qt sends only for a user's choice, so the
    // test emits it by hand.
    emit app.control<QComboBox>(names::kPhotoSizeBox)->activated(0);
    QCOMPARE(app.text(names::kPhotoWidthBox), u"0"_s);
}

void TestStartSave::okOnMissingFileWritesEveryKeyInOrder()
{
    AppUnderTest app;
    app.start();
    clickOk(app);
    // Comparing the encoded bytes checks the order of sections and keys, the line ends and the GBK
    // encoding all at once.
    QCOMPARE(app.iniBytes(), *lumacard::gbk::encode(kDefaultFile));
    QVERIFY(!app.window->isVisible());
    QVERIFY(app.dialogs.shown().isEmpty());
}

void TestStartSave::okKeepsOtherProgramsLines()
{
    AppUnderTest app;
    // Mixes "\n" and "\r\n" line ends, a blank line and bytes that are not valid GBK, so decoding
    // and re-encoding the whole file, or unifying its line ends, would show up as a difference.
    const QByteArray other = "; written by another program\n[other]\nkey=\xff\xfe value\r\n"
                             "\r\n[photo]\nphoto_width=260\nextra=1\n";
    app.writeIniBytes(other);
    app.start();
    clickOk(app);
    const QByteArray bytes = app.iniBytes();
    // The existing photo_width line already holds the value shown and must stay as it is. Keys
    // missing from [photo] may only follow extra=1.
    QVERIFY(bytes.startsWith("; written by another program\n[other]\nkey=\xff\xfe value\r\n\r\n"
                             "[photo]\nphoto_width=260\nextra=1\n"));
    // A section the file lacks is added with "\r\n" line ends, even though the file's own lines
    // mix both kinds.
    QVERIFY(bytes.contains("[reg]\r\nlogo=\r\n"));
}

void TestStartSave::okWritesWhatTheWindowShows()
{
    AppUnderTest app;
    app.writeIni(u"[photo]\r\n照片字体大小=20.9\r\n[display]\r\ndisplay1=学号\r\n"_s);
    app.start();
    // Starts with an ideographic space and a plain one. Saving trims both ends but keeps the blank
    // inside the title.
    app.control<EditBox>(names::kTitleBox)->setText(u"　 阳光 照相馆  "_s);
    app.control<EditBox>(names::kPhotoWidthBox)->setText(u"300.5"_s);
    app.control<QComboBox>(names::kAlgorithmBox)->setCurrentIndex(0);
    app.fieldBox(14)->setEditText(u"姓名"_s);
    // Box 4 is display1, so clearing it must replace the stored field name with an empty value.
    app.fieldBox(4)->setEditText(QString());
    // The check on OK finds the width that is no whole number; saved all the same.
    app.dialogs.expectAsk(u"仍然保存(&S)"_s);
    clickOk(app);
    QVERIFY(app.dialogs.allAnswered());
    const QString ini = app.iniText();
    QVERIFY(ini.contains(u"logo=阳光 照相馆\r\n"_s));
    QVERIFY(ini.contains(u"photo_width=300.5\r\n"_s));
    // The font size passes through a whole number and comes back as 20, whereas the photo width
    // above is saved as the text typed.
    QVERIFY(ini.contains(u"照片字体大小=20\r\n"_s));
    QVERIFY(ini.contains(u"插值算法=1\r\n"_s));
    QVERIFY(ini.contains(u"标记字段=姓名\r\n"_s));
    QVERIFY(ini.contains(u"display1=\r\n"_s));
}

// When the search page comes into being, relative to the reading of the stored settings.
enum class SearchPage { NeverShown, Shown, BuiltBeforeTheHandlers };

void TestStartSave::storedFieldChoicesWhenTheSearchPageIsBuilt_data()
{
    QTest::addColumn<SearchPage>("page");
    QTest::newRow("never shown") << SearchPage::NeverShown;
    QTest::newRow("shown") << SearchPage::Shown;
    QTest::newRow("built before the handlers") << SearchPage::BuiltBeforeTheHandlers;
}

// The search page is built when it is first needed; its field boxes show the stored choices
// and OK writes them back, whenever that is.
void TestStartSave::storedFieldChoicesWhenTheSearchPageIsBuilt()
{
    QFETCH(SearchPage, page);
    AppUnderTest app;
    app.writeIni(u"[photo]\r\n标记字段=姓名\r\n[search]\r\nsearchname2=学号\r\n"
                 u"[display]\r\ndisplay3=班级\r\n"_s);
    if (page == SearchPage::BuiltBeforeTheHandlers) {
        auto window = std::make_unique<lumacard::MainWindow>();
        // The field boxes exist before start() connects the window to the handlers, so the stored
        // choices must be put into boxes already there.
        window->buildSearchPage();
        app.start({}, std::move(window));
    } else {
        app.start();
        // Start-up builds only what the first page shows.
        QVERIFY(!app.window->isSearchPageBuilt());
    }
    // Bringing the second tab to the front is what makes the page needed.
    if (page == SearchPage::Shown)
        app.control<QTabWidget>(names::kTabs)->setCurrentIndex(1);

    if (page == SearchPage::NeverShown) {
        // Calls the handler directly and looks at no field box, so the test itself never opens the
        // page. The stored choices must still reach the file.
        app.handlers->startSave().okClicked();
    } else {
        QCOMPARE(app.fieldBox(2)->currentText(), u"学号"_s);
        QCOMPARE(app.fieldBox(14)->currentText(), u"姓名"_s);
        clickOk(app);
    }
    const QString ini = app.iniText();
    QVERIFY2(ini.contains(u"\r\n标记字段=姓名\r\n"_s), qPrintable(ini));
    QVERIFY(ini.contains(u"\r\nsearchname2=学号\r\n"_s));
    QVERIFY(ini.contains(u"\r\ndisplay3=班级\r\n"_s));
    // display1 was not in the file; it is written with an empty value, not left out.
    QVERIFY(ini.contains(u"\r\ndisplay1=\r\n"_s));
    QVERIFY(!app.window->isVisible());
}

void TestStartSave::databasePathRelativeToProgramDirectory_data()
{
    // %1 stands for the program directory; '/' for the native separator.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("saved");
    QTest::newRow("in the folder") << u"%1/people.mdb"_s << u"people.mdb"_s;
    QTest::newRow("below it") << u"%1/Data/people.mdb"_s << u"Data/people.mdb"_s;
    QTest::newRow("blanks around") << u"  %1/people.mdb "_s << u"people.mdb"_s;
    // Becomes the program directory with a 2 appended, a different folder. A bare prefix
    // comparison without the separator would wrongly shorten it.
    QTest::newRow("same first letters") << u"%12/people.mdb"_s << u"%12/people.mdb"_s;
    // The program directory's path occurs inside this one but not at its start, so nothing may be
    // cut out.
    QTest::newRow("directory further in") << u"/mnt%1/people.mdb"_s << u"/mnt%1/people.mdb"_s;
    QTest::newRow("bare name stays") << u"people.mdb"_s << u"people.mdb"_s;
    QTest::newRow("other drive") << u"D:/people.xls"_s << u"D:/people.xls"_s;
    QTest::newRow("network share kept whole")
        << u"//server/share/people.mdb"_s << u"//server/share/people.mdb"_s;
    QTest::newRow("empty") << QString() << QString();
}

void TestStartSave::databasePathRelativeToProgramDirectory()
{
    QFETCH(QString, typed);
    QFETCH(QString, saved);
    AppUnderTest app;
    // The separators are replaced first, so the program directory goes in exactly as app.dir()
    // gives it.
    typed.replace(u'/', app.separator()).replace(u"%1"_s, app.dir());
    saved.replace(u'/', app.separator()).replace(u"%1"_s, app.dir());
    app.start();
    app.control<lumacard::FileNameEdit>(names::kDatabaseBox)->setFileName(typed);
    // No such database file: the check on OK says so; saved all the same.
    if (!typed.isEmpty())
        app.dialogs.expectAsk(u"仍然保存(&S)"_s);
    clickOk(app);
    QVERIFY(app.dialogs.allAnswered());
    QVERIFY2(app.iniText().contains(u"\r\ndbname="_s + saved + u"\r\n"_s),
             qPrintable(app.iniText()));
}

void TestStartSave::cancelAndCloseLeaveTheFile()
{
    const QByteArray before = "[photo]\r\n照片字体大小=20\r\n";
    for (bool useCancel : {true, false}) {
        AppUnderTest app;
        app.writeIniBytes(before);
        app.start();
        // An unsaved change is needed here: leaving without OK must drop it.
        app.control<EditBox>(names::kTitleBox)->setText(u"changed"_s);
        if (useCancel) {
            app.control<QTabWidget>(names::kTabs)->setCurrentIndex(1);
            QTest::mouseClick(app.control<QPushButton>(names::kCancelButton), Qt::LeftButton);
        } else {
            app.window->close();
        }
        QVERIFY(!app.window->isVisible());
        // The file also lacks most keys, so even a save of unchanged values would alter these
        // bytes.
        QCOMPARE(app.iniBytes(), before);
    }
}

void TestStartSave::readOnlyFileIsReportedAndWindowStays()
{
    AppUnderTest app;
    const QByteArray before = "[reg]\r\nlogo=old\r\n";
    app.writeIniBytes(before);
    // Must come after the file is written, since the test itself could not fill a read-only file.
    QFile::setPermissions(app.iniPath(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    app.start();
    app.control<EditBox>(names::kTitleBox)->setText(u"new"_s);
    app.dialogs.expectMessage(lumacard::MessageAnswer::Ok);
    clickOk(app);
    QVERIFY(app.dialogs.allAnswered());
    QVERIFY(app.dialogs.shown().constFirst().text.contains(app.iniPath()));
    QVERIFY(app.dialogs.shown().constFirst().text.contains(u"只读"_s));
    // The failed save must leave the old content whole, and the window keeps the typed title so
    // that OK can be tried again.
    QCOMPARE(app.iniBytes(), before);
    QVERIFY(app.window->isVisible());
    QCOMPARE(app.text(names::kTitleBox), u"new"_s);

    // Once the cause is mended, OK saves and closes.
    QVERIFY(lumacard::clearReadOnly(app.iniPath()));
    // The same window saves this time, with no restart and no retyping.
    clickOk(app);
    QVERIFY(app.iniText().contains(u"logo=new\r\n"_s));
    QVERIFY(!app.window->isVisible());
}

QTEST_MAIN(TestStartSave)
#include "tst_startsave.moc"
