/*
 * Decides which table of a database the chosen fields are compared with, then reads that table's
 * rows once. A missing or empty file ends the check at once; otherwise the table comes from the
 * target, or findTable ranks the source's tables by how many wanted names each holds. Names that
 * the table lacks are recorded and then blanked in a copy by presentFields, so the row check works
 * only with fields that exist. Reader failures travel as text into readFailure.
 */
#include "mapping/photonamereading.h"

#include <QFileInfo>

#include <algorithm>
#include <variant>

using namespace Qt::StringLiterals;

namespace lumacard::mapping {

namespace {

struct FoundTable
{
    TableRef table;
    QStringList fields;
    bool bestMatch = false;
};

// Counts entries of wanted, so a name listed twice would count twice; checkDatabase passes a list
// without duplicates or empty names.
qsizetype countFound(const QStringList& wanted, const QStringList& fieldList)
{
    return std::count_if(wanted.begin(), wanted.end(), [&](const QString& field) {
        return fieldPosition(field, fieldList) >= 0;
    });
}

// The first table whose fields hold every wanted field, else the first of those that hold
// the most; a failure text when no table's fields could be read.
std::variant<FoundTable, QString> findTable(const SourceReader& reader, const CheckTarget& target,
                                            const QStringList& wanted,
                                            const ReadingControl& control)
{
    QStringList tables = target.tableList;
    if (tables.isEmpty()) {
        const Outcome<QStringList> listed = reader.tables(target.source, control);
        if (!listed)
            return listed.failureText();
        tables = listed.value();
    }
    if (tables.isEmpty())
        return u"数据库中没有任何表。"_s;
    QString firstFailure;
    std::optional<FoundTable> best;
    // Starts below zero so that a table with none of the wanted fields can still become the best
    // one.
    qsizetype mostFound = -1;
    // Table numbers start at 1, hence at(k - 1). A cancel ends the loop but keeps a best table
    // that was already found.
    for (int k = 1; k <= tables.size() && !control.cancelled(); ++k) {
        const TableRef table{k, tables.at(k - 1)};
        const Outcome<QStringList> fields = reader.fieldNames(target.source, table, control);
        if (!fields) {
            if (firstFailure.isEmpty())
                firstFailure = fields.failureText();
            // One unreadable table does not end the search; the first failure text is returned
            // only if no table's fields could be read.
            continue;
        }
        const qsizetype found = countFound(wanted, fields.value());
        // With nothing wanted both sides are 0, so the first readable table is taken.
        if (found == wanted.size())
            return FoundTable{table, fields.value()};
        // Strictly more, so the earlier table wins a tie: with counts 1, 2, 2 the second table
        // stays. A lone table is not marked as bestMatch, since there was no other to choose from.
        if (found > mostFound) {
            best = FoundTable{table, fields.value(), tables.size() > 1};
            mostFound = found;
        }
    }
    if (!best)
        return firstFailure.isEmpty() ? u"读取已取消。"_s : firstFailure;
    return *best;
}

// The photo name needs both of its parts, and where a photo lands also its folder: without one
// of them, neither names nor folders are checked. Search fields are checked each on its own.
PhotoNameFields presentFields(PhotoNameFields fields, const QStringList& fieldList)
{
    const auto missing = [&](const QString& field) {
        return !field.isEmpty() && fieldPosition(field, fieldList) < 0;
    };
    if (missing(fields.namePart1) || missing(fields.namePart2) || missing(fields.folder))
        fields.namePart1 = fields.namePart2 = fields.folder = QString();
    // Cleared in place, not removed, so each search field keeps its index in the list.
    for (QString& search : fields.searchFields) {
        if (missing(search))
            search.clear();
    }
    return fields;
}

} // namespace

bool CheckOutcome::any() const
{
    // Zero rows count as a finding only after a completed read; otherwise rowsRead is 0 just
    // because nothing was read. bestMatch needs no test: such a table lacks a wanted field, so
    // missingFields is not empty.
    return missingFile || emptyFile || !missingFields.isEmpty() ||
           (rowsChecked && findings.rowsRead == 0) || findings.any() || !readFailure.isEmpty();
}

bool isEmptyFile(const QString& path)
{
    const QFileInfo file(path);
    // isFile is needed because size() is also 0 for a file that does not exist.
    return file.isFile() && file.size() == 0;
}

CheckOutcome checkDatabase(const SourceReader& reader, const CheckTarget& target,
                           const CheckInput& input, const ReadingControl& control)
{
    CheckOutcome outcome;
    outcome.file = sourceFile(target.source);
    outcome.missingFile = !QFileInfo(outcome.file).isFile();
    outcome.emptyFile = isEmptyFile(outcome.file);
    if (outcome.missingFile || outcome.emptyFile)
        return outcome;

    FoundTable found;
    if (target.table) {
        found.table = *target.table;
        found.fields = target.fieldList;
        if (found.fields.isEmpty()) {
            const Outcome<QStringList> read =
                reader.fieldNames(target.source, found.table, control);
            if (!read) {
                outcome.readFailure = read.failureText();
                return outcome;
            }
            found.fields = read.value();
        }
    } else {
        QStringList wanted;
        for (const ChosenField& field : input.fields) {
            // A name chosen in two boxes is wanted once, so it has no double weight when tables
            // are ranked.
            if (!field.name.isEmpty() && !wanted.contains(field.name))
                wanted.append(field.name);
        }
        auto table = findTable(reader, target, wanted, control);
        if (const QString* why = std::get_if<QString>(&table)) {
            outcome.readFailure = *why;
            return outcome;
        }
        found = std::get<FoundTable>(std::move(table));
    }
    outcome.table = found.table;
    outcome.bestMatch = found.bestMatch;
    for (const ChosenField& field : input.fields) {
        // Goes by box, not by name: a missing name chosen in two boxes gives two entries.
        if (!field.name.isEmpty() && fieldPosition(field.name, found.fields) < 0)
            outcome.missingFields.append(field);
    }

    // presentFields runs first, so each name left in the check is either empty or held by
    // found.fields when positionsIn looks them up.
    PhotoNameCheck check(presentFields(input.photoNames, found.fields));
    // Every row is read even when no field of the check is chosen, to count them.
    QList<int> positions = *check.positionsIn(found.fields);
    if (positions.isEmpty() && !found.fields.isEmpty())
        positions.append(0);
    if (!positions.isEmpty()) {
        const Outcome<RowsRead> read = reader.rows(
            target.source, found.table, positions, 0,
            [&check](qint64 row, const QStringList& values) {
                check.addRow(row, values);
                return true;
            },
            control);
        if (!read)
            outcome.readFailure = read.failureText();
        else
            outcome.rowsChecked = true;
    }
    // Taken after a failed read too, so what the rows before the failure showed stands beside
    // readFailure.
    outcome.findings = check.findings();
    return outcome;
}

} // namespace lumacard::mapping
