// The handlers of app/markui.cpp: photo size, preview and mark, driven through the window.

#include "apptest.h"

#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>

using namespace Qt::StringLiterals;
namespace names = lumacard::names;
using lumacard::EditBox;
using lumacard::FontChoice;
using lumacard::MessageAnswer;

// QTest::addColumn and QFETCH carry column values through Qt's meta-type system, so these column
// types of fontDialogs_data are declared to it.
Q_DECLARE_METATYPE(std::optional<lumacard::FontChoice>)
Q_DECLARE_METATYPE(std::optional<lumacard::ColorRef>)
Q_DECLARE_METATYPE(lumacard::photo::MarkSettings)

class TestMarkUi : public QObject
{
    Q_OBJECT

private slots:
    void presetPickedFillsSizesAndPreview_data();
    void presetPickedFillsSizesAndPreview();
    void leavingASizeBoxRecomputes();
    void ratioButtons_data();
    void ratioButtons();
    void widthFollowsOnlyWithARatio();
    void dragMarker_data();
    void dragMarker();
    void dragWithoutPreviewWritesNothing();
    void leavingADistanceBoxPlacesTheMarker();
    void fontDialogs_data();
    void fontDialogs();
};

void TestMarkUi::ratioButtons_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("width");
    QTest::addColumn<QString>("height");
    QTest::newRow("640 4:3") << names::kRatio43.toString() << u"640"_s << u"480"_s;
    QTest::newRow("640 about 3:2") << names::kRatio32.toString() << u"640"_s << u"425"_s;
    QTest::newRow("640 16:9") << names::kRatio169.toString() << u"640"_s << u"360"_s;
    QTest::newRow("321 4:3") << names::kRatio43.toString() << u"321"_s << u"240"_s;
    QTest::newRow("empty") << names::kRatio169.toString() << QString() << u"0"_s;
    QTest::newRow("not a number") << names::kRatio43.toString() << u"12abc"_s << u"9"_s;
}

void TestMarkUi::ratioButtons()
{
    QFETCH(QString, button);
    QFETCH(QString, width);
    AppUnderTest app;
    app.start();
    app.control<EditBox>(names::kVideoWidthBox)->setText(width);
    QCOMPARE(app.text(names::kVideoHeightBox), u"240"_s); // custom ratio: untouched
    QTest::mouseClick(app.control<QRadioButton>(button), Qt::LeftButton);
    QTEST(app.text(names::kVideoHeightBox), "height");
}

void TestMarkUi::widthFollowsOnlyWithARatio()
{
    AppUnderTest app;
    app.start();
    auto* width = app.control<EditBox>(names::kVideoWidthBox);
    QTest::mouseClick(app.control<QRadioButton>(names::kRatio43), Qt::LeftButton);
    QCOMPARE(app.text(names::kVideoHeightBox), u"240"_s);

    // Keystroke by keystroke.
    width->setFocus();
    width->selectAll();
    // Two keystrokes bring the width to 56, and 56 × 3 / 4 = 42; the next 0 makes it 560 and the
    // height 420. Checking in between shows that the height does not wait for the focus to leave
    // the box.
    QTest::keyClicks(width, u"56"_s);
    QCOMPARE(app.text(names::kVideoHeightBox), u"42"_s);
    QTest::keyClicks(width, u"0"_s);
    QCOMPARE(app.text(names::kVideoHeightBox), u"420"_s);

    // The height box has no handler.
    app.control<EditBox>(names::kVideoHeightBox)->setText(u"1"_s);
    QCOMPARE(width->text(), u"560"_s);

    // Back to the custom ratio: typing changes nothing, clicking 16:9 rewrites at once.
    QTest::mouseClick(app.control<QRadioButton>(names::kCustomRatio), Qt::LeftButton);
    // The 0 is appended to 560, so the width is now 5600 while the height keeps the 1 set above.
    // The click on 16:9 then works from the current text: 5600 × 9 / 16 = 3150.
    QTest::keyClicks(width, u"0"_s);
    QCOMPARE(app.text(names::kVideoHeightBox), u"1"_s);
    QTest::mouseClick(app.control<QRadioButton>(names::kRatio169), Qt::LeftButton);
    QCOMPARE(app.text(names::kVideoHeightBox), u"3150"_s);
}

// The preview shows a 300 × 400 photo as 150 × 200, so one marker pixel stands for two photo
// units. Dropped at 40,150 the marker is 40 × 2 = 80 from the left and (200 − 150 − 10) × 2 = 80
// from the bottom, measured from its lower edge. The position is not clamped: beyond an edge the
// distance becomes negative, such as −10 × 2 = −20.
void TestMarkUi::dragMarker_data()
{
    QTest::addColumn<QPoint>("by");
    QTest::addColumn<QRect>("dropped");
    QTest::addColumn<QString>("fromLeft");
    QTest::addColumn<QString>("fromBottom");
    QTest::newRow("to 40,150") << QPoint(30, -30) << QRect(40, 150, 100, 10) << u"80"_s << u"80"_s;
    QTest::newRow("past the left edge")
        << QPoint(-20, 0) << QRect(-10, 180, 100, 10) << u"-20"_s << u"20"_s;
    QTest::newRow("below the bottom")
        << QPoint(0, 20) << QRect(10, 200, 100, 10) << u"20"_s << u"-20"_s;
    QTest::newRow("click in place")
        << QPoint(0, 0) << QRect(10, 180, 100, 10) << u"20"_s << u"20"_s;
}

void TestMarkUi::dragMarker()
{
    QFETCH(QPoint, by);
    AppUnderTest app;
    app.start();
    // Half of 21 is cut to 10, so the marker sits where 20 would put it. The release writes the
    // distances back from the marker, which is why even a click without a move turns 21 into 20.
    app.typeAndLeave(names::kFromLeftBox, u"21"_s); // placed at left 10 all the same
    auto* marker = app.control<QWidget>(names::kMarkMarker);
    QCOMPARE(marker->geometry(), QRect(10, 180, 100, 10));

    const QPoint grip(5, 5);
    QTest::mousePress(marker, Qt::LeftButton, {}, grip);
    if (!by.isNull()) {
        // Mouse positions are relative to the marker, which moves along with the pointer. After
        // the first move the pointer is again at the grip inside the marker, so the second adds
        // just the remainder, and the two together make exactly by.
        QTest::mouseMove(marker, grip + by / 2);
        QTest::mouseMove(marker, grip + by - by / 2);
    }
    QTest::mouseRelease(marker, Qt::LeftButton, {},
                        marker->mapFromGlobal(marker->mapToGlobal(grip)));
    QTEST(marker->geometry(), "dropped");
    QTEST(app.text(names::kFromLeftBox), "fromLeft");
    QTEST(app.text(names::kFromBottomBox), "fromBottom");
}

// With a stored height of 0 there is no scale between preview and photo. The marker still follows
// the mouse, ten pixels to x = 25, but that position cannot be turned into photo units, so both
// distance boxes keep their 20.
void TestMarkUi::dragWithoutPreviewWritesNothing()
{
    AppUnderTest app;
    app.writeIni(u"[photo]\r\nphoto_height=0\r\n"_s);
    app.start();
    auto* marker = app.control<QWidget>(names::kMarkMarker);
    QTest::mousePress(marker, Qt::LeftButton, {}, QPoint(2, 2));
    QTest::mouseMove(marker, QPoint(12, 2));
    QTest::mouseRelease(marker, Qt::LeftButton, {}, QPoint(2, 2));
    QCOMPARE(marker->pos(), QPoint(25, 190));
    QCOMPARE(app.text(names::kFromLeftBox), u"20"_s);
    QCOMPARE(app.text(names::kFromBottomBox), u"20"_s);
}

void TestMarkUi::leavingADistanceBoxPlacesTheMarker()
{
    AppUnderTest app;
    app.start();
    // Typed distances are halved for the preview: 100 gives left 50, and 0 from the bottom puts
    // the 10 pixel high marker at 200 − 0 − 10 = 190.
    app.typeAndLeave(names::kFromLeftBox, u"100"_s);
    QCOMPARE(app.geometryOf(names::kMarkMarker).left(), 50);
    app.typeAndLeave(names::kFromBottomBox, u"0"_s);
    QCOMPARE(app.geometryOf(names::kMarkMarker), QRect(50, 190, 100, 10));
}

// The marker grows with the font: in the half-size preview it is half the font size high and ten
// times as wide, so size 40 gives 200 × 20. Its lower edge stays 10 pixels above the bottom of the
// panel, hence the top at 200 − 10 − 20 = 170, and at 175 for size 30. A background of −16777216
// stands for transparent.
void TestMarkUi::fontDialogs_data()
{
    QTest::addColumn<QString>("stored"); // the settings file at start
    QTest::addColumn<std::optional<FontChoice>>("font");
    QTest::addColumn<bool>("transparent");
    QTest::addColumn<std::optional<lumacard::ColorRef>>("colour"); // asked when not transparent
    QTest::addColumn<FontChoice>("initialFont");
    QTest::addColumn<lumacard::photo::MarkSettings>("mark");
    QTest::addColumn<QRect>("marker");
    QTest::addColumn<QString>("saved"); // what OK writes; empty: Cancel, which writes nothing

    const QRect atStart(10, 180, 100, 10);
    QTest::newRow("font chosen, transparent background")
        << QString() << std::optional(FontChoice{u"黑体"_s, 40, 255}) << true
        << std::optional<lumacard::ColorRef>() << FontChoice{u"宋体"_s, 20, 0}
        << lumacard::photo::MarkSettings{40, u"255"_s, u"黑体"_s, u"-16777216"_s}
        << QRect(10, 170, 200, 20)
        << u"照片字体大小=40\r\n照片字体颜色=255\r\n照片字体名称=黑体\r\n"
           u"照片文本背景颜色=-16777216\r\n"_s;
    // The stored colour abc is no number: the font dialog opens with colour 0, yet cancelling it
    // leaves the text abc in the settings and does not replace it with that 0.
    QTest::newRow("cancelled dialogs keep the values")
        << u"[photo]\r\n照片字体名称=楷体\r\n照片字体颜色=abc\r\n照片文本背景颜色=-16777216\r\n"_s
        << std::optional<FontChoice>() << false << std::optional<lumacard::ColorRef>()
        << FontChoice{u"楷体"_s, 20, 0}
        << lumacard::photo::MarkSettings{20, u"abc"_s, u"楷体"_s, u"-16777216"_s} << atStart
        << QString();
    QTest::newRow("background from the colour dialog")
        << QString() << std::optional<FontChoice>() << false
        << std::optional<lumacard::ColorRef>(0x00FF00) // green
        << FontChoice{u"宋体"_s, 20, 0}
        << lumacard::photo::MarkSettings{20, u"0"_s, u"宋体"_s, u"65280"_s} << atStart
        << u"照片文本背景颜色=65280\r\n"_s;
    QTest::newRow("a font not saved is dropped on Cancel")
        << QString() << std::optional(FontChoice{u"黑体"_s, 30, 0}) << true
        << std::optional<lumacard::ColorRef>() << FontChoice{u"宋体"_s, 20, 0}
        << lumacard::photo::MarkSettings{30, u"0"_s, u"黑体"_s, u"-16777216"_s}
        << QRect(10, 175, 150, 15) << QString();
}

// The font button: the font dialog, the question whether the background is transparent and,
// when it is not, the colour dialog; then OK writes what they gave, or Cancel nothing.
void TestMarkUi::fontDialogs()
{
    QFETCH(QString, stored);
    QFETCH(std::optional<FontChoice>, font);
    QFETCH(bool, transparent);
    QFETCH(std::optional<lumacard::ColorRef>, colour);
    QFETCH(FontChoice, initialFont);
    QFETCH(lumacard::photo::MarkSettings, mark);
    QFETCH(QString, saved);
    AppUnderTest app;
    if (!stored.isEmpty())
        app.writeIni(stored);
    const QByteArray before = app.iniBytes();
    app.start();
    // The dialogs are queued in the order the button opens them, and shown[0] to shown[2] below
    // rely on it. The colour dialog is queued only after a No, as a Yes must not open it.
    app.dialogs.expectFont(font);
    app.dialogs.expectMessage(transparent ? MessageAnswer::Yes : MessageAnswer::No);
    if (!transparent)
        app.dialogs.expectColour(colour);
    QTest::mouseClick(app.control<QPushButton>(names::kFontButton), Qt::LeftButton);
    QVERIFY(app.dialogs.allAnswered());

    const auto& shown = app.dialogs.shown();
    QCOMPARE(shown[0].initialFont.name, initialFont.name);
    QCOMPARE(shown[0].initialFont.size, initialFont.size);
    QCOMPARE(shown[0].initialFont.colour, initialFont.colour);
    QCOMPARE(shown[1].text, u"文本背景颜色是否用透明色？"_s);
    QCOMPARE(shown[1].title, app.window->windowTitle());
    QCOMPARE(shown[1].buttons, lumacard::MessageButtons::YesNo);
    if (!transparent)
        QCOMPARE(shown[2].initialColour, -16777216);

    // The chosen values take effect in the window at once, before OK or Cancel; only the file
    // waits for OK.
    const auto& now = app.handlers->mark().markSettings();
    QCOMPARE(now.fontName, mark.fontName);
    QCOMPARE(now.fontSize, mark.fontSize);
    QCOMPARE(now.fontColour, mark.fontColour);
    QCOMPARE(now.background, mark.background);
    QTEST(app.geometryOf(names::kMarkMarker), "marker");

    if (saved.isEmpty()) {
        app.control<QPushButton>(names::kCancelButton)->click();
        QCOMPARE(QFile::exists(app.iniPath()), !stored.isEmpty());
        QCOMPARE(app.iniBytes(), before);
        return;
    }
    app.control<QPushButton>(names::kOkButton)->click();
    const QString ini = app.iniText();
    QVERIFY2(ini.contains(saved), qPrintable(ini));
}

// The panel is the photo scaled to a height of 200, with the width cut to a whole number: for 260
// × 378 it is 200 × 260 / 378 = 137.6, so 137.
void TestMarkUi::presetPickedFillsSizesAndPreview_data()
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

void TestMarkUi::presetPickedFillsSizesAndPreview()
{
    QFETCH(int, item);
    AppUnderTest app;
    app.start();
    app.control<EditBox>(names::kPhotoWidthBox)->setText(u"500"_s);
    auto* sizes = app.control<QComboBox>(names::kPhotoSizeBox);
    sizes->setFocus();
    // Choose the item with the keyboard, as a user of the list does.
    for (int i = sizes->currentIndex(); i < item; ++i)
        QTest::keyClick(sizes, Qt::Key_Down);
    // Item 0 is already current, so a change has to be made by going down one and up again. The
    // width then comes back as the loaded 300, not the 500 set above.
    if (item == 0) {
        QTest::keyClick(sizes, Qt::Key_Down);
        QTest::keyClick(sizes, Qt::Key_Up);
    }
    QCOMPARE(sizes->currentIndex(), item);
    QTEST(app.text(names::kPhotoWidthBox), "width");
    QTEST(app.text(names::kPhotoHeightBox), "height");
    QTEST(app.geometryOf(names::kResultPanel).size(), "panel");
}

void TestMarkUi::leavingASizeBoxRecomputes()
{
    AppUnderTest app;
    app.start();
    auto* width = app.control<EditBox>(names::kPhotoWidthBox);
    width->setFocus();
    width->selectAll();
    QTest::keyClicks(width, u"400"_s);
    QCOMPARE(app.geometryOf(names::kResultPanel).size(), QSize(150, 200)); // not while typing
    app.control<EditBox>(names::kPhotoHeightBox)->setFocus();
    // Both sides are now 400, so the panel's width limits the scale: 150 / 400 = 0.375. The
    // marker's left and height are 20 × 0.375 = 7.5, cut to 7, and its top agrees with (400 − 20 −
    // 20) × 0.375 = 135; taking two sevens from 150 would give 136.
    QCOMPARE(app.geometryOf(names::kResultPanel).size(), QSize(150, 150));
    QCOMPARE(app.geometryOf(names::kMarkMarker), QRect(7, 135, 70, 7));

    // A zero size leaves the preview as it was; the check on OK says so, and saving all the
    // same saves the zero as typed.
    app.typeAndLeave(names::kPhotoHeightBox, u"0"_s);
    QCOMPARE(app.geometryOf(names::kResultPanel).size(), QSize(150, 150));
    app.dialogs.expectAsk(u"仍然保存(&S)"_s);
    app.control<QPushButton>(names::kOkButton)->click();
    QVERIFY(app.dialogs.allAnswered());
    QVERIFY(app.dialogs.shown().last().text.contains(u"生成照片的高度“0”必须大于 0"_s));
    QVERIFY(app.iniText().contains(u"photo_height=0\r\n"_s));
}

QTEST_MAIN(TestMarkUi)
#include "tst_markui.moc"
