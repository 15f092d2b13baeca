// The shown table of a database that the capture program cannot read, saved for it as a
// .csv file: the notice on the search page, the offer, the writing, the new file as the
// window's database.

#include "app/csvsaveui.h"

#include "app/backgroundwork.h"
#include "app/databaseui.h"
#include "app/dialogs.h"
#include "app/mainwindow.h"
#include "datasource/csvexport.h"
#include "mapping/capturefile.h"
#include "settings/text.h"

#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

using namespace Qt::StringLiterals;

namespace lumacard {

namespace {

constexpr auto kTitle = u"另存为 .csv 文件";
const QStringList& offerButtons()
{
    static const QStringList buttons{u"另存为拍照程序能读取的 .csv 文件(&S)"_s, u"不保存"_s};
    return buttons;
}
// Positions in offerButtons(), compared with the answer of Dialogs::ask, so they must follow the
// order of that list.
constexpr int kSave = 0;
constexpr int kDontSave = 1;
const QStringList& replaceButtons()
{
    static const QStringList buttons{u"替换(&R)"_s, u"不替换"_s};
    return buttons;
}
constexpr int kReplace = 0;
constexpr int kKeep = 1;

// Names and values in a message: in quotes, a long one cut.
constexpr qsizetype kShownLength = 40;
QString quoted(const QString& text)
{
    // The cut text is shorter than the original only when something was taken off, and only then
    // is the ellipsis added.
    const QString shown = cutToLength(text, kShownLength);
    return u"“%1”"_s.arg(shown.size() < text.size() ? shown + u'…' : shown);
}

QString fileName(const QString& path)
{
    return QFileInfo(path).fileName();
}

QString offerText(const QString& database, const QString& table, const QString& target,
                  const QList<RenamedField>& renamed)
{
    QString text = mapping::captureCannotReadText(database) +
                   u"\n\n要把表%1另存为拍照程序能读取的 .csv 文件吗？\n%2\n原来的文件不会改变；"
                   u"以后拍照程序读取这个 .csv 文件。"_s.arg(quoted(table), target);
    if (renamed.isEmpty())
        return text;
    text += u"\n\n拍照程序读取 .csv 文件时，有 %1 个字段的名字与原来的不同："_s.arg(renamed.size());
    // The sentence above gives the full number; the list stops at kMaxUnwritableExamples names and
    // a line of dots stands for the others.
    for (qsizetype i = 0; i < renamed.size() && i < kMaxUnwritableExamples; ++i)
        text += u"\n%1读作%2"_s.arg(quoted(renamed[i].name), quoted(renamed[i].readAs));
    if (renamed.size() > kMaxUnwritableExamples)
        text += u"\n……"_s;
    return text;
}

QString unwritableText(const CsvExportResult& result, const QString& table)
{
    QString text = u"表%1中有 %2 个值含有 GBK 编码中没有的字符，拍照程序读不出这些字符，"
                   u"所以没有另存为 .csv 文件："_s.arg(quoted(table))
                       .arg(result.unwritableCount);
    for (const UnwritableValue& value : result.unwritable) {
        // Row 0 marks a field's name instead of a record's value. The row number is made a text so
        // that all three parts go in through one arg() call, which leaves a "%1" inside a value
        // alone.
        if (value.row == 0)
            text += u"\n字段名%1"_s.arg(quoted(value.value));
        else
            text += u"\n第 %1 行，字段%2：%3"_s.arg(QString::number(value.row), quoted(value.field),
                                                    quoted(value.value));
    }
    // unwritable holds examples only, while unwritableCount is the number of all such values.
    if (result.unwritableCount > result.unwritable.size())
        text += u"\n……"_s;
    return text + u"\n请在原来的文件中改掉这些字符，再另存。"_s;
}

QString writeFailureText(const FileFailure& failure, const QString& target)
{
    QString why;
    switch (failure.kind) {
    case FileFailure::Kind::DiskFull:
        why = u"磁盘已满，无法写入 .csv 文件："_s;
        break;
    case FileFailure::Kind::NoPermission:
    case FileFailure::Kind::ReadOnly:
        why = u"没有写入这个文件的权限（文件或文件夹是只读的）："_s;
        break;
    case FileFailure::Kind::Other:
        why = u"无法写入 .csv 文件（%1）："_s.arg(failure.systemText);
        break;
    }
    // The closing sentence promises that existing files are untouched, so exportCsv must keep the
    // old target when a write fails.
    return why + u'\n' + target + u"\n没有另存，原有的文件都保持原样。"_s;
}

// Empty for a run that needs no word: written, or cancelled.
QString failureText(const CsvExportResult& result, const QString& table, const QString& target)
{
    switch (result.end) {
    case CsvExportEnd::Written:
    case CsvExportEnd::Cancelled:
        break;
    case CsvExportEnd::NoFields:
        return u"表%1没有字段，不能另存。"_s.arg(quoted(table));
    case CsvExportEnd::TooManyFields:
        break; // said before the offer
    // offerToSave asks about an existing target beforehand, so this end is for a file that
    // appeared between that check and the export.
    case CsvExportEnd::TargetExists:
        return u"%1已经存在，没有替换它。"_s.arg(quoted(target));
    case CsvExportEnd::NotGbk:
        return unwritableText(result, table);
    case CsvExportEnd::ReadFailed:
        return u"未能读完表%1的记录，没有另存为 .csv 文件。\n原因：%2"_s.arg(quoted(table),
                                                                             result.readFailure);
    case CsvExportEnd::WriteFailed:
        return writeFailureText(result.writeFailure, target);
    }
    return {};
}

// Compares the absolute paths as texts: the files need not exist, links are not followed, and a
// difference in case makes them different files.
bool sameFile(const QString& a, const QString& b)
{
    return QFileInfo(a).absoluteFilePath() == QFileInfo(b).absoluteFilePath();
}

} // namespace

CsvSaveUi::CsvSaveUi(MainWindow& window, Dialogs& dialogs, BackgroundWork& work,
                     const SourceReader& reader, DatabaseUi& database)
    : m_window(window), m_dialogs(dialogs), m_work(work), m_reader(reader), m_database(database)
{
    connect(window.control<QPushButton>(names::kNextButton), &QPushButton::clicked, this,
            &CsvSaveUi::nextClicked);
    connect(&database, &DatabaseUi::fieldsShown, this, &CsvSaveUi::fieldsShown);
    window.whenSearchPageBuilt(this, [this] { bindSearchPage(); });
}

void CsvSaveUi::bindSearchPage()
{
    connect(m_window.control<QPushButton>(names::kSaveAsCsvButton), &QPushButton::clicked, this,
            &CsvSaveUi::saveClicked);
    // The full height is noted before showNotice() first shortens the label; it is what the label
    // gets back when the notice goes.
    m_fieldsLabelHeight = m_window.control<QLabel>(names::kFieldsLabel)->height();
}

// Next also serves the first page, so the tab showing at this moment decides. Slots run in the
// order they were connected: a handler that turns the page affects this test only if it was
// connected earlier.
void CsvSaveUi::nextClicked()
{
    if (m_window.control<QTabWidget>(names::kTabs)->currentIndex() == names::kSearchPageIndex &&
        canSaveShownTable())
        offerToSave();
}

void CsvSaveUi::saveClicked()
{
    if (canSaveShownTable())
        offerToSave();
}

// Three cases, in this order: a file the capture program cannot read gets the notice with the
// button, the copy saved last gets a word on where it came from, and anything else hides both.
// m_saved is kept, so the second text returns whenever that copy is shown again.
void CsvSaveUi::fieldsShown()
{
    const DatabaseChoice& choice = m_database.choice();
    const QString file = sourceFile(choice.source);
    const bool tableShown = !choice.source.path.isEmpty() && choice.shown;
    if (tableShown && !mapping::captureProgramReads(file))
        showNotice(mapping::captureCannotReadText(file) + u"请把选中的表另存为 .csv 文件。"_s,
                   true);
    else if (tableShown && m_saved && sameFile(m_saved->to, file))
        showNotice(u"已把表%1另存为%2，拍照程序读取这个文件；%3没有改变。"_s.arg(
                       quoted(m_saved->table), quoted(fileName(m_saved->to)),
                       quoted(fileName(m_saved->from))),
                   false);
    else
        showNotice({}, false);
}

// Both click handlers ask this first, and they must: offerToSave() dereferences choiceInBox() and
// its shown table without a check of its own.
bool CsvSaveUi::canSaveShownTable() const
{
    const DatabaseChoice* choice = m_database.choiceInBox();
    return choice && choice->shown && !choice->fieldList().isEmpty() &&
           !mapping::captureProgramReads(sourceFile(choice->source));
}

// With the field label at y 100 and the notice at y 300, the label becomes 200 high, so the two do
// not overlap.
void CsvSaveUi::showNotice(const QString& text, bool withButton)
{
    auto* notice = m_window.control<QLabel>(names::kCaptureNotice);
    auto* fields = m_window.control<QLabel>(names::kFieldsLabel);
    auto* button = m_window.control<QPushButton>(names::kSaveAsCsvButton);
    notice->setText(text);
    notice->setVisible(!text.isEmpty());
    button->setVisible(withButton);
    // Visible does not mean enabled: fieldsShown() goes by choice(), this by choiceInBox() and by
    // whether the table has fields.
    button->setEnabled(canSaveShownTable());
    // The field list ends above the notice.
    fields->resize(fields->width(),
                   text.isEmpty() ? m_fieldsLabelHeight : notice->y() - fields->y());
}

// Each early return, from the field limit to a failed export, leaves m_saved and the window's
// database as they were; only a written file reaches the end.
void CsvSaveUi::offerToSave()
{
    // A copy, because events go on being handled during the run below and the database's own
    // choice could change under a reference.
    const DatabaseChoice choice = *m_database.choiceInBox();
    const QString database = sourceFile(choice.source);
    const TableRef table = choice.shown->table;
    const QStringList fields = choice.fieldList();
    const QString title = QString::fromUtf16(kTitle);
    // Tested before the offer, so nobody agrees to a save that cannot be done. failureText()
    // relies on this and says nothing for TooManyFields.
    if (fields.size() > kMaxCsvFields) {
        m_dialogs.message(
            u"表%1有 %2 个字段，拍照程序读取 .csv 文件时最多只能读取 %3 个字段，"
            u"所以不能另存。请在原来的文件中删去用不到的字段，再另存。"_s.arg(quoted(table.name))
                .arg(fields.size())
                .arg(kMaxCsvFields),
            title);
        return;
    }
    CsvExport request{choice.source, table, fields, csvFileBeside(database)};
    // Worked out once, so the names shown in the offer are the same ones handed to showSavedCopy()
    // at the end.
    const QList<RenamedField> renamed = renamedInCsv(fields);
    if (m_dialogs.ask(offerText(database, table.name, request.target, renamed), title,
                      offerButtons(), kSave, kDontSave) != kSave)
        return;
    if (QFileInfo::exists(request.target)) {
        const QString question = u"%1已经存在。要用表%2替换它吗？\n%3\n替换后，这个文件原来的"
                                 u"内容就没有了。"_s.arg(quoted(fileName(request.target)),
                                                         quoted(table.name), request.target);
        // Any answer but kReplace ends here, so replaceExisting is set only with the user's
        // consent.
        if (m_dialogs.ask(question, title, replaceButtons(), kKeep, kKeep) != kReplace)
            return;
        request.replaceExisting = true;
    }

    const WorkLabel label{u"正在把表%1另存为 .csv 文件"_s.arg(quoted(table.name)), request.target,
                          ProgressUnit::Rows};
    // The lambda runs on the worker's thread and uses request by reference. That holds because
    // run() returns only after the work has ended; request must not be changed meanwhile.
    const auto run = m_work.run(label, [&](const ReadingControl& control) {
        return exportCsv(m_reader, request, control);
    });
    // Cancelled, or refused while another reading runs: nothing was written.
    if (!run.done())
        return;
    // Two ends are told apart: run.end says whether the work ran through, value->end what the
    // export came to. A run that is done always has a value.
    if (run.value->end != CsvExportEnd::Written) {
        if (const QString why = failureText(*run.value, table.name, request.target); !why.isEmpty())
            m_dialogs.message(why, title);
        return;
    }
    // Set before showSavedCopy(), since fieldsShown() compares the shown file with m_saved->to to
    // choose its text.
    m_saved = SavedCopy{database, request.target, table.name};
    // Maps a field's name in the old file to the name read from the .csv file; fields that keep
    // their name are not in it.
    QHash<QString, QString> renamedFields;
    for (const RenamedField& field : renamed)
        renamedFields.insert(field.name, field.readAs);
    // The new path is made from the text in the database box, blanks trimmed, and not from
    // request.target.
    m_database.showSavedCopy(csvFileBeside(trimBlanks(choice.boxText)), renamedFields);
}

} // namespace lumacard
