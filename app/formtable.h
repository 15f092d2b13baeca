#pragma once

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <span>

class QWidget;

// The form: every control of the main window with its place, caption and look.
namespace lumacard::form {

enum class Kind {
    Tabs, // pages named in the caption, one per line
    Label,
    EditBox,
    FileNameEdit,
    CheckBox,
    Radio,
    GroupBox,
    EditableCombo, // items one per line
    ListCombo,
    Button,
    Picture,
    ResultPanel,
    MarkMarker,
    Shape,
    FontDialog,
    ColourDialog,
};

enum class Relief { None, Notice, Banner, Border };

struct Rgb
{
    int r = -1, g = 0, b = 0;
    bool isSet() const { return r >= 0; }
    QColor colour() const { return QColor(r, g, b); }
};

// How a control looks and how it starts; chained, e.g. Props().text(kBlue).on(kWhite).px(14).
struct Props
{
    Rgb textColour;
    Rgb backgroundColour;
    int fontPixels = 0; // 0: the window's font
    bool isBold = false;
    QStringView fontFamily; // used before the window's families, where it is installed
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    bool wraps = false;
    Relief relief = Relief::None;
    bool isChecked = false;
    int selectedItem = -1; // combo boxes
    QStringView tagText;
    QStringView pictureFile;      // under :/pictures
    QPoint pictureOffset{-1, -1}; // natural size at this place; otherwise fitted into the box
    bool startsHidden = false;    // shown by its handler when it has something to say

    constexpr Props text(Rgb c) const { return with(&Props::textColour, c); }
    constexpr Props on(Rgb c) const { return with(&Props::backgroundColour, c); }
    constexpr Props px(int pixels) const { return with(&Props::fontPixels, pixels); }
    constexpr Props bold() const { return with(&Props::isBold, true); }
    constexpr Props family(QStringView f) const { return with(&Props::fontFamily, f); }
    constexpr Props align(Qt::Alignment a) const { return with(&Props::alignment, a); }
    constexpr Props wrap() const { return with(&Props::wraps, true); }
    constexpr Props framed(Relief r) const { return with(&Props::relief, r); }
    constexpr Props checked() const { return with(&Props::isChecked, true); }
    constexpr Props selected(int i) const { return with(&Props::selectedItem, i); }
    constexpr Props tag(QStringView t) const { return with(&Props::tagText, t); }
    constexpr Props picture(QStringView f) const { return with(&Props::pictureFile, f); }
    constexpr Props hidden() const { return with(&Props::startsHidden, true); }
    constexpr Props pictureAt(int x, int y) const
    {
        return with(&Props::pictureOffset, QPoint(x, y));
    }

private:
    template <class T> constexpr Props with(T Props::*member, T value) const
    {
        Props changed = *this;
        changed.*member = value;
        return changed;
    }
};

struct Control
{
    QStringView name;
    Kind kind;
    QStringView container; // empty: the window itself
    QRect geometry;        // left, top, width, height inside the container
    QStringView text;      // caption, or list items
    Props props;
};

// The form's controls, containers before what they hold, in the order they are made.
std::span<const Control> controls();

} // namespace lumacard::form

namespace lumacard {

// Creates the tab control, the controls of the basic settings page and the dialog
// components of the main window, each with its object name, place, caption and look, and
// sets the page's keyboard order. The search page stays empty: the tab control calls
// `beforeSearchPageShown` once, before it first shows that page.
void buildForm(QWidget& window, const std::function<void()>& beforeSearchPageShown);

// Creates the controls of the search page and sets its keyboard order; once per window.
void buildSearchPage(QWidget& window);

// The pictures that buildForm() shows (app/pictures.h), by file name.
QStringList basicPagePictures();

} // namespace lumacard
