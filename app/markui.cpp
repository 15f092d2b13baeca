// Photo size, preview and mark: the handlers of the basic settings page.

#include "app/controller.h"

#include "app/dialogs.h"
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

void Controller::bindMarkEvents()
{
    // textChanged also fires when code sets the text, so the height follows a width that was
    // filled in by the program as well as a typed one.
    connect(control<EditBox>(names::kVideoWidthBox), &QLineEdit::textChanged, this,
            &Controller::videoWidthChanged);
    // clicked, unlike toggled, stays silent when code checks a button, so restoring a choice that
    // way does not overwrite the height box.
    for (const auto& button : kRatioButtons)
        connect(control<QRadioButton>(button.first), &QRadioButton::clicked, this,
                [this, ratio = button.second] { applyRatio(ratio); });

    // activated reports the user's picks only, including a pick of the entry already shown, which
    // puts the preset's sizes back after they were edited by hand.
    connect(control<QComboBox>(names::kPhotoSizeBox), &QComboBox::activated, this,
            &Controller::presetPicked);
    for (QStringView name : {names::kPhotoWidthBox, names::kPhotoHeightBox, names::kFromBottomBox,
                             names::kFromLeftBox})
        connect(control<EditBox>(name), &EditBox::lostFocus, this, &Controller::recomputePreview);
    connect(control<MarkMarker>(names::kMarkMarker), &MarkMarker::dropped, this,
            &Controller::markerDropped);
    connect(control<QPushButton>(names::kFontButton), &QPushButton::clicked, this,
            &Controller::fontButtonClicked);
}

void Controller::recomputePreview()
{
    const auto number = [this](QStringView name) {
        return toNumber(control<EditBox>(name)->text());
    };
    // Without a result, m_preview and the controls keep their last state. A new result is stored
    // before it is applied, because applyPreview() reads the member and markerDropped() later
    // needs its scale.
    if (auto g = photo::computePreview(number(names::kPhotoWidthBox),
                                       number(names::kPhotoHeightBox), number(names::kFromLeftBox),
                                       number(names::kFromBottomBox), m_mark.fontSize)) {
        m_preview = *g;
        applyPreview();
    }
}

void Controller::applyPreview()
{
    control<QWidget>(names::kResultPanel)->resize(m_preview.panelWidth, m_preview.panelHeight);
    control<QWidget>(names::kMarkMarker)
        ->setGeometry(m_preview.markerLeft, m_preview.markerTop, m_preview.markerWidth,
                      m_preview.markerHeight);
}

void Controller::presetPicked(int index)
{
    // A combo box uses -1 for no entry. The index picks a pair from two parallel lists, the widths
    // and the heights.
    if (index < 0 || index >= m_presets.widths.size())
        return;
    control<EditBox>(names::kPhotoWidthBox)->setText(m_presets.widths[index]);
    control<EditBox>(names::kPhotoHeightBox)->setText(m_presets.heights[index]);
    // Runs after both boxes are filled, so the preview is not computed from a new width and an old
    // height.
    recomputePreview();
}

void Controller::videoWidthChanged()
{
    // With none of the ratio buttons checked, the height is left as it stands.
    for (const auto& [name, ratio] : kRatioButtons) {
        if (control<QRadioButton>(name)->isChecked()) {
            applyRatio(ratio);
            return;
        }
    }
}

void Controller::applyRatio(photo::AspectRatio ratio)
{
    const double width = toNumber(control<EditBox>(names::kVideoWidthBox)->text());
    if (auto height = photo::videoHeightFor(ratio, width))
        control<EditBox>(names::kVideoHeightBox)->setText(QString::number(*height));
}

void Controller::markerDropped()
{
    const QWidget* marker = control<QWidget>(names::kMarkMarker);
    // The way back from applyPreview(): the marker's pixels become distances again through the
    // scale of the last computed preview. The distance from the bottom needs both heights, since y
    // grows downwards from the panel's top.
    const auto distances =
        photo::distancesForMarker(marker->x(), marker->y(), marker->height(),
                                  control<QWidget>(names::kResultPanel)->height(), m_preview.scale);
    if (!distances)
        return;
    // Only the texts change here; recomputePreview() is not called, so the marker stays where it
    // was dropped.
    control<EditBox>(names::kFromLeftBox)->setText(QString::number(distances->fromLeft));
    control<EditBox>(names::kFromBottomBox)->setText(QString::number(distances->fromBottom));
}

void Controller::fontButtonClicked()
{
    auto* font = m_window.control<FontDialogComponent>(names::kFontDialog);
    font->setFontName(m_mark.fontName);
    font->setFontSize(m_mark.fontSize);
    font->setColour(toWhole(m_mark.fontColour));
    // The component is filled from m_mark first and read back only on acceptance, so cancelling
    // keeps the old font. The colour is held as text and converted both ways.
    if (font->showModal(m_dialogs)) {
        m_mark.fontName = font->fontName();
        m_mark.fontSize = font->fontSize();
        m_mark.fontColour = QString::number(font->colour());
    }

    // Asked even after the font dialog was cancelled. An answer other than Yes leads to the colour
    // dialog, and cancelling that keeps the previous background.
    if (m_dialogs.message(QString::fromUtf16(kTransparentQuestion), windowCaption(),
                          MessageButtons::YesNo) == MessageAnswer::Yes) {
        m_mark.background = kTransparentColourText.toString();
    } else {
        auto* colour = m_window.control<ColourDialogComponent>(names::kColourDialog);
        colour->setColour(toWhole(m_mark.background));
        if (colour->showModal(m_dialogs))
            m_mark.background = QString::number(colour->colour());
    }
    // The font size is an input of the preview, so a new one can change the marker's geometry.
    recomputePreview();
}

} // namespace lumacard
