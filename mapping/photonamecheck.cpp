/*
 * Checks photo names, folders and search values row by row and words the result for a dialog. The
 * constructor maps the chosen fields to a list of distinct columns; addRow() expects its values in
 * that order and sorts each row into the findings. Names are compared by a key that folds what
 * Windows treats as equal, and the first row of each key is remembered to detect later collisions.
 * findingsText() then turns the counts and the few stored examples into text.
 */
#include "mapping/photonamecheck.h"
#include "settings/text.h"

#include <functional>

using namespace Qt::StringLiterals;

namespace lumacard::mapping {

namespace {

constexpr QStringView kForbidden = u"\\/:*?\"<>|";
constexpr qsizetype kShownLength = 40;

bool isBlank(QStringView text)
{
    for (const QChar c : text) {
        if (!c.isSpace())
            return false;
    }
    return true;
}

// The part before the first dot, without the blanks before it: CON, "CON .txt" and
// "con.tar.gz" all name the console.
bool isReservedName(QStringView name)
{
    // Built once, on the first call, and shared by all later ones.
    static const QStringList reserved = [] {
        QStringList names{u"CON"_s, u"PRN"_s, u"AUX"_s, u"NUL"_s};
        // Windows also reads the superscript digits 1 to 3 as port numbers.
        for (const QString& port : {u"COM"_s, u"LPT"_s}) {
            for (const QString& digit : {u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"6"_s, u"7"_s,
                                         u"8"_s, u"9"_s, u"¹"_s, u"²"_s, u"³"_s})
                names.append(port + digit);
        }
        return names;
    }();
    // A name that starts with a dot leaves an empty base, which is not reserved.
    QStringView base = name.first(name.contains(u'.') ? name.indexOf(u'.') : name.size());
    while (base.endsWith(u' '))
        base.chop(1);
    // Reserved names have three or four characters, so other lengths skip the search. "COM" passes
    // the length test but is not in the list, so it is allowed.
    return (base.size() == 3 || base.size() == 4) && reserved.contains(base, Qt::CaseInsensitive);
}

// The reason together with the character that caused it; character stays null for reasons that
// concern the whole name.
struct Problem
{
    NameProblem problem = NameProblem::None;
    QChar character;
};

// Two passes, so that a control character is reported ahead of a forbidden one wherever it stands:
// "a:b\n" gives ControlCharacter, not the colon.
Problem characterProblem(QStringView name)
{
    for (const QChar c : name) {
        if (c.unicode() < 0x20)
            return {NameProblem::ControlCharacter, c};
    }
    for (const QChar c : name) {
        if (kForbidden.contains(c))
            return {NameProblem::ForbiddenCharacter, c};
    }
    return {};
}

Problem photoProblem(const QString& name)
{
    const Problem characters = characterProblem(name);
    if (characters.problem != NameProblem::None)
        return characters;
    if (isReservedName(name))
        return {NameProblem::ReservedName, {}};
    // The suffix counts towards the component: 251 + 4 = 255 still fits, 252 does not.
    if (name.size() + kPhotoSuffix.size() > kMaxComponent)
        return {NameProblem::TooLong, {}};
    return {};
}

Problem folderProblem(const QString& folder)
{
    const Problem characters = characterProblem(folder);
    if (characters.problem != NameProblem::None)
        return characters;
    // Tested before the trailing dot, so "CON." is reported as reserved.
    if (isReservedName(folder))
        return {NameProblem::ReservedName, {}};
    if (folder.endsWith(u'.') || folder.endsWith(u' '))
        return {NameProblem::TrailingDotOrBlank, {}};
    if (folder.size() > kMaxFolder)
        return {NameProblem::TooLong, {}};
    return {};
}

} // namespace

bool photoNameCheckWanted(const PhotoNameFields& fields)
{
    return !fields.namePart1.isEmpty() || !fields.namePart2.isEmpty() || !fields.folder.isEmpty();
}

NameProblem photoNameProblem(const QString& name)
{
    return photoProblem(name).problem;
}

NameProblem folderNameProblem(const QString& folder)
{
    return folderProblem(folder).problem;
}

QString windowsNameKey(const QString& name)
{
    QString key = name;
    for (QChar& c : key) {
        // Half of a surrogate pair has no upper case of its own, so pairs stay unchanged. The
        // length of the text never changes either.
        if (!c.isSurrogate())
            c = c.toUpper();
    }
    return key;
}

QString windowsFolderKey(const QString& folder)
{
    qsizetype end = folder.size();
    // "Class 1. ." and "Class 1" give the same key. A folder of dots and blanks alone gives the
    // empty key, the same as no folder.
    while (end > 0 && (folder.at(end - 1) == u'.' || folder.at(end - 1) == u' '))
        --end;
    return windowsNameKey(folder.first(end));
}

void Finding::add(const Example& example)
{
    // count goes on after the examples are full; the text derives the number of unlisted cases
    // from the difference.
    ++count;
    if (examples.size() < kMaxExamples)
        examples.append(example);
}

bool PhotoNameFindings::any() const
{
    if (collisions.count || emptyNames.count || emptyFolders.count || badNames.count)
        return true;
    // emptySearch has an entry for each distinct search field even without findings, so its counts
    // must be looked at, not its size.
    for (const SearchFinding& search : emptySearch) {
        if (search.empty.count)
            return true;
    }
    return false;
}

// Columns are numbered in the order of first use. With name part 1 "ID", folder "Class" and search
// fields "ID" and "Name", the columns are ID, Class, Name; m_part1 is 0, m_part2 is -1, m_folder
// is 1 and m_search is 0, 2.
PhotoNameCheck::PhotoNameCheck(const PhotoNameFields& fields)
{
    m_part1 = columnOf(fields.namePart1);
    m_part2 = columnOf(fields.namePart2);
    m_folder = columnOf(fields.folder);
    for (const QString& field : fields.searchFields) {
        if (field.isEmpty())
            continue;
        const int column = columnOf(field);
        // A field chosen in two search boxes is checked and reported once.
        if (m_search.contains(column))
            continue;
        // m_search and emptySearch grow together; addRow() relies on equal indexes in both.
        m_search.append(column);
        m_findings.emptySearch.append({field, {}});
    }
}

// Returns the column of a field, adding it when new, or -1 for a box that is not set. Names are
// compared exactly here, so "id" and "ID" become two columns.
int PhotoNameCheck::columnOf(const QString& field)
{
    if (field.isEmpty())
        return -1;
    qsizetype column = m_columns.indexOf(field);
    if (column < 0) {
        column = m_columns.size();
        m_columns.append(field);
    }
    return int(column);
}

namespace {

qsizetype positionOf(const QString& column, const QStringList& fieldList)
{
    qsizetype at = fieldList.indexOf(column);
    // Runs only when no exact match exists, and stops at the first hit. In the list "Name", "name"
    // the column "name" is found at 1, while "NAME" falls back to 0.
    for (qsizetype i = 0; at < 0 && i < fieldList.size(); ++i) {
        if (fieldList.at(i).compare(column, Qt::CaseInsensitive) == 0)
            at = i;
    }
    return at;
}

} // namespace

std::optional<QList<int>> PhotoNameCheck::positionsIn(const QStringList& fieldList) const
{
    // Without any columns the result is an empty list, not nullopt.
    QList<int> positions;
    for (const QString& column : m_columns) {
        const qsizetype at = positionOf(column, fieldList);
        if (at < 0)
            return std::nullopt;
        positions.append(int(at));
    }
    return positions;
}

QStringList PhotoNameCheck::missingIn(const QStringList& fieldList) const
{
    QStringList missing;
    for (const QString& column : m_columns) {
        if (positionOf(column, fieldList) < 0)
            missing.append(column);
    }
    return missing;
}

void PhotoNameCheck::addRow(qint64 rowNumber, const QStringList& values)
{
    // An unset field and a value missing from a short row both read as empty; the column tests
    // below tell the two apart, so a missing value of a set field counts as blank.
    const auto value = [&values](int column) {
        return column >= 0 && column < values.size() ? values.at(column) : QString();
    };
    ++m_findings.rowsRead;

    const QString folder = value(m_folder);
    if (m_folder >= 0) {
        // A blank folder is reported as empty only, not also for its trailing blank.
        if (isBlank(folder)) {
            m_findings.emptyFolders.add({.row = rowNumber, .value = folder});
        } else if (const Problem problem = folderProblem(folder);
                   problem.problem != NameProblem::None) {
            m_findings.badNames.add({.row = rowNumber,
                                     .value = folder,
                                     .problem = problem.problem,
                                     .character = problem.character,
                                     .isFolder = true});
        }
    }

    if (m_part1 >= 0 || m_part2 >= 0) {
        const QString part1 = value(m_part1);
        const QString part2 = value(m_part2);
        // The "_" depends on part 2 being set, not on its value: "Li" with an empty part 2 gives
        // "Li_", and part 2 "07" without part 1 gives "_07".
        const QString name = m_part2 >= 0 ? part1 + u'_' + part2 : part1;
        const bool blank1 = m_part1 >= 0 && isBlank(part1);
        const bool blank2 = m_part2 >= 0 && isBlank(part2);
        if (blank1 || blank2)
            m_findings.emptyNames.add({.row = rowNumber, .value = name});
        // A name of blank parts only is reported as empty, not also as a collision.
        const bool allBlank = (m_part1 < 0 || blank1) && (m_part2 < 0 || blank2);
        // An unset part counts as blank in allBlank, so the set parts decide. A name with one
        // blank part is reported as incomplete and still goes through the checks below.
        if (!allBlank) {
            Problem problem = photoProblem(name);
            // The extra 1 is the separator. A folder of 244 leaves 256 - 245 - 4 = 7 characters
            // for the name.
            const qsizetype folderPart = isBlank(folder) ? 0 : folder.size() + 1;
            // Applied only when nothing else was found, so an earlier reason is not overwritten by
            // TooLong.
            if (problem.problem == NameProblem::None &&
                folderPart + name.size() + kPhotoSuffix.size() > kMaxFolderAndFile)
                problem.problem = NameProblem::TooLong;
            if (problem.problem != NameProblem::None)
                m_findings.badNames.add({.row = rowNumber,
                                         .value = name,
                                         .problem = problem.problem,
                                         .character = problem.character});

            const QString folderKey = windowsFolderKey(folder);
            // The folder length in front keeps the border between the parts clear: folder "AB"
            // with name "C" gives "2:ABC", folder "A" with name "BC" gives "1:ABC".
            const QString key =
                QString::number(folderKey.size()) + u':' + folderKey + windowsNameKey(name);
            qint64& firstRow = m_firstRowOfName[key]; // 0: new, row numbers start at 1
            // The stored row is never replaced: if rows 2, 5 and 9 share a name, 5 and 9 are both
            // reported against row 2, which makes two collisions. Names with a problem take part
            // as well.
            if (firstRow == 0)
                firstRow = rowNumber;
            else
                m_findings.collisions.add(
                    {.row = rowNumber, .value = name, .folder = folder, .earlierRow = firstRow});
        }
    }

    for (qsizetype i = 0; i < m_search.size(); ++i) {
        const QString search = value(m_search.at(i));
        if (isBlank(search))
            m_findings.emptySearch[i].empty.add({.row = rowNumber, .value = search});
    }
}

namespace {

// A value as the dialog shows it: control characters as their pictures, a long value cut.
QString shown(const QString& value)
{
    QString text;
    // The control pictures start at U+2400 in code order, so a line feed (0x0A) shows as U+240A
    // and cannot break the line.
    for (const QChar c : value)
        text.append(c.unicode() < 0x20 ? QChar(char16_t(0x2400 + c.unicode())) : c);
    // Measured before the quotes are added, so these do not count.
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

// Adds one section: an empty line, the heading, the examples and the number left out. A finding
// without cases adds nothing, not even its heading.
void appendFinding(QStringList& lines, const QString& heading, const Finding& finding,
                   const std::function<QString(const Example&)>& exampleText)
{
    if (finding.count == 0)
        return;
    lines.append(QString());
    lines.append(heading);
    // Both texts go into one arg() call, so a "%1" inside a table value is not taken for a
    // placeholder.
    for (const Example& example : finding.examples)
        lines.append(u"    第 %1 行：%2"_s.arg(QString::number(example.row), exampleText(example)));
    // With 12 cases and 5 examples this says that 7 more are not listed.
    if (finding.count > finding.examples.size())
        lines.append(u"    另有 %1 处未列出"_s.arg(finding.count - finding.examples.size()));
}

} // namespace

QString findingsText(const PhotoNameFindings& findings, const QString& readFailure)
{
    QStringList lines;
    // Three openings: read to the end, failed before any row, failed part way. The sections below
    // follow in each case, so findings made before a failure are still shown.
    if (readFailure.isEmpty())
        lines.append(u"检查了数据表的 %1 行，发现以下问题："_s.arg(findings.rowsRead));
    else if (findings.rowsRead == 0)
        lines.append(u"无法读取数据表的记录，未能检查照片名。\n原因：%1"_s.arg(readFailure));
    else
        lines.append(u"读取数据表的记录时出错，只检查了前 %1 行。\n原因：%2"_s.arg(
            QString::number(findings.rowsRead), readFailure));

    const auto count = [](const QString& heading, const Finding& finding) {
        return heading.arg(finding.count);
    };
    appendFinding(lines,
                  count(u"照片重名：%1 处（同一文件夹中，后一行的照片会覆盖前一行的照片）"_s,
                        findings.collisions),
                  findings.collisions, [](const Example& e) {
                      QString text = u"照片名%1"_s.arg(shown(e.value));
                      if (!isBlank(e.folder))
                          text += u"，文件夹%1"_s.arg(shown(e.folder));
                      // arg() works on this literal before it is appended, so a percent sign in
                      // the shown name or folder is left alone.
                      return text + u"，与第 %1 行的照片同名"_s.arg(e.earlierRow);
                  });
    appendFinding(lines, count(u"照片名为空或缺少一部分：%1 行"_s, findings.emptyNames),
                  findings.emptyNames,
                  [](const Example& e) { return u"照片名%1"_s.arg(shown(e.value)); });
    appendFinding(lines, count(u"文件夹为空：%1 行"_s, findings.emptyFolders),
                  findings.emptyFolders, [](const Example&) { return u"没有文件夹名"_s; });
    appendFinding(lines, count(u"不能用作 Windows 文件名或文件夹名：%1 处"_s, findings.badNames),
                  findings.badNames, [](const Example& e) {
                      return u"%1%2%3"_s.arg(e.isFolder ? u"文件夹"_s : u"照片名"_s, shown(e.value),
                                             problemText(e));
                  });
    for (const SearchFinding& search : findings.emptySearch) {
        // The heading contains a field name from the table, so name and count are filled in
        // together.
        const QString heading = u"搜索字段%1为空：%2 行（无法用这一项找到这些人）"_s.arg(
            shown(search.field), QString::number(search.empty.count));
        appendFinding(lines, heading, search.empty, [](const Example&) { return u"没有值"_s; });
    }
    return lines.join(u'\n');
}

bool findingsDialogWanted(const PhotoNameFindings& findings, const QString& readFailure)
{
    return findings.any() || !readFailure.isEmpty();
}

} // namespace lumacard::mapping
