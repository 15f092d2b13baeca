/*
 * Tests the rows of a table against the chosen fields and gathers, for each kind of trouble, a
 * count and the first examples. The constructor turns the field names into a list of distinct
 * columns; positionsIn finds them in the table, and addRow takes their values in that same order.
 * One row can add to several findings. Photo names are remembered from row to row in
 * m_firstRowOfName, so the rows must come in table order for a collision to name the earlier row.
 * The free functions hold the naming rules and do not depend on the rows.
 */
#include "mapping/photonamecheck.h"

using namespace Qt::StringLiterals;

namespace lumacard::mapping {

namespace {

constexpr QStringView kForbidden = u"\\/:*?\"<>|";
constexpr qsizetype kShownLength = 40;

// An empty text is blank, and so is one of full-width spaces (U+3000), which isSpace also accepts.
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
    // Built on the first call and kept: 4 names and 12 digits for each of the 2 ports, 28 in all.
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
    QStringView base = name.first(name.contains(u'.') ? name.indexOf(u'.') : name.size());
    while (base.endsWith(u' '))
        base.chop(1);
    // Each reserved name has 3 or 4 characters, so other lengths are answered without a search of
    // the list.
    return (base.size() == 3 || base.size() == 4) && reserved.contains(base, Qt::CaseInsensitive);
}

struct Problem
{
    NameProblem problem = NameProblem::None;
    QChar character;
};

// Two passes keep the order of NameProblem: for "a:b" followed by a line feed the control
// character is reported, although the colon comes first.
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
    // The suffix counts towards the component: a name of 251 units makes a file name of 255 and
    // passes, one of 252 does not.
    if (name.size() + kPhotoSuffix.size() > kMaxComponent)
        return {NameProblem::TooLong, {}};
    return {};
}

Problem folderProblem(const QString& folder)
{
    const Problem characters = characterProblem(folder);
    if (characters.problem != NameProblem::None)
        return characters;
    if (isReservedName(folder))
        return {NameProblem::ReservedName, {}};
    if (folder.endsWith(u'.') || folder.endsWith(u' '))
        return {NameProblem::TrailingDotOrBlank, {}};
    if (folder.size() > kMaxFolder)
        return {NameProblem::TooLong, {}};
    return {};
}

} // namespace

NameProblem photoNameProblem(const QString& name)
{
    return photoProblem(name).problem;
}

NameProblem folderNameProblem(const QString& folder)
{
    return folderProblem(folder).problem;
}

// Works unit by unit, so the length stays the same and no letter expands: "straße" becomes
// "STRAßE", not "STRASSE". Halves of a surrogate pair are no letters on their own and are left as
// they are.
QString windowsNameKey(const QString& name)
{
    QString key = name;
    for (QChar& c : key) {
        if (!c.isSurrogate())
            c = c.toUpper();
    }
    return key;
}

QString windowsFolderKey(const QString& folder)
{
    // "3A. ." ends up as "3A". A value of dots and blanks only gives the empty key, the same as no
    // folder.
    qsizetype end = folder.size();
    while (end > 0 && (folder.at(end - 1) == u'.' || folder.at(end - 1) == u' '))
        --end;
    return windowsNameKey(folder.first(end));
}

void Finding::add(const Example& example)
{
    ++count;
    // Counting goes on after the examples are full, so memory stays bounded and the total stays
    // right.
    if (examples.size() < kMaxExamples)
        examples.append(example);
}

bool PhotoNameFindings::any() const
{
    if (roundedNumbers.count || collisions.count || emptyNames.count || emptyFolders.count ||
        badNames.count)
        return true;
    // emptySearch has an entry for each search field that is set, even without an empty value, so
    // the counts are looked at and not the size of the list.
    for (const SearchFinding& search : emptySearch) {
        if (search.empty.count)
            return true;
    }
    return false;
}

// For the parts 学号 and 姓名, the folder 班级 and the search fields 姓名, "", 学号, the columns are 学号, 姓名,
// 班级 and m_search is 1, 0. The order of the columnOf calls fixes the order of columns(), and so
// that of the values in addRow.
PhotoNameCheck::PhotoNameCheck(const PhotoNameFields& fields)
{
    m_part1 = columnOf(fields.namePart1);
    m_part2 = columnOf(fields.namePart2);
    m_folder = columnOf(fields.folder);
    for (const QString& field : fields.searchFields) {
        if (field.isEmpty())
            continue;
        const int column = columnOf(field);
        if (m_search.contains(column))
            continue;
        // Both lists grow together; addRow uses one index for the two.
        m_search.append(column);
        m_findings.emptySearch.append({field, {}});
    }
    // Each column stands here once, so a field that is both a name part and a search field reports
    // a rounded value once per row. The folder is looked at only if it also has one of these
    // roles.
    for (const int column : QList<int>{m_part1, m_part2} + m_search) {
        if (column >= 0 && !m_numbers.contains(column))
            m_numbers.append(column);
    }
    if (!m_findings.emptySearch.isEmpty())
        m_findings.searchField = m_findings.emptySearch.front().field;
    m_findings.photosNamed = m_part1 >= 0 || m_part2 >= 0;
}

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

qsizetype fieldPosition(const QString& field, const QStringList& fieldList)
{
    qsizetype at = fieldList.indexOf(field);
    // The loop is not entered after an exact match, and it ends at the first match that ignores
    // letter case.
    for (qsizetype i = 0; at < 0 && i < fieldList.size(); ++i) {
        if (fieldList.at(i).compare(field, Qt::CaseInsensitive) == 0)
            at = i;
    }
    return at;
}

bool looksRounded(QStringView value)
{
    // One scan from left to right: sign, digits with an optional point, E, sign, digits, end.
    // "1.10101E+17" has 6 mantissa digits and 2 exponent digits and passes.
    const QStringView text = value.trimmed();
    qsizetype i = 0;
    const auto digits = [&] {
        const qsizetype start = i;
        while (i < text.size() && text[i] >= u'0' && text[i] <= u'9')
            ++i;
        return i - start;
    };
    const auto sign = [&] {
        if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
            ++i;
    };
    sign();
    qsizetype mantissa = digits();
    if (i < text.size() && text[i] == u'.') {
        ++i;
        mantissa += digits();
    }
    // "E+17" fails for want of a mantissa, and "1.5" because the text ends before an E. The end
    // must be tested before text[i] is read.
    if (mantissa == 0 || i == text.size() || (text[i] != u'E' && text[i] != u'e'))
        return false;
    ++i;
    sign();
    // The scan must use up the whole text, so "1E" and "12E5A" are no numbers.
    return digits() > 0 && i == text.size();
}

std::optional<QList<int>> PhotoNameCheck::positionsIn(const QStringList& fieldList) const
{
    QList<int> positions;
    // One missing column fails the whole answer, so a result always has one position per column.
    for (const QString& column : m_columns) {
        const qsizetype at = fieldPosition(column, fieldList);
        if (at < 0)
            return std::nullopt;
        positions.append(int(at));
    }
    return positions;
}

void PhotoNameCheck::addRow(qint64 rowNumber, const QStringList& values)
{
    // A field that is not set (-1) and a row that is too short both read as empty.
    const auto value = [&values](int column) {
        return column >= 0 && column < values.size() ? values.at(column) : QString();
    };
    ++m_findings.rowsRead;

    const QString part1 = value(m_part1);
    const QString part2 = value(m_part2);
    // The underscore depends on the second part alone: with only that part set to 张三, the name is
    // "_张三".
    const QString name = m_part2 >= 0 ? part1 + u'_' + part2 : part1;
    const QString searchValue = value(m_search.value(0, -1));
    // An example of this row, with whom the row is about.
    const auto of = [&](Example example) {
        example.row = rowNumber;
        example.searchValue = searchValue;
        example.photoName = name;
        return example;
    };

    for (const int column : m_numbers) {
        if (looksRounded(value(column)))
            m_findings.roundedNumbers.add(
                of({.value = value(column), .field = m_columns.at(column)}));
    }

    const QString folder = value(m_folder);
    if (m_folder >= 0) {
        if (isBlank(folder)) {
            m_findings.emptyFolders.add(of({.value = folder}));
        } else if (const Problem problem = folderProblem(folder);
                   problem.problem != NameProblem::None) {
            m_findings.badNames.add(of({.value = folder,
                                        .problem = problem.problem,
                                        .character = problem.character,
                                        .isFolder = true}));
        }
    }

    if (m_findings.photosNamed) {
        // A part that is not set does not count as blank; only a chosen field can lack its value.
        const bool blank1 = m_part1 >= 0 && isBlank(part1);
        const bool blank2 = m_part2 >= 0 && isBlank(part2);
        if (blank1 || blank2)
            m_findings.emptyNames.add(of({.value = name}));
        // A name of blank parts only is reported as empty, not also as a collision.
        const bool allBlank = (m_part1 < 0 || blank1) && (m_part2 < 0 || blank2);
        if (!allBlank) {
            Problem problem = photoProblem(name);
            // The added 1 is the backslash between folder and file. A folder of 100 units and a
            // name of 152 each pass alone, but 101 + 152 + 4 = 257 is over 256. An earlier problem
            // is kept, so a name is reported once.
            const qsizetype folderPart = isBlank(folder) ? 0 : folder.size() + 1;
            if (problem.problem == NameProblem::None &&
                folderPart + name.size() + kPhotoSuffix.size() > kMaxFolderAndFile)
                problem.problem = NameProblem::TooLong;
            if (problem.problem != NameProblem::None)
                m_findings.badNames.add(of(
                    {.value = name, .problem = problem.problem, .character = problem.character}));

            const QString folderKey = windowsFolderKey(folder);
            // The length in front marks where the folder ends: folder "A" with name "BC" gives
            // "1:ABC", folder "AB" with name "C" gives "2:ABC". Without it the two would pass for
            // the same photo.
            const QString key =
                QString::number(folderKey.size()) + u':' + folderKey + windowsNameKey(name);
            // The first row stays stored, so if rows 4, 9 and 12 share a name, both 9 and 12 are
            // reported against row 4.
            qint64& firstRow = m_firstRowOfName[key]; // 0: new, row numbers start at 1
            if (firstRow == 0)
                firstRow = rowNumber;
            else
                m_findings.collisions.add(
                    of({.value = name, .folder = folder, .earlierRow = firstRow}));
        }
    }

    for (qsizetype i = 0; i < m_search.size(); ++i) {
        const QString search = value(m_search.at(i));
        if (isBlank(search))
            m_findings.emptySearch[i].empty.add(of({.value = search}));
    }
}

} // namespace lumacard::mapping
