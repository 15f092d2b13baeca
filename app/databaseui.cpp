// Database choice and page flow: choosing the file, reading its tables and fields, the
// table choices and the field boxes of the search page.

#include "app/databaseui.h"

#include "app/dialogs.h"
#include "app/fieldboxmark.h"
#include "app/fieldsampledelegate.h"
#include "app/mainwindow.h"
#include "datasource/sourcekinds.h"
#include "datasource/sourcereader.h"
#include "datasource/textcorrection.h"
#include "mapping/capturefile.h"
#include "mapping/fieldsamples.h"
#include "mapping/photonamereading.h"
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

// These texts are plain UTF-16 arrays that become a QString through fromUtf16 where they are
// shown. Those that contain %1 get the file's path from arg, so the placeholder must survive any
// rewording.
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
constexpr auto kCorrectionCancelled =
    u"已取消校正，文本文件保持原样：\n%1\n用制表符分隔字段的文件不校正就分不出各个字段，所以没有"
    u"选用这个文件。要使用它，请再选一次，等校正完成。";
constexpr auto kConversionCancelled =
    u"已取消转换，文本文件保持原样：\n%1\n拍照程序按 GBK 编码读取这个文件会出现乱码，所以没有选用"
    u"这个文件。要使用它，请再选一次，等转换完成。";
constexpr auto kEncodingTitle = u"文本文件的编码";
// Held in a function-local static because a QStringList cannot be constexpr. The order of the
// texts is bound to kConvert and kDontConvert below.
const QStringList& conversionButtons()
{
    static const QStringList buttons{u"转换(&C)"_s, u"不转换"_s};
    return buttons;
}
// Positions in conversionButtons(), to be changed together with it. An answer other than kConvert
// counts as declining the conversion.
constexpr int kConvert = 0;
constexpr int kDontConvert = 1;

// Starts with its own line break, so callers append it directly to a finished sentence.
QString reasonLine(const QString& failure)
{
    return u"\n原因："_s + failure;
}

// An empty failure means that the listing itself went well and found nothing, which is worded
// differently from a listing that failed.
QString noTablesText(const QString& failure)
{
    if (failure.isEmpty())
        return u"这个文件中没有任何表。"_s;
    return u"未能从这个文件中读出任何表。"_s + reasonLine(failure);
}

WorkLabel listingLabel(const Source& source)
{
    return {describe(source.kind).store == TableStore::Numbered ? u"正在读取工作簿中的工作表"_s
                                                                : u"正在读取数据库中的表"_s,
            source.path, ProgressUnit::None};
}

WorkLabel fieldsLabel(const Source& source, const TableRef& table)
{
    // In a folder kind each table is a file, so the label names source.tableFile; for the other
    // kinds it names the table itself.
    const bool folder = isFolderKind(source.kind);
    return {u"正在读取“%1”的字段"_s.arg(folder ? source.tableFile : table.name), sourceFile(source),
            ProgressUnit::None};
}

// A table's fields and the samples of its first rows, as its preview gave them.
TableReading tableReadingOf(const TableRef& table, const TablePreview& preview,
                            const FileStamp& stamp)
{
    // The samples must stay parallel to the fields. When the fields were read but the rows were
    // not, three fields get three empty texts; when the fields failed too, the list stays empty.
    TableReading reading{table, preview.fields, {}, stamp};
    if (preview.fields.ok())
        reading.samples = preview.rows.ok()
                              ? mapping::sampleTexts(preview.fields.value(), preview.rows.value())
                              : QStringList(preview.fields.value().size());
    return reading;
}

WorkLabel correctionLabel(const QString& path, const TextChanges& changes)
{
    // Both changes happen in one pass, so one label covers them: the main change first, then the
    // tab replacement if it is also asked for. Unlike the readings, this pass reports its progress
    // in bytes.
    QString doing = changes.toGbk ? u"正在把文本文件转换为 GBK 编码"_s : u"正在校正文本文件"_s;
    if (changes.tabsToCommas)
        doing += u"，把制表符换成逗号"_s;
    return {doing, path, ProgressUnit::Bytes};
}

QString conversionQuestion(readers::TextEncoding encoding)
{
    return u"这个文本文件是 %1 编码，拍照程序按 GBK 编码读取会出现乱码。要把它转换为 GBK 编码吗？"_s
        .arg(mapping::encodingName(encoding));
}

// “😀”（U+1F600）; bytes that are no character at all are said as such.
QString characterText(const QString& character)
{
    if (character == QChar::ReplacementCharacter)
        return u"无法识别的字节"_s;
    // Going through UCS-4 turns a surrogate pair into one code point: D83D DE00 gives 1F600. An
    // empty text would be shown as U+0000.
    const QList<uint> points = character.toUcs4();
    const uint point = points.isEmpty() ? 0 : points.first();
    // The hexadecimal number is padded to at least four digits: é is e9, then 00e9, then 00E9. The
    // two-argument arg fills both places at once, so a character that is itself a percent sign
    // cannot disturb the second one.
    return u"“%1”（U+%2）"_s.arg(character,
                                 QString::number(point, 16).rightJustified(4, u'0').toUpper());
}

QString unencodableText(const QList<readers::UnencodableCharacter>& found, const QString& path)
{
    QString text =
        u"这个文本文件中有 GBK 编码没有的字符，不能转换为 GBK 编码，文件保持原样：\n%1\n"_s.arg(
            path);
    // A list shorter than kUnencodableNamed is presented as complete. One that reaches it is
    // presented as the first ones, even if the file holds no more than that.
    text += found.size() < kUnencodableNamed ? u"这些字符是："_s
                                             : u"其中的前 %1 个是："_s.arg(kUnencodableNamed);
    // One indented line per character, with its row and, when the field's name is known, the
    // field.
    for (const readers::UnencodableCharacter& character : found) {
        QString where = u"第 %1 行"_s.arg(character.row);
        if (!character.field.isEmpty())
            where += u"，字段“%1”"_s.arg(character.field);
        text += u"\n    "_s + where + u'：' + characterText(character.character);
    }
    return text + u"\n请在文件中替换这些字符，或在制作它的程序中把它另存为 GBK 编码的文件，再选一次"
                  u"这个文件。"_s;
}

} // namespace

QString correctionFailureText(const FileFailure& failure, const QString& path, bool converting)
{
    const QString notDone = converting ? u"文本文件未能转换为 GBK 编码"_s : u"文本文件未能校正"_s;
    QString why;
    // Each recognised kind supplies an opening clause that ends in a comma, so it can stand before
    // notDone. Other leaves it empty and the sentence starts with notDone.
    switch (failure.kind) {
    case FileFailure::Kind::DiskFull:
        why = u"磁盘已满，"_s;
        break;
    case FileFailure::Kind::NoPermission:
        why = u"没有在这个文件夹中写文件的权限，"_s;
        break;
    case FileFailure::Kind::ReadOnly:
        why = u"文件所在的磁盘是只读的，"_s;
        break;
    case FileFailure::Kind::Other:
        break;
    }
    QString text = why + notDone + u"，文件保持原样：\n"_s + path;
    // The recognised kinds already give the reason in their own words; the system's text is added
    // only for Other, and only if there is one.
    if (failure.kind != FileFailure::Kind::Other || failure.systemText.isEmpty())
        return text;
    return text + reasonLine(failure.systemText);
}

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
    // The table choices and field boxes belong to a page that is built later than this object, so
    // connecting them waits for that moment.
    window.whenSearchPageBuilt(this, [this] { bindSearchPage(); });
}

DatabaseUi::~DatabaseUi() = default;

void DatabaseUi::bindSearchPage()
{
    // Until this runs m_tableChoices is null, so code that uses it first calls buildSearchPage().
    m_tableChoices = std::make_unique<TableChoiceButtons>(
        m_window, [this](QRadioButton* choice) { tableChoiceClicked(choice); });
    for (const FieldBox& field : kFieldBoxes) {
        auto* box = m_window.control<QComboBox>(field.name);
        // The signal comes for typed text as well as for text set by code, so the mark follows
        // both.
        connect(box, &QComboBox::editTextChanged, this, [this, box] { markMissingField(box); });
    }
    showStoredFieldChoices();
}

void DatabaseUi::load(const SettingsValues& values)
{
    m_window.control<FileNameEdit>(names::kDatabaseBox)
        ->setFileName(value(values, SettingKey::DbName));
    // m_storedFieldChoices runs parallel to kFieldBoxes: the same index means the same box
    // throughout this class.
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
    // The texts come from the boxes as they stand now. m_storedFieldChoices is not updated here,
    // so a later refill brings back the loaded values.
    for (const FieldBox& box : kFieldBoxes)
        value(values, box.key) = m_window.control<QComboBox>(box.name)->currentText();
}

QString DatabaseUi::boxText() const
{
    return m_window.control<FileNameEdit>(names::kDatabaseBox)->fileName();
}

const DatabaseChoice* DatabaseUi::choiceInBox() const
{
    // Null once the box holds another text than the one the choice was read for, and also for a
    // choice without a file, since isFor requires a path.
    return m_choice.isFor(boxText()) ? &m_choice : nullptr;
}

QList<QRadioButton*> DatabaseUi::tableChoices() const
{
    // Building the page runs bindSearchPage, which creates m_tableChoices; the next line relies on
    // that.
    m_window.buildSearchPage();
    return m_tableChoices->buttons();
}

void DatabaseUi::fileChosen()
{
    auto* box = m_window.control<FileNameEdit>(names::kDatabaseBox);
    // Choosing a file reads it anew even if the name is the one already held, unlike readAndShow,
    // which keeps a matching choice. The search page is not refreshed here; that happens when it
    // is next opened.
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
    // This check comes before the one for the current page, so a missing file is reported on a
    // turn to any page, not just to the search page.
    if (!QFileInfo(m_folder.databasePath(name)).isFile()) {
        m_dialogs.message(QString::fromUtf16(kFileMissing), QString::fromUtf16(kWarningTitle));
        return;
    }
    if (m_window.control<QTabWidget>(names::kTabs)->currentIndex() != names::kSearchPageIndex)
        return;

    readAndShow(name, TextCorrection::AsAsked);
}

// Works on a local choice throughout. Nothing in the window changes before the last reading has
// ended, so each early return leaves the old choice and page together.
bool DatabaseUi::readAndShow(const QString& name, TextCorrection correction)
{
    // All readings first: the window takes the choice only when they have all succeeded.
    const bool kept = m_choice.isFor(name);
    // A kept choice is copied, not moved: if reading its table is cancelled below, m_choice must
    // still be whole.
    std::optional<DatabaseChoice> chosen = kept ? m_choice : readDatabase(name, correction);
    if (!chosen)
        return false;
    // The first table's reading that choosing the file made is shown as long as the file
    // stays as it was then.
    const bool firstHolds = chosen->shown && chosen->shown->table.number == 1 &&
                            chosen->shown->stamp == FileStamp::of(sourceFile(chosen->source));
    // A kept choice may show another table: after a click on table 3 its number is 3, so table 1
    // is read again when the page is reopened. A file changed since the reading has a different
    // stamp and leads here too.
    if (!firstHolds) {
        // With an empty table list this stays unset, and showFields then explains why there are no
        // tables.
        chosen->shown.reset();
        if (!chosen->tableList.isEmpty()) {
            chosen->shown = readTable(*chosen, 1);
            if (!chosen->shown)
                return false;
        }
    }
    // A kept choice bypasses takeReadChoice, which could tick the correction box again after the
    // user had cleared it.
    if (kept)
        m_choice = std::move(*chosen);
    else
        takeReadChoice(std::move(*chosen));
    // The page must exist before rebuild, because building it creates m_tableChoices. m_choice
    // must already be the new one, as both rebuild and showFields take their data from it.
    m_window.buildSearchPage();
    m_tableChoices->rebuild(m_choice.tableList);
    showFields();
    return true;
}

void DatabaseUi::showSavedCopy(const QString& boxText, const QHash<QString, QString>& renamedFields)
{
    // Taken before anything is read: showFields, reached through readAndShow, overwrites the field
    // boxes with the stored choices.
    std::array<QString, kFieldBoxCount> chosen;
    for (std::size_t i = 0; i < kFieldBoxes.size(); ++i)
        chosen[i] = m_window.control<QComboBox>(kFieldBoxes[i].name)->currentText();
    m_window.control<FileNameEdit>(names::kDatabaseBox)->setFileName(boxText);
    // If the reading is cancelled, the box already names the copy while m_choice is still the
    // earlier one, so choiceInBox() gives null until the copy has been read.
    if (!readAndShow(boxText, TextCorrection::Never))
        return;
    // The hash maps old field names to new ones. With "a b" mapped to "a_b", a box that held "a b"
    // now shows "a_b"; a text without an entry comes back unchanged.
    for (std::size_t i = 0; i < kFieldBoxes.size(); ++i)
        m_window.control<QComboBox>(kFieldBoxes[i].name)
            ->setEditText(renamedFields.value(chosen[i], chosen[i]));
}

void DatabaseUi::tableChoiceClicked(QRadioButton* choice)
{
    if (m_choice.source.path.isEmpty())
        return;
    const int k = TableChoiceButtons::tableNumber(choice);
    // Choices made for an earlier database may outnumber the tables of this one.
    if (k < 1 || k > m_choice.tableList.size())
        return;
    // m_choice is only read here. Its shown table is replaced after the reading has succeeded in
    // running, so a cancelled one needs no undoing in the choice.
    std::optional<TableReading> reading = readTable(m_choice, k);
    if (!reading) {
        // The click has already moved the selection, so the buttons are put back to agree with the
        // table still shown.
        m_tableChoices->revertClick(choice);
        return;
    }
    // A reading that ran but could not get the fields is taken as well; showFields then gives its
    // failure in the label.
    m_choice.shown = std::move(reading);
    m_tableChoices->setShown(choice);
    showFields();
}

void DatabaseUi::takeReadChoice(DatabaseChoice choice)
{
    // For kinds that are always corrected the check box is made to say so. fieldsText and later
    // calls of readDatabase look at its state.
    if (fileKindOf(sourceFile(choice.source)).alwaysCorrected)
        m_window.control<QCheckBox>(names::kAutoCorrectCheck)->setChecked(true);
    m_choice = std::move(choice);
}

std::optional<DatabaseChoice> DatabaseUi::readDatabase(const QString& boxText,
                                                       TextCorrection correction)
{
    DatabaseChoice chosen;
    chosen.boxText = boxText;
    // An empty name yields a choice without a path, not nullopt: it is a valid result, and isFor
    // never matches it.
    if (boxText.isEmpty())
        return chosen;

    const QString path = m_folder.databasePath(boxText);
    // A reference into chosen, so the kind, path and password set below are part of the returned
    // choice.
    Source& source = chosen.source;
    source = sourceForFile(path, m_folder.style);
    // Nothing to ask, correct or list.
    if (mapping::isEmptyFile(path)) {
        // An empty file is still a choice: the box keeps its name, and the search page gives the
        // same reason through listingFailure.
        const QString empty = mapping::kEmptyFileText.toString();
        m_dialogs.message(empty + u'\n' + path, QString::fromUtf16(kWarningTitle));
        chosen.listingFailure = empty;
        return chosen;
    }
    // Never overrides both the file kind and the check box. The value matters only for text files,
    // where it decides whether tabs become commas.
    const bool corrected = correction == TextCorrection::AsAsked &&
                           (fileKindOf(path).alwaysCorrected ||
                            m_window.control<QCheckBox>(names::kAutoCorrectCheck)->isChecked());
    switch (source.kind) {
    case SourceKind::Access:
        // Dismissing the prompt means an empty password, not a cancelled choice; the reading goes
        // ahead with it.
        source.password = m_dialogs
                              .input(QString::fromUtf16(kPasswordPrompt),
                                     QString::fromUtf16(kPasswordTitle), QString(), true)
                              .value_or(QString());
        break;
    case SourceKind::TextFolder:
        // False comes only from a pass that was cancelled or refused. A correction that failed
        // returns true, and the file is then read as it stands.
        if (correction == TextCorrection::AsAsked &&
            !prepareTextFile(path, corrected, chosen.unconverted))
            return std::nullopt;
        break;
    case SourceKind::DBaseFolder:
    case SourceKind::Workbook:
    case SourceKind::OpenXmlWorkbook:
        break;
    }
    // Taken after the correction, which may rewrite the file, and before the reading. A change
    // made while the reading runs then shows up as a different stamp, and readAndShow reads the
    // table again.
    const FileStamp stamp = FileStamp::of(sourceFile(source));
    const WorkResult<SourcePreview> read = readOverview(source);
    if (!read.done())
        return std::nullopt; // cancelled, or refused while another reading runs
    // A listing that failed is still a finished reading: the list is empty and the reason goes
    // along for the page.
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
    // done() must be checked before value is used, because a cancelled or refused run has none.
    WorkResult<SourcePreview> listing = list();
    // A workbook that another program holds open with a password cannot be read; the
    // user is asked to open it and the listing is tried once more.
    if (listing.done() && !listing.value->tables.ok() && source.kind == SourceKind::Workbook) {
        m_dialogs.message(QString::fromUtf16(kWorkbookReminder),
                          QString::fromUtf16(kWorkbookReminderTitle));
        // The second result replaces the first whatever it is, including a cancellation; there is
        // no third attempt.
        listing = list();
    }
    return listing;
}

bool DatabaseUi::prepareTextFile(const QString& path, bool tabsToCommas, UnconvertedText& left)
{
    // Starts without a conversion to GBK; only the user's answer below can add it.
    TextChanges changes{tabsToCommas, false};
    // Only the start of the file is read, as every reading of it does.
    if (const readers::TextEncoding encoding = lumacard::encodingToConvert(path);
        encoding != readers::TextEncoding::Ansi) {
        changes.toGbk =
            m_dialogs.ask(conversionQuestion(encoding), QString::fromUtf16(kEncodingTitle),
                          conversionButtons(), kConvert, kDontConvert) == kConvert;
        // Recorded before the pass, as if the conversion were going to fail: an agreed one has
        // declined false, a refused one true. Only a pass that really converted clears it below.
        left = {encoding, !changes.toGbk};
    }
    // With nothing to change the file is not opened for writing at all. A declined conversion of a
    // file whose tabs stay ends here.
    if (!changes.tabsToCommas && !changes.toGbk)
        return true;
    const std::optional<CorrectionResult> result = correctTextFile(path, changes);
    if (!result)
        return false;
    if (result->convertedToGbk)
        left = {};
    return true;
}

std::optional<CorrectionResult> DatabaseUi::correctTextFile(const QString& path,
                                                            const TextChanges& changes)
{
    // Shared by the two lambdas below: the first saves the title, the second puts it back. Both
    // reach the window through onThreadOf, since the correction calls them from inside the
    // background run.
    QString oldCaption;
    const auto setCaption = [&] {
        oldCaption = m_window.windowTitle();
        m_window.setWindowTitle(QString::fromUtf16(kCorrectingCaption));
    };
    const auto restoreCaption = [&] { m_window.setWindowTitle(oldCaption); };
    // Filled through io.failure during the run and read only after it has ended, for the Failed
    // message.
    FileFailure failure;
    auto run = m_work.run(correctionLabel(path, changes), [&](const ReadingControl& control) {
        CorrectionIo io;
        io.control = control;
        io.failure = &failure;
        return lumacard::correctTextFile(path, changes, onThreadOf(&m_window, setCaption),
                                         onThreadOf(&m_window, restoreCaption), io);
    });
    // Cancelled (the file then stays as it was), or refused: no choice.
    if (!run.done()) {
        // Silent when the run was refused or the window is closing; only a cancel by the user is
        // answered with a message.
        if (run.end == WorkEnd::Cancelled && !run.windowClosing)
            m_dialogs.message(
                QString::fromUtf16(changes.toGbk ? kConversionCancelled : kCorrectionCancelled)
                    .arg(path),
                m_window.windowTitle());
        return std::nullopt;
    }
    // Each outcome here gives a result to the caller, even after an error message, so the choice
    // goes on with the file as it is.
    switch (run.value->outcome) {
    case CorrectionOutcome::Corrected:
    case CorrectionOutcome::Cancelled: // not by the user: a cancel of the run ends above
        break;
    case CorrectionOutcome::StillReadOnly:
        m_dialogs.message(QString::fromUtf16(kReadOnlyTextFile), m_window.windowTitle());
        break;
    case CorrectionOutcome::Failed:
        m_dialogs.message(correctionFailureText(failure, path, changes.toGbk),
                          m_window.windowTitle());
        break;
    case CorrectionOutcome::Unencodable:
        m_dialogs.message(unencodableText(run.value->unencodable, path),
                          QString::fromUtf16(kEncodingTitle));
        break;
    }
    return std::move(run.value);
}

std::optional<TableReading> DatabaseUi::readTable(const DatabaseChoice& choice, int number)
{
    // A copy, so the reading does not depend on the caller's choice, which may be m_choice itself.
    const Source source = choice.source;
    // Tables are numbered from 1 and the list from 0: table 1 is entry 0. A number beyond the list
    // gives an empty name.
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
    // Three cases: no table to show, a table with its fields, and a table whose fields could not
    // be read. The last still has shown set, so shown alone does not prove that there are fields.
    if (!m_choice.shown)
        label->setText(noTablesText(m_choice.listingFailure));
    else if (m_choice.shown->fields.ok())
        label->setText(fieldsText());
    else
        label->setText(u"未能读出这个表的字段。"_s +
                       reasonLine(m_choice.shown->fields.failureText()));

    // Both are empty unless the fields were read. The boxes then lose their entries but still get
    // their stored texts.
    const QStringList fields = m_choice.fieldList();
    const QStringList samples = m_choice.fieldSamples();
    for (std::size_t i = 0; i < kFieldBoxes.size(); ++i) {
        auto* box = m_window.control<QComboBox>(kFieldBoxes[i].name);
        box->clear();
        box->addItems(fields);
        FieldSampleDelegate::showSamples(box, samples);
        // Adding the first entry to an empty combo box selects it, which would put that field's
        // name into the box. Clearing the selection makes room for the stored text.
        box->setCurrentIndex(-1);
        box->setEditText(m_storedFieldChoices[i]);
        // Called directly because setting a text equal to the present one sends no signal, while
        // the fields it is checked against have changed.
        markMissingField(box);
    }
    // Sent last, when the label and all boxes are filled. During showSavedCopy the boxes hold the
    // stored choices at this point and get their kept texts only afterwards.
    emit fieldsShown();
}

QString DatabaseUi::fieldsText() const
{
    // Needs a shown table whose fields were read; showFields checks both before calling.
    QString text =
        mapping::fieldLabelText(m_choice.shown->fields.value(),
                                m_window.control<QCheckBox>(names::kAutoCorrectCheck)->isChecked());
    // Ansi means that nothing was left unconverted. Otherwise a second line names the encoding and
    // whether the user declined the conversion or it failed.
    if (const UnconvertedText& left = m_choice.unconverted;
        left.encoding != readers::TextEncoding::Ansi)
        text += u'\n' + mapping::unconvertedEncodingNote(left.encoding, left.declined);
    return text;
}

void DatabaseUi::showStoredFieldChoices()
{
    for (std::size_t i = 0; i < kFieldBoxes.size(); ++i)
        m_window.control<QComboBox>(kFieldBoxes[i].name)->setEditText(m_storedFieldChoices[i]);
}

void DatabaseUi::markMissingField(QComboBox* box) const
{
    const QString field = box->currentText();
    // Only the fields of a table that was read tell what is missing.
    const bool known = m_choice.shown && m_choice.shown->fields.ok();
    // An empty box is not missing anything. If the fields are A and B, the text C is marked, while
    // A and an empty text are not.
    const bool missing =
        known && !field.isEmpty() && mapping::fieldPosition(field, m_choice.fieldList()) < 0;
    // Called in both cases, with an empty reason when nothing is missing, so that the box does not
    // keep the reason of an earlier text.
    setMissingFieldMark(box, missing ? missingFieldReason(field) : QString());
}

} // namespace lumacard
