#include "app/controller.h"

#include "app/dialogs.h"
#include "app/fieldboxes.h"
#include "app/mainwindow.h"
#include "datasource/sourcereader.h"
#include "datasource/textcorrection.h"
#include "mapping/tablechoices.h"
#include "photo/markposition.h"
#include "settings/numbers.h"
#include "settings/settingsstore.h"
#include "settings/text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

using namespace Qt::StringLiterals;

namespace lumacard {

namespace {

constexpr auto kPasswordPrompt = u"如果数据库包含密码，请输入，无则直接退出！";
constexpr auto kPasswordTitle = u"有密码吗？";
constexpr auto kReadOnlyTextFile = u"文件只读,请修改文本文件的属性后再处理";
constexpr auto kCorrectingCaption = u"正在处理文件文件,请稍候.....";
constexpr auto kFileMissing = u"文件不存在，请仔细检查！";
constexpr auto kWarningTitle = u"警告！";
constexpr auto kTransparentQuestion = u"文本背景颜色是否用透明色？";
// Shown when a workbook could not be read at the first attempt, before it is tried once more.
constexpr auto kWorkbookReminder =
    u"如果数据库有密码，那么在程序运行期间，请一直打开它，先打开数据库，再按‘确定’！";
constexpr auto kWorkbookReminderTitle = u"提醒：";
constexpr auto kTagProperty = "tag";
constexpr int kSearchPage = 1;

// The ratio buttons that keep the video preview height in step with its width.
constexpr std::pair<QStringView, photo::AspectRatio> kRatioButtons[] = {
    {names::kRatio43, photo::AspectRatio::FourThree},
    {names::kRatio32, photo::AspectRatio::AboutThreeTwo},
    {names::kRatio169, photo::AspectRatio::SixteenNine},
};

// Shows the wait cursor while a database or text file is being read.
class BusyCursor
{
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

template <class Reading> auto whileBusy(const Reading& reading)
{
    BusyCursor busy;
    return reading();
}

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
            keySpec(result.key).key.toString(), file);
    case E::Other:
        break;
    }
    return u"无法保存设置文件：\n%1\n%2"_s.arg(file, result.detail);
}

// A radio button takes "&" as the mark of a shortcut; a table name shows as it is.
QString choiceCaption(const QString& tableName)
{
    return QString(tableName).replace(u'&', u"&&"_s);
}

QString noTablesText(SourceKind kind)
{
    QString why;
    switch (kind) {
    case SourceKind::Access:
        why = u"数据库的密码可能不对，或者文件已损坏。"_s;
        break;
    case SourceKind::Workbook:
        why = u"文件可能不是Excel 97-2003工作簿（.xls），或者已加密、已损坏。"_s;
        break;
    case SourceKind::TextFolder:
    case SourceKind::DBaseFolder:
        break;
    }
    return u"未能从这个文件中读出任何表。"_s + why;
}

} // namespace

Controller::Controller(MainWindow& window, Dialogs& dialogs, const QString& programDirectory,
                       PathStyle style, QObject* parent)
    : QObject(parent), m_window(window), m_dialogs(dialogs), m_programDirectory(programDirectory),
      m_style(style)
{
    window.setDialogs(&dialogs);
    bindEvents();
}

Controller::~Controller() = default;

template <class T> T* Controller::control(QStringView name) const
{
    return m_window.control<T>(name);
}

QString Controller::settingsFile() const
{
    return settingsFilePath(m_programDirectory, m_style);
}

QString Controller::windowCaption() const
{
    return m_window.windowTitle();
}

QComboBox* Controller::fieldBox(int i) const
{
    return m_window.control<QComboBox>(kFieldBoxes[std::size_t(i - 1)].name);
}

void Controller::bindEvents()
{
    connect(control<FileNameEdit>(names::kDatabaseBox), &FileNameEdit::fileChosen, this,
            &Controller::fileChosen);
    connect(control<QTabWidget>(names::kTabs), &QTabWidget::currentChanged, this,
            &Controller::pageChanged);
    connect(control<QPushButton>(names::kNextButton), &QPushButton::clicked, this,
            &Controller::nextClicked);
    auto* firstChoice = control<QRadioButton>(names::kFirstTableChoice);
    m_firstChoiceCaption = firstChoice->text();
    connect(firstChoice, &QRadioButton::clicked, this,
            [this, firstChoice] { tableChoiceClicked(firstChoice); });
    connect(control<QPushButton>(names::kOkButton), &QPushButton::clicked, this,
            &Controller::okClicked);
    connect(control<QPushButton>(names::kCancelButton), &QPushButton::clicked, &m_window,
            &QWidget::close);

    connect(control<EditBox>(names::kVideoWidthBox), &QLineEdit::textChanged, this,
            &Controller::videoWidthChanged);
    for (const auto& [name, ratio] : kRatioButtons)
        connect(control<QRadioButton>(name), &QRadioButton::clicked, this,
                [this, ratio] { applyRatio(ratio); });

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

void Controller::start()
{
    loadSettings();
    fillWindow();
}

// ---- start-up --------------------------------------------------------------------------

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
    // sees even when no table has been read in this run.
    for (int i = 1; i <= kFieldBoxCount; ++i)
        fieldBox(i)->setEditText(m_storedFieldChoices[i - 1]);
}

// ---- photo size, preview and mark ------------------------------------------------------

void Controller::recomputePreview()
{
    const auto number = [this](QStringView name) {
        return toNumber(control<EditBox>(name)->text());
    };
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
    if (index < 0 || index >= m_presets.widths.size())
        return;
    control<EditBox>(names::kPhotoWidthBox)->setText(m_presets.widths[index]);
    control<EditBox>(names::kPhotoHeightBox)->setText(m_presets.heights[index]);
    recomputePreview();
}

void Controller::videoWidthChanged()
{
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
    const auto distances =
        photo::distancesForMarker(marker->x(), marker->y(), marker->height(),
                                  control<QWidget>(names::kResultPanel)->height(), m_preview.scale);
    if (!distances)
        return;
    control<EditBox>(names::kFromLeftBox)->setText(QString::number(distances->fromLeft));
    control<EditBox>(names::kFromBottomBox)->setText(QString::number(distances->fromBottom));
}

void Controller::fontButtonClicked()
{
    auto* font = m_window.control<FontDialogComponent>(names::kFontDialog);
    font->setFontName(m_mark.fontName);
    font->setFontSize(m_mark.fontSize);
    font->setColour(toWhole(m_mark.fontColour));
    if (font->showModal(m_dialogs)) {
        m_mark.fontName = font->fontName();
        m_mark.fontSize = font->fontSize();
        m_mark.fontColour = QString::number(font->colour());
    }

    if (m_dialogs.message(QString::fromUtf16(kTransparentQuestion), windowCaption(),
                          MessageButtons::YesNo) == MessageAnswer::Yes) {
        m_mark.background = QString::number(photo::kTransparentColour);
    } else {
        auto* colour = m_window.control<ColourDialogComponent>(names::kColourDialog);
        colour->setColour(toWhole(m_mark.background));
        if (colour->showModal(m_dialogs))
            m_mark.background = QString::number(colour->colour());
    }
    recomputePreview();
}

// ---- choosing the database file --------------------------------------------------------

void Controller::fileChosen()
{
    chooseFile(control<FileNameEdit>(names::kDatabaseBox)->fileName());
}

void Controller::chooseFile(const QString& name)
{
    m_sourceChosenFor = name;
    m_source = DataSource{};
    if (name.isEmpty())
        return;

    const QString p = resolveDatabasePath(trimBlanks(name), m_programDirectory, m_style);
    Source& source = m_source.source;
    source = sourceForFile(p, m_style);
    auto* autoCorrect = control<QCheckBox>(names::kAutoCorrectCheck);
    if (fileKindOf(p).alwaysCorrected)
        autoCorrect->setChecked(true);

    switch (source.kind) {
    case SourceKind::Access:
        source.password = m_dialogs
                              .input(QString::fromUtf16(kPasswordPrompt),
                                     QString::fromUtf16(kPasswordTitle), QString(), true)
                              .value_or(QString());
        break;
    case SourceKind::TextFolder:
        if (autoCorrect->isChecked())
            correctTextFile(p);
        break;
    case SourceKind::DBaseFolder:
    case SourceKind::Workbook:
        break;
    }
    m_source.tableList = listTables(source);
}

QStringList Controller::listTables(const Source& source)
{
    const auto reader = m_window.sourceReader();
    Outcome<QStringList> listing = whileBusy([&] { return reader->tables(source, {}); });
    // A workbook that another program holds open with a password cannot be read; the
    // user is asked to open it and the listing is tried once more.
    if (!listing.ok() && source.kind == SourceKind::Workbook) {
        m_dialogs.message(QString::fromUtf16(kWorkbookReminder),
                          QString::fromUtf16(kWorkbookReminderTitle));
        listing = whileBusy([&] { return reader->tables(source, {}); });
    }
    return listing.valueOr({});
}

bool Controller::correctTextFile(const QString& path)
{
    QString oldCaption;
    std::optional<BusyCursor> busy(std::in_place);
    const auto outcome = lumacard::correctTextFile(
        path,
        [&] {
            oldCaption = m_window.windowTitle();
            m_window.setWindowTitle(QString::fromUtf16(kCorrectingCaption));
            // Let the new caption reach the screen before the work blocks the window.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        },
        [&] { m_window.setWindowTitle(oldCaption); });
    busy.reset();
    switch (outcome) {
    case CorrectionOutcome::Corrected:
        return true;
    case CorrectionOutcome::StillReadOnly:
        m_dialogs.message(QString::fromUtf16(kReadOnlyTextFile), windowCaption());
        return false;
    case CorrectionOutcome::Failed:
        m_dialogs.message(u"文本文件未能校正，文件保持原样：\n%1"_s.arg(path), windowCaption());
        return false;
    }
    return false;
}

void Controller::ensureDataSourceFor(const QString& name)
{
    if (m_sourceChosenFor != name)
        chooseFile(name);
}

// ---- page flow and table choices -------------------------------------------------------

void Controller::nextClicked()
{
    auto* tabs = control<QTabWidget>(names::kTabs);
    // Turning the page raises the page-changed handling; run it here only when it cannot.
    if (tabs->currentIndex() == kSearchPage)
        pageChanged();
    else
        tabs->setCurrentIndex(kSearchPage);
}

void Controller::pageChanged()
{
    const QString name = control<FileNameEdit>(names::kDatabaseBox)->fileName();
    if (name.isEmpty())
        return;
    if (!QFileInfo(resolveDatabasePath(trimBlanks(name), m_programDirectory, m_style)).isFile()) {
        m_dialogs.message(QString::fromUtf16(kFileMissing), QString::fromUtf16(kWarningTitle));
        return;
    }
    if (control<QTabWidget>(names::kTabs)->currentIndex() != kSearchPage)
        return;

    ensureDataSourceFor(name);
    rebuildTableChoices();
}

QList<QRadioButton*> Controller::tableChoices() const
{
    QList<QRadioButton*> choices{control<QRadioButton>(names::kFirstTableChoice)};
    for (const auto& copy : m_choiceCopies)
        if (copy)
            choices.append(copy);
    return choices;
}

void Controller::rebuildTableChoices()
{
    qDeleteAll(m_choiceCopies);
    m_choiceCopies.clear();

    auto* first = control<QRadioButton>(names::kFirstTableChoice);
    auto* label = control<QLabel>(names::kFieldsLabel);
    const QStringList& tables = m_source.tableList;
    if (tables.isEmpty()) {
        first->setText(m_firstChoiceCaption);
        first->setAutoExclusive(false);
        first->setChecked(false);
        first->setAutoExclusive(true);
        fillFieldBoxes();
        label->setText(noTablesText(m_source.source.kind));
        return;
    }

    first->setText(choiceCaption(tables[0]));
    first->setProperty(kTagProperty, u"1"_s);
    const QPoint firstPlace = first->pos();
    for (int i = 2; i <= tables.size(); ++i) {
        auto* copy = new QRadioButton(choiceCaption(tables[i - 1]), first->parentWidget());
        copy->setFont(first->font());
        copy->setStyleSheet(first->styleSheet());
        copy->setPalette(first->palette());
        copy->setCursor(first->cursor());
        copy->setProperty(kTagProperty, QString::number(i));
        copy->setGeometry(QRect(mapping::tableChoicePosition(i, firstPlace), first->size()));
        connect(copy, &QRadioButton::clicked, this, [this, copy] { tableChoiceClicked(copy); });
        copy->show();
        m_choiceCopies.append(copy);
    }
    first->setChecked(true);
    showFieldsOf(1);
}

void Controller::tableChoiceClicked(QRadioButton* choice)
{
    if (m_source.source.path.isEmpty())
        return;
    const int k = toWhole(choice->property(kTagProperty).toString());
    // Choices made for an earlier database may outnumber the tables of this one.
    if (k < 1 || k > m_source.tableList.size())
        return;
    showFieldsOf(k);
}

void Controller::showFieldsOf(int choice)
{
    readFields(choice);

    control<QLabel>(names::kFieldsLabel)->setText(mapping::fieldLabelText(m_source.fieldList));
    fillFieldBoxes();
}

void Controller::fillFieldBoxes()
{
    for (int i = 1; i <= kFieldBoxCount; ++i) {
        QComboBox* box = fieldBox(i);
        box->clear();
        box->addItems(m_source.fieldList);
        box->setCurrentIndex(-1);
        box->setEditText(m_storedFieldChoices[i - 1]);
    }
}

void Controller::readFields(int choice)
{
    const auto reader = m_window.sourceReader();
    const TableRef table{choice, m_source.tableList.value(choice - 1)};
    m_source.fieldList =
        whileBusy([&] { return reader->fieldNames(m_source.source, table, {}); }).valueOr({});
}

// ---- saving ----------------------------------------------------------------------------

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
