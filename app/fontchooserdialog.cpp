/*
 * Builds a modal form whose widgets hold the face and the size, while the colour is kept in a
 * member because a button cannot hold it. A change to any of the three ends in showSample(), which
 * redraws the sample from the current values. The caller reads choice() after the dialog is
 * accepted.
 */
#include "app/fontchooserdialog.h"

#include "app/colorref.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace lumacard {

namespace {
constexpr int kLargestSize = 999;
// Limits only the sample: a size of 72 is shown at 48, but choice() still returns 72.
constexpr int kLargestSampleSize = 48;

QIcon swatch(const QColor& colour)
{
    QPixmap pixmap(32, 14);
    pixmap.fill(colour);
    QPainter painter(&pixmap);
    painter.setPen(Qt::darkGray);
    // A one-pixel pen draws a rectangle one pixel wider and higher than its size, so it is shrunk
    // to keep the right and bottom edges inside the pixmap.
    painter.drawRect(pixmap.rect().adjusted(0, 0, -1, -1));
    return QIcon(pixmap);
}
} // namespace

FontChooserDialog::FontChooserDialog(const FontChoice& initial, Dialogs& dialogs, QWidget* parent)
    : QDialog(parent), m_dialogs(dialogs), m_family(new QComboBox(this)),
      m_size(new QSpinBox(this)), m_colourButton(new QPushButton(u"选择颜色…"_s, this)),
      m_sample(new QLabel(u"样例 AaBb 1234567890"_s, this))
{
    setWindowTitle(u"字体"_s);

    QStringList families = QFontDatabase::families();
    // A face that is not installed here stays selectable, so that OK keeps it.
    if (!initial.name.isEmpty() && !families.contains(initial.name))
        families.prepend(initial.name);
    m_family->addItems(families);
    // An empty initial name gives index -1: no face is selected, and choice() returns an empty
    // name until one is picked.
    m_family->setCurrentIndex(int(families.indexOf(initial.name)));
    m_family->setMaxVisibleItems(16);

    m_size->setRange(1, kLargestSize);
    m_size->setSuffix(u" 像素"_s);
    // A size outside the range is pulled to its nearest end, so 0 becomes 1.
    m_size->setValue(qBound(1, initial.size, kLargestSize));

    m_sample->setMinimumSize(320, 72);
    m_sample->setAlignment(Qt::AlignCenter);
    m_sample->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_sample->setAutoFillBackground(true);
    QPalette samplePalette = m_sample->palette();
    samplePalette.setColor(QPalette::Window, Qt::white);
    m_sample->setPalette(samplePalette);

    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(u"确定"_s, QDialogButtonBox::AcceptRole);
    buttons->addButton(u"取消"_s, QDialogButtonBox::RejectRole);

    auto* form = new QFormLayout;
    form->addRow(u"字体(&F):"_s, m_family);
    form->addRow(u"大小(&S):"_s, m_size);
    form->addRow(u"颜色(&C):"_s, m_colourButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_sample);
    layout->addWidget(buttons);

    connect(m_family, &QComboBox::currentIndexChanged, this, &FontChooserDialog::showSample);
    connect(m_size, &QSpinBox::valueChanged, this, &FontChooserDialog::showSample);
    connect(m_colourButton, &QPushButton::clicked, this, &FontChooserDialog::pickColour);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Comes last because it also draws the first sample, which needs the face and size already
    // set.
    setColour(initial.colour);
}

FontChoice FontChooserDialog::choice() const
{
    return FontChoice{m_family->currentText(), m_size->value(), m_colour};
}

void FontChooserDialog::setColour(ColorRef colour)
{
    m_colour = colour;
    m_colourButton->setIcon(swatch(colourFromRef(colour)));
    showSample();
}

void FontChooserDialog::pickColour()
{
    if (const auto chosen = m_dialogs.chooseColour(m_colour, u"字体颜色"_s))
        setColour(*chosen);
}

void FontChooserDialog::showSample()
{
    QFont font(m_family->currentText());
    font.setPixelSize(qMin(m_size->value(), kLargestSampleSize));
    m_sample->setFont(font);
    QPalette palette = m_sample->palette();
    palette.setColor(QPalette::WindowText, colourFromRef(m_colour));
    m_sample->setPalette(palette);
}

} // namespace lumacard
