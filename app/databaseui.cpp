// Database choice and page flow: choosing the file, reading its tables and fields, the
// table choices and the field boxes of the search page.

#include "app/databaseui.h"

#include "app/dialogs.h"
#include "app/fieldsampledelegate.h"
#include "app/mainwindow.h"
#include "datasource/sourcereader.h"
#include "datasource/textcorrection.h"
#include "mapping/fieldsamples.h"
#include "mapping/tablechoices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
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
// Shown when a workbook could not be read at the first attempt, before it is tried once more.
constexpr auto kWorkbookReminder =
    u"如果数据库有密码，那么在程序运行期间，请一直打开它，先打开数据库，再按‘确定’！";
constexpr auto kWorkbookReminderTitle = u"提醒：";

QString reasonLine(const QString& failure)
{
    return u"\n原因："_s + failure;
}

QString noTablesText(const QString& failure)
{
    if (failure.isEmpty())
        return u"这个文件中没有任何表。"_s;
    return u"未能从这个文件中读出任何表。"_s + reasonLine(failure);
}

WorkLabel listingLabel(const Source& source)
{
    return {source.kind == SourceKind::Workbook ? u"正在读取工作簿中的工作表"_s
                                                : u"正在读取数据库中的表"_s,
            source.path, ProgressUnit::None};
}

WorkLabel fieldsLabel(const Source& source, const TableRef& table)
{
    const bool folder = isFolderKind(source.kind);
    return {u"正在读取“%1”的字段"_s.arg(folder ? source.tableFile : table.name), sourceFile(source),
            ProgressUnit::None};
}

// A table's fields and the samples of its first rows, as its preview gave them.
TableReading tableReadingOf(const TableRef& table, const TablePreview& preview,
                            const FileStamp& stamp)
{
    TableReading reading{table, preview.fields, {}, stamp};
    if (preview.fields.ok())
        reading.samples = preview.rows.ok()
                              ? mapping::sampleTexts(preview.fields.value(), preview.rows.value())
                              : QStringList(preview.fields.value().size());
    return reading;
}

} // namespace

DatabaseUi::DatabaseUi(MainWindow& window, Dialogs& dialogs, BackgroundWork& work,
                       const SourceReader& reader, ProgramFolder folder)
    : m_window(window), m_dialogs(dialogs), m_work(work), m_reader(reader),
      m_folder(std::move(folder))
{
    window.setDialogs(&dialogs);
    connect(window.control<FileNameEdit>(names::kDatabaseBox), &FileNameEdit::fileChosen, this,
            &DatabaseUi::fileChosen);
    connect(window.control<QTabWidget>(names::kTabs), &QTabWidget::currentChanged, this,
            &DatabaseUi::pageChanged);
    connect(window.control<QPushButton>(names::kNextButton), &QPushButton::clicked, this,
            &DatabaseUi::nextClicked);
    window.whenSearchPageBuilt(this, [this] { bindSearchPage(); });
}

DatabaseUi::~DatabaseUi() = default;

void DatabaseUi::bindSearchPage()
{
    m_tableChoices = std::make_unique<TableChoiceButtons>(
        m_window, [this](QRadioButton* choice) { tableChoiceClicked(choice); });
    showStoredFieldChoices();
}

void DatabaseUi::load(const SettingsValues& values)
{
    m_window.control<FileNameEdit>(names::kDatabaseBox)
        ->setFileName(value(values, SettingKey::DbName));
    for (std::size_t i = 0; i < kFieldBoxes.size(); ++i)
        m_storedFieldChoices[i] = value(values, kFieldBoxes[i].key);
    // The stored field choices show from the start, so that OK writes back what the user
    // sees even when no table has been read in this run; a search page built later gets
    // them then (bindSearchPage).
    if (m_window.isSearchPageBuilt())
        showStoredFieldChoices();
}

void DatabaseUi::save(SettingsValues& values) const
{
    value(values, SettingKey::DbName) =
        databaseValueForSaving(boxText(), m_folder.directory, m_folder.style);
    for (const FieldBox& box : kFieldBoxes)
        value(values, box.key) = m_window.control<QComboBox>(box.name)->currentText();
}

QString DatabaseUi::boxText() const
{
    return m_window.control<FileNameEdit>(names::kDatabaseBox)->fileName();
}

const DatabaseChoice* DatabaseUi::choiceInBox() const
{
    return m_choice.isFor(boxText()) ? &m_choice : nullptr;
}

QList<QRadioButton*> DatabaseUi::tableChoices() const
{
    m_window.buildSearchPage();
    return m_tableChoices->buttons();
}

void DatabaseUi::fileChosen()
{
    auto* box = m_window.control<FileNameEdit>(names::kDatabaseBox);
    std::optional<DatabaseChoice> chosen = readDatabase(box->fileName());
    // A cancelled choice is no choice: the box shows the name it showed before.
    if (!chosen)
        box->setFileName(box->nameBeforeChoice());
    else
        takeReadChoice(std::move(*chosen));
}

void DatabaseUi::nextClicked()
{
    auto* tabs = m_window.control<QTabWidget>(names::kTabs);
    // Turning the page raises the page-changed handling; run it here only when it cannot.
    if (tabs->currentIndex() == names::kSearchPageIndex)
        pageChanged();
    else
        tabs->setCurrentIndex(names::kSearchPageIndex);
}

void DatabaseUi::pageChanged()
{
    const QString name = boxText();
    if (name.isEmpty())
        return;
    if (!QFileInfo(m_folder.databasePath(name)).isFile()) {
        m_dialogs.message(QString::fromUtf16(kFileMissing), QString::fromUtf16(kWarningTitle));
        return;
    }
    if (m_window.control<QTabWidget>(names::kTabs)->currentIndex() != names::kSearchPageIndex)
        return;

    // All readings first: the window takes the choice only when they have all succeeded.
    // The first table's reading that choosing the file made is shown as long as the file
    // stays as it was then.
    const bool kept = m_choice.isFor(name);
    std::optional<DatabaseChoice> chosen = kept ? m_choice : readDatabase(name);
    if (!chosen)
        return;
    const bool firstHolds = chosen->shown && chosen->shown->table.number == 1 &&
                            chosen->shown->stamp == FileStamp::of(sourceFile(chosen->source));
    if (!firstHolds) {
        chosen->shown.reset();
        if (!chosen->tableList.isEmpty()) {
            chosen->shown = readTable(*chosen, 1);
            if (!chosen->shown)
                return;
        }
    }
    if (kept)
        m_choice = std::move(*chosen);
    else
        takeReadChoice(std::move(*chosen));
    m_window.buildSearchPage();
    m_tableChoices->rebuild(m_choice.tableList);
    showFields();
}

void DatabaseUi::tableChoiceClicked(QRadioButton* choice)
{
    if (m_choice.source.path.isEmpty())
        return;
    const int k = TableChoiceButtons::tableNumber(choice);
    // Choices made for an earlier database may outnumber the tables of this one.
    if (k < 1 || k > m_choice.tableList.size())
        return;
    std::optional<TableReading> reading = readTable(m_choice, k);
    if (!reading) {
        m_tableChoices->revertClick(choice);
        return;
    }
    m_choice.shown = std::move(reading);
    m_tableChoices->setShown(choice);
    showFields();
}

void DatabaseUi::takeReadChoice(DatabaseChoice choice)
{
    if (fileKindOf(sourceFile(choice.source)).alwaysCorrected)
        m_window.control<QCheckBox>(names::kAutoCorrectCheck)->setChecked(true);
    m_choice = std::move(choice);
}

std::optional<DatabaseChoice> DatabaseUi::readDatabase(const QString& boxText)
{
    DatabaseChoice chosen;
    chosen.boxText = boxText;
    if (boxText.isEmpty())
        return chosen;

    const QString path = m_folder.databasePath(boxText);
    Source& source = chosen.source;
    source = sourceForFile(path, m_folder.style);
    const bool corrected = fileKindOf(path).alwaysCorrected ||
                           m_window.control<QCheckBox>(names::kAutoCorrectCheck)->isChecked();
    switch (source.kind) {
    case SourceKind::Access:
        source.password = m_dialogs
                              .input(QString::fromUtf16(kPasswordPrompt),
                                     QString::fromUtf16(kPasswordTitle), QString(), true)
                              .value_or(QString());
        break;
    case SourceKind::TextFolder:
        if (corrected && !correctTextFile(path))
            return std::nullopt;
        break;
    case SourceKind::DBaseFolder:
    case SourceKind::Workbook:
        break;
    }
    const FileStamp stamp = FileStamp::of(sourceFile(source));
    const WorkResult<SourcePreview> read = readOverview(source);
    if (!read.done())
        return std::nullopt; // cancelled, or refused while another reading runs
    chosen.tableList = read.value->tables.valueOr({});
    chosen.listingFailure = read.value->tables.failureText();
    if (read.value->first)
        chosen.shown = tableReadingOf(firstTableOf(chosen.tableList), *read.value->first, stamp);
    return chosen;
}

// The listing and the first table's fields and samples, in one reading.
WorkResult<SourcePreview> DatabaseUi::readOverview(const Source& source)
{
    const auto list = [&] {
        return m_work.run(listingLabel(source), [&](const ReadingControl& control) {
            return m_reader.overview(source, mapping::kSampleRows, control);
        });
    };
    WorkResult<SourcePreview> listing = list();
    // A workbook that another program holds open with a password cannot be read; the
    // user is asked to open it and the listing is tried once more.
    if (listing.done() && !listing.value->tables.ok() && source.kind == SourceKind::Workbook) {
        m_dialogs.message(QString::fromUtf16(kWorkbookReminder),
                          QString::fromUtf16(kWorkbookReminderTitle));
        listing = list();
    }
    return listing;
}

bool DatabaseUi::correctTextFile(const QString& path)
{
    QString oldCaption;
    const auto setCaption = [&] {
        oldCaption = m_window.windowTitle();
        m_window.setWindowTitle(QString::fromUtf16(kCorrectingCaption));
    };
    const auto restoreCaption = [&] { m_window.setWindowTitle(oldCaption); };
    const WorkLabel label{u"正在校正文本文件，把制表符换成逗号"_s, path, ProgressUnit::Bytes};
    const auto outcome = m_work.run(label, [&](const ReadingControl& control) {
        CorrectionIo io;
        io.control = control;
        return lumacard::correctTextFile(path, onThreadOf(&m_window, setCaption),
                                         onThreadOf(&m_window, restoreCaption), io);
    });
    // Cancelled (the correction then leaves the file as it was), or refused: no choice.
    if (!outcome.done())
        return false;
    switch (*outcome.value) {
    case CorrectionOutcome::Corrected:
    case CorrectionOutcome::Cancelled: // not by the user: a cancel of the run ends above
        break;
    case CorrectionOutcome::StillReadOnly:
        m_dialogs.message(QString::fromUtf16(kReadOnlyTextFile), m_window.windowTitle());
        break;
    case CorrectionOutcome::Failed:
        m_dialogs.message(u"文本文件未能校正，文件保持原样：\n%1"_s.arg(path),
                          m_window.windowTitle());
        break;
    }
    return true;
}

std::optional<TableReading> DatabaseUi::readTable(const DatabaseChoice& choice, int number)
{
    const Source source = choice.source;
    const TableRef table{number, choice.tableList.value(number - 1)};
    const FileStamp stamp = FileStamp::of(sourceFile(source));
    WorkResult<TableReading> read =
        m_work.run(fieldsLabel(source, table), [&](const ReadingControl& control) {
            return tableReadingOf(
                table, m_reader.preview(source, table, mapping::kSampleRows, control), stamp);
        });
    return std::move(read.value); // none when cancelled or refused
}

void DatabaseUi::showFields()
{
    auto* label = m_window.control<QLabel>(names::kFieldsLabel);
    if (!m_choice.shown)
        label->setText(noTablesText(m_choice.listingFailure));
    else if (m_choice.shown->fields.ok())
        label->setText(mapping::fieldLabelText(m_choice.shown->fields.value()));
    else
        label->setText(u"未能读出这个表的字段。"_s +
                       reasonLine(m_choice.shown->fields.failureText()));

    const QStringList fields = m_choice.fieldList();
    const QStringList samples = m_choice.fieldSamples();
    for (std::size_t i = 0; i < kFieldBoxes.size(); ++i) {
        auto* box = m_window.control<QComboBox>(kFieldBoxes[i].name);
        box->clear();
        box->addItems(fields);
        FieldSampleDelegate::showSamples(box, samples);
        box->setCurrentIndex(-1);
        box->setEditText(m_storedFieldChoices[i]);
    }
}

void DatabaseUi::showStoredFieldChoices()
{
    for (std::size_t i = 0; i < kFieldBoxes.size(); ++i)
        m_window.control<QComboBox>(kFieldBoxes[i].name)->setEditText(m_storedFieldChoices[i]);
}

} // namespace lumacard
