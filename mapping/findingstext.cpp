/*
 * Turns the results of the settings check into the lines of one dialog text. findingsText opens
 * with a sentence on how far the check got, then appends the file messages, the numbers, the table
 * and the rows, in that order. The append functions share one list of lines and add nothing when
 * their part has no finding, so they can be called without a test. findingsDialogWanted decides
 * apart from the text whether there is something to show.
 */
#include "mapping/findingstext.h"

#include "settings/text.h"

#include <QFileInfo>

#include <functional>

using namespace Qt::StringLiterals;

namespace lumacard::mapping {

namespace {

constexpr qsizetype kShownLength = 40;

// A value as the dialog shows it: control characters as their pictures, a long value cut.
QString shown(const QString& value)
{
    // Units below 0x20 move up by 0x2400 to their visible pictures: a line feed, 0x0A, becomes
    // U+240A. One unit replaces one unit, so the length tested below is that of the value itself.
    QString text;
    for (const QChar c : value)
        text.append(c.unicode() < 0x20 ? QChar(char16_t(0x2400 + c.unicode())) : c);
    if (text.size() > kShownLength)
        text = cutToLength(text, kShownLength) + u'…';
    return u'“' + text + u'”';
}

QString problemText(const Example& example)
{
    switch (example.problem) {
    case NameProblem::ControlCharacter:
        return u"含有控制字符（如换行）"_s;
    case NameProblem::ForbiddenCharacter:
        return u"含有不允许的字符“%1”"_s.arg(example.character);
    case NameProblem::ReservedName:
        return u"是 Windows 的保留名称"_s;
    case NameProblem::TrailingDotOrBlank:
        return u"以句点或空格结尾"_s;
    case NameProblem::TooLong:
        return u"太长"_s;
    case NameProblem::None:
        break;
    }
    return {};
}

void appendSection(QStringList& lines, const QString& heading, const QStringList& items)
{
    // The empty line sets the section apart from what stands before it. items may be empty, as for
    // a missing file; then the heading stands alone.
    lines.append(QString());
    lines.append(heading);
    for (const QString& item : items)
        lines.append(u"    "_s + item);
}

// "第 4 行（学号“3”，照片名“张三”）：" and what is wrong with it, under the heading.
void appendFinding(QStringList& lines, const PhotoNameFindings& findings, const QString& heading,
                   const Finding& finding,
                   const std::function<QString(const Example&)>& exampleText)
{
    // The count decides, so a kind that did not occur leaves no heading behind.
    if (finding.count == 0)
        return;
    QStringList items;
    for (const Example& example : finding.examples) {
        QStringList who;
        // The field name serves as the label of the value, as in 学号“3”. Without a search field or
        // photo name fields that part is left out, and without both the brackets go too.
        if (!findings.searchField.isEmpty())
            who.append(findings.searchField + shown(example.searchValue));
        if (findings.photosNamed)
            who.append(u"照片名"_s + shown(example.photoName));
        QString item = u"第 %1 行"_s.arg(example.row);
        if (!who.isEmpty())
            item += u'（' + who.join(u'，') + u'）';
        // An empty text means that the heading says it all, as for empty photo names; the colon is
        // then left out.
        const QString what = exampleText(example);
        items.append(what.isEmpty() ? item : item + u'：' + what);
    }
    // count covers each occurrence while examples holds the first few: 12 occurrences with 5
    // examples give a last line that speaks of 7 more.
    if (finding.count > finding.examples.size())
        items.append(u"另有 %1 处未列出"_s.arg(finding.count - finding.examples.size()));
    appendSection(lines, heading, items);
}

QString numberText(const NumberFinding& finding)
{
    const QString name = numberName(finding.key);
    switch (finding.problem) {
    case NumberProblem::NotWhole:
        // A box left blank also arrives as NotWhole. It gets its own words, since quoting a blank
        // value would show nothing.
        if (finding.text.trimmed().isEmpty())
            return name + u"没有填写"_s;
        return name + shown(finding.text) + u"不是整数"_s;
    case NumberProblem::NotPositive:
        return name + shown(finding.text) + u"必须大于 0"_s;
    case NumberProblem::TooLarge:
        break;
    }
    // Only TooLarge gets this far. Keys other than the two video sizes share the photo limit, so a
    // new key with a limit of its own needs a branch here.
    const int limit = finding.key == SettingKey::VideoWidth    ? kMaxVideoWidth
                      : finding.key == SettingKey::VideoHeight ? kMaxVideoHeight
                                                               : kMaxPhotoSide;
    return name + shown(finding.text) + u"超过了 %1"_s.arg(limit);
}

void appendNumbers(QStringList& lines, const NumberFindings& numbers)
{
    if (numbers.count() == 0)
        return;
    QStringList items;
    for (const NumberFinding& finding : numbers.numbers)
        items.append(numberText(finding));
    // The mark takes one item of its own after the single numbers, because it is the combination
    // of its values that is wrong.
    if (const auto& mark = numbers.markOutside)
        items.append(u"照片标记超出了照片：照片 %1 × %2，标记距左边 %3、距底端 %4，字号 %5"_s
                         .arg(mark->photoWidth)
                         .arg(mark->photoHeight)
                         .arg(mark->fromLeft)
                         .arg(mark->fromBottom)
                         .arg(mark->fontSize));
    appendSection(lines,
                  u"照片、视频和标记的数值不对：%1 处（拍照时会出错，请在“基本设置”页改正）"_s.arg(
                      numbers.count()),
                  items);
}

void appendTable(QStringList& lines, const CheckOutcome& database)
{
    // A missing or an empty file ends the section at once: what follows speaks of a table and
    // would only repeat the same trouble in other words.
    if (database.missingFile) {
        appendSection(
            lines,
            u"数据库文件不存在：%1\n拍照程序打不开它，请在“基本设置”页重新选择数据库文件。"_s.arg(
                database.file),
            {});
        return;
    }
    if (database.emptyFile) {
        appendSection(
            lines,
            u"数据库文件“%1”：%2拍照时找不到任何人，请在“基本设置”页选择存有名单的文件。"_s.arg(
                QFileInfo(database.file).fileName(), kEmptyFileText),
            {});
        return;
    }
    if (!database.table)
        return;
    const QString table = database.table->name;
    if (!database.missingFields.isEmpty()) {
        QStringList items;
        // With bestMatch set, the table named in the heading is merely the closest one, so the
        // list begins by saying so.
        if (database.bestMatch)
            items.append(u"（数据库中没有一个表含有所选的全部字段，这是含有其中最多字段的表）"_s);
        for (const ChosenField& field : database.missingFields)
            items.append(field.roleText + u'：' + shown(field.name));
        appendSection(
            lines,
            u"表“%1”中没有这些字段：%2 处（拍照时这些项目无效，请在“搜索与显示设置”页改选）"_s.arg(
                table, QString::number(database.missingFields.size())),
            items);
    }
    // rowsRead is 0 as well when no row was ever asked for, so it says that the table is empty
    // only together with rowsChecked.
    if (database.rowsChecked && database.findings.rowsRead == 0)
        appendSection(
            lines,
            u"表“%1”中没有一条记录：拍照时找不到任何人，请检查是否选对了数据库文件和表。"_s.arg(
                table),
            {});
}

void appendRows(QStringList& lines, const PhotoNameFindings& findings)
{
    // The heading's %1 is the count.
    const auto add = [&](const QString& heading, const Finding& finding,
                         const std::function<QString(const Example&)>& exampleText) {
        appendFinding(lines, findings, heading.arg(finding.count), finding, exampleText);
    };
    add(u"已被电子表格取整的号码：%1 处（照片会按取整后的数命名，也搜不到原来的号码；请在电子表格中"
        u"把这一列设为文本，重新填入号码）"_s,
        findings.roundedNumbers,
        [](const Example& e) { return e.field + u"是"_s + shown(e.value); });
    add(u"照片重名：%1 处（同一文件夹中，后一行的照片会覆盖前一行的照片）"_s, findings.collisions,
        [](const Example& e) {
            const QString earlier = u"与第 %1 行同名"_s.arg(e.earlierRow);
            // Only a folder value with visible text is worth naming; a blank one leaves just the
            // row number.
            return e.folder.trimmed().isEmpty() ? earlier
                                                : earlier + u"（文件夹%1）"_s.arg(shown(e.folder));
        });
    add(u"照片名为空或缺少一部分：%1 行"_s, findings.emptyNames,
        [](const Example&) { return QString(); });
    add(u"文件夹为空：%1 行"_s, findings.emptyFolders,
        [](const Example&) { return u"没有文件夹名"_s; });
    // A bad folder is quoted here, since the opening of the item names only the search value and
    // the photo name. A bad photo name already stands there and is not repeated.
    add(u"不能用作 Windows 文件名或文件夹名：%1 处"_s, findings.badNames, [](const Example& e) {
        return (e.isFolder ? u"文件夹"_s + shown(e.value) : u"照片名"_s) + problemText(e);
    });
    // These headings go to appendFinding directly, not through add: the field name is the user's
    // own text, and a second arg call would replace a "%1" inside it.
    for (const SearchFinding& search : findings.emptySearch)
        appendFinding(lines, findings,
                      u"搜索字段%1为空：%2 行（无法用这一项找到这些人）"_s.arg(
                          shown(search.field), QString::number(search.empty.count)),
                      search.empty, [](const Example&) { return u"没有值"_s; });
}

} // namespace

QString findingsText(const CheckFindings& findings)
{
    const CheckOutcome& database = findings.database;
    const PhotoNameFindings& rows = database.findings;
    QStringList lines;
    // A failure is tested before rowsChecked, so that a reading that broke off is not announced as
    // complete. If it fails after 120 rows, the text says that the first 120 were checked, and the
    // findings of those rows still follow. The branch for rowsChecked reads the table name without
    // a test, so table must be set whenever rowsChecked is.
    if (!database.readFailure.isEmpty() && rows.rowsRead == 0)
        lines.append(
            u"无法读取数据表的记录，未能检查照片名。\n原因：%1"_s.arg(database.readFailure));
    else if (!database.readFailure.isEmpty())
        lines.append(u"读取数据表的记录时出错，只检查了前 %1 行。\n原因：%2"_s.arg(
            QString::number(rows.rowsRead), database.readFailure));
    else if (database.rowsChecked)
        lines.append(u"检查了设置和数据表“%1”的 %2 行，发现以下问题："_s.arg(
            database.table->name, QString::number(rows.rowsRead)));
    else
        lines.append(u"检查了设置，发现以下问题："_s);

    for (const QString* file : {&findings.unreadableFile, &findings.misreadEncoding}) {
        if (!file->isEmpty()) {
            lines.append(QString());
            lines.append(*file);
        }
    }
    appendNumbers(lines, findings.numbers);
    appendTable(lines, database);
    appendRows(lines, rows);
    return lines.join(u'\n');
}

// A new member of CheckFindings needs a term here as well as its lines in findingsText; otherwise
// a finding of that kind alone would not open the dialog.
bool findingsDialogWanted(const CheckFindings& findings)
{
    return findings.numbers.count() > 0 || findings.database.any() ||
           !findings.unreadableFile.isEmpty() || !findings.misreadEncoding.isEmpty();
}

} // namespace lumacard::mapping
