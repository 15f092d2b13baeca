// Photo size, preview and mark: the handlers of the basic settings page.

#include "app/markui.h"

#include "app/dialogs.h"
#include "app/mainwindow.h"
#include "photo/markposition.h"
#include "settings/colours.h"
#include "settings/numbers.h"

#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>

using namespace Qt::StringLiterals;

namespace lumacard {

namespace {

constexpr auto kTransparentQuestion = u"文本背景颜色是否用透明色？";

// The ratio buttons that keep the video preview height in step with its width.
constexpr std::pair<QStringView, photo::AspectRatio> kRatioButtons[] = {
    {names::kRatio43, photo::AspectRatio::FourThree},
    {names::kRatio32, photo::AspectRatio::AboutThreeTwo},
    {names::kRatio169, photo::AspectRatio::SixteenNine},
};

} // namespace

// Binds the window's events to this object, which holds the mark's font and colours, the preset
// sizes and the geometry last shown. Only controls of the basic settings page are looked up here;
// asking for one of the search page would build that page during start-up. A name that is not in
// the window stops the program.
MarkUi::MarkUi(MainWindow& window, Dialogs& dialogs) : m_window(window), m_dialogs(dialogs)
{
    connect(window.control<EditBox>(names::kVideoWidthBox), &QLineEdit::textChanged, this,
            &MarkUi::videoWidthChanged);
    // clicked comes from the user, not from setChecked(), so checking a ratio button in code
    // leaves the height box alone. Each lambda keeps its own copy of the ratio.
    for (const auto& button : kRatioButtons)
        connect(window.control<QRadioButton>(button.first), &QRadioButton::clicked, this,
                [this, ratio = button.second] { applyRatio(ratio); });

    connect(window.control<QComboBox>(names::kPhotoSizeBox), &QComboBox::activated, this,
            &MarkUi::presetPicked);
    // A typed size or distance takes effect when the focus leaves its box, so half-typed numbers
    // do not move the preview.
    for (QStringView name : {names::kPhotoWidthBox, names::kPhotoHeightBox, names::kFromBottomBox,
                             names::kFromLeftBox})
        connect(window.control<EditBox>(name), &EditBox::lostFocus, this,
                &MarkUi::recomputePreview);
    connect(window.control<MarkMarker>(names::kMarkMarker), &MarkMarker::dropped, this,
            &MarkUi::markerDropped);
    connect(window.control<QPushButton>(names::kFontButton), &QPushButton::clicked, this,
            &MarkUi::fontButtonClicked);
}

// Takes the mark's settings into m_mark and draws the first preview straight from the values, so
// the edit boxes need not be filled yet. The font size must be set before the preview is computed,
// since it is one of the inputs.
void MarkUi::load(const SettingsValues& values)
{
    const auto loaded = [&values](SettingKey key) -> const QString& { return value(values, key); };
    m_mark.fontSize = toWhole(loaded(SettingKey::MarkFontSize));
    m_mark.fontName = loaded(SettingKey::MarkFontName);
    m_mark.fontColour = loaded(SettingKey::MarkFontColour);
    m_mark.background = loaded(SettingKey::MarkBackground);
    showPreview(photo::computePreview(
        toNumber(loaded(SettingKey::PhotoWidth)), toNumber(loaded(SettingKey::PhotoHeight)),
        toNumber(loaded(SettingKey::MarkFromLeft)), toNumber(loaded(SettingKey::MarkFromBottom)),
        m_mark.fontSize));
    m_presets =
        photo::buildPresets(loaded(SettingKey::PhotoWidth), loaded(SettingKey::PhotoHeight));
}

// Writes back only the four mark settings that have no edit box read here; the photo size and the
// distances in values stay as they are.
void MarkUi::save(SettingsValues& values) const
{
    value(values, SettingKey::MarkFontSize) = QString::number(m_mark.fontSize);
    value(values, SettingKey::MarkFontColour) = m_mark.fontColour;
    value(values, SettingKey::MarkFontName) = m_mark.fontName;
    value(values, SettingKey::MarkBackground) = m_mark.background;
}

void MarkUi::recomputePreview()
{
    const auto number = [this](QStringView name) {
        return toNumber(m_window.control<EditBox>(name)->text());
    };
    showPreview(photo::computePreview(number(names::kPhotoWidthBox), number(names::kPhotoHeightBox),
                                      number(names::kFromLeftBox), number(names::kFromBottomBox),
                                      m_mark.fontSize));
}

// Without a geometry (a size of zero) the preview keeps what it showed.
void MarkUi::showPreview(std::optional<photo::PreviewGeometry> geometry)
{
    if (!geometry)
        return;
    // Kept because markerDropped() needs the scale of the geometry on display to turn pixels back
    // into distances.
    m_preview = *geometry;
    m_window.control<QWidget>(names::kResultPanel)
        ->resize(m_preview.panelWidth, m_preview.panelHeight);
    m_window.control<QWidget>(names::kMarkMarker)
        ->setGeometry(m_preview.markerLeft, m_preview.markerTop, m_preview.markerWidth,
                      m_preview.markerHeight);
}

void MarkUi::presetPicked(int index)
{
    // The index in the combo box is used directly as the index into the presets, so item 2 takes
    // widths[2] and heights[2]. Both lists must therefore have the same length and the order of
    // the items.
    if (index < 0 || index >= m_presets.widths.size())
        return;
    m_window.control<EditBox>(names::kPhotoWidthBox)->setText(m_presets.widths[index]);
    m_window.control<EditBox>(names::kPhotoHeightBox)->setText(m_presets.heights[index]);
    // Needed because setting the text in code does not take the focus from a box, which is what
    // otherwise starts the recomputation.
    recomputePreview();
}

void MarkUi::videoWidthChanged()
{
    // Applies the ratio of the checked button; with none checked, the height stays as it was
    // typed.
    for (const auto& [name, ratio] : kRatioButtons) {
        if (m_window.control<QRadioButton>(name)->isChecked()) {
            applyRatio(ratio);
            return;
        }
    }
}

void MarkUi::applyRatio(photo::AspectRatio ratio)
{
    const double width = toNumber(m_window.control<EditBox>(names::kVideoWidthBox)->text());
    // Without a result the height box keeps its text.
    if (auto height = photo::videoHeightFor(ratio, width))
        m_window.control<EditBox>(names::kVideoHeightBox)->setText(QString::number(*height));
}

// The reverse of showPreview(): turns the marker's place, relative to its parent, into the two
// distances. The preview is not recomputed, so the marker stays where it was dropped.
void MarkUi::markerDropped()
{
    const QWidget* marker = m_window.control<QWidget>(names::kMarkMarker);
    const auto distances = photo::distancesForMarker(
        marker->x(), marker->y(), marker->height(),
        m_window.control<QWidget>(names::kResultPanel)->height(), m_preview.scale);
    if (!distances)
        return;
    m_window.control<EditBox>(names::kFromLeftBox)->setText(QString::number(distances->fromLeft));
    m_window.control<EditBox>(names::kFromBottomBox)
        ->setText(QString::number(distances->fromBottom));
}

void MarkUi::fontButtonClicked()
{
    auto* font = m_window.control<FontDialogComponent>(names::kFontDialog);
    font->setFontName(m_mark.fontName);
    font->setFontSize(m_mark.fontSize);
    font->setColour(toWhole(m_mark.fontColour));
    // Cancelling the font dialog keeps the old font, but the background question below is still
    // asked.
    if (font->showModal(m_dialogs)) {
        m_mark.fontName = font->fontName();
        m_mark.fontSize = font->fontSize();
        m_mark.fontColour = QString::number(font->colour());
    }

    if (m_dialogs.message(QString::fromUtf16(kTransparentQuestion), m_window.windowTitle(),
                          MessageButtons::YesNo) == MessageAnswer::Yes) {
        // The background is one text with two forms: the transparent marker text, or a colour
        // number in decimal.
        m_mark.background = kTransparentColourText.toString();
    } else {
        auto* colour = m_window.control<ColourDialogComponent>(names::kColourDialog);
        colour->setColour(toWhole(m_mark.background));
        if (colour->showModal(m_dialogs))
            m_mark.background = QString::number(colour->colour());
    }
    // The font size goes into the geometry, so a new font can change the marker even when no edit
    // box did.
    recomputePreview();
}

} // namespace lumacard
