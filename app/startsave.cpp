// Start-up and saving: filling the window from the settings file, and writing it on OK.

#include "app/startsave.h"

#include "app/mainwindow.h"
#include "app/photocheckui.h"
#include "app/settingspart.h"
#include "settings/numbers.h"
#include "settings/text.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace lumacard {

namespace {

// The edit boxes, which show their keys' texts as they are.
constexpr std::pair<QStringView, SettingKey> kEditBoxes[] = {
    {names::kVideoWidthBox, SettingKey::VideoWidth},
    {names::kVideoHeightBox, SettingKey::VideoHeight},
    {names::kPhotoWidthBox, SettingKey::PhotoWidth},
    {names::kPhotoHeightBox, SettingKey::PhotoHeight},
    {names::kFromLeftBox, SettingKey::MarkFromLeft},
    {names::kFromBottomBox, SettingKey::MarkFromBottom},
    {names::kTitleBox, SettingKey::Logo},
};

} // namespace

StartSave::StartSave(MainWindow& window, Dialogs& dialogs, ProgramFolder folder,
                     QList<SettingsPart*> parts, PhotoCheckUi& check, ElevatedSaver* elevated)
    : m_window(window), m_folder(std::move(folder)), m_parts(std::move(parts)), m_check(check),
      m_files(dialogs, elevated)
{
    window.whenSearchPageBuilt(this, [this] { bindSearchPage(); });
}

void StartSave::bindSearchPage()
{
    connect(m_window.control<QPushButton>(names::kOkButton), &QPushButton::clicked, this,
            &StartSave::okClicked);
    connect(m_window.control<QPushButton>(names::kCancelButton), &QPushButton::clicked, &m_window,
            &QWidget::close);
}

void StartSave::start()
{
    m_loaded = m_files.open(m_folder);
    showSettingsFileLine();
    for (const auto& [name, key] : kEditBoxes)
        m_window.control<EditBox>(name)->setText(value(m_loaded, key));
    m_window.control<QComboBox>(names::kPhotoSizeBox)->setCurrentIndex(0);
    // The number counts the items from 1; one outside 1 to 16 selects none.
    auto* algorithm = m_window.control<QComboBox>(names::kAlgorithmBox);
    const int index = toWhole(value(m_loaded, SettingKey::Algorithm)) - 1;
    algorithm->setCurrentIndex(index >= 0 && index < algorithm->count() ? index : -1);
    for (SettingsPart* part : m_parts)
        part->load(m_loaded);
}

void StartSave::showSettingsFileLine()
{
    auto* label = m_window.control<QLabel>(names::kSettingsFileLine);
    const SettingsFileLine line = m_files.line();
    // One line: the path loses its middle first, then the words their end; the tooltip
    // holds them whole.
    const QFontMetrics metrics(label->font());
    const int width = label->contentsRect().width();
    const QString text =
        line.lead + metrics.elidedText(line.path, Qt::ElideMiddle,
                                       width - metrics.horizontalAdvance(line.lead));
    label->setText(metrics.elidedText(text, Qt::ElideRight, width));
    label->setToolTip(line.details);
    // The form draws the line as a warning; a plain one takes the page's colours.
    if (!line.warning)
        label->setPalette(label->parentWidget()->palette());
}

QString StartSave::algorithmNumberText() const
{
    const auto* algorithm = m_window.control<QComboBox>(names::kAlgorithmBox);
    int index = algorithm->findText(algorithm->currentText(), Qt::MatchExactly);
    if (index < 0)
        index = algorithm->currentIndex();
    // No item chosen: keep the number the file held, so that nothing is lost.
    if (index < 0)
        return value(m_loaded, SettingKey::Algorithm);
    return QString::number(algorithm->itemData(index).toDouble() + 1.0, 'f', 0);
}

SettingsValues StartSave::collectValues() const
{
    SettingsValues values;
    for (const auto& [name, key] : kEditBoxes)
        value(values, key) = m_window.control<EditBox>(name)->text();
    value(values, SettingKey::Logo) = trimBlanks(value(values, SettingKey::Logo));
    value(values, SettingKey::Algorithm) = algorithmNumberText();
    for (const SettingsPart* part : m_parts)
        part->save(values);
    return values;
}

void StartSave::okClicked()
{
    const SettingsValues values = collectValues();
    if (!m_check.accepts(values))
        return;
    if (m_files.save(values))
        m_window.close();
}

} // namespace lumacard
