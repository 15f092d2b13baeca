// The main window against the form's own description: every control and component with
// its kind, container, place, caption and look, the state at start, the radio groups and
// the keyboard order of both pages.

#include "app/datacomponent.h"
#include "app/fieldboxes.h"
#include "app/mainwindow.h"
#include "scripteddialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QVector3D>

using namespace Qt::StringLiterals;
using namespace lumacard;

namespace {

// Selects the checks for a row of kForm: isOfKind maps it to a widget class and captionOf to the
// place its text is read from. EditCombo and ListCombo are both QComboBox and differ in being
// editable. FontDialog, ColourDialog and DataPart are components without a place on a page, so
// only their class and parent are checked.
enum Kind {
    Tabs,
    Label,
    Edit,
    FileName,
    Check,
    Radio,
    Group,
    EditCombo,
    ListCombo,
    Button,
    Picture,
    Panel,
    Marker,
    Shape,
    FontDialog,
    ColourDialog,
    DataPart
};

// One row of kForm, the table that the tests go by. Values left empty switch a check off: an
// invalid QColor skips the colour, and a fontPixels of 0 skips the whole font.
struct Expected
{
    QStringView name;
    Kind kind;
    QStringView container; // empty: the window
    // Relative to the container, not to the window: kCustomRatio at (8, 12) lies inside
    // kRatioGroup.
    QRect geometry;
    QString text;   // caption; list items or tab captions one per line
    QColor ink;     // text colour, where the form gives one
    QColor paper;   // background colour
    int fontPixels; // 宋体 at this height; 0: the window's font
    // Compared only when fontPixels is above 0.
    bool bold;
};

// clang-format off
const Expected kForm[] = {
    {names::kTabs, Tabs, {}, QRect(8, 0, 656, 512),
     u"基本设置\n搜索与显示设置"_s,
     QColor(), QColor(), 0, false},
    {names::kDatabaseLabel, Label, names::kBasicPage, QRect(8, 34, 104, 24),
     u"数据库位置："_s,
     QColor(0, 0, 0), QColor(), 0, false},
    {names::kDatabaseBox, FileName, names::kBasicPage, QRect(120, 32, 296, 24),
     u""_s,
     QColor(), QColor(), 0, false},
    {names::kAutoCorrectCheck, Check, names::kBasicPage, QRect(432, 31, 200, 24),
     u"自动校正文本文件(*.csv,*.txt)"_s,
     QColor(0, 0, 0), QColor(), 0, false},
    {names::kTitleLabel, Label, names::kBasicPage, QRect(248, 64, 96, 24),
     u"自定义程序标题："_s,
     QColor(255, 0, 255), QColor(), 0, false},
    {names::kTitleBox, Edit, names::kBasicPage, QRect(344, 64, 264, 24),
     u""_s,
     QColor(0, 0, 0), QColor(255, 255, 255), 0, false},
    {names::kCameraPicture, Picture, names::kBasicPage, QRect(12, 73, 216, 176), u""_s, QColor(), QColor(), 0, false},
    {names::kVideoWidthLabel, Label, names::kBasicPage, QRect(244, 113, 196, 24),
     u"视频预览区的宽度(<=560):"_s,
     QColor(0, 0, 255), QColor(), 16, false},
    {names::kVideoWidthBox, Edit, names::kBasicPage, QRect(447, 115, 80, 20),
     u""_s,
     QColor(0, 0, 255), QColor(255, 255, 255), 14, false},
    {names::kVideoHeightLabel, Label, names::kBasicPage, QRect(244, 143, 199, 24),
     u"视频预览区的高度(<=420):"_s,
     QColor(0, 0, 255), QColor(), 16, false},
    {names::kVideoHeightBox, Edit, names::kBasicPage, QRect(448, 146, 80, 20),
     u""_s,
     QColor(0, 0, 255), QColor(255, 255, 255), 14, false},
    {names::kRatioNotice, Label, names::kBasicPage, QRect(536, 112, 104, 55),
     u"单反相机宽高比一般为3：2,其它的一般为4：3，请正确设置。"_s,
     QColor(255, 0, 255), QColor(), 0, false},
    {names::kRatioGroup, Group, names::kBasicPage, QRect(248, 168, 344, 40),
     u"视频的宽高比"_s,
     QColor(255, 0, 0), QColor(), 0, false},
    {names::kCustomRatio, Radio, names::kRatioGroup, QRect(8, 12, 104, 18),
     u"自定义宽高比"_s,
     QColor(0, 136, 255), QColor(), 0, false},
    {names::kRatio43, Radio, names::kRatioGroup, QRect(111, 12, 57, 18),
     u"4：3"_s,
     QColor(0, 136, 255), QColor(), 0, false},
    {names::kRatio32, Radio, names::kRatioGroup, QRect(175, 12, 73, 18),
     u"约3：2"_s,
     QColor(0, 136, 255), QColor(), 0, false},
    {names::kRatio169, Radio, names::kRatioGroup, QRect(251, 12, 51, 18),
     u"16：9"_s,
     QColor(0, 136, 255), QColor(), 0, false},
    {names::kPhotoNotice, Label, names::kBasicPage, QRect(20, 257, 388, 55),
     u"友情提醒:\n"
     u"1、照片的大小可以大于视频预览区！\n"
     u"2、视频的宽高比一般为4：3 ，具体还要参考产品说明！\n"
     u"3、此照片的精度为300DPI，可直接冲洗！"_s,
     QColor(255, 0, 0), QColor(), 0, false},
    {names::kAlgorithmLabel, Label, names::kBasicPage, QRect(48, 320, 112, 16),
     u"图像采样所用算法："_s,
     QColor(0, 136, 255), QColor(), 0, false},
    {names::kAlgorithmBox, EditCombo, names::kBasicPage, QRect(160, 320, 112, 20),
     u"相邻像素\n"
     u"双线性\n"
     u"样条\n"
     u"双三次\n"
     u"双三次2\n"
     u"Lanczos\n"
     u"方框\n"
     u"隐士\n"
     u"加重平衡\n"
     u"Sinc\n"
     u"黑人\n"
     u"贝塞尔\n"
     u"高斯\n"
     u"二次方\n"
     u"米切尔\n"
     u"CatRom"_s,
     QColor(0, 136, 255), QColor(255, 255, 255), 0, false},
    {names::kPhotoSizeBox, ListCombo, names::kBasicPage, QRect(61, 369, 128, 20),
     u"自定义大小\n"
     u"小1吋（2.2X3.2cm）\n"
     u"1吋（2.5X3.5cm）\n"
     u"身份证（2.2X3.3cm）\n"
     u"2吋（3.5X5.3cm）\n"
     u"小2吋（3.3X4.8）"_s,
     QColor(0, 0, 0), QColor(255, 255, 255), 0, false},
    {names::kPhotoWidthLabel, Label, names::kBasicPage, QRect(196, 359, 128, 24),
     u"生成照片的宽度:"_s,
     QColor(0, 0, 255), QColor(), 16, false},
    {names::kPhotoWidthBox, Edit, names::kBasicPage, QRect(324, 361, 80, 20),
     u""_s,
     QColor(0, 0, 255), QColor(255, 255, 255), 14, false},
    {names::kPhotoHeightLabel, Label, names::kBasicPage, QRect(196, 391, 128, 24),
     u"生成照片的高度:"_s,
     QColor(0, 0, 255), QColor(), 16, false},
    {names::kPhotoHeightBox, Edit, names::kBasicPage, QRect(324, 391, 80, 20),
     u""_s,
     QColor(0, 0, 255), QColor(255, 255, 255), 14, false},
    {names::kResultPanel, Panel, names::kBasicPage, QRect(455, 210, 150, 200),
     u""_s,
     QColor(), QColor(), 0, false},
    {names::kMarkMarker, Marker, names::kResultPanel, QRect(15, 190, 60, 6),
     u""_s,
     QColor(), QColor(), 0, false},
    {names::kMarkNotice, Label, names::kBasicPage, QRect(408, 419, 232, 40),
     u"拖动照片上的数字，可以调整照片标记上的位置。"
     u"打不打标记及打什么标记在下一页中处理。（标记的字体颜色等不实时显示）"_s,
     QColor(255, 0, 255), QColor(), 0, false},
    {names::kFontButton, Button, names::kBasicPage, QRect(83, 424, 88, 24),
     u"设置标记字体"_s,
     QColor(), QColor(), 0, false},
    {names::kFromBottomLabel, Label, names::kBasicPage, QRect(181, 422, 48, 24),
     u"距底端\n(像素):"_s,
     QColor(0, 0, 255), QColor(), 12, false},
    {names::kFromBottomBox, Edit, names::kBasicPage, QRect(230, 422, 50, 20),
     u""_s,
     QColor(0, 0, 255), QColor(255, 255, 255), 0, false},
    {names::kFromLeftLabel, Label, names::kBasicPage, QRect(293, 421, 48, 24),
     u"距左边\n(像素):"_s,
     QColor(0, 0, 255), QColor(), 12, false},
    {names::kFromLeftBox, Edit, names::kBasicPage, QRect(345, 421, 50, 20),
     u""_s,
     QColor(0, 96, 192), QColor(255, 255, 255), 0, false},
    {names::kNextButton, Button, names::kBasicPage, QRect(280, 456, 88, 24),
     u"下一步"_s,
     QColor(), QColor(), 0, false},
    {names::kFontDialog, FontDialog, {}, QRect(), u""_s, QColor(), QColor(), 0, false},
    {names::kTablesGroup, Group, names::kSearchPage, QRect(8, 16, 640, 128),
     u"你所选的数据库总共有如下的表："_s,
     QColor(0, 0, 0), QColor(), 0, false},
    {names::kFirstTableChoice, Radio, names::kTablesGroup, QRect(8, 16, 120, 24),
     u"单选框"_s,
     QColor(0, 0, 0), QColor(), 0, false},
    {names::kFieldsLabel, Label, names::kSearchPage, QRect(16, 152, 608, 64),
     u""_s,
     QColor(0, 0, 0), QColor(), 0, false},
    {names::kPhotoNameNotice, Label, names::kSearchPage, QRect(176, 225, 456, 20),
     u"生成照片的形式：xxx_yyy.jpg形式，如果后一个不设置，则自动取消中间的“_”。"_s,
     QColor(255, 0, 0), QColor(), 0, false},
    {names::kDisplayBox1, EditCombo, names::kSearchPage, QRect(270, 248, 100, 20),
     u""_s,
     QColor(0, 0, 0), QColor(255, 0, 0), 0, false},
    {names::kUnderscoreLabel, Label, names::kSearchPage, QRect(371, 248, 16, 20),
     u"_"_s,
     QColor(255, 0, 0), QColor(), 0, false},
    {names::kDisplayBox2, EditCombo, names::kSearchPage, QRect(388, 248, 100, 20),
     u""_s,
     QColor(0, 0, 0), QColor(255, 0, 0), 0, false},
    {names::kJpgLabel, Label, names::kSearchPage, QRect(491, 248, 40, 20),
     u".jpg"_s,
     QColor(255, 0, 0), QColor(), 0, false},
    {names::kSearchPicture, Picture, names::kSearchPage, QRect(9, 266, 176, 192), u""_s, QColor(), QColor(), 0, false},
    {names::kSearchPictureCaption, Label, names::kSearchPicture, QRect(14, 0, 152, 20),
     u"请设置可以进行的搜索项目"_s,
     QColor(255, 0, 255), QColor(), 0, false},
    {names::kFolderLabel, Label, names::kSearchPage, QRect(272, 281, 40, 24),
     u"照片以"_s,
     QColor(0, 0, 255), QColor(), 0, false},
    {names::kDisplayBox3, EditCombo, names::kSearchPage, QRect(312, 281, 100, 20),
     u""_s,
     QColor(0, 0, 0), QColor(0, 0, 255), 0, false},
    {names::kFolderNotice, Label, names::kSearchPage, QRect(416, 279, 208, 24),
     u"建立文件夹分类存放,或者留空(删除)。"_s,
     QColor(0, 0, 255), QColor(), 0, false},
    {names::kDisplayBanner, Label, names::kSearchPage, QRect(208, 312, 408, 24),
     u"设置下面的列表框，以用于显示。不需要的请留空（删除）。"_s,
     QColor(255, 255, 255), QColor(0, 96, 192), 12, true},
    {names::kDisplayBox4, EditCombo, names::kSearchPage, QRect(204, 347, 100, 20),
     u""_s,
     QColor(0, 0, 0), QColor(0, 255, 0), 0, false},
    {names::kDisplayBox5, EditCombo, names::kSearchPage, QRect(362, 347, 100, 20),
     u""_s,
     QColor(0, 0, 0), QColor(0, 255, 0), 0, false},
    {names::kDisplayBox6, EditCombo, names::kSearchPage, QRect(520, 347, 100, 20),
     u""_s,
     QColor(0, 0, 0), QColor(0, 255, 0), 0, false},
    {names::kSearchBox1, EditCombo, names::kSearchPage, QRect(50, 355, 100, 20),
     u""_s,
     QColor(0, 0, 0), QColor(255, 0, 255), 0, false},
    {names::kDisplayBox7, EditCombo, names::kSearchPage, QRect(203, 378, 100, 20),
     u""_s,
     QColor(0, 0, 0), QColor(0, 255, 0), 0, false},
    {names::kDisplayBox8, EditCombo, names::kSearchPage, QRect(309, 378, 100, 20),
     u""_s,
     QColor(0, 0, 0), QColor(0, 255, 0), 0, false},
    {names::kDisplayBox9, EditCombo, names::kSearchPage, QRect(415, 378, 100, 20),
     u""_s,
     QColor(0, 0, 0), QColor(0, 255, 0), 0, false},
    {names::kDisplayBox10, EditCombo, names::kSearchPage, QRect(523, 378, 100, 20),
     u""_s,
     QColor(0, 0, 0), QColor(255, 0, 0), 0, false},
    {names::kSearchBox2, EditCombo, names::kSearchPage, QRect(50, 380, 100, 20),
     u""_s,
     QColor(0, 0, 0), QColor(255, 0, 255), 0, false},
    {names::kDisplayRule, Shape, names::kSearchPage, QRect(200, 406, 424, 2),
     u""_s,
     QColor(), QColor(0, 96, 192), 0, false},
    {names::kSearchBox3, EditCombo, names::kSearchPage, QRect(50, 406, 100, 20),
     u""_s,
     QColor(0, 0, 0), QColor(255, 0, 255), 0, false},
    {names::kMarkFieldLabel, Label, names::kSearchPage, QRect(200, 416, 72, 24),
     u"照片上打上这个标记："_s,
     QColor(255, 0, 0), QColor(), 12, true},
    {names::kMarkFieldBox, EditCombo, names::kSearchPage, QRect(272, 416, 100, 20),
     u""_s,
     QColor(0, 0, 0), QColor(255, 0, 0), 0, false},
    {names::kOkButton, Button, names::kSearchPage, QRect(299, 464, 88, 24),
     u"确定"_s,
     QColor(), QColor(), 0, false},
    {names::kCancelButton, Button, names::kSearchPage, QRect(400, 463, 88, 24), u"取消"_s, QColor(), QColor(), 0, false},
    {names::kColourDialog, ColourDialog, {}, QRect(), u""_s, QColor(), QColor(), 0, false},

    // The data components of the program; the window only owns them.
    {names::kConnection, DataPart, {}, QRect(), {}, QColor(), QColor(), 0, false},
    {names::kRecordset, DataPart, {}, QRect(), {}, QColor(), QColor(), 0, false},
    {names::kSpreadsheetApplication, DataPart, {}, QRect(), {}, QColor(), QColor(), 0, false},
    {names::kWorkbook, DataPart, {}, QRect(), {}, QColor(), QColor(), 0, false},
};
// clang-format on

bool near(QColor a, QColor b)
{
    // The three channel differences are added up: (255, 0, 0) against (240, 10, 10) gives 15 + 10
    // + 10 = 35, which still counts as near.
    return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue()) <= 48;
}

// Whether some pixel shows the colour, fully or blended at least halfway into the widget's
// background (thin glyph strokes are anti-aliased).
bool rendersColour(QWidget* widget, QColor colour)
{
    const QImage image = widget->grab().toImage();
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    }
    // The most frequent pixel value is taken as the background. The start value 0 normally has no
    // pixels, so the first entry replaces it. This needs a widget whose text covers less area than
    // its plain ground.
    QRgb background = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > counts.value(background))
            background = it.key();
    }
    const QVector3D from(qRed(background), qGreen(background), qBlue(background));
    // Colours are handled as points in RGB space, with the background as origin and the wanted
    // colour as the direction to look in.
    const QVector3D towards = QVector3D(colour.red(), colour.green(), colour.blue()) - from;
    // The wanted colour is the background itself: it is visibly there, and the division by the
    // squared length below would have nothing to divide by.
    if (towards.length() < 1)
        return true;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const QVector3D seen = QVector3D(qRed(it.key()), qGreen(it.key()), qBlue(it.key())) - from;
        // The share is how far the pixel lies on the way from background to colour. For red on
        // white, a pixel (255, 100, 100) has gone 155 of 255, about 0.61, and counts; (255, 160,
        // 160) has gone 95 of 255, about 0.37, and does not. The second test rejects pixels that
        // lie more than 40 off that line, such as those of another colour.
        const float share = QVector3D::dotProduct(seen, towards) / towards.lengthSquared();
        if (share >= 0.5f && (seen - share * towards).length() <= 40)
            return true;
    }
    return false;
}

// Gives the text in the form that Expected::text uses, with tab captions and list items one per
// line. The casts are not checked, so isOfKind must have confirmed the kind first, as controls()
// does.
QString captionOf(QObject* control, Kind kind)
{
    switch (kind) {
    case Tabs: {
        auto* tabs = qobject_cast<QTabWidget*>(control);
        QStringList captions;
        for (int i = 0; i < tabs->count(); ++i)
            captions << tabs->tabText(i);
        return captions.join(u'\n');
    }
    case Label:
        return qobject_cast<QLabel*>(control)->text();
    case Edit:
        return qobject_cast<QLineEdit*>(control)->text();
    case FileName:
        return qobject_cast<FileNameEdit*>(control)->fileName();
    case Check:
    case Radio:
    case Button:
        // The three kinds share QAbstractButton, which holds the text.
        return qobject_cast<QAbstractButton*>(control)->text();
    case Group:
        return qobject_cast<QGroupBox*>(control)->title();
    case EditCombo:
    case ListCombo: {
        auto* combo = qobject_cast<QComboBox*>(control);
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        return items.join(u'\n');
    }
    // Kinds without a caption give a null string, which compares equal to the empty text in their
    // rows.
    default:
        return {};
    }
}

// Tests the class through qobject_cast, so subclasses pass too. Where one kind's class derives
// from another's, the narrower one has to be ruled out by hand.
bool isOfKind(QObject* control, Kind kind)
{
    switch (kind) {
    case Tabs:
        return qobject_cast<QTabWidget*>(control);
    case Label:
        // A MarkMarker is a QLabel as well and would otherwise pass as an ordinary label.
        return qobject_cast<QLabel*>(control) && !qobject_cast<MarkMarker*>(control);
    case Edit:
        return qobject_cast<EditBox*>(control);
    case FileName:
        return qobject_cast<FileNameEdit*>(control);
    case Check:
        return qobject_cast<QCheckBox*>(control);
    case Radio:
        return qobject_cast<QRadioButton*>(control);
    case Group:
        return qobject_cast<QGroupBox*>(control);
    case EditCombo:
    case ListCombo: {
        auto* combo = qobject_cast<QComboBox*>(control);
        // The null check comes first, since isEditable is called on the result. The comparison
        // then demands an editable box for EditCombo and a fixed list for ListCombo.
        return combo && combo->isEditable() == (kind == EditCombo);
    }
    case Button:
        return qobject_cast<QPushButton*>(control);
    case Picture:
        return qobject_cast<QLabel*>(control);
    case Panel:
        return qobject_cast<ResultPanel*>(control);
    case Marker:
        return qobject_cast<MarkMarker*>(control);
    case Shape:
        // QLabel derives from QFrame, so without the second cast each label would pass as a shape.
        return qobject_cast<QFrame*>(control) && !qobject_cast<QLabel*>(control);
    case FontDialog:
        return qobject_cast<FontDialogComponent*>(control);
    case ColourDialog:
        return qobject_cast<ColourDialogComponent*>(control);
    case DataPart:
        // The class alone is not enough: the component must also have been given a reader.
        if (auto* component = qobject_cast<DataComponent*>(control))
            return component->reader() != nullptr;
        return false;
    }
    return false;
}

// Whether the control draws text in the colour; an empty box or label is given some text
// for the look and emptied again.
bool drawsTextIn(QWidget* control, Kind kind, QColor colour)
{
    const QString sample = u"88测试"_s;
    auto* label = qobject_cast<QLabel*>(control);
    auto* edit = qobject_cast<QLineEdit*>(control);
    auto* combo = qobject_cast<QComboBox*>(control);
    // A label is filled only when it is empty, but an Edit or EditCombo is filled whatever it
    // holds and is left empty afterwards. Use this only on boxes whose text may be lost. Other
    // kinds are looked at as they are.
    const bool fill =
        (kind == Label && label->text().isEmpty()) || kind == Edit || kind == EditCombo;
    if (fill) {
        if (label)
            label->setText(sample);
        else if (edit)
            edit->setText(sample);
        else if (combo)
            combo->setEditText(sample);
    }
    const bool seen = rendersColour(control, colour);
    // The window is shared by several tests, so the sample must not stay behind. For a combo box
    // only the edit text was changed, never its items.
    if (fill) {
        if (label)
            label->clear();
        else if (edit)
            edit->clear();
        else if (combo)
            combo->setEditText({});
    }
    return seen;
}

// Records who has the focus, then presses Tab, and repeats this. The list therefore begins with
// the starting control and has as many entries as presses. The focus widget is that of the whole
// application, so the window must be active, as tabOrder ensures.
QStringList focusSequence(MainWindow& window, QStringView first, int presses)
{
    window.control<QWidget>(first)->setFocus(Qt::TabFocusReason);
    QStringList names;
    for (int i = 0; i < presses; ++i) {
        QWidget* focused = QApplication::focusWidget();
        // The focus may sit on an unnamed child inside a control; the nearest named ancestor then
        // stands for it. Two focus stops that lead to the same ancestor give its name twice, as
        // with kDatabaseBox in tabOrder_data.
        while (focused && focused->objectName().isEmpty())
            focused = focused->parentWidget();
        names << (focused ? focused->objectName() : u"(none)"_s);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    return names;
}

} // namespace

// Tests that only look at the window share m_window, which initTestCase completes and shows. Tests
// that type, click or depend on the state at start make a MainWindow of their own, so they neither
// disturb the shared one nor depend on the order of the tests.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void controls_data();
    void controls();
    void onlyTheFormsControlsAreThere();
    void window();
    void initialState();
    void comboBoxesTakeTypedTextOnlyWhereEditable();
    void radioButtonsAreExclusiveWithinTheirContainer();
    void tabOrder_data();
    void tabOrder();
    void searchPageIsThereWhenFirstShown();
    void picturesAreShown();
    void labelsShowMarkupAsText();
    void unknownNameStopsTheProgram();

private:
    MainWindow m_window;
};

void TestMainWindow::initTestCase()
{
    // Run again by unknownNameStopsTheProgram: look the name up and stop there.
    if (const QString name = qEnvironmentVariable("LUMACARD_LOOK_UP"); !name.isEmpty())
        m_window.control<QWidget>(name);
    // Without this call, the rows for the search page would look for controls that do not exist
    // yet, since the window opens on the first page.
    m_window.buildSearchPage(); // otherwise built when it is first shown
    m_window.show();
    // The tests after this read geometry and painted pixels, so the window has to be on the screen
    // first.
    QVERIFY(QTest::qWaitForWindowExposed(&m_window));
}

void TestMainWindow::controls_data()
{
    // A row carries its index in kForm and not the Expected itself, which would have to be
    // registered with Qt's type system to be a test column.
    QTest::addColumn<int>("row");
    // Guards the table against a row lost or added by accident; a deliberate change to kForm has
    // to change this number too.
    QCOMPARE(std::size(kForm), 69u);
    for (int i = 0; i < int(std::size(kForm)); ++i)
        QTest::newRow(qPrintable(kForm[i].name.toString())) << i;
}

void TestMainWindow::controls()
{
    QFETCH(int, row);
    const Expected& e = kForm[row];

    // findChild gives null for an unknown name, so a missing control fails its own row only.
    // MainWindow::control would stop the whole program, as unknownNameStopsTheProgram demands.
    QObject* control = m_window.findChild<QObject*>(e.name.toString());
    QVERIFY2(control, "no object of this name in the window");
    // Has to come before captionOf, which relies on the class being right. On failure the message
    // shows the actual class.
    QVERIFY2(isOfKind(control, e.kind), control->metaObject()->className());
    // These are not widgets on a page, so being owned by the window is the last thing to check;
    // the casts to QWidget below do not apply to them.
    if (e.kind == FontDialog || e.kind == ColourDialog || e.kind == DataPart) {
        QCOMPARE(control->parent(), &m_window);
        return;
    }

    auto* widget = qobject_cast<QWidget*>(control);
    auto* tabs = m_window.control<QTabWidget>(names::kTabs);
    // The two pages are found by their tab index, 0 for the basic page and 1 for the search page.
    // An empty container means the window, and any other one is looked up by name.
    QWidget* container = e.container == names::kBasicPage    ? tabs->widget(0)
                         : e.container == names::kSearchPage ? tabs->widget(1)
                         : e.container.isEmpty()
                             ? &m_window
                             : m_window.findChild<QWidget*>(e.container.toString());
    QVERIFY(container);
    // The direct parent is compared, not just some ancestor, because the geometry in the next
    // check is relative to it.
    QCOMPARE(widget->parentWidget(), container);
    QCOMPARE(widget->geometry(), e.geometry);
    QCOMPARE(captionOf(control, e.kind), e.text);
    QVERIFY(widget->isVisibleTo(&m_window) || e.container == names::kSearchPage ||
            container != tabs->widget(1));
    QVERIFY(widget->isEnabled());

    // The bold flag and the family count only for rows that give a height; the other rows say
    // nothing about the font.
    if (e.fontPixels > 0) {
        QCOMPARE(widget->font().family(), u"宋体"_s);
        QCOMPARE(widget->font().pixelSize(), e.fontPixels);
        QCOMPARE(widget->font().bold(), e.bold);
    }
    if (e.paper.isValid()) {
        const QImage image = widget->grab().toImage();
        // Samples one pixel near the left edge at half height, e.g. (4, 10) in a box of 100 x 20
        // and (4, 1) in kDisplayRule, which is 424 x 2. qMin keeps the point inside a widget
        // narrower than five pixels.
        const QColor seen = image.pixelColor(qMin(4, image.width() - 1), image.height() / 2);
        QVERIFY2(near(seen, e.paper), qPrintable(u"background "_s + seen.name()));
    }
    if (e.ink.isValid()) {
        // Judges the painted pixels and not the palette, so a colour that is set but not used in
        // painting fails.
        QVERIFY2(drawsTextIn(widget, e.kind, e.ink), qPrintable(u"no text in "_s + e.ink.name()));
    }
}

// Nothing in the window, on a page or in a container control that the form does not list.
void TestMainWindow::onlyTheFormsControlsAreThere()
{
    // The names form one flat list: this test asks only whether a child is listed at all, while
    // controls() checks that it sits in the right container.
    QStringList expected;
    QList<QObject*> containers{&m_window};
    const auto* tabs = m_window.control<QTabWidget>(names::kTabs);
    containers << tabs->widget(0) << tabs->widget(1);
    for (const Expected& e : kForm) {
        expected << e.name.toString();
        // Pictures and panels count as containers because some hold further controls:
        // kSearchPicture holds its caption, and kResultPanel holds the marker.
        if (e.kind == Group || e.kind == Picture || e.kind == Panel)
            containers << m_window.findChild<QObject*>(e.name.toString());
    }
    // Only direct children are visited, so the inner parts of a combo box or of the tab control
    // itself need no rows. Children that are not widgets are included, and one without a name
    // fails, as the empty name is not in the list.
    for (QObject* container : containers) {
        for (QObject* child : container->children())
            QVERIFY2(expected.contains(child->objectName()),
                     qPrintable(container->objectName() + u": "_s + child->objectName() + u" "_s +
                                QString::fromLatin1(child->metaObject()->className())));
    }
}

void TestMainWindow::window()
{
    QCOMPARE(m_window.windowTitle(), u"lumacard.ini设置程序"_s);
    QCOMPARE(m_window.pos(), QPoint(50, 50));
    // Fixed size, with room for the tab control and for every page's controls.
    QCOMPARE(m_window.minimumSize(), m_window.maximumSize());
    const QRect tabs = m_window.control<QWidget>(names::kTabs)->geometry();
    QVERIFY(m_window.rect().contains(tabs));
    auto* pages = m_window.control<QTabWidget>(names::kTabs);
    for (int page = 0; page < 2; ++page) {
        pages->setCurrentIndex(page); // a page gets its size when it is shown
        QWidget* area = pages->widget(page);
        // Only direct children, since a child's geometry is relative to its own parent and can be
        // compared with the page's rectangle for these alone.
        for (QWidget* child : area->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            QVERIFY2(area->rect().contains(child->geometry()),
                     qPrintable(child->objectName() + QDebug::toString(area->rect())));
    }
    // The window is shared, so it is put back on its first page.
    pages->setCurrentIndex(0);
}

void TestMainWindow::initialState()
{
    // A window of its own, which no other test has clicked or typed in. Controls of the search
    // page are looked up below without turning to that page, so control() must be able to supply
    // them at this point.
    MainWindow fresh;
    QCOMPARE(fresh.control<QTabWidget>(names::kTabs)->currentIndex(), 0);

    QVERIFY(fresh.control<QRadioButton>(names::kCustomRatio)->isChecked());
    for (QStringView name : {names::kRatio43, names::kRatio32, names::kRatio169})
        QVERIFY(!fresh.control<QRadioButton>(name)->isChecked());
    QVERIFY(fresh.control<QCheckBox>(names::kAutoCorrectCheck)->isChecked());

    auto* firstChoice = fresh.control<QRadioButton>(names::kFirstTableChoice);
    QVERIFY(!firstChoice->isChecked());
    QCOMPARE(firstChoice->property("tag").toString(), u"1"_s);

    auto* algorithm = fresh.control<QComboBox>(names::kAlgorithmBox);
    // QComboBox by default selects the first item added to an empty list, so -1 with an empty text
    // does not come about by itself once the list is filled.
    QCOMPARE(algorithm->currentIndex(), -1);
    QCOMPARE(algorithm->currentText(), QString());
    // Each item carries its position as data: 双线性, second in the list, has 1.
    for (int i = 0; i < algorithm->count(); ++i)
        QCOMPARE(algorithm->itemData(i).toInt(), i);

    auto* photoSize = fresh.control<QComboBox>(names::kPhotoSizeBox);
    QCOMPARE(photoSize->currentIndex(), 0);
    QCOMPARE(photoSize->currentText(), u"自定义大小"_s);

    // kForm has the same number of editable boxes on the search page: ten kDisplayBox, three
    // kSearchBox and kMarkFieldBox. They start without items and without text.
    QCOMPARE(kFieldBoxes.size(), 14u);
    for (const FieldBox& box : kFieldBoxes) {
        auto* field = fresh.control<QComboBox>(box.name);
        QCOMPARE(field->count(), 0);
        QCOMPARE(field->currentText(), QString());
    }
    for (const Expected& e : kForm) {
        // Goes by the kind in kForm, so a new edit row is covered at once. The file name box has a
        // kind of its own and is checked separately below.
        if (e.kind == Edit)
            QVERIFY2(fresh.control<EditBox>(e.name)->text().isEmpty(),
                     qPrintable(e.name.toString()));
    }
    auto* fileName = fresh.control<FileNameEdit>(names::kDatabaseBox);
    QVERIFY(fileName->fileName().isEmpty());
    QCOMPARE(fileName->font().family(), u"MS Sans Serif"_s);

    auto* marker = fresh.control<MarkMarker>(names::kMarkMarker);
    QCOMPARE(marker->cursor().shape(), Qt::PointingHandCursor);
    // With no background filled in, the panel shows around the digits of the marker that lies on
    // it.
    QVERIFY(!marker->autoFillBackground());
}

void TestMainWindow::comboBoxesTakeTypedTextOnlyWhereEditable()
{
    MainWindow fresh;
    fresh.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fresh));

    // One box with an empty list and one with sixteen items. The keys are sent to the box itself,
    // so kDisplayBox1 gets them although its page is not the one on show.
    for (QStringView name : {names::kDisplayBox1, names::kAlgorithmBox}) {
        auto* combo = fresh.control<QComboBox>(name);
        const int items = combo->count();
        combo->setFocus();
        QTest::keyClicks(combo, u"StudentNo"_s);
        // By default, Return in an editable QComboBox adds the typed text to the list, which the
        // comparison of the counts below would reveal.
        QTest::keyClick(combo, Qt::Key_Return);
        QCOMPARE(combo->currentText(), u"StudentNo"_s);
        QCOMPARE(combo->count(), items); // typing adds no item
        // The selection is made in the inner line edit, and the box passes the Delete key on to
        // it, which empties the text.
        combo->lineEdit()->selectAll();
        QTest::keyClick(combo, Qt::Key_Delete);
        QCOMPARE(combo->currentText(), QString());
    }

    auto* photoSize = fresh.control<QComboBox>(names::kPhotoSizeBox);
    photoSize->setFocus();
    QTest::keyClicks(photoSize, u"abc"_s);
    // In a fixed list, typing can at most jump to a matching item, so the text shown must still be
    // that of a listed item.
    QVERIFY(photoSize->currentIndex() >= 0);
    QCOMPARE(photoSize->currentText(), photoSize->itemText(photoSize->currentIndex()));
}

void TestMainWindow::radioButtonsAreExclusiveWithinTheirContainer()
{
    MainWindow fresh;
    auto* custom = fresh.control<QRadioButton>(names::kCustomRatio);
    auto* fourThree = fresh.control<QRadioButton>(names::kRatio43);
    auto* sixteenNine = fresh.control<QRadioButton>(names::kRatio169);
    auto* firstChoice = fresh.control<QRadioButton>(names::kFirstTableChoice);

    // Clicked first on purpose: the clicks in the ratio group that follow must leave it checked.
    firstChoice->click();
    fourThree->click();
    QVERIFY(fourThree->isChecked());
    QVERIFY(!custom->isChecked());
    QVERIFY(firstChoice->isChecked()); // another group
    sixteenNine->click();
    QVERIFY(!fourThree->isChecked());

    // A table choice added at run time joins the group of the first one.
    auto* copy = new QRadioButton(u"表2"_s, fresh.control<QGroupBox>(names::kTablesGroup));
    // Sharing the parent is all that ties the buttons together, since radio buttons with one
    // parent exclude each other in Qt. The group box also owns the new button, so it needs no
    // delete.
    copy->click();
    QVERIFY(!firstChoice->isChecked());
    QVERIFY(sixteenNine->isChecked());
}

void TestMainWindow::tabOrder_data()
{
    using namespace names;
    const auto order = [](std::initializer_list<QStringView> names) {
        QStringList list;
        for (QStringView name : names)
            list << name.toString();
        return list;
    };
    QTest::addColumn<int>("page");
    QTest::addColumn<QStringList>("order");
    // Each list ends where it began, which shows that the Tab key goes round in a circle.
    // kCustomRatio stands alone for its group, because Tab stops only at the checked button of an
    // exclusive group.
    QTest::newRow("basic settings")
        << 0
        << order({kDatabaseBox, kDatabaseBox, kAutoCorrectCheck, kTitleBox, kVideoWidthBox,
                  kVideoHeightBox, kCustomRatio, kAlgorithmBox, kPhotoSizeBox, kPhotoWidthBox,
                  kPhotoHeightBox, kFontButton, kFromBottomBox, kFromLeftBox, kNextButton, kTabs,
                  kDatabaseBox});
    // The search boxes come between kDisplayBox3 and kDisplayBox4, so the keyboard order differs
    // from the order of the rows in kForm.
    QTest::newRow("search and display")
        << 1
        << order({kFirstTableChoice, kDisplayBox1, kDisplayBox2, kDisplayBox3, kSearchBox1,
                  kSearchBox2, kSearchBox3, kDisplayBox4, kDisplayBox5, kDisplayBox6, kDisplayBox7,
                  kDisplayBox8, kDisplayBox9, kDisplayBox10, kMarkFieldBox, kOkButton,
                  kCancelButton, kTabs, kFirstTableChoice});
}

void TestMainWindow::tabOrder()
{
    QFETCH(int, page);
    QFETCH(QStringList, order);
    MainWindow fresh;
    // The page is chosen before the window is shown, since a control on a hidden page cannot take
    // the focus.
    fresh.control<QTabWidget>(names::kTabs)->setCurrentIndex(page);
    fresh.show();
    fresh.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&fresh));
    // The length of the expected list sets the number of presses: the 17 names of the basic page
    // mean 17 recorded stops.
    QCOMPARE(focusSequence(fresh, order.constFirst(), int(order.size())), order);
}

// The search page is built at its first showing: turning to it moves the focus into it and
// shows its controls as for a page built from the start.
void TestMainWindow::searchPageIsThereWhenFirstShown()
{
    MainWindow fresh;
    fresh.show();
    fresh.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&fresh));
    // Up to the page turn below, only controls of the basic page and the tab control are looked
    // up, so the lookup itself gives no reason to build the search page.
    QVERIFY(!fresh.isSearchPageBuilt());
    // The spy has to be connected before the page is turned, because a signal sent earlier would
    // not be counted.
    QSignalSpy built(&fresh, &MainWindow::searchPageBuilt);
    fresh.control<QWidget>(names::kNextButton)->setFocus(Qt::TabFocusReason);

    fresh.control<QTabWidget>(names::kTabs)->setCurrentIndex(1);
    QCOMPARE(built.count(), 1);
    QCOMPARE(QApplication::focusWidget(), fresh.control<QWidget>(names::kFirstTableChoice));
    for (const Expected& e : kForm) {
        if (e.container == names::kSearchPage)
            QVERIFY2(fresh.control<QWidget>(e.name)->isVisible(), qPrintable(e.name.toString()));
    }
    // The caption's container is kSearchPicture and not the page, so the loop above passes it
    // over.
    QVERIFY(fresh.control<QWidget>(names::kSearchPictureCaption)->isVisible());

    fresh.control<QTabWidget>(names::kTabs)->setCurrentIndex(0);
    fresh.control<QTabWidget>(names::kTabs)->setCurrentIndex(1);
    // Leaving the page and coming back must not build it a second time, so the count stays at 1.
    QCOMPARE(built.count(), 1);
}

void TestMainWindow::picturesAreShown()
{
    const struct
    {
        QString file;
        QSize size;
    } pictures[] = {{u"camera_frame.jpg"_s, {400, 300}},
                    {u"search_panel.jpg"_s, {165, 147}},
                    {u"mark_digits.jpg"_s, {91, 12}},
                    {u"portrait.jpg"_s, {150, 200}}};
    for (const auto& picture : pictures) {
        // The path points into the resources built into the program. A file that is missing or
        // cannot be decoded gives a null pixmap, which the next check reports by name.
        const QPixmap pixmap(u":/pictures/"_s + picture.file);
        QVERIFY2(!pixmap.isNull(), qPrintable(picture.file));
        QCOMPARE(pixmap.size(), picture.size);
    }
    for (QStringView box : {names::kCameraPicture, names::kSearchPicture, names::kMarkMarker})
        QVERIFY2(!m_window.control<QLabel>(box)->pixmap().isNull(), qPrintable(box.toString()));
    // The result panel is asked through its own picture() and not as a QLabel. As with the labels
    // above, this shows only that a picture is set, not which one.
    QVERIFY(!m_window.control<ResultPanel>(names::kResultPanel)->picture().isNull());
}

void TestMainWindow::labelsShowMarkupAsText()
{
    MainWindow fresh;
    auto* fields = fresh.control<QLabel>(names::kFieldsLabel);
    // The text mixes a tag, an escaped character and an image, which a QLabel left to detect the
    // format by itself could take for rich text.
    fields->setText(
        u"当前选中的表单有如下字段：  1.<b>姓名</b>  2.a&lt;b  3.<img src=\"x.png\">"_s);

    // A reference label that is forced to plain text. Font, colours, alignment, wrapping and size
    // are copied, so that only the reading of the text can make the two pictures differ.
    QLabel literal(fields->text());
    literal.setTextFormat(Qt::PlainText);
    literal.setFont(fields->font());
    literal.setPalette(fields->palette());
    literal.setAlignment(fields->alignment());
    literal.setWordWrap(fields->wordWrap());
    literal.resize(fields->size());
    const auto picture = [](QWidget* w) {
        // Both pictures are brought to one format without transparency, so the comparison sees the
        // colours alone.
        return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    QCOMPARE(picture(fields), picture(&literal));
}

void TestMainWindow::unknownNameStopsTheProgram()
{
    QProcess again;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The variable makes initTestCase of the second process look this name up. The process
    // inherits the rest of the environment, which it may need to start.
    environment.insert(u"LUMACARD_LOOK_UP"_s, u"编辑框_没有这个"_s);
    again.setProcessEnvironment(environment);
    // Runs this same program with only the test window(). Qt Test still calls initTestCase first,
    // and because this test is not selected there, the process does not start another one.
    again.start(QCoreApplication::applicationFilePath(), {u"window"_s});
    QVERIFY(again.waitForFinished(60000));
    // A fatal stop may appear as a crash or as an exit code other than 0, depending on the
    // platform, so either is accepted.
    QVERIFY(again.exitStatus() == QProcess::CrashExit || again.exitCode() != 0);
    // Qt Test prints in the local encoding: the ANSI code page on Windows.
    const QString said =
        QString::fromLocal8Bit(again.readAllStandardError() + again.readAllStandardOutput());
    QVERIFY2(said.contains(u"编辑框_没有这个"_s), qPrintable(said));
    // With the name in the output and no pass for window(), the process must have stopped at the
    // lookup and not gone on to the tests.
    QVERIFY(!said.contains(u"PASS   : TestMainWindow::window()"_s));
}

// Creates the QApplication before the test object, which is necessary because m_window is a widget
// and is constructed together with that object.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
