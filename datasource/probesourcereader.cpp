/*
 * Turns requests to list a source's tables, name a table's fields or read its rows into calls of
 * the probe functions, and turns what comes back into an Outcome holding either data or a message
 * for the user. Apart from listing a folder source, a request is checked first: the path must
 * exist in the form the source kind needs, and the table reference must suit that kind. A request
 * that fails a check returns its message without asking the probe. The source kind then picks the
 * probe function, and small converters shared between kinds unpack the result. No state is kept
 * between calls.
 */
#include "datasource/probesourcereader.h"

#include "datasource/probeclient.h"
#include "datasource/probeprotocol.h"
#include "settings/blanks.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace lumacard {

namespace {

const QString kTableNotOpened = u"无法打开这个表。"_s;

// The reason a source cannot be read at all, before the probe is asked; empty when it can.
QString whyUnreadable(const Source& source)
{
    // In a folder source the path is the directory and tableFile names the file inside it. The
    // directory is looked up on disk, but tableFile is tested just for being empty, so a missing
    // file is left for the probe to report.
    if (isFolderKind(source.kind)) {
        if (source.path.isEmpty() || !QFileInfo(source.path).isDir())
            return u"找不到数据表所在的文件夹。"_s;
        if (source.tableFile.isEmpty())
            return u"没有指定数据表文件。"_s;
        return {};
    }
    if (source.path.isEmpty() || !QFileInfo(source.path).isFile())
        return source.kind == SourceKind::Access ? u"找不到数据库文件。"_s
                                                 : u"找不到工作簿文件。"_s;
    return {};
}

// The reason the source has no such table, before the probe is asked; empty when it may.
QString whyNoSuchTable(const Source& source, const TableRef& table)
{
    // Access tables are addressed by name, the other kinds by a number counted from 1. A folder
    // source is a single table, so 1 is its one valid number. For a workbook just the lower bound
    // can be tested here, since the sheet count is not known before the probe runs.
    switch (source.kind) {
    case SourceKind::Access:
        return table.name.isEmpty() ? u"没有指定表名。"_s : QString();
    case SourceKind::TextFolder:
    case SourceKind::DBaseFolder:
        return table.number != 1 ? u"没有这个表。"_s : QString();
    case SourceKind::Workbook:
        break;
    }
    return table.number < 1 ? u"工作簿中没有这个工作表。"_s : QString();
}

// Works for the different result types because they share an error member. The probe's own message
// wins; the general text is used when it gave none.
template <typename Result> QString failureOf(const Result& result, const QString& otherwise)
{
    return result.error.isEmpty() ? otherwise : result.error;
}

// With tableRowsOnly, schema rows of a type other than TABLE are left out of the list. Workbook
// rows are listed whatever their type.
Outcome<QStringList> listed(const readers::TablesResult& result, bool tableRowsOnly)
{
    if (!result.opened)
        return Outcome<QStringList>::failure(failureOf(result, u"无法打开数据库。"_s));
    QStringList names;
    for (const readers::SchemaRow& row : result.rows) {
        if (!tableRowsOnly || row.tableType == u"TABLE")
            names.append(row.tableName);
    }
    return Outcome<QStringList>::success(names);
}

Outcome<QStringList> fieldsOf(const readers::FieldsResult& result)
{
    if (!result.opened)
        return Outcome<QStringList>::failure(failureOf(result, kTableNotOpened));
    return Outcome<QStringList>::success(result.fields);
}

// The field names of a header row: up to the first blank cell, columns A to ZZ at most.
QStringList headerFields(const QStringList& cells)
{
    QStringList fields;
    for (const QString& cell : cells) {
        // The size is tested before appending, so the list stops at exactly kMaxHeaderFields. A
        // blank cell ends the header even if later cells are filled: cells "A", "B", "", "D" give
        // two fields.
        if (fields.size() == kMaxHeaderFields || blanks::isAllBlank(cell, blanks::kHeaderCell))
            break;
        fields.append(cell);
    }
    return fields;
}

Outcome<RowsRead> rowsOf(const readers::RowsResult& result)
{
    // An error counts as failure even when the table opened, since reading can break off part way;
    // the number of rows read by then is not passed on. A stop without an error is a success with
    // the stopped flag set.
    if (!result.opened || !result.error.isEmpty())
        return Outcome<RowsRead>::failure(failureOf(result, kTableNotOpened));
    return Outcome<RowsRead>::success({result.rowsRead, result.stopped});
}

} // namespace

Outcome<QStringList> ProbeSourceReader::tables(const Source& source,
                                               const ReadingControl& control) const
{
    // Answered from the source alone, without looking at the disk, so a missing folder shows up
    // later, in fieldNames or rows.
    if (isFolderKind(source.kind))
        return Outcome<QStringList>::success({source.tableFile});
    if (const QString why = whyUnreadable(source); !why.isEmpty())
        return Outcome<QStringList>::failure(why);
    if (source.kind == SourceKind::Access)
        return listed(probe::mdbTables(source.path, source.password, control), true);
    return listed(probe::xlsTables(source.path, control), false);
}

Outcome<QStringList> ProbeSourceReader::fieldNames(const Source& source, const TableRef& table,
                                                   const ReadingControl& control) const
{
    // Both reasons are worked out before the loop starts, and the order of the list decides which
    // is reported: an unreadable source comes before a missing table.
    for (const QString& why : {whyUnreadable(source), whyNoSuchTable(source, table)}) {
        if (!why.isEmpty())
            return Outcome<QStringList>::failure(why);
    }
    switch (source.kind) {
    case SourceKind::Access:
        return fieldsOf(probe::mdbFields(source.path, table.name, source.password, control));
    case SourceKind::TextFolder:
        return fieldsOf(probe::textFields(source.path, source.tableFile, control));
    case SourceKind::DBaseFolder:
        return fieldsOf(probe::dbfFields(source.path, source.tableFile, control));
    case SourceKind::Workbook:
        break;
    }
    const readers::HeaderRowResult row = probe::xlsHeaderRow(source.path, table.number, control);
    if (!row.opened)
        return Outcome<QStringList>::failure(failureOf(row, u"无法读出这个工作表。"_s));
    return Outcome<QStringList>::success(headerFields(row.cells));
}

Outcome<RowsRead> ProbeSourceReader::rows(const Source& source, const TableRef& table,
                                          const QList<int>& positions, qint64 limit,
                                          const readers::RowSink& sink,
                                          const ReadingControl& control) const
{
    if (const QString why = whyUnreadable(source); !why.isEmpty())
        return Outcome<RowsRead>::failure(why);
    // Ties this reader's limit to the probe protocol's, so that changing one without the other
    // stops the build.
    static_assert(kMaxRowFields == probeprotocol::maxRowPositions);
    if (positions.isEmpty() || positions.size() > kMaxRowFields)
        return Outcome<RowsRead>::failure(
            u"要读取的字段个数不对（应为 1 到 %1 个）。"_s.arg(kMaxRowFields));
    // Zero passes this check and goes on to the probe as the limit.
    if (limit < 0)
        return Outcome<RowsRead>::failure(u"要读取的行数不能是负数。"_s);
    if (const QString why = whyNoSuchTable(source, table); !why.isEmpty())
        return Outcome<RowsRead>::failure(why);
    switch (source.kind) {
    case SourceKind::Access:
        return rowsOf(probe::mdbRows(source.path, table.name, source.password, positions, limit,
                                     sink, control));
    case SourceKind::TextFolder:
        return rowsOf(
            probe::textRows(source.path, source.tableFile, positions, limit, sink, control));
    case SourceKind::DBaseFolder:
        return rowsOf(
            probe::dbfRows(source.path, source.tableFile, positions, limit, sink, control));
    case SourceKind::Workbook:
        break;
    }
    return rowsOf(probe::xlsRows(source.path, table.number, positions, limit, sink, control));
}

} // namespace lumacard
