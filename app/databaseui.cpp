// Database choice and page flow: choosing the file, reading its tables and fields, the
// table choices of the search page.

#include "app/controller.h"

#include "app/dialogs.h"
#include "datasource/sourcereader.h"
#include "datasource/textcorrection.h"
#include "mapping/tablechoices.h"
#include "settings/numbers.h"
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
// Shown when a workbook could not be read at the first attempt, before it is tried once more.
constexpr auto kWorkbookReminder =
    u"如果数据库有密码，那么在程序运行期间，请一直打开它，先打开数据库，再按‘确定’！";
constexpr auto kWorkbookReminderTitle = u"提醒：";
constexpr auto kTagProperty = "tag";
constexpr int kSearchPage = 1;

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

void Controller::bindDatabaseEvents()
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
}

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

} // namespace lumacard
