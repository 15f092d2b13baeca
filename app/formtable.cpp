/*
 * Creates the window's controls from one constant table, where each row gives a control's name,
 * kind, container, geometry, text and properties. buildForm() makes everything outside the search
 * page; buildSearchPage() makes the rest and needs the page widget that buildForm() created. The
 * tab control calls the caller's function once, just before the search page appears, which is the
 * last moment to fill it. Both passes walk the table in order, so a container's row must stand
 * before the rows inside it. Controls are found afterwards by object name, and the keyboard order
 * is linked once a pass has made its widgets.
 */
#include "app/formtable.h"

#include "app/controlnames.h"
#include "app/dialogcomponents.h"
#include "app/editbox.h"
#include "app/filenameedit.h"
#include "app/formfonts.h"
#include "app/markmarker.h"
#include "app/pictures.h"
#include "app/resultpanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QStyleOptionTabWidgetFrame>
#include <QStylePainter>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

#include <functional>
#include <utility>

using namespace Qt::StringLiterals;

namespace lumacard {

using namespace form;

namespace {

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kBlue{0, 0, 255};
constexpr Rgb kSkyBlue{0, 136, 255};
constexpr Rgb kSteelBlue{0, 96, 192};
constexpr Rgb kMagenta{255, 0, 255};
constexpr Rgb kGreen{0, 255, 0};
constexpr Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;
constexpr Qt::Alignment kCentre = Qt::AlignCenter;
constexpr Qt::Alignment kTopLeft = Qt::AlignLeft | Qt::AlignTop;

using namespace names;

// The pages of the tab control, in the order of its captions.
constexpr QStringView kPages[] = {kBasicPage, kSearchPage};

using enum Kind;

// clang-format off
const Control kControls[] = {
    {kTabs, Tabs, {}, {8, 0, 656, 512}, u"基本设置\n搜索与显示设置", Props()},

    // Basic settings page
    {kSettingsFileLine, Label, kBasicPage, {8, 6, 640, 20}, {}, Props().text(kRed)},
    {kDatabaseLabel, Label, kBasicPage, {8, 34, 104, 24}, u"数据库位置：",
     Props().text(kBlack).align(kRight)},
    {kDatabaseBox, FileNameEdit, kBasicPage, {120, 32, 296, 24}, {},
     Props().family(u"MS Sans Serif")},
    {kAutoCorrectCheck, CheckBox, kBasicPage, {432, 31, 200, 24},
     u"自动校正文本文件(*.csv,*.txt)", Props().text(kBlack).checked()},
    {kTitleLabel, Label, kBasicPage, {248, 64, 96, 24}, u"自定义程序标题：",
     Props().text(kMagenta).align(kRight)},
    {kTitleBox, EditBox, kBasicPage, {344, 64, 264, 24}, {}, Props().text(kBlack).on(kWhite)},
    {kCameraPicture, Picture, kBasicPage, {12, 73, 216, 176}, {}, Props().picture(u"camera_frame.jpg")},
    {kVideoWidthLabel, Label, kBasicPage, {244, 113, 196, 24}, u"视频预览区的宽度(<=560):",
     Props().text(kBlue).px(16)},
    {kVideoWidthBox, EditBox, kBasicPage, {447, 115, 80, 20}, {},
     Props().text(kBlue).on(kWhite).px(14)},
    {kVideoHeightLabel, Label, kBasicPage, {244, 143, 199, 24}, u"视频预览区的高度(<=420):",
     Props().text(kBlue).px(16)},
    {kVideoHeightBox, EditBox, kBasicPage, {448, 146, 80, 20}, {},
     Props().text(kBlue).on(kWhite).px(14)},
    {kRatioNotice, Label, kBasicPage, {536, 112, 104, 55},
     u"单反相机宽高比一般为3：2,其它的一般为4：3，请正确设置。",
     Props().text(kMagenta).wrap().framed(Relief::Notice)},
    {kRatioGroup, GroupBox, kBasicPage, {248, 168, 344, 40}, u"视频的宽高比",
     Props().text(kRed)},
    {kCustomRatio, Radio, kRatioGroup, {8, 12, 104, 18}, u"自定义宽高比",
     Props().text(kSkyBlue).checked()},
    {kRatio43, Radio, kRatioGroup, {111, 12, 57, 18}, u"4：3",
     Props().text(kSkyBlue)},
    {kRatio32, Radio, kRatioGroup, {175, 12, 73, 18}, u"约3：2",
     Props().text(kSkyBlue)},
    {kRatio169, Radio, kRatioGroup, {251, 12, 51, 18}, u"16：9",
     Props().text(kSkyBlue)},
    {kPhotoNotice, Label, kBasicPage, {20, 257, 388, 55},
     u"友情提醒:\n"
     u"1、照片的大小可以大于视频预览区！\n"
     u"2、视频的宽高比一般为4：3 ，具体还要参考产品说明！\n"
     u"3、此照片的精度为300DPI，可直接冲洗！", Props().text(kRed).wrap().framed(Relief::Notice)},
    {kAlgorithmLabel, Label, kBasicPage, {48, 320, 112, 16}, u"图像采样所用算法：",
     Props().text(kSkyBlue).align(kRight)},
    {kAlgorithmBox, EditableCombo, kBasicPage, {160, 320, 112, 20},
     u"相邻像素\n双线性\n样条\n双三次\n双三次2\nLanczos\n方框\n隐士\n"
     u"加重平衡\nSinc\n黑人\n贝塞尔\n高斯\n二次方\n米切尔\nCatRom",
     Props().text(kSkyBlue).on(kWhite)},
    {kPhotoSizeBox, ListCombo, kBasicPage, {61, 369, 128, 20},
     u"自定义大小\n小1吋（2.2X3.2cm）\n1吋（2.5X3.5cm）\n身份证（2.2X3.3cm）\n"
     u"2吋（3.5X5.3cm）\n小2吋（3.3X4.8）", Props().text(kBlack).on(kWhite).selected(0)},
    {kPhotoWidthLabel, Label, kBasicPage, {196, 359, 128, 24}, u"生成照片的宽度:",
     Props().text(kBlue).px(16)},
    {kPhotoWidthBox, EditBox, kBasicPage, {324, 361, 80, 20}, {},
     Props().text(kBlue).on(kWhite).px(14)},
    {kPhotoHeightLabel, Label, kBasicPage, {196, 391, 128, 24}, u"生成照片的高度:",
     Props().text(kBlue).px(16)},
    {kPhotoHeightBox, EditBox, kBasicPage, {324, 391, 80, 20}, {},
     Props().text(kBlue).on(kWhite).px(14)},
    {kResultPanel, ResultPanel, kBasicPage, {455, 210, 150, 200}, {},
     Props().on(kWhite).picture(u"portrait.jpg")},
    {kMarkMarker, MarkMarker, kResultPanel, {15, 190, 60, 6}, {},
     Props().picture(u"mark_digits.jpg")},
    {kMarkNotice, Label, kBasicPage, {408, 419, 232, 40},
     u"拖动照片上的数字，可以调整照片标记上的位置。打不打标记及打什么标记在下一页中处理。"
     u"（标记的字体颜色等不实时显示）", Props().text(kMagenta).wrap().framed(Relief::Notice)},
    {kFontButton, Button, kBasicPage, {83, 424, 88, 24}, u"设置标记字体", Props()},
    {kFromBottomLabel, Label, kBasicPage, {181, 422, 48, 24}, u"距底端\n(像素):",
     Props().text(kBlue).px(12).wrap()},
    {kFromBottomBox, EditBox, kBasicPage, {230, 422, 50, 20}, {},
     Props().text(kBlue).on(kWhite)},
    {kFromLeftLabel, Label, kBasicPage, {293, 421, 48, 24}, u"距左边\n(像素):",
     Props().text(kBlue).px(12).wrap()},
    {kFromLeftBox, EditBox, kBasicPage, {345, 421, 50, 20}, {},
     Props().text(kSteelBlue).on(kWhite)},
    {kNextButton, Button, kBasicPage, {280, 456, 88, 24}, u"下一步", Props()},
    {kFontDialog, FontDialog, {}, {}, {}, Props()},

    // Search and display page
    {kTablesGroup, GroupBox, kSearchPage, {8, 16, 640, 128}, u"你所选的数据库总共有如下的表：",
     Props().text(kBlack)},
    {kFirstTableChoice, Radio, kTablesGroup, {8, 16, 120, 24}, u"单选框", Props().text(kBlack).tag(u"1")},
    {kFieldsLabel, Label, kSearchPage, {16, 152, 608, 64}, {},
     Props().text(kBlack).align(kTopLeft).wrap()},
    {kCaptureNotice, Label, kSearchPage, {16, 190, 496, 30}, {},
     Props().text(kRed).align(kTopLeft).wrap().hidden()},
    {kSaveAsCsvButton, Button, kSearchPage, {520, 192, 104, 24}, u"另存为.csv文件",
     Props().hidden()},
    {kPhotoNameNotice, Label, kSearchPage, {176, 225, 456, 20},
     u"生成照片的形式：xxx_yyy.jpg形式，如果后一个不设置，则自动取消中间的“_”。",
     Props().text(kRed)},
    {kDisplayBox1, EditableCombo, kSearchPage, {270, 248, 100, 20}, {},
     Props().text(kBlack).on(kRed)},
    {kUnderscoreLabel, Label, kSearchPage, {371, 248, 16, 20}, u"_", Props().text(kRed)},
    {kDisplayBox2, EditableCombo, kSearchPage, {388, 248, 100, 20}, {},
     Props().text(kBlack).on(kRed)},
    {kJpgLabel, Label, kSearchPage, {491, 248, 40, 20}, u".jpg", Props().text(kRed)},
    {kSearchPicture, Picture, kSearchPage, {9, 266, 176, 192}, {},
     Props().framed(Relief::Border).picture(u"search_panel.jpg").pictureAt(5, 37)},
    {kSearchPictureCaption, Label, kSearchPicture, {14, 0, 152, 20}, u"请设置可以进行的搜索项目",
     Props().text(kMagenta).align(kCentre)},
    {kFolderLabel, Label, kSearchPage, {272, 281, 40, 24}, u"照片以", Props().text(kBlue)},
    {kDisplayBox3, EditableCombo, kSearchPage, {312, 281, 100, 20}, {},
     Props().text(kBlack).on(kBlue)},
    {kFolderNotice, Label, kSearchPage, {416, 279, 208, 24}, u"建立文件夹分类存放,或者留空(删除)。",
     Props().text(kBlue)},
    {kDisplayBanner, Label, kSearchPage, {208, 312, 408, 24},
     u"设置下面的列表框，以用于显示。不需要的请留空（删除）。",
     Props().text(kWhite).on(kSteelBlue).px(12).bold().align(kCentre).framed(Relief::Banner)},
    {kDisplayBox4, EditableCombo, kSearchPage, {204, 347, 100, 20}, {},
     Props().text(kBlack).on(kGreen)},
    {kDisplayBox5, EditableCombo, kSearchPage, {362, 347, 100, 20}, {},
     Props().text(kBlack).on(kGreen)},
    {kDisplayBox6, EditableCombo, kSearchPage, {520, 347, 100, 20}, {},
     Props().text(kBlack).on(kGreen)},
    {kSearchBox1, EditableCombo, kSearchPage, {50, 355, 100, 20}, {},
     Props().text(kBlack).on(kMagenta)},
    {kDisplayBox7, EditableCombo, kSearchPage, {203, 378, 100, 20}, {},
     Props().text(kBlack).on(kGreen)},
    {kDisplayBox8, EditableCombo, kSearchPage, {309, 378, 100, 20}, {},
     Props().text(kBlack).on(kGreen)},
    {kDisplayBox9, EditableCombo, kSearchPage, {415, 378, 100, 20}, {},
     Props().text(kBlack).on(kGreen)},
    {kDisplayBox10, EditableCombo, kSearchPage, {523, 378, 100, 20}, {},
     Props().text(kBlack).on(kRed)},
    {kSearchBox2, EditableCombo, kSearchPage, {50, 380, 100, 20}, {},
     Props().text(kBlack).on(kMagenta)},
    {kDisplayRule, Shape, kSearchPage, {200, 406, 424, 2}, {}, Props().on(kSteelBlue)},
    {kSearchBox3, EditableCombo, kSearchPage, {50, 406, 100, 20}, {},
     Props().text(kBlack).on(kMagenta)},
    {kMarkFieldLabel, Label, kSearchPage, {200, 416, 72, 24}, u"照片上打上这个标记：",
     Props().text(kRed).px(12).bold().wrap()},
    {kMarkFieldBox, EditableCombo, kSearchPage, {272, 416, 100, 20}, {},
     Props().text(kBlack).on(kRed)},
    {kOkButton, Button, kSearchPage, {299, 464, 88, 24}, u"确定", Props()},
    {kCancelButton, Button, kSearchPage, {400, 463, 88, 24}, u"取消", Props()},
    {kColourDialog, ColourDialog, {}, {}, {}, Props()},
};
// clang-format on

// Keyboard order of each page: top to bottom, left to right; the three search items
// on the left of the search page come before the display fields on its right.
const QStringView kBasicPageTabOrder[] = {
    kDatabaseBox,  kAutoCorrectCheck, kTitleBox,       kVideoWidthBox, kVideoHeightBox,
    kCustomRatio,  kRatio43,          kRatio32,        kRatio169,      kAlgorithmBox,
    kPhotoSizeBox, kPhotoWidthBox,    kPhotoHeightBox, kFontButton,    kFromBottomBox,
    kFromLeftBox,  kNextButton,
};
// The save button starts hidden but still has its place here; Qt passes over hidden widgets when
// the focus moves, so the order stays right whether it is shown or not.
const QStringView kSearchPageTabOrder[] = {
    kFirstTableChoice, kSaveAsCsvButton, kDisplayBox1,  kDisplayBox2,  kDisplayBox3, kSearchBox1,
    kSearchBox2,       kSearchBox3,      kDisplayBox4,  kDisplayBox5,  kDisplayBox6, kDisplayBox7,
    kDisplayBox8,      kDisplayBox9,     kDisplayBox10, kMarkFieldBox, kOkButton,    kCancelButton,
};

// Changes one role on a copy of the widget's palette and writes it back, so roles set earlier
// survive: an edit box gets Text first and then Base. An unset colour leaves the widget's own.
void setColour(QWidget* widget, QPalette::ColorRole role, const Rgb& rgb)
{
    if (!rgb.isSet())
        return;
    QPalette palette = widget->palette();
    palette.setColor(role, rgb.colour());
    widget->setPalette(palette);
}

void fillBackground(QWidget* widget, const Rgb& rgb)
{
    if (!rgb.isSet())
        return;
    setColour(widget, QPalette::Window, rgb);
    // Without this a child widget lets its parent show through, and the Window colour would not be
    // painted.
    widget->setAutoFillBackground(true);
}

// Splits a row's text into captions or list items. Empty lines are dropped, so a row with empty
// text gives an empty list and its combo box starts without items.
QStringList lines(QStringView text)
{
    QStringList result;
    for (auto line : text.tokenize(u'\n', Qt::SkipEmptyParts))
        result << line.toString();
    return result;
}

void applyRelief(QLabel* label, Relief relief)
{
    switch (relief) {
    case Relief::None:
        break;
    case Relief::Notice:
    case Relief::Border:
        label->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
        label->setIndent(0); // a framed label would otherwise indent by half an 'x'
        break;
    // The indent is left alone here: the banner's text is centred, and an indent has no effect on
    // centred text.
    case Relief::Banner:
        label->setFrameStyle(QFrame::WinPanel | QFrame::Raised);
        break;
    }
}

// Qt's raster engine hands a fill of more than about a hundred spans to a pool of threads;
// starting and waking them cost the window's first paint more than the fills themselves.
// Painted in bands of rows, every fill stays on this thread, with the same pixels. The bands
// reach a little beyond the area, over the half of a pen's width drawn outside it.
void paintInBands(QPainter& painter, const QRect& area, const std::function<void()>& paint)
{
    // An area 100 rows high starting at 0 is covered from -2 to 101, which takes four bands,
    // starting at -2, 30, 62 and 94.
    constexpr int kRowsPerBand = 32;
    const QRect covered = area.adjusted(-2, -2, 2, 2);
    for (int top = covered.top(); top <= covered.bottom(); top += kRowsPerBand) {
        // Each band needs the caller's clip back. Without save and restore the second band would
        // be intersected with the first, and nothing after the first band would be drawn.
        painter.save();
        // Intersecting keeps a clip the painter already has, such as the exposed region during a
        // paint event.
        painter.setClipRect(QRect(covered.left(), top, covered.width(), kRowsPerBand),
                            Qt::IntersectClip);
        // Runs once for each band, so the function must draw the same thing every time and must
        // not change state that the next call depends on.
        paint();
        painter.restore();
    }
}

// The picture either fitted into the box, or at its natural size at a given place (where
// other controls are laid over it).
void showPicture(QLabel* box, const Props& props)
{
    const QPixmap picture = formPicture(props.pictureFile.toString());
    box->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The area inside the frame. It depends on the box's size and relief, so both must be set
    // before this function is called.
    const QRect area = box->contentsRect();
    QPixmap content(area.size());
    // A new pixmap has undefined contents; the parts that the picture does not cover must let the
    // box's background show.
    content.fill(Qt::transparent);
    QPainter painter(&content);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // An x of zero or more means a fixed place at natural size; a negative x means the picture is
    // fitted.
    if (props.pictureOffset.x() >= 0) {
        // The offset counts from the box's outer corner but the pixmap begins inside the frame, so
        // the frame is subtracted. With a frame of 2 pixels, an offset of (5, 37) is drawn at (3,
        // 35).
        painter.drawPixmap(props.pictureOffset - area.topLeft(), picture);
    } else if (!picture.isNull()) {
        // The whole picture stays visible and keeps its proportions. A 400 by 300 picture in a 216
        // by 176 area becomes 216 by 162, with 7 transparent rows above and below.
        QRect fitted({}, picture.size().scaled(area.size(), Qt::KeepAspectRatio));
        fitted.moveCenter(QRect({}, area.size()).center());
        paintInBands(painter, fitted, [&] { painter.drawPixmap(fitted, picture); });
    }
    // The painter must let go of the pixmap before the label takes a copy of it.
    painter.end();
    box->setPixmap(content);
}

// Group boxes with the caption on the frame line, so that controls placed 12 pixels down
// sit below it.
QString groupBoxStyle(const Rgb& caption)
{
    // The style sheet always needs a colour for the caption, so a row without one gets black. Red
    // is inserted as #ff0000.
    const QColor colour = caption.isSet() ? caption.colour() : QColor(Qt::black);
    return uR"(QGroupBox { border: 2px groove palette(mid); margin-top: 6px; }
QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 6px;
                   padding: 0px 2px; color: %1; background-color: palette(window); })"_s.arg(
        colour.name());
}

// Tabs a little lower than the style's own, so that the pages keep the form's height.
class CompactTabBar : public QTabBar
{
public:
    using QTabBar::QTabBar;

protected:
    QSize tabSizeHint(int index) const override
    {
        QSize size = QTabBar::tabSizeHint(index);
        size.setHeight(fontMetrics().height() + 8);
        return size;
    }
};

// Calls `beforeSearchPageShown` once, before the search page is first shown (when the
// tab bar turns to it, before the tab control shows the page and moves the focus there).
class FormTabs : public QTabWidget
{
public:
    FormTabs(QWidget* parent, std::function<void()> beforeSearchPageShown)
        : QTabWidget(parent), m_beforeSearchPageShown(std::move(beforeSearchPageShown))
    {
        auto* bar = new CompactTabBar(this);
        // Connected before setTabBar() connects the tab control's own handling.
        connect(bar, &QTabBar::currentChanged, this, [this](int index) {
            // The function is moved out of the member before it runs, so a later switch to the
            // page, or one made while it is still running, finds the member empty and does not
            // call it again.
            if (index == kSearchPageIndex && m_beforeSearchPageShown)
                std::exchange(m_beforeSearchPageShown, {})();
        });
        setTabBar(bar);
    }

protected:
    // The pane's frame as QTabWidget paints it, in bands of rows (the frame's sides span the
    // page).
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter painter(this);
        QStyleOptionTabWidgetFrame option;
        initStyleOption(&option);
        // Limits the frame to the pane below the tabs; the tab bar is a widget of its own and
        // paints itself.
        option.rect = style()->subElementRect(QStyle::SE_TabWidgetTabPane, &option, this);
        paintInBands(painter, option.rect,
                     [&] { painter.drawPrimitive(QStyle::PE_FrameTabWidget, option); });
    }

private:
    std::function<void()> m_beforeSearchPageShown;
};

// Makes the widget for one row and applies what depends on its kind. Name, geometry, font, tag and
// visibility are the same for all kinds and are left to buildControls(). The parent owns the
// result. The two dialog kinds give null, so the caller has to handle them before calling.
QWidget* createWidget(const Control& c, QWidget* parent, QHash<QString, QWidget*>& containers,
                      const std::function<void()>& beforeSearchPageShown)
{
    const QString text = c.text.toString();
    switch (c.kind) {
    case Tabs: {
        auto* tabs = new FormTabs(parent, beforeSearchPageShown);
        const QStringList captions = lines(c.text);
        // The caption at each position belongs to the page name at the same position in kPages, so
        // a different number of them ends the program at once instead of leaving a page unnamed.
        if (captions.size() != qsizetype(std::size(kPages)))
            qFatal("buildForm: %s has a caption for each of its pages", qUtf8Printable(text));
        for (qsizetype page = 0; page < captions.size(); ++page) {
            // Needs no parent here, because addTab() hands the page over to the tab control.
            auto* pageWidget = new QWidget;
            pageWidget->setObjectName(kPages[page].toString());
            tabs->addTab(pageWidget, captions[page]);
            // The pages have no rows of their own, so they are registered here for the rows that
            // name them as their container.
            containers.insert(pageWidget->objectName(), pageWidget);
        }
        tabs->setCurrentIndex(0);
        return tabs;
    }
    case Label: {
        auto* label = new QLabel(text, parent);
        // Captions are shown as they are, also field names read from a database that
        // happen to look like markup.
        label->setTextFormat(Qt::PlainText);
        setColour(label, QPalette::WindowText, c.props.textColour);
        fillBackground(label, c.props.backgroundColour);
        label->setAlignment(c.props.alignment);
        label->setWordWrap(c.props.wraps);
        applyRelief(label, c.props.relief);
        return label;
    }
    case EditBox: {
        // The namespace is spelled out because the plain name here means the enumerator brought in
        // from Kind, not the class. The same goes for the other classes that share a name with a
        // kind.
        auto* edit = new lumacard::EditBox(parent);
        setColour(edit, QPalette::Text, c.props.textColour);
        setColour(edit, QPalette::Base, c.props.backgroundColour);
        return edit;
    }
    case FileNameEdit:
        return new lumacard::FileNameEdit(parent);
    case CheckBox:
    case Radio: {
        QAbstractButton* button =
            c.kind == Radio ? static_cast<QAbstractButton*>(new QRadioButton(text, parent))
                            : new QCheckBox(text, parent);
        setColour(button, QPalette::WindowText, c.props.textColour);
        // Radio buttons under the same parent exclude one another, so a choice in the ratio group
        // does not affect the choice of table in its own group.
        button->setChecked(c.props.isChecked);
        button->setStyleSheet(u"spacing: 3px;"_s);
        return button;
    }
    case GroupBox: {
        auto* group = new QGroupBox(text, parent);
        // The style sheet has a side effect: buildControls() finds it on the parent and then sets
        // the font directly on the controls inside the group.
        group->setStyleSheet(groupBoxStyle(c.props.textColour));
        return group;
    }
    case EditableCombo:
    case ListCombo: {
        auto* combo = new QComboBox(parent);
        combo->setEditable(c.kind == EditableCombo);
        // Text typed into an editable box and confirmed with Enter must not become a new item of
        // its list.
        combo->setInsertPolicy(QComboBox::NoInsert);
        const QStringList items = lines(c.text);
        // Each item carries its position as data, counted from 0. In the algorithm list 双线性 has 1
        // and Lanczos has 5, so inserting a line in the table's text shifts the numbers after it.
        for (int i = 0; i < items.size(); ++i)
            combo->addItem(items[i], i);
        // Has to follow the loop: adding the first item to an empty combo box selects that item,
        // which would override the row's own selection.
        combo->setCurrentIndex(c.props.selectedItem);
        setColour(combo, QPalette::Text, c.props.textColour);
        setColour(combo, QPalette::Base, c.props.backgroundColour);
        // A box that cannot be edited may be painted like a button by the style, so the same two
        // colours also go to the button roles.
        if (c.kind == ListCombo) {
            setColour(combo, QPalette::ButtonText, c.props.textColour);
            setColour(combo, QPalette::Button, c.props.backgroundColour);
        }
        return combo;
    }
    case Button:
        return new QPushButton(text, parent);
    case Picture: {
        auto* box = new QLabel(parent);
        applyRelief(box, c.props.relief);
        return box;
    }
    case ResultPanel: {
        auto* panel = new lumacard::ResultPanel(parent);
        panel->setPicture(formPicture(c.props.pictureFile.toString()));
        return panel;
    }
    case MarkMarker: {
        auto* marker = new lumacard::MarkMarker(parent);
        marker->setPixmap(formPicture(c.props.pictureFile.toString()));
        return marker;
    }
    case Shape: {
        // A plain filled strip: its size in the table is its whole look, so the rule of 424 by 2
        // pixels appears as a thin line.
        auto* bar = new QFrame(parent);
        bar->setFrameShape(QFrame::NoFrame);
        fillBackground(bar, c.props.backgroundColour);
        return bar;
    }
    case FontDialog:
    case ColourDialog:
        break;
    }
    return nullptr;
}

// A pixel size selects the form's font at that size, and bold counts only together with one.
// Without a size the parent's font is the base. A family named by the row goes in front of the
// base font's families, which remain as fallbacks: the database box asks for MS Sans Serif first
// and then for its parent's faces.
QFont fontFor(const Props& props, const QFont& inherited)
{
    QFont font = props.fontPixels > 0 ? formFont(props.fontPixels, props.isBold) : inherited;
    if (!props.fontFamily.isEmpty())
        font.setFamilies(
            installedFamilies(QStringList{props.fontFamily.toString()} + font.families()));
    return font;
}

// Links the named widgets in the given order. They must already exist in the window, so this runs
// after the pass that creates them; a name that is not found ends the program.
void setTabOrder(QWidget& window, const auto& names)
{
    QList<QWidget*> chain;
    for (QStringView name : names) {
        auto* widget = window.findChild<QWidget*>(name.toString());
        if (!widget)
            qFatal("buildForm: the keyboard order names %s, which is no control",
                   qUtf8Printable(name.toString()));
        // A file name box is two focus stops, so its inner edit and its browse button take its
        // place: the basic page starts with the edit, then the button, then the check box.
        if (auto* fileName = qobject_cast<lumacard::FileNameEdit*>(widget))
            chain << fileName->lineEdit() << fileName->browseButton();
        else
            chain << widget;
    }
    // Qt links widgets in pairs, so the chain is joined link by link. An empty chain or one with a
    // single widget needs no link.
    for (qsizetype i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

// The controls on the search page: in it, or in a container on it.
QSet<QStringView> searchPageControls()
{
    // One pass is enough because containers come before their contents: the page brings in the
    // tables group, and the group then brings in its radio button. A child listed before its
    // container would be missed and built in the wrong pass.
    QSet<QStringView> inside{kSearchPage};
    for (const Control& c : kControls) {
        if (inside.contains(c.container))
            inside.insert(c.name);
    }
    // The page served only as the starting point; it is made with the tab control and is not a row
    // to build.
    inside.remove(kSearchPage);
    return inside;
}

// Creates the controls of the search page, or all the others.
void buildControls(QWidget& window, bool searchPage,
                   const std::function<void()>& beforeSearchPageShown = {})
{
    const QSet<QStringView> onSearchPage = searchPageControls();
    QHash<QString, QWidget*> containers; // the pages are made by the tab control's row
    // The second pass starts with a new map, so the page is looked up by the name it got in the
    // first. If it does not exist, null is stored and the first row placed on it ends the program
    // below.
    if (searchPage)
        containers.insert(kSearchPage.toString(),
                          window.findChild<QWidget*>(kSearchPage.toString()));
    for (const Control& c : kControls) {
        // Each row is built in exactly one of the two passes. The colour dialog stands among the
        // search page's rows but has no container, so it belongs to the first pass.
        if (onSearchPage.contains(c.name) != searchPage)
            continue;
        QWidget* parent =
            c.container.isEmpty() ? &window : containers.value(c.container.toString());
        if (!parent)
            qFatal("buildForm: container %s must come before %s",
                   qUtf8Printable(c.container.toString()), qUtf8Printable(c.name.toString()));

        // These are plain objects without geometry or font, so they skip the widget steps. The
        // window owns them, and their object name is the way to find them.
        if (c.kind == FontDialog || c.kind == ColourDialog) {
            QObject* component = c.kind == FontDialog
                                     ? static_cast<QObject*>(new FontDialogComponent(&window))
                                     : new ColourDialogComponent(&window);
            component->setObjectName(c.name.toString());
            continue;
        }

        QWidget* widget = createWidget(c, parent, containers, beforeSearchPageShown);
        widget->setObjectName(c.name.toString());
        // Geometry is relative to the parent. It must be set before showPicture(), which draws a
        // pixmap of the box's size.
        widget->setGeometry(c.geometry);
        if (c.props.fontPixels > 0 || !c.props.fontFamily.isEmpty())
            widget->setFont(fontFor(c.props, parent->font()));
        else if (!parent->styleSheet().isEmpty())
            // A style sheet keeps the window's font from reaching the controls inside.
            widget->setFont(parent->font());
        // Kept as a dynamic property, to be read back with property("tag"); the first table choice
        // carries "1".
        if (!c.props.tagText.isEmpty())
            widget->setProperty("tag", c.props.tagText.toString());
        if (c.kind == Picture)
            showPicture(static_cast<QLabel*>(widget), c.props);
        // An explicit hide() lasts when the page is shown later; the control then appears only
        // after a call that shows it.
        if (c.props.startsHidden)
            widget->hide();
        // From here on later rows can name this widget as their container, as the mark marker does
        // with the result panel.
        containers.insert(widget->objectName(), widget);
    }
}

} // namespace

void buildForm(QWidget& window, const std::function<void()>& beforeSearchPageShown)
{
    buildControls(window, false, beforeSearchPageShown);
    setTabOrder(window, kBasicPageTabOrder);
}

void buildSearchPage(QWidget& window)
{
    // Must run before the search page is visible: nothing here calls show(), and Qt leaves a child
    // hidden when it is added to a parent already on the screen. A second call would create a
    // second set of controls with the same names.
    buildControls(window, true);
    setTabOrder(window, kSearchPageTabOrder);
}

std::span<const Control> form::controls()
{
    // The span points at the constant table, which lives as long as the program, so callers may
    // keep it.
    return kControls;
}

QStringList basicPagePictures()
{
    const QSet<QStringView> onSearchPage = searchPageControls();
    QStringList files;
    for (const Control& c : kControls) {
        if (!c.props.pictureFile.isEmpty() && !onSearchPage.contains(c.name))
            files << c.props.pictureFile.toString();
    }
    return files;
}

} // namespace lumacard
