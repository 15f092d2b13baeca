// The main window against the form table (app/formtable.cpp): every control and component
// with its kind, container, place, caption and look as the table gives them; the places and
// colours of a few controls written out by hand, against a wrong table; the state at start,
// the radio groups and the keyboard order of both pages.

#include "app/fieldboxes.h"
#include "app/formfonts.h"
#include "app/formtable.h"
#include "app/mainwindow.h"
#include "scripteddialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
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
using form::Kind;

namespace {

// A control's place and look as the form gives it, written out by hand.
struct Golden
{
    // Object name shared by the table and the window; golden() uses it to find both the row and
    // the control.
    QStringView name;
    QRect geometry;
    // An invalid QColor, here or in paper, makes compareLook() leave that check out.
    QColor ink;     // text colour, where the form gives one
    QColor paper;   // background colour
    int fontPixels; // 宋体 at this height; 0: the window's font
    bool bold;
};

// clang-format off
const Golden kGolden[] = {
    {names::kTabs, QRect(8, 0, 656, 512), QColor(), QColor(), 0, false},
    {names::kDatabaseBox, QRect(120, 32, 296, 24), QColor(), QColor(), 0, false},
    {names::kVideoWidthBox, QRect(447, 115, 80, 20), QColor(0, 0, 255), QColor(255, 255, 255), 14, false},
    {names::kRatio43, QRect(111, 12, 57, 18), QColor(0, 136, 255), QColor(), 0, false},
    {names::kFromLeftBox, QRect(345, 421, 50, 20), QColor(0, 96, 192), QColor(255, 255, 255), 0, false},
    {names::kResultPanel, QRect(455, 210, 150, 200), QColor(), QColor(), 0, false},
    {names::kFirstTableChoice, QRect(8, 16, 120, 24), QColor(0, 0, 0), QColor(), 0, false},
    {names::kDisplayBox1, QRect(270, 248, 100, 20), QColor(0, 0, 0), QColor(255, 0, 0), 0, false},
    {names::kDisplayBanner, QRect(208, 312, 408, 24), QColor(255, 255, 255), QColor(0, 96, 192), 12, true},
    {names::kSearchBox1, QRect(50, 355, 100, 20), QColor(0, 0, 0), QColor(255, 0, 255), 0, false},
    {names::kMarkFieldLabel, QRect(200, 416, 72, 24), QColor(255, 0, 0), QColor(), 12, true},
    {names::kOkButton, QRect(299, 464, 88, 24), QColor(), QColor(), 0, false},
};
// clang-format on

const form::Control* formRow(QStringView name)
{
    // Returns the first row with the name, or null when the table has none. golden() checks for
    // null; containerOf() relies on the name being listed.
    for (const form::Control& c : form::controls()) {
        if (c.name == name)
            return &c;
    }
    return nullptr;
}

// A colour the table leaves unset becomes an invalid QColor, which compareLook() reads as nothing
// to check, not as black.
QColor colourOf(const form::Rgb& rgb)
{
    return rgb.isSet() ? rgb.colour() : QColor();
}

// The differences of the three channels are added up, and alpha is ignored. Against (255, 0, 0),
// the colour (240, 10, 10) is off by 35 and counts as near; (255, 30, 30) is off by 60 and does
// not.
bool near(QColor a, QColor b)
{
    return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue()) <= 48;
}

// Whether some pixel shows the colour, fully or blended at least halfway into the widget's
// background (thin glyph strokes are anti-aliased).
bool rendersColour(QWidget* widget, QColor colour)
{
    const QImage image = widget->grab().toImage();
    // Histogram of the picture: the colour with the most pixels is taken as the background, so
    // nothing has to be known about the widget's style.
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            ++counts[image.pixel(x, y)];
    }
    // Starting from 0 is harmless: value() gives 0 for a colour that is not in the histogram, so
    // the first real colour replaces it.
    QRgb background = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > counts.value(background))
            background = it.key();
    }
    const auto vector = [](int red, int green, int blue) {
        return QVector3D(float(red), float(green), float(blue));
    };
    // Colours are treated as points in RGB space. An anti-aliased pixel then lies on the line from
    // the background to the text colour.
    const QVector3D from = vector(qRed(background), qGreen(background), qBlue(background));
    const QVector3D towards = vector(colour.red(), colour.green(), colour.blue()) - from;
    // The wanted colour is the background itself, so it is on show. Returning here also keeps the
    // division by the squared length below away from zero.
    if (towards.length() < 1)
        return true;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        // The pixel is projected on that line: share is how far it has got from the background (0)
        // to the colour (1), and the rest is its distance from the line.
        const QVector3D seen = vector(qRed(it.key()), qGreen(it.key()), qBlue(it.key())) - from;
        const float share = QVector3D::dotProduct(seen, towards) / towards.lengthSquared();
        // Example with black sought on white: (100, 100, 100) has share 155/255 = 0.61 and lies on
        // the line, so it counts; (200, 200, 200) has only 0.22. Pure red reaches 0.67 but is
        // about 208 away from the line, far over the 40 allowed, so another colour is not taken
        // for blended text.
        if (share >= 0.5f && (seen - share * towards).length() <= 40)
            return true;
    }
    return false;
}

// Gives the control's text in the form the table's text column has, with several entries joined by
// line feeds. The casts are not checked, so isOfKind() must have accepted the control first, as
// controls() sees to.
QString captionOf(QObject* control, Kind kind)
{
    switch (kind) {
    case Kind::Tabs: {
        auto* tabs = qobject_cast<QTabWidget*>(control);
        QStringList captions;
        for (int i = 0; i < tabs->count(); ++i)
            captions << tabs->tabText(i);
        return captions.join(u'\n');
    }
    case Kind::Label:
        return qobject_cast<QLabel*>(control)->text();
    case Kind::EditBox:
        return qobject_cast<QLineEdit*>(control)->text();
    case Kind::FileNameEdit:
        return qobject_cast<FileNameEdit*>(control)->fileName();
    case Kind::CheckBox:
    case Kind::Radio:
    case Kind::Button:
        // Check boxes, radio buttons and push buttons share this base class, so one cast serves
        // the three kinds.
        return qobject_cast<QAbstractButton*>(control)->text();
    case Kind::GroupBox:
        return qobject_cast<QGroupBox*>(control)->title();
    case Kind::EditableCombo:
    case Kind::ListCombo: {
        auto* combo = qobject_cast<QComboBox*>(control);
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        // Items "a" and "b" give "a\nb"; a box without items gives an empty string, which matches
        // a row without text.
        return items.join(u'\n');
    }
    // The remaining kinds have no caption, so their rows pass only with an empty text.
    default:
        return {};
    }
}

bool isOfKind(QObject* control, Kind kind)
{
    switch (kind) {
    case Kind::Tabs:
        return qobject_cast<QTabWidget*>(control);
    case Kind::Label:
        // MarkMarker is a QLabel too; without the second test a marker would pass for a plain
        // label.
        return qobject_cast<QLabel*>(control) && !qobject_cast<MarkMarker*>(control);
    case Kind::EditBox:
        return qobject_cast<EditBox*>(control);
    case Kind::FileNameEdit:
        return qobject_cast<FileNameEdit*>(control);
    case Kind::CheckBox:
        return qobject_cast<QCheckBox*>(control);
    case Kind::Radio:
        return qobject_cast<QRadioButton*>(control);
    case Kind::GroupBox:
        return qobject_cast<QGroupBox*>(control);
    case Kind::EditableCombo:
    case Kind::ListCombo: {
        auto* combo = qobject_cast<QComboBox*>(control);
        // Both combo kinds are QComboBox, and only the editable flag tells them apart.
        return combo && combo->isEditable() == (kind == Kind::EditableCombo);
    }
    case Kind::Button:
        return qobject_cast<QPushButton*>(control);
    case Kind::Picture:
        return qobject_cast<QLabel*>(control);
    case Kind::ResultPanel:
        return qobject_cast<ResultPanel*>(control);
    case Kind::MarkMarker:
        return qobject_cast<MarkMarker*>(control);
    case Kind::Shape:
        // QLabel derives from QFrame, so labels and pictures have to be ruled out here.
        return qobject_cast<QFrame*>(control) && !qobject_cast<QLabel*>(control);
    case Kind::FontDialog:
        return qobject_cast<FontDialogComponent*>(control);
    case Kind::ColourDialog:
        return qobject_cast<ColourDialogComponent*>(control);
    }
    // A kind without a case above ends here as a mismatch, so a new kind needs its case before its
    // controls can pass.
    return false;
}

// Whether the control draws text in the colour; an empty box or label is given some text
// for the look and emptied again.
bool drawsTextIn(QWidget* control, Kind kind, QColor colour)
{
    // Digits and Chinese characters together, so that there are strokes to find in either script.
    const QString sample = u"88测试"_s;
    auto* label = qobject_cast<QLabel*>(control);
    auto* edit = qobject_cast<QLineEdit*>(control);
    auto* combo = qobject_cast<QComboBox*>(control);
    // Labels that already have a text are searched as they are. Edit boxes and editable combos get
    // the sample whatever they hold, so they have to be empty before the call if the clearing
    // below is to restore them.
    const bool fill = (kind == Kind::Label && label->text().isEmpty()) || kind == Kind::EditBox ||
                      kind == Kind::EditableCombo;
    if (fill) {
        if (label)
            label->setText(sample);
        else if (edit)
            edit->setText(sample);
        else if (combo)
            combo->setEditText(sample);
    }
    const bool seen = rendersColour(control, colour);
    // The window is shared between tests, so the sample must not stay behind for a later caption
    // comparison.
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

// Whether a font asks for the face: where it is installed (on Windows, always).
bool isAskedFor(const QString& face)
{
#ifdef Q_OS_WIN
    Q_UNUSED(face);
    return true;
#else
    // Installed names are compared without regard to case, as a table entry may be spelled
    // differently from the system's name.
    return QFontDatabase::families().contains(face, Qt::CaseInsensitive);
#endif
}

// The control's place, the form's font (宋体) where a size is given, and the colours it shows.
void compareLook(QWidget* widget, Kind kind, const QRect& geometry, QColor ink, QColor paper,
                 int fontPixels, bool bold)
{
    // The place is relative to the parent, so a control in a group box is measured from that box.
    // A failing QCOMPARE marks the test as failed but returns from this helper alone; the caller
    // goes on.
    QCOMPARE(widget->geometry(), geometry);
    // Size 0 leaves the font to the caller, which knows whether the window's font is expected.
    if (fontPixels > 0) {
        QCOMPARE(widget->font().families(), formFont(fontPixels).families());
        QCOMPARE(widget->font().pixelSize(), fontPixels);
        QCOMPARE(widget->font().bold(), bold);
    }
    if (paper.isValid()) {
        const QImage image = widget->grab().toImage();
        // One pixel near the left edge at half height stands for the background: inside a thin
        // frame and mostly ahead of the text. In an 80 by 20 box at scale 1 this is (4, 10);
        // qMin() keeps the point inside a widget narrower than that.
        const QColor seen = image.pixelColor(qMin(4, image.width() - 1), image.height() / 2);
        QVERIFY2(near(seen, paper), qPrintable(u"background "_s + seen.name()));
    }
    if (ink.isValid())
        QVERIFY2(drawsTextIn(widget, kind, ink), qPrintable(u"no text in "_s + ink.name()));
}

// Walks the focus with Tab and returns the names met on the way. A name is noted before the key is
// pressed, so the list begins with first and has as many entries as presses. The window must be
// active, or the focus does not move.
QStringList focusSequence(MainWindow& window, QStringView first, int presses)
{
    window.control<QWidget>(first)->setFocus(Qt::TabFocusReason);
    QStringList names;
    for (int i = 0; i < presses; ++i) {
        QWidget* focused = QApplication::focusWidget();
        // The focus can sit on an unnamed inner part of a control; the nearest named ancestor is
        // reported in its place.
        while (focused && focused->objectName().isEmpty())
            focused = focused->parentWidget();
        names << (focused ? focused->objectName() : u"(none)"_s);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    return names;
}

} // namespace

// Most slots check the shared m_window, which initTestCase() prepares; tests that click, type or
// need the state at start make a window of their own. A slot with a _data partner runs once for
// each row that the partner adds.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void controls_data();
    void controls();
    void golden_data();
    void golden();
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
    void fontsAskForInstalledFaces();
    void unknownNameStopsTheProgram();

private:
    // The window, the page or the control that the table names as the control's container.
    QWidget* containerOf(QStringView name);

    // Shown, with both pages built, from initTestCase() on. A test that changes it has to put it
    // back, as window() does with the current page.
    MainWindow m_window;
};

QWidget* TestMainWindow::containerOf(QStringView name)
{
    // The name must be in the table, as the row is used without a check.
    const QStringView container = formRow(name)->container;
    auto* tabs = m_window.control<QTabWidget>(names::kTabs);
    // The pages are reached by their index in the tab control: 0 is the basic page, 1 the search
    // page.
    if (container == names::kBasicPage)
        return tabs->widget(0);
    if (container == names::kSearchPage)
        return tabs->widget(1);
    // A row without a container stands directly in the window.
    if (container.isEmpty())
        return &m_window;
    // What is left is a container control, found by its object name. If it is missing the result
    // is null, and the parent comparison in controls() fails.
    return m_window.findChild<QWidget*>(container.toString());
}

void TestMainWindow::initTestCase()
{
    // Run again by unknownNameStopsTheProgram: look the name up and stop there.
    if (const QString name = qEnvironmentVariable("LUMACARD_LOOK_UP"); !name.isEmpty())
        m_window.control<QWidget>(name);
    // Without this the lookups of the search page's controls in controls() and
    // onlyTheFormsControlsAreThere() would depend on the page having been turned to.
    m_window.buildSearchPage(); // otherwise built when it is first shown
    m_window.show();
    // If this fails, Qt Test skips the test functions, so they do not grab pictures of a window
    // that never came up.
    QVERIFY(QTest::qWaitForWindowExposed(&m_window));
}

void TestMainWindow::controls_data()
{
    QTest::addColumn<int>("row");
    // The number of rows is fixed on purpose: a control added to or dropped from the table has to
    // be matched by a change here, and a row lost by accident does not go unnoticed.
    QCOMPARE(form::controls().size(), 68u);
    for (int i = 0; i < int(form::controls().size()); ++i)
        QTest::newRow(qPrintable(form::controls()[i].name.toString())) << i;
}

void TestMainWindow::controls()
{
    QFETCH(int, row);
    const form::Control& c = form::controls()[row];

    // Searched as QObject rather than QWidget so that the dialog components are found as well.
    QObject* control = m_window.findChild<QObject*>(c.name.toString());
    QVERIFY2(control, "no object of this name in the window");
    QVERIFY2(isOfKind(control, c.kind), control->metaObject()->className());
    // For the two dialog components the type and the parent are all there is to check; what
    // follows is about widgets.
    if (c.kind == Kind::FontDialog || c.kind == Kind::ColourDialog) {
        QCOMPARE(control->parent(), &m_window);
        return;
    }

    auto* widget = qobject_cast<QWidget*>(control);
    QCOMPARE(widget->parentWidget(), containerOf(c.name));
    QCOMPARE(captionOf(control, c.kind), c.text.toString());
    QVERIFY(widget->isVisibleTo(&m_window) || c.container == names::kSearchPage ||
            widget->parentWidget() != m_window.control<QTabWidget>(names::kTabs)->widget(1));
    // isHidden() tells the control's own state, not that of its parents, so the comparison also
    // holds for the page that is not in front.
    QCOMPARE(widget->isHidden(), c.props.startsHidden);
    QVERIFY(widget->isEnabled());
    if (!c.props.fontFamily.isEmpty()) {
        // The row's face first where it is installed, then the window's.
        QStringList families = m_window.font().families();
        // With the window's families A and B, a row asking for face F expects F, A, B where F is
        // installed and A, B where it is not.
        if (isAskedFor(c.props.fontFamily.toString()))
            families.prepend(c.props.fontFamily.toString());
        QCOMPARE(widget->font().families(), families);
    }
    // A control without a font of its own draws in the window's, also inside a group box.
    if (c.props.fontFamily.isEmpty() && c.props.fontPixels == 0) {
        QCOMPARE(widget->font().families(), m_window.font().families());
        QCOMPARE(widget->font().pixelSize(), m_window.font().pixelSize());
    }
    // The portrait covers the panel's background.
    const QColor paper =
        c.kind == Kind::ResultPanel ? QColor() : colourOf(c.props.backgroundColour);
    // Unset colours arrive as invalid and size 0 skips the font, so each row is checked for just
    // what it states.
    compareLook(widget, c.kind, c.geometry, colourOf(c.props.textColour), paper, c.props.fontPixels,
                c.props.isBold);
}

void TestMainWindow::golden_data()
{
    QTest::addColumn<int>("row");
    for (int i = 0; i < int(std::size(kGolden)); ++i)
        QTest::newRow(qPrintable(kGolden[i].name.toString())) << i;
}

void TestMainWindow::golden()
{
    QFETCH(int, row);
    const Golden& g = kGolden[row];
    // The table supplies the kind alone here; place, colours and font come from kGolden, so a
    // wrong value in the table cannot confirm itself.
    const form::Control* c = formRow(g.name);
    QVERIFY(c);
    compareLook(m_window.control<QWidget>(g.name), c->kind, g.geometry, g.ink, g.paper,
                g.fontPixels, g.bold);
}

// Nothing in the window, on a page or in a container control that the form does not list.
void TestMainWindow::onlyTheFormsControlsAreThere()
{
    QStringList expected;
    // The tab control itself is not searched, since its direct children are Qt's own parts, which
    // the form does not list. The same goes for combo boxes and edits.
    QList<QObject*> containers{&m_window};
    const auto* tabs = m_window.control<QTabWidget>(names::kTabs);
    containers << tabs->widget(0) << tabs->widget(1);
    for (const form::Control& c : form::controls()) {
        expected << c.name.toString();
        if (c.kind == Kind::GroupBox || c.kind == Kind::Picture || c.kind == Kind::ResultPanel)
            containers << m_window.findChild<QObject*>(c.name.toString());
    }
    // children() lists plain objects as well as widgets. A child without a name is reported too,
    // as long as no row has an empty name.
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
        // Only direct children, because a geometry is relative to the parent and could not be
        // compared with the page's rectangle from deeper down.
        for (QWidget* child : area->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            QVERIFY2(area->rect().contains(child->geometry()),
                     qPrintable(child->objectName() + QDebug::toString(area->rect())));
    }
    // Turns the shared window back to the first page for the tests that follow.
    pages->setCurrentIndex(0);
}

void TestMainWindow::initialState()
{
    // A window of its own, not shown, so that nothing other tests did to m_window can be mistaken
    // for the state at start.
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
    // No algorithm is chosen at start although the box may have items; index -1 goes with an empty
    // text.
    QCOMPARE(algorithm->currentIndex(), -1);
    QCOMPARE(algorithm->currentText(), QString());
    // Each item carries its own index as data, so the third one holds 2. An item without data
    // converts to 0 and would fail from the second item on.
    for (int i = 0; i < algorithm->count(); ++i)
        QCOMPARE(algorithm->itemData(i).toInt(), i);

    auto* photoSize = fresh.control<QComboBox>(names::kPhotoSizeBox);
    QCOMPARE(photoSize->currentIndex(), 0);
    QCOMPARE(photoSize->currentText(), u"自定义大小"_s);

    QCOMPARE(kFieldBoxes.size(), 14u);
    for (const FieldBox& box : kFieldBoxes) {
        auto* field = fresh.control<QComboBox>(box.name);
        QCOMPARE(field->count(), 0);
        QCOMPARE(field->currentText(), QString());
    }
    // drawsTextIn() depends on this as well: it clears edit boxes after use, which restores them
    // only if they start empty.
    for (const form::Control& c : form::controls()) {
        if (c.kind == Kind::EditBox)
            QVERIFY2(fresh.control<EditBox>(c.name)->text().isEmpty(),
                     qPrintable(c.name.toString()));
    }
    auto* fileName = fresh.control<FileNameEdit>(names::kDatabaseBox);
    QVERIFY(fileName->fileName().isEmpty());
    // family() is the first of the font's families: the face named in the form where it can be
    // asked for, otherwise the first one of the form font.
    QCOMPARE(fileName->font().family(),
             isAskedFor(u"MS Sans Serif"_s) ? u"MS Sans Serif"_s : formFont(12).family());

    auto* marker = fresh.control<MarkMarker>(names::kMarkMarker);
    QCOMPARE(marker->cursor().shape(), Qt::PointingHandCursor);
    QVERIFY(!marker->autoFillBackground());
}

void TestMainWindow::comboBoxesTakeTypedTextOnlyWhereEditable()
{
    MainWindow fresh;
    fresh.show();
    QVERIFY(QTest::qWaitForWindowExposed(&fresh));

    for (QStringView name : {names::kDisplayBox1, names::kAlgorithmBox}) {
        auto* combo = fresh.control<QComboBox>(name);
        const int items = combo->count();
        combo->setFocus();
        QTest::keyClicks(combo, u"StudentNo"_s);
        QTest::keyClick(combo, Qt::Key_Return);
        QCOMPARE(combo->currentText(), u"StudentNo"_s);
        // By default an editable QComboBox appends the typed text to its list on Return, so this
        // fails unless that insertion is switched off.
        QCOMPARE(combo->count(), items); // typing adds no item
        combo->lineEdit()->selectAll();
        QTest::keyClick(combo, Qt::Key_Delete);
        QCOMPARE(combo->currentText(), QString());
    }

    auto* photoSize = fresh.control<QComboBox>(names::kPhotoSizeBox);
    photoSize->setFocus();
    // In a box that is not editable, typed letters can at most select a matching item; they do not
    // become its text.
    QTest::keyClicks(photoSize, u"abc"_s);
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

    // Clicked first, so that the later clicks on ratios would show up if the two groups were not
    // separate.
    firstChoice->click();
    fourThree->click();
    QVERIFY(fourThree->isChecked());
    QVERIFY(!custom->isChecked());
    QVERIFY(firstChoice->isChecked()); // another group
    sixteenNine->click();
    QVERIFY(!fourThree->isChecked());

    // A table choice added at run time joins the group of the first one.
    auto* copy = new QRadioButton(u"表2"_s, fresh.control<QGroupBox>(names::kTablesGroup));
    // Qt keeps radio buttons with the same parent exclusive by default, so having the group box as
    // parent is enough. The parent also owns the button and deletes it together with the window.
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
    // The list ends with its first control again, which proves that Tab goes round. The database
    // box stands twice at the start because the first Tab leaves the focus under the same name. Of
    // the ratio buttons only the checked one is a stop; Tab passes the others by.
    QTest::newRow("basic settings")
        << 0
        << order({kDatabaseBox, kDatabaseBox, kAutoCorrectCheck, kTitleBox, kVideoWidthBox,
                  kVideoHeightBox, kCustomRatio, kAlgorithmBox, kPhotoSizeBox, kPhotoWidthBox,
                  kPhotoHeightBox, kFontButton, kFromBottomBox, kFromLeftBox, kNextButton, kTabs,
                  kDatabaseBox});
    // The order follows the page, not the numbers in the names: the search boxes come between
    // display boxes 3 and 4.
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
    // The page is turned before the window is shown, so the first control is on the visible page
    // and can take the focus.
    fresh.control<QTabWidget>(names::kTabs)->setCurrentIndex(page);
    fresh.show();
    fresh.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&fresh));
    // The basic page's 17 entries mean 17 names noted and 17 presses; where the last press leads
    // is not looked at.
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
    // Checked before any control of the search page is asked for, while the window has only been
    // shown with its first page.
    QVERIFY(!fresh.isSearchPageBuilt());
    QSignalSpy built(&fresh, &MainWindow::searchPageBuilt);
    // Puts the focus on a control of the page about to disappear, so that it has to move when the
    // page turns.
    fresh.control<QWidget>(names::kNextButton)->setFocus(Qt::TabFocusReason);

    fresh.control<QTabWidget>(names::kTabs)->setCurrentIndex(1);
    // The signal has arrived by the time setCurrentIndex() returns; no event loop runs in between.
    QCOMPARE(built.count(), 1);
    QCOMPARE(QApplication::focusWidget(), fresh.control<QWidget>(names::kFirstTableChoice));
    for (const form::Control& c : form::controls()) {
        // isVisible() takes the parents into account, so this also proves that the page itself is
        // on show.
        if (c.container == names::kSearchPage)
            QVERIFY2(fresh.control<QWidget>(c.name)->isVisible() != c.props.startsHidden,
                     qPrintable(c.name.toString()));
    }
    QVERIFY(fresh.control<QWidget>(names::kSearchPictureCaption)->isVisible());

    // Leaving the page and coming back must not build it again, which would double its controls.
    fresh.control<QTabWidget>(names::kTabs)->setCurrentIndex(0);
    fresh.control<QTabWidget>(names::kTabs)->setCurrentIndex(1);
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
        // A null pixmap means that the picture is not among the program's resources or that Qt has
        // no reader for JPEG.
        const QPixmap pixmap(u":/pictures/"_s + picture.file);
        QVERIFY2(!pixmap.isNull(), qPrintable(picture.file));
        // The sizes fit the places in the form: the portrait's 150 by 200 is the size of the
        // result panel in kGolden.
        QCOMPARE(pixmap.size(), picture.size);
    }
    for (QStringView box : {names::kCameraPicture, names::kSearchPicture, names::kMarkMarker})
        QVERIFY2(!m_window.control<QLabel>(box)->pixmap().isNull(), qPrintable(box.toString()));
    QVERIFY(!m_window.control<ResultPanel>(names::kResultPanel)->picture().isNull());
}

void TestMainWindow::labelsShowMarkupAsText()
{
    MainWindow fresh;
    auto* fields = fresh.control<QLabel>(names::kFieldsLabel);
    // A tag pair, an entity and an image: each would look different if the label took the text for
    // rich text, which QLabel guesses by default.
    fields->setText(
        u"当前选中的表单有如下字段：  1.<b>姓名</b>  2.a&lt;b  3.<img src=\"x.png\">"_s);

    // The comparison label takes over font, palette, alignment, wrapping and size, so a difference
    // between the pictures can come only from how the text is read.
    QLabel literal(fields->text());
    literal.setTextFormat(Qt::PlainText);
    literal.setFont(fields->font());
    literal.setPalette(fields->palette());
    literal.setAlignment(fields->alignment());
    literal.setWordWrap(fields->wordWrap());
    literal.resize(fields->size());
    const auto picture = [](QWidget* w) {
        // One pixel format for both pictures, without alpha, so that only visible colours are
        // compared.
        return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    };
    QCOMPARE(picture(fields), picture(&literal));
}

// The form's font asks for 宋体 where it is installed, else for the installed faces of its list
// (a face that is not installed costs fontconfig's search for substitutes); a list of which
// nothing is installed stays as it is.
void TestMainWindow::fontsAskForInstalledFaces()
{
    const QStringList families = formFont(12).families();
    QVERIFY(!families.isEmpty());
#ifdef Q_OS_WIN
    QCOMPARE(families.constFirst(), u"宋体"_s);
#else
    const QStringList installed = QFontDatabase::families();
    // The order check below needs two different installed families.
    QVERIFY(installed.size() >= 2);
    for (const QString& family : families)
        QVERIFY2(installed.contains(family, Qt::CaseInsensitive), qPrintable(family));
    // The installed names are passed in reverse on purpose: the result must keep the order of the
    // request, not that of the system's list.
    QCOMPARE(installedFamilies({u"No Such Face"_s, installed[1], u"Nor This"_s, installed[0]}),
             QStringList({installed[1], installed[0]}));
    QCOMPARE(installedFamilies({u"No Such Face"_s}), QStringList{u"No Such Face"_s});
#endif
}

// A lookup of an unknown name ends the process, so it is done in a second run of this same
// program, whose exit and output are examined here.
void TestMainWindow::unknownNameStopsTheProgram()
{
    QProcess again;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // initTestCase() of the second run reads this variable and looks the name up before anything
    // else.
    environment.insert(u"LUMACARD_LOOK_UP"_s, u"编辑框_没有这个"_s);
    again.setProcessEnvironment(environment);
    // The argument limits the second run to window(), so it would not start a third one even if
    // the lookup returned.
    again.start(QCoreApplication::applicationFilePath(), {u"window"_s});
    QVERIFY(again.waitForFinished(60000));
    // An abort counts as a crash exit; the exit code means something only after a normal end,
    // hence the two conditions.
    QVERIFY(again.exitStatus() == QProcess::CrashExit || again.exitCode() != 0);
    // Qt Test prints in the local encoding: the ANSI code page on Windows.
    const QString said =
        QString::fromLocal8Bit(again.readAllStandardError() + again.readAllStandardOutput());
    QVERIFY2(said.contains(u"编辑框_没有这个"_s), qPrintable(said));
    // A passed window() would show that the run got beyond the lookup.
    QVERIFY(!said.contains(u"PASS   : TestMainWindow::window()"_s));
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
