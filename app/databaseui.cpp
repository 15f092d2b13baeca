// Database choice and page flow: choosing the file, reading its tables and fields, the
// table choices of the search page.

#include "app/controller.h"

#include "app/dialogs.h"
#include "app/fieldsampledelegate.h"
#include "datasource/sourcereader.h"
#include "datasource/textcorrection.h"
#include "mapping/fieldsamples.h"
#include "mapping/tablechoices.h"
#include "settings/numbers.h"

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
constexpr auto kTagProperty = "tag";

// A radio button takes "&" as the mark of a shortcut; a table name shows as it is.
QString choiceCaption(const QString& tableName)
{
    return QString(tableName).replace(u'&', u"&&"_s);
}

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

void uncheck(QRadioButton* choice)
{
    choice->setAutoExclusive(false);
    choice->setChecked(false);
    choice->setAutoExclusive(true);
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

} // namespace

void Controller::bindDatabaseEvents()
{
    connect(control<FileNameEdit>(names::kDatabaseBox), &FileNameEdit::fileChosen, this,
            &Controller::fileChosen);
    connect(control<QTabWidget>(names::kTabs), &QTabWidget::currentChanged, this,
            &Controller::pageChanged);
    connect(control<QPushButton>(names::kNextButton), &QPushButton::clicked, this,
            &Controller::nextClicked);
}

void Controller::bindTableChoiceEvents()
{
    auto* firstChoice = control<QRadioButton>(names::kFirstTableChoice);
    m_firstChoiceCaption = firstChoice->text();
    connect(firstChoice, &QRadioButton::clicked, this,
            [this, firstChoice] { tableChoiceClicked(firstChoice); });
}

void Controller::fileChosen()
{
    auto* box = control<FileNameEdit>(names::kDatabaseBox);
    // A cancelled choice is no choice: the box shows the name it showed before.
    if (!chooseFile(box->fileName()))
        box->setFileName(box->nameBeforeChoice());
}

Controller::ChoiceState Controller::choiceState() const
{
    return {m_source, m_sourceChosenFor, control<QCheckBox>(names::kAutoCorrectCheck)->isChecked()};
}

void Controller::restore(const ChoiceState& state)
{
    m_source = state.source;
    m_sourceChosenFor = state.chosenFor;
    control<QCheckBox>(names::kAutoCorrectCheck)->setChecked(state.autoCorrect);
}

bool Controller::chooseFile(const QString& name)
{
    const ChoiceState before = choiceState();
    if (name.isEmpty()) {
        m_sourceChosenFor = name;
        m_source = DataSource{};
        return true;
    }

    const QString p = databasePath(name);
    DataSource chosen;
    Source& source = chosen.source;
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
        if (autoCorrect->isChecked() && !correctTextFile(p)) {
            restore(before);
            return false;
        }
        break;
    case SourceKind::DBaseFolder:
    case SourceKind::Workbook:
        break;
    }
    const std::optional<Outcome<QStringList>> listing = listTables(source);
    if (!listing) {
        restore(before);
        return false;
    }
    chosen.tableList = listing->valueOr({});
    chosen.listingFailure = listing->failureText();
    m_source = std::move(chosen);
    m_sourceChosenFor = name;
    return true;
}

std::optional<Outcome<QStringList>> Controller::listTables(const Source& source)
{
    const auto reader = m_window.sourceReader();
    const auto list = [&] {
        return m_work.run(listingLabel(source), [&](const ReadingControl& control) {
            return reader->tables(source, control);
        });
    };
    std::optional<Outcome<QStringList>> listing = list();
    // A workbook that another program holds open with a password cannot be read; the
    // user is asked to open it and the listing is tried once more.
    if (listing && !listing->ok() && source.kind == SourceKind::Workbook) {
        m_dialogs.message(QString::fromUtf16(kWorkbookReminder),
                          QString::fromUtf16(kWorkbookReminderTitle));
        listing = list();
    }
    return listing;
}

bool Controller::correctTextFile(const QString& path)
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
    if (!outcome)
        return false;
    switch (*outcome) {
    case CorrectionOutcome::Corrected:
    case CorrectionOutcome::Cancelled: // not by the user: a cancel of the run gives nullopt
        break;
    case CorrectionOutcome::StillReadOnly:
        m_dialogs.message(QString::fromUtf16(kReadOnlyTextFile), windowCaption());
        break;
    case CorrectionOutcome::Failed:
    case CorrectionOutcome::Unencodable: // only a conversion to GBK meets one
        m_dialogs.message(u"文本文件未能校正，文件保持原样：\n%1"_s.arg(path), windowCaption());
        break;
    }
    return true;
}

void Controller::nextClicked()
{
    auto* tabs = control<QTabWidget>(names::kTabs);
    // Turning the page raises the page-changed handling; run it here only when it cannot.
    if (tabs->currentIndex() == names::kSearchPageIndex)
        pageChanged();
    else
        tabs->setCurrentIndex(names::kSearchPageIndex);
}

void Controller::pageChanged()
{
    const QString name = control<FileNameEdit>(names::kDatabaseBox)->fileName();
    if (name.isEmpty())
        return;
    if (!QFileInfo(databasePath(name)).isFile()) {
        m_dialogs.message(QString::fromUtf16(kFileMissing), QString::fromUtf16(kWarningTitle));
        return;
    }
    if (control<QTabWidget>(names::kTabs)->currentIndex() != names::kSearchPageIndex)
        return;

    // All readings first, so that a cancel leaves the page as it was.
    const ChoiceState before = choiceState();
    if (m_sourceChosenFor != name && !chooseFile(name))
        return;
    if (m_source.tableList.isEmpty()) {
        rebuildTableChoices();
        return;
    }
    const std::optional<FieldReading> fields = readFields(1);
    if (!fields) {
        restore(before);
        return;
    }
    rebuildTableChoices();
    showFields(1, *fields);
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
    const QStringList& tables = m_source.tableList;
    if (tables.isEmpty()) {
        m_shownChoice = nullptr;
        first->setText(m_firstChoiceCaption);
        uncheck(first);
        m_source.fieldList.clear();
        m_source.fieldSamples.clear();
        m_source.shownTable = 0;
        fillFieldBoxes();
        control<QLabel>(names::kFieldsLabel)->setText(noTablesText(m_source.listingFailure));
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
    m_shownChoice = first;
}

void Controller::tableChoiceClicked(QRadioButton* choice)
{
    if (m_source.source.path.isEmpty())
        return;
    const int k = toWhole(choice->property(kTagProperty).toString());
    // Choices made for an earlier database may outnumber the tables of this one.
    if (k < 1 || k > m_source.tableList.size())
        return;
    const std::optional<FieldReading> fields = readFields(k);
    if (!fields) {
        // Cancelled: the choice whose fields the page shows is the checked one again.
        if (m_shownChoice)
            m_shownChoice->setChecked(true);
        else
            uncheck(choice);
        return;
    }
    m_shownChoice = choice;
    showFields(k, *fields);
}

void Controller::showFields(int choice, const FieldReading& reading)
{
    const Outcome<QStringList>& fields = reading.fields;
    m_source.fieldList = fields.valueOr({});
    m_source.fieldSamples = reading.samples;
    m_source.shownTable = choice;
    auto* label = control<QLabel>(names::kFieldsLabel);
    if (fields.ok())
        label->setText(mapping::fieldLabelText(m_source.fieldList));
    else
        label->setText(u"未能读出这个表的字段。"_s + reasonLine(fields.failureText()));
    fillFieldBoxes();
}

void Controller::fillFieldBoxes()
{
    for (int i = 1; i <= kFieldBoxCount; ++i) {
        QComboBox* box = fieldBox(i);
        box->clear();
        box->addItems(m_source.fieldList);
        FieldSampleDelegate::showSamples(box, m_source.fieldSamples);
        box->setCurrentIndex(-1);
        box->setEditText(m_storedFieldChoices[i - 1]);
    }
}

std::optional<Controller::FieldReading> Controller::readFields(int choice)
{
    const auto reader = m_window.sourceReader();
    const Source source = m_source.source;
    const TableRef table{choice, m_source.tableList.value(choice - 1)};
    return m_work.run(fieldsLabel(source, table), [&](const ReadingControl& control) {
        FieldReading reading{reader->fieldNames(source, table, control), {}};
        if (reading.fields.ok())
            reading.samples =
                mapping::readSampleTexts(*reader, source, table, reading.fields.value(), control);
        return reading;
    });
}

} // namespace lumacard
