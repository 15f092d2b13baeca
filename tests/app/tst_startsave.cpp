#include "apptest.h"

#include "settings/filesafety.h"

#include <QPushButton>
#include <QTabWidget>

using namespace Qt::StringLiterals;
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

void clickOk(AppUnderTest& app)
{
    app.control<QPushButton>(u"按钮_确定"_s)->click();
}

} // namespace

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
    void databasePathRelativeToProgramDirectory_data();
    void databasePathRelativeToProgramDirectory();
    void cancelAndCloseLeaveTheFile();
    void readOnlyFileIsReportedAndWindowStays();
    void presetPickedFillsSizesAndPreview_data();
    void presetPickedFillsSizesAndPreview();
    void leavingASizeBoxRecomputes();
};

void TestStartSave::defaultsWithoutFile()
{
    AppUnderTest app;
    app.start();
    QCOMPARE(app.text(u"编辑框_视频预览区宽度"_s), u"320"_s);
    QCOMPARE(app.text(u"编辑框_视频预览区高度"_s), u"240"_s);
    QCOMPARE(app.text(u"编辑框_生成照片的宽度"_s), u"300"_s);
    QCOMPARE(app.text(u"编辑框_生成照片的高度"_s), u"400"_s);
    QCOMPARE(app.text(u"编辑框_照片标记_距左边"_s), u"20"_s);
    QCOMPARE(app.text(u"编辑框_照片标记_距底端"_s), u"20"_s);
    QCOMPARE(app.text(u"编辑框_logo"_s), QString());
    QCOMPARE(app.control<lumacard::FileNameEdit>(u"文件名编辑框_数据库位置"_s)->fileName(),
             QString());
    QCOMPARE(app.control<QComboBox>(u"组合框_算法"_s)->currentText(), u"二次方"_s);
    QCOMPARE(app.control<QComboBox>(u"组合框_照片尺寸"_s)->currentIndex(), 0);
    QCOMPARE(app.geometryOf(u"画板_结果照片"_s), QRect(455, 210, 150, 200));
    QCOMPARE(app.geometryOf(u"图片框_数字"_s), QRect(10, 180, 100, 10));
    QCOMPARE(app.controller->previewScale(), 0.5);
    const auto& mark = app.controller->markSettings();
    QCOMPARE(mark.fontName, u"宋体"_s);
    QCOMPARE(mark.fontSize, 20);
    QCOMPARE(mark.fontColour, u"0"_s);
    QCOMPARE(mark.background, u"-16777216"_s);
    QVERIFY(!QFile::exists(app.iniPath()));
    QVERIFY(app.dialogs.shown().isEmpty());
}

void TestStartSave::storedValuesAreShownAsStored()
{
    AppUnderTest app;
    app.writeIni(u"[photo]\r\nphoto_width=295\r\nphoto_height=413\r\nvideo_width=abc\r\n"
                 u"照片字体大小=20.9\r\n照片标记距左边距离=\r\n"
                 u"[database]\r\ndbname=people.mdb\r\n[reg]\r\nlogo=  我的照相馆 \r\n"
                 u"[search]\r\nsearchname1=学号\r\n[display]\r\ndisplay10=班级\r\n"_s);
    app.start();
    QCOMPARE(app.text(u"编辑框_生成照片的宽度"_s), u"295"_s);
    QCOMPARE(app.text(u"编辑框_视频预览区宽度"_s), u"abc"_s);
    QCOMPARE(app.text(u"编辑框_照片标记_距左边"_s), QString());
    QCOMPARE(app.text(u"编辑框_logo"_s), u"我的照相馆"_s); // values are trimmed on reading
    QCOMPARE(app.control<lumacard::FileNameEdit>(u"文件名编辑框_数据库位置"_s)->fileName(),
             u"people.mdb"_s);
    QCOMPARE(app.controller->markSettings().fontSize, 20);
    QCOMPARE(app.geometryOf(u"画板_结果照片"_s).size(), QSize(142, 200));
    // Stored field choices show from the start, with no items until a table is read.
    QCOMPARE(app.fieldBox(1)->currentText(), u"学号"_s);
    QCOMPARE(app.fieldBox(13)->currentText(), u"班级"_s);
    QCOMPARE(app.fieldBox(1)->count(), 0);
    QCOMPARE(app.fieldBox(2)->currentText(), QString());
    // Nothing about the stored database is touched before the user asks for it.
    QVERIFY(app.dialogs.shown().isEmpty());
    QVERIFY(app.controller->dataSource().tableList.isEmpty());
}

void TestStartSave::algorithmSelection_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("saved");
    QTest::newRow("1") << u"1"_s << u"相邻像素"_s << u"1"_s;
    QTest::newRow("16") << u"16"_s << u"CatRom"_s << u"16"_s;
    QTest::newRow("14") << u"14"_s << u"二次方"_s << u"14"_s;
    QTest::newRow("2.7 truncates") << u"2.7"_s << u"双线性"_s << u"2"_s;
    QTest::newRow("0 selects none") << u"0"_s << QString() << u"0"_s;
    QTest::newRow("17 selects none") << u"17"_s << QString() << u"17"_s;
    QTest::newRow("empty selects none") << QString() << QString() << QString();
}

void TestStartSave::algorithmSelection()
{
    QFETCH(QString, stored);
    AppUnderTest app;
    app.writeIni(u"[photo]\r\n插值算法="_s + stored + u"\r\n"_s);
    app.start();
    QTEST(app.control<QComboBox>(u"组合框_算法"_s)->currentText(), "shown");
    clickOk(app);
    QFETCH(QString, saved);
    QVERIFY2(app.iniText().contains(u"\r\n插值算法="_s + saved + u"\r\n"_s),
             qPrintable(app.iniText()));
}

void TestStartSave::zeroPhotoWidthKeepsFormPreview()
{
    AppUnderTest app;
    app.writeIni(u"[photo]\r\nphoto_width=0\r\n"_s);
    app.start();
    QCOMPARE(app.geometryOf(u"画板_结果照片"_s), QRect(455, 210, 150, 200));
    QCOMPARE(app.geometryOf(u"图片框_数字"_s), QRect(15, 190, 60, 6));
    QCOMPARE(app.controller->previewScale(), 0.0);
    // The first preset is still the size as loaded.
    app.control<QComboBox>(u"组合框_照片尺寸"_s)->setCurrentIndex(2);
    emit app.control<QComboBox>(u"组合框_照片尺寸"_s)->activated(0);
    QCOMPARE(app.text(u"编辑框_生成照片的宽度"_s), u"0"_s);
}

void TestStartSave::okOnMissingFileWritesEveryKeyInOrder()
{
    AppUnderTest app;
    app.start();
    clickOk(app);
    QCOMPARE(app.iniBytes(), *lumacard::gbk::encode(kDefaultFile));
    QVERIFY(!app.window->isVisible());
    QVERIFY(app.dialogs.shown().isEmpty());
}

void TestStartSave::okKeepsOtherProgramsLines()
{
    AppUnderTest app;
    const QByteArray other = "; written by another program\n[other]\nkey=\xff\xfe value\r\n"
                             "\r\n[photo]\nphoto_width=260\nextra=1\n";
    app.writeIniBytes(other);
    app.start();
    clickOk(app);
    const QByteArray bytes = app.iniBytes();
    QVERIFY(bytes.startsWith("; written by another program\n[other]\nkey=\xff\xfe value\r\n\r\n"
                             "[photo]\nphoto_width=260\nextra=1\n"));
    QVERIFY(bytes.contains("[reg]\r\nlogo=\r\n"));
}

void TestStartSave::okWritesWhatTheWindowShows()
{
    AppUnderTest app;
    app.writeIni(u"[photo]\r\n照片字体大小=20.9\r\n[display]\r\ndisplay1=学号\r\n"_s);
    app.start();
    app.control<EditBox>(u"编辑框_logo"_s)->setText(u"　 阳光 照相馆  "_s);
    app.control<EditBox>(u"编辑框_生成照片的宽度"_s)->setText(u"300.5"_s);
    app.control<QComboBox>(u"组合框_算法"_s)->setCurrentIndex(0);
    app.fieldBox(14)->setEditText(u"姓名"_s);
    app.fieldBox(4)->setEditText(QString());
    clickOk(app);
    const QString ini = app.iniText();
    QVERIFY(ini.contains(u"logo=阳光 照相馆\r\n"_s));
    QVERIFY(ini.contains(u"photo_width=300.5\r\n"_s));
    QVERIFY(ini.contains(u"照片字体大小=20\r\n"_s));
    QVERIFY(ini.contains(u"插值算法=1\r\n"_s));
    QVERIFY(ini.contains(u"标记字段=姓名\r\n"_s));
    QVERIFY(ini.contains(u"display1=\r\n"_s));
}

void TestStartSave::databasePathRelativeToProgramDirectory_data()
{
    // %1 stands for the program directory; '/' for the native separator.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("saved");
    QTest::newRow("in the folder") << u"%1/people.mdb"_s << u"people.mdb"_s;
    QTest::newRow("below it") << u"%1/Data/people.mdb"_s << u"Data/people.mdb"_s;
    QTest::newRow("blanks around") << u"  %1/people.mdb "_s << u"people.mdb"_s;
    QTest::newRow("same first letters") << u"%12/people.mdb"_s << u"%12/people.mdb"_s;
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
    typed.replace(u'/', app.separator()).replace(u"%1"_s, app.dir());
    saved.replace(u'/', app.separator()).replace(u"%1"_s, app.dir());
    app.start();
    app.control<lumacard::FileNameEdit>(u"文件名编辑框_数据库位置"_s)->setFileName(typed);
    clickOk(app);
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
        app.control<EditBox>(u"编辑框_logo"_s)->setText(u"changed"_s);
        if (useCancel) {
            app.control<QTabWidget>(u"选择夹1"_s)->setCurrentIndex(1);
            QTest::mouseClick(app.control<QPushButton>(u"按钮1"_s), Qt::LeftButton);
        } else {
            app.window->close();
        }
        QVERIFY(!app.window->isVisible());
        QCOMPARE(app.iniBytes(), before);
    }
}

void TestStartSave::readOnlyFileIsReportedAndWindowStays()
{
    AppUnderTest app;
    const QByteArray before = "[reg]\r\nlogo=old\r\n";
    app.writeIniBytes(before);
    QFile::setPermissions(app.iniPath(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    app.start();
    app.control<EditBox>(u"编辑框_logo"_s)->setText(u"new"_s);
    app.dialogs.expectMessage(lumacard::MessageAnswer::Ok);
    clickOk(app);
    QVERIFY(app.dialogs.allAnswered());
    QVERIFY(app.dialogs.shown().constFirst().text.contains(app.iniPath()));
    QVERIFY(app.dialogs.shown().constFirst().text.contains(u"只读"_s));
    QCOMPARE(app.iniBytes(), before);
    QVERIFY(app.window->isVisible());
    QCOMPARE(app.text(u"编辑框_logo"_s), u"new"_s);

    // Once the cause is mended, OK saves and closes.
    QVERIFY(lumacard::clearReadOnly(app.iniPath()));
    clickOk(app);
    QVERIFY(app.iniText().contains(u"logo=new\r\n"_s));
    QVERIFY(!app.window->isVisible());
}

void TestStartSave::presetPickedFillsSizesAndPreview_data()
{
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("height");
    QTest::addColumn<QSize>("panel");
    QTest::newRow("小1吋") << 1 << u"260"_s << u"378"_s << QSize(137, 200);
    QTest::newRow("1吋") << 2 << u"295"_s << u"413"_s << QSize(142, 200);
    QTest::newRow("身份证") << 3 << u"260"_s << u"390"_s << QSize(133, 200);
    QTest::newRow("2吋") << 4 << u"413"_s << u"626"_s << QSize(131, 200);
    QTest::newRow("小2吋") << 5 << u"390"_s << u"567"_s << QSize(137, 200);
    QTest::newRow("自定义大小 restores the loaded size")
        << 0 << u"300"_s << u"400"_s << QSize(150, 200);
}

void TestStartSave::presetPickedFillsSizesAndPreview()
{
    QFETCH(int, item);
    AppUnderTest app;
    app.start();
    app.control<EditBox>(u"编辑框_生成照片的宽度"_s)->setText(u"500"_s);
    auto* sizes = app.control<QComboBox>(u"组合框_照片尺寸"_s);
    sizes->setFocus();
    // Choose the item with the keyboard, as a user of the list does.
    for (int i = sizes->currentIndex(); i < item; ++i)
        QTest::keyClick(sizes, Qt::Key_Down);
    if (item == 0) {
        QTest::keyClick(sizes, Qt::Key_Down);
        QTest::keyClick(sizes, Qt::Key_Up);
    }
    QCOMPARE(sizes->currentIndex(), item);
    QTEST(app.text(u"编辑框_生成照片的宽度"_s), "width");
    QTEST(app.text(u"编辑框_生成照片的高度"_s), "height");
    QTEST(app.geometryOf(u"画板_结果照片"_s).size(), "panel");
}

void TestStartSave::leavingASizeBoxRecomputes()
{
    AppUnderTest app;
    app.start();
    auto* width = app.control<EditBox>(u"编辑框_生成照片的宽度"_s);
    width->setFocus();
    width->selectAll();
    QTest::keyClicks(width, u"400"_s);
    QCOMPARE(app.geometryOf(u"画板_结果照片"_s).size(), QSize(150, 200)); // not while typing
    app.control<EditBox>(u"编辑框_生成照片的高度"_s)->setFocus();
    QCOMPARE(app.geometryOf(u"画板_结果照片"_s).size(), QSize(150, 150));
    QCOMPARE(app.geometryOf(u"图片框_数字"_s), QRect(7, 135, 70, 7));

    // A zero size leaves the preview as it was; the zero is still saved as typed.
    app.typeAndLeave(u"编辑框_生成照片的高度"_s, u"0"_s);
    QCOMPARE(app.geometryOf(u"画板_结果照片"_s).size(), QSize(150, 150));
    clickOk(app);
    QVERIFY(app.iniText().contains(u"photo_height=0\r\n"_s));
}

QTEST_MAIN(TestStartSave)
#include "tst_startsave.moc"
