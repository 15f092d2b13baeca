/*
 * Runs the photo name check against a data source. It settles on a table, given by the caller or
 * searched for, finds where the needed columns stand in it, and feeds its rows to PhotoNameCheck.
 * Each step that fails ends the run through one helper, which returns the findings so far together
 * with the reason.
 */
#include "mapping/photonamereading.h"

#include <variant>

using namespace Qt::StringLiterals;

namespace lumacard::mapping {

namespace {

QString quotedList(const QStringList& names)
{
    QStringList quoted;
    for (const QString& name : names)
        quoted.append(u'“' + name + u'”');
    return quoted.join(u'、');
}

// The table with the field list already read for it, so the caller need not read it again.
struct FoundTable
{
    TableRef table;
    QStringList fields;
};

// The first table whose fields hold every column of the check, or the one table there is; a
// failure text otherwise.
std::variant<FoundTable, QString> findTable(const SourceReader& reader, const CheckTarget& target,
                                            const PhotoNameCheck& check,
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
    bool anyRead = false;
    // Table numbers start at 1, list indexes at 0.
    for (int k = 1; k <= tables.size() && !control.cancelled(); ++k) {
        const TableRef table{k, tables.at(k - 1)};
        const Outcome<QStringList> fields = reader.fieldNames(target.source, table, control);
        if (!fields) {
            // A table that cannot be read does not end the search. The first failure is kept and
            // reported only if no table could be read at all.
            if (firstFailure.isEmpty())
                firstFailure = fields.failureText();
            continue;
        }
        anyRead = true;
        // The one table is the one to read; what it lacks is said of it.
        if (tables.size() == 1 || check.positionsIn(fields.value()))
            return FoundTable{table, fields.value()};
    }
    // Once one table was readable, the missing fields are the reason given, even if others failed.
    if (!anyRead && !firstFailure.isEmpty())
        return firstFailure;
    return u"数据库中没有一个表含有所选的字段%1。"_s.arg(quotedList(check.columns()));
}

} // namespace

CheckOutcome checkPhotoNames(const SourceReader& reader, const CheckTarget& target,
                             const PhotoNameFields& fields, const ReadingControl& control)
{
    PhotoNameCheck check(fields);
    CheckOutcome outcome;
    // Works at every stage: before the rows are read the findings are empty, after a broken
    // reading they hold the rows already checked.
    const auto failed = [&](const QString& why) {
        outcome.findings = check.findings();
        outcome.readFailure = why;
        return outcome;
    };

    FoundTable found;
    if (target.table) {
        found.table = *target.table;
        found.fields = target.fieldList;
        // The field names are read from the source only when the caller supplied none.
        if (found.fields.isEmpty()) {
            const Outcome<QStringList> read =
                reader.fieldNames(target.source, found.table, control);
            if (!read)
                return failed(read.failureText());
            found.fields = read.value();
        }
    } else {
        // Not const, because the table is moved out of the variant below.
        auto table = findTable(reader, target, check, control);
        if (const QString* why = std::get_if<QString>(&table))
            return failed(*why);
        found = std::get<FoundTable>(std::move(table));
    }
    // Set before the columns are looked up, so a failure from here on still names the table.
    outcome.table = found.table;

    // Can fail for a table given by the caller or for the only table of the source, which
    // findTable() returns without this test.
    const std::optional<QList<int>> positions = check.positionsIn(found.fields);
    if (!positions)
        return failed(u"表“%1”中没有字段%2。"_s.arg(found.table.name,
                                                    quotedList(check.missingIn(found.fields))));
    // The positions follow columns(), the order in which addRow() takes its values.
    const Outcome<RowsRead> read = reader.rows(
        target.source, found.table, *positions, 0,
        [&check](qint64 row, const QStringList& values) {
            check.addRow(row, values);
            // No finding ends the reading early, as later rows must be counted too.
            return true;
        },
        control);
    if (!read)
        return failed(read.failureText());
    outcome.findings = check.findings();
    return outcome;
}

} // namespace lumacard::mapping
