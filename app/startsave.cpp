// Start-up and saving: filling the window from the settings file, and writing it on OK.

#include "app/controller.h"

#include "app/dialogs.h"
#include "settings/filesafety.h"
#include "settings/numbers.h"
#include "settings/settingsstore.h"
#include "settings/text.h"

#include <QComboBox>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace lumacard {

namespace {

QString saveErrorText(const SaveResult& result, const QString& file)
{
    using E = SaveResult::Error;
    switch (result.error) {
    case E::None:
        break;
    case E::ReadOnlyFile:
        return u"设置文件是只读的，无法保存：\n%1\n请去掉它的只读属性，再按“确定”。"_s.arg(file);
    case E::FolderNotWritable:
        return u"没有在这个文件夹中写文件的权限，无法保存设置文件：\n%1"_s.arg(file);
    case E::FolderMissing:
        return u"保存设置文件的文件夹不存在：\n%1"_s.arg(file);
    case E::NotAFile:
        return u"设置文件的位置上是一个文件夹，无法保存：\n%1"_s.arg(file);
    case E::DiskFull:
        return u"磁盘已满，无法保存设置文件：\n%1"_s.arg(file);
    case E::Unencodable:
        return u"“%1”的内容中有GBK编码不能保存的字符，请改掉后再按“确定”。\n设置文件：%2"_s.arg(
            keyDefinition(result.key).key.toString(), file);
    case E::Other:
        break;
    }
    return u"无法保存设置文件：\n%1\n%2"_s.arg(file, result.detail);
}

} // namespace

void Controller::bindStartSaveEvents()
{
    connect(control<QPushButton>(names::kOkButton), &QPushButton::clicked, this,
            &Controller::okClicked);
    connect(control<QPushButton>(names::kCancelButton), &QPushButton::clicked, &m_window,
            &QWidget::close);
}

void Controller::start()
{
    removeStaleTemporaryFiles(settingsFile());
    loadSettings();
    fillWindow();
}

void Controller::loadSettings()
{
    m_loaded = lumacard::loadSettings(settingsFile());
    const auto loaded = [this](SettingKey key) -> const QString& { return value(m_loaded, key); };
    m_source.source.path = loaded(SettingKey::DbName);
    for (std::size_t i = 0; i < kFieldBoxes.size(); ++i)
        m_storedFieldChoices[i] = loaded(kFieldBoxes[i].key);
    m_mark.fontSize = toWhole(loaded(SettingKey::MarkFontSize));
    m_mark.fontName = loaded(SettingKey::MarkFontName);
    m_mark.fontColour = loaded(SettingKey::MarkFontColour);
    m_mark.background = loaded(SettingKey::MarkBackground);

    if (auto g = photo::computePreview(
            toNumber(loaded(SettingKey::PhotoWidth)), toNumber(loaded(SettingKey::PhotoHeight)),
            toNumber(loaded(SettingKey::MarkFromLeft)),
            toNumber(loaded(SettingKey::MarkFromBottom)), m_mark.fontSize)) {
        m_preview = *g;
        applyPreview();
    }
}

void Controller::fillWindow()
{
    control<FileNameEdit>(names::kDatabaseBox)->setFileName(m_source.source.path);
    const std::pair<QStringView, SettingKey> boxes[] = {
        {names::kVideoWidthBox, SettingKey::VideoWidth},
        {names::kVideoHeightBox, SettingKey::VideoHeight},
        {names::kPhotoWidthBox, SettingKey::PhotoWidth},
        {names::kPhotoHeightBox, SettingKey::PhotoHeight},
        {names::kFromLeftBox, SettingKey::MarkFromLeft},
        {names::kFromBottomBox, SettingKey::MarkFromBottom},
        {names::kTitleBox, SettingKey::Logo},
    };
    for (const auto& [name, key] : boxes)
        control<EditBox>(name)->setText(value(m_loaded, key));

    control<QComboBox>(names::kPhotoSizeBox)->setCurrentIndex(0);
    // The number counts the items from 1; one outside 1 to 16 selects none.
    auto* algorithm = control<QComboBox>(names::kAlgorithmBox);
    const int index = toWhole(value(m_loaded, SettingKey::Algorithm)) - 1;
    algorithm->setCurrentIndex(index >= 0 && index < algorithm->count() ? index : -1);

    m_presets = photo::buildPresets(value(m_loaded, SettingKey::PhotoWidth),
                                    value(m_loaded, SettingKey::PhotoHeight));

    // The stored field choices show from the start, so that OK writes back what the user
    // sees even when no table has been read in this run; a search page built later gets
    // them then (bindSearchPage).
    if (m_window.isSearchPageBuilt())
        showStoredFieldChoices();
}

void Controller::showStoredFieldChoices()
{
    for (int i = 1; i <= kFieldBoxCount; ++i)
        fieldBox(i)->setEditText(m_storedFieldChoices[i - 1]);
}

QString Controller::algorithmNumberText() const
{
    const auto* algorithm = control<QComboBox>(names::kAlgorithmBox);
    int index = algorithm->findText(algorithm->currentText(), Qt::MatchExactly);
    if (index < 0)
        index = algorithm->currentIndex();
    // No item chosen: keep the number the file held, so that nothing is lost.
    if (index < 0)
        return value(m_loaded, SettingKey::Algorithm);
    return QString::number(algorithm->itemData(index).toDouble() + 1.0, 'f', 0);
}

SettingsValues Controller::collectValues() const
{
    SettingsValues values;
    const auto set = [&values](SettingKey key, const QString& text) { value(values, key) = text; };
    const auto text = [this](QStringView name) { return control<EditBox>(name)->text(); };

    set(SettingKey::Logo, trimBlanks(text(names::kTitleBox)));
    set(SettingKey::DbName,
        databaseValueForSaving(control<FileNameEdit>(names::kDatabaseBox)->fileName(),
                               m_programDirectory, m_style));
    set(SettingKey::PhotoWidth, text(names::kPhotoWidthBox));
    set(SettingKey::PhotoHeight, text(names::kPhotoHeightBox));
    set(SettingKey::VideoWidth, text(names::kVideoWidthBox));
    set(SettingKey::VideoHeight, text(names::kVideoHeightBox));
    for (int i = 1; i <= kFieldBoxCount; ++i)
        set(kFieldBoxes[std::size_t(i - 1)].key, fieldBox(i)->currentText());
    set(SettingKey::MarkFromBottom, text(names::kFromBottomBox));
    set(SettingKey::MarkFromLeft, text(names::kFromLeftBox));
    set(SettingKey::MarkFontSize, QString::number(m_mark.fontSize));
    set(SettingKey::MarkFontColour, m_mark.fontColour);
    set(SettingKey::MarkFontName, m_mark.fontName);
    set(SettingKey::MarkBackground, m_mark.background);
    set(SettingKey::Algorithm, algorithmNumberText());
    return values;
}

void Controller::okClicked()
{
    if (!photoNamesAccepted())
        return;
    const QString file = settingsFile();
    const SaveResult result = saveSettings(file, collectValues());
    if (!result.ok()) {
        // Keep the window and everything typed in it; the user can mend the cause and retry.
        m_dialogs.message(saveErrorText(result, file), u"保存失败"_s);
        return;
    }
    m_window.close();
}

} // namespace lumacard
