/*
 * Answers questions about a data source by building one request from its kind's description,
 * running it through m_probe and turning the raw answer into an Outcome. Checks that need no probe
 * run first, and the first reason found becomes the failure text. The helpers above the methods
 * are shared: some refuse a source or table early, the others turn parts of an answer into
 * results. Sample rows are gathered into a local list while the run lasts, but rows() passes the
 * caller's sink straight on. A kind without a tables command gets its listing without a run.
 */
#include "datasource/probesourcereader.h"

#include "datasource/sourcekinds.h"

#include <QFileInfo>

#include <utility>

using namespace Qt::StringLiterals;

namespace lumacard {

namespace {

const QString kTableNotOpened = u"无法打开这个表。"_s;

// The reason a source cannot be read at all, before the probe is asked; empty when it can.
QString whyUnreadable(const KindDescription& kind, const Source& source)
{
    // Here path is the folder and tableFile names the table within it. Only an empty tableFile is
    // refused; whether that file exists is not looked at here.
    if (kind.store == TableStore::FileInFolder) {
        if (source.path.isEmpty() || !QFileInfo(source.path).isDir())
            return u"找不到数据表所在的文件夹。"_s;
        if (source.tableFile.isEmpty())
            return u"没有指定数据表文件。"_s;
        return {};
    }
    if (source.path.isEmpty() || !QFileInfo(source.path).isFile())
        return kind.missingFile.toString();
    return {};
}

// The reason the source has no such table, before the probe is asked; empty when it may.
QString whyNoSuchTable(const KindDescription& kind, const TableRef& table)
{
    // Only what the reference itself shows is judged. A numbered table 0 is refused, while 7
    // passes even for a workbook of three sheets, since the count is not known before reading.
    switch (kind.store) {
    case TableStore::Named:
        return table.name.isEmpty() ? u"没有指定表名。"_s : QString();
    case TableStore::FileInFolder:
        return table.number != 1 ? u"没有这个表。"_s : QString();
    case TableStore::Numbered:
        break;
    }
    return table.number < 1 ? u"工作簿中没有这个工作表。"_s : QString();
}

// Works for any result with an error text, so Names and RowsResult share it. The result's own
// reason wins over the general one.
template <typename Result> QString failureOf(const Result& result, const QString& otherwise)
{
    return result.error.isEmpty() ? otherwise : result.error;
}

Outcome<QStringList> listed(const probeprotocol::Names& result)
{
    // Only opened decides: an opened listing without tables is a success with an empty list.
    if (!result.opened)
        return Outcome<QStringList>::failure(failureOf(result, u"无法打开数据库。"_s));
    return Outcome<QStringList>::success(result.names);
}

// The field names of a fields answer (a header row: up to its first blank cell).
Outcome<QStringList> fieldsOf(const KindDescription& kind, const probeprotocol::Names& names)
{
    if (!names.opened) {
        const bool sheet = kind.fieldsAnswer == probeprotocol::Answer::HeaderRow;
        return Outcome<QStringList>::failure(
            failureOf(names, sheet ? u"无法读出这个工作表。"_s : kTableNotOpened));
    }
    return Outcome<QStringList>::success(fieldNamesOf(kind, names.names));
}

// The preview in the parts of an answer, its rows as they were collected.
TablePreview previewOf(const KindDescription& kind, const probeprotocol::AnswerParts& parts,
                       const QList<QStringList>& rows)
{
    TablePreview preview;
    // A missing fields part counts as a table that could not be opened. If the fields fail, the
    // rows fail with the same text, so both halves of the preview give one reason.
    preview.fields = parts.fields ? fieldsOf(kind, *parts.fields)
                                  : Outcome<QStringList>::failure(kTableNotOpened);
    if (!preview.fields.ok())
        preview.rows = Outcome<QList<QStringList>>::failure(preview.fields.failureText());
    else if (parts.rows && (!parts.rows->opened || !parts.rows->error.isEmpty()))
        preview.rows =
            Outcome<QList<QStringList>>::failure(failureOf(*parts.rows, kTableNotOpened));
    else
        preview.rows = Outcome<QList<QStringList>>::success(rows);
    return preview;
}

RowSink collectInto(QList<QStringList>& rows)
{
    // The sink holds a reference, so the list must outlive the run. It accepts every row; the
    // number of samples is bounded by the limit in the request.
    return [&rows](qint64, const QStringList& values) {
        rows.append(values);
        return true;
    };
}

Outcome<RowsRead> rowsOf(const RowsResult& result)
{
    // An error after some rows fails the whole reading, though the sink already has those rows. A
    // stop asked for by the sink is a success: 20 rows and then false gives rowsRead 20 with
    // stopped set.
    if (!result.opened || !result.error.isEmpty())
        return Outcome<RowsRead>::failure(failureOf(result, kTableNotOpened));
    return Outcome<RowsRead>::success({result.rowsRead, result.stopped});
}

} // namespace

ProbeSourceReader::ProbeSourceReader(probe::ProbeConfig config) : m_probe(std::move(config)) {}

Outcome<QStringList> ProbeSourceReader::tables(const Source& source,
                                               const ReadingControl& control) const
{
    const KindDescription& kind = describe(source.kind);
    // The one table is the source's own file, so the listing succeeds without even checking that
    // the path exists; the methods that read the table do check it.
    if (!kind.tablesCommand)
        return Outcome<QStringList>::success({source.tableFile});
    if (const QString why = whyUnreadable(kind, source); !why.isEmpty())
        return Outcome<QStringList>::failure(why);
    return listed(m_probe.names(probeRequest(Reading::Tables, source),
                                probeprotocol::Answer::Tables, control));
}

Outcome<QStringList> ProbeSourceReader::fieldNames(const Source& source, const TableRef& table,
                                                   const ReadingControl& control) const
{
    const KindDescription& kind = describe(source.kind);
    // Both checks are evaluated before the loop starts, and the source's reason comes before the
    // table's.
    for (const QString& why : {whyUnreadable(kind, source), whyNoSuchTable(kind, table)}) {
        if (!why.isEmpty())
            return Outcome<QStringList>::failure(why);
    }
    const probeprotocol::Request request = probeRequest(Reading::Fields, source, table);
    return fieldsOf(kind, m_probe.names(request, kind.fieldsAnswer, control));
}

TablePreview ProbeSourceReader::preview(const Source& source, const TableRef& table,
                                        qint64 rowLimit, const ReadingControl& control) const
{
    const KindDescription& kind = describe(source.kind);
    for (const QString& why : {whyUnreadable(kind, source), whyNoSuchTable(kind, table)}) {
        if (!why.isEmpty())
            return {Outcome<QStringList>::failure(why), Outcome<QList<QStringList>>::failure(why)};
    }
    QList<QStringList> rows;
    // A limit of 0 would ask the probe for every row, so 0 or a negative rowLimit is raised to 1.
    const probeprotocol::Request request =
        probeRequest(Reading::Preview, source, table, {{}, qMax<qint64>(rowLimit, 1)});
    // previewOf takes rows by reference and its body runs only after the probe run has returned,
    // so it sees the collected rows whatever order the arguments are evaluated in. Passing a copy
    // would lose that.
    return previewOf(
        kind,
        m_probe.parts(request, answerShape(kind, Reading::Preview), collectInto(rows), control),
        rows);
}

SourcePreview ProbeSourceReader::overview(const Source& source, qint64 rowLimit,
                                          const ReadingControl& control) const
{
    const KindDescription& kind = describe(source.kind);
    // Without a listing to read, preview() does all the work and its own checks, so the tables can
    // succeed while the preview reports a missing folder.
    if (!kind.tablesCommand) {
        const QStringList listing{source.tableFile};
        return {Outcome<QStringList>::success(listing),
                preview(source, firstTableOf(listing), rowLimit, control)};
    }
    if (const QString why = whyUnreadable(kind, source); !why.isEmpty())
        return {Outcome<QStringList>::failure(why), {}};
    QList<QStringList> rows;
    // The table reference stays empty because no table is known yet: the listing comes in the same
    // answer as the fields and rows.
    const probeprotocol::Request request =
        probeRequest(Reading::Overview, source, {}, {{}, qMax<qint64>(rowLimit, 1)});
    const probeprotocol::AnswerParts parts =
        m_probe.parts(request, answerShape(kind, Reading::Overview), collectInto(rows), control);
    SourcePreview read;
    // A missing tables part becomes an unopened listing without an error, which listed() turns
    // into its general failure text.
    read.tables = listed(parts.tables.value_or(probeprotocol::Names{}));
    // With no tables there is nothing to preview, so first keeps its default. Calling previewOf
    // here would report a table that could not be opened.
    if (read.tables.ok() && !read.tables.value().isEmpty())
        read.first = previewOf(kind, parts, rows);
    return read;
}

Outcome<RowsRead> ProbeSourceReader::rows(const Source& source, const TableRef& table,
                                          const QList<int>& positions, qint64 limit,
                                          const RowSink& sink, const ReadingControl& control) const
{
    const KindDescription& kind = describe(source.kind);
    if (const QString why = whyUnreadable(kind, source); !why.isEmpty())
        return Outcome<RowsRead>::failure(why);
    // Keeps the check below in step with the protocol: a list it lets through is not refused by
    // decodeRowsOperands for its length.
    static_assert(kMaxRowFields == probeprotocol::maxRowPositions);
    if (positions.isEmpty() || positions.size() > kMaxRowFields)
        return Outcome<RowsRead>::failure(
            u"要读取的字段个数不对（应为 1 到 %1 个）。"_s.arg(kMaxRowFields));
    // Unlike in preview(), 0 is passed on unchanged and means every row.
    if (limit < 0)
        return Outcome<RowsRead>::failure(u"要读取的行数不能是负数。"_s);
    if (const QString why = whyNoSuchTable(kind, table); !why.isEmpty())
        return Outcome<RowsRead>::failure(why);
    const probeprotocol::Request request =
        probeRequest(Reading::Rows, source, table, {positions, limit});
    // The number of positions is handed over as the column count, as each row is to hold one value
    // per requested position, in that order.
    return rowsOf(m_probe.rows(request, positions.size(), sink, control));
}

} // namespace lumacard
