// Start-up and saving: filling the window from the settings file, and writing it on OK.

#include "app/startsave.h"

#include "app/dialogs.h"
#include "app/mainwindow.h"
#include "app/photocheckui.h"
#include "app/settingspart.h"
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
                     QList<SettingsPart*> parts, PhotoCheckUi& check)
    : m_window(window), m_dialogs(dialogs), m_folder(std::move(folder)), m_parts(std::move(parts)),
      m_check(check)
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
    removeStaleTemporaryFiles(settingsFile());
    m_loaded = loadSettings(settingsFile());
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
    const QString file = settingsFile();
    const SaveResult result = saveSettings(file, values);
    if (!result.ok()) {
        // Keep the window and everything typed in it; the user can mend the cause and retry.
        m_dialogs.message(saveErrorText(result, file), u"保存失败"_s);
        return;
    }
    m_window.close();
}

} // namespace lumacard
