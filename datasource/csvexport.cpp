/*
 * Saves one table as a GBK .csv file and holds the helpers that name the target, find renamed
 * fields and format a record. exportCsv() first turns down an unfit request, then opens the
 * replacement file and passes the field names and the rows from the reader's callback to one
 * CsvWriter. The writer encodes and writes them in pieces and counts unwritable values straight
 * into the result that exportCsv() returns. The commit comes last, after the final flush and the
 * check of that count.
 */
#include "datasource/csvexport.h"

#include "settings/blanks.h"
#include "settings/gbk.h"

#include <QFileInfo>

#include <utility>

using namespace Qt::StringLiterals;

namespace lumacard {

namespace {

// Records are encoded and written in pieces of about this many characters.
constexpr qsizetype kPieceLength = qsizetype(1) << 16;

// Blanks at either end are kept in quotes, whatever a reader does with bare ones; a tab is
// quoted so that no reader takes it for a delimiter.
bool needsQuotes(QStringView value)
{
    if (value.isEmpty())
        return false;
    for (const QChar c : value) {
        if (c == u',' || c == u'"' || c == u'\r' || c == u'\n' || c == u'\t')
            return true;
    }
    return blanks::isBlank(value.front(), blanks::kTypedText) ||
           blanks::isBlank(value.back(), blanks::kTypedText);
}

// Quotes inside a quoted value are doubled: a"b becomes "a""b".
void appendValue(QString& record, QStringView value)
{
    if (!needsQuotes(value)) {
        record += value;
        return;
    }
    record += u'"';
    for (const QChar c : value) {
        if (c == u'"')
            record += u'"';
        record += c;
    }
    record += u'"';
}

// Collects the records and writes them encoded piece by piece; once a value that GBK cannot
// hold has come, it only looks for more of them.
class CsvWriter
{
public:
    CsvWriter(ReplacementFile& out, const QStringList& fields, CsvExportResult& result)
        : m_out(out), m_fields(fields), m_result(result)
    {
    }

    // false when writing failed.
    bool add(qint64 row, const QStringList& values)
    {
        m_piece += csvRecord(values);
        m_pieceRows.append({row, values});
        // Only whole records go in, so a piece can run past 65,536 UTF-16 units by part of its
        // last record. The rows are kept beside the text so that a piece that fails to encode can
        // be searched value by value.
        return m_piece.size() < kPieceLength || flush();
    }

    bool flush()
    {
        // Encoding goes on after an unwritable value was found, because a failure here is how
        // further ones are noticed.
        const std::optional<QByteArray> bytes = gbk::encode(m_piece);
        if (!bytes)
            findUnwritable();
        else if (m_result.unwritableCount == 0 && !m_out.write(*bytes))
            return false;
        m_piece.clear();
        m_pieceRows.clear();
        return true;
    }

private:
    void findUnwritable()
    {
        for (const auto& [row, values] : std::as_const(m_pieceRows)) {
            for (qsizetype i = 0; i < values.size(); ++i) {
                if (gbk::encode(values[i]))
                    continue;
                if (m_result.unwritable.size() < kMaxUnwritableExamples)
                    m_result.unwritable.append({row, m_fields.value(i), values[i]});
                ++m_result.unwritableCount;
            }
        }
    }

    ReplacementFile& m_out;
    const QStringList& m_fields;
    CsvExportResult& m_result;
    QString m_piece;
    QList<std::pair<qint64, QStringList>> m_pieceRows;
};

CsvExportResult ended(CsvExportEnd end)
{
    CsvExportResult result;
    result.end = end;
    return result;
}

} // namespace

QString csvFileBeside(const QString& path)
{
    const QFileInfo file(path);
    const QString name = file.fileName();
    // Only the last extension is replaced: "a.b.xlsx" gives "a.b.csv". A dot at position 0 belongs
    // to the name itself, so ".xlsx" gives ".xlsx.csv".
    const qsizetype dot = name.lastIndexOf(u'.');
    const qsizetype folderLength = path.size() - name.size();
    return path.left(folderLength) + (dot > 0 ? name.left(dot) : name) + u".csv"_s;
}

QList<RenamedField> renamedInCsv(const QStringList& fields)
{
    QList<RenamedField> renamed;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        const QString readAs = textdriver::columnName(fields[i], int(i) + 1);
        if (readAs != fields[i])
            renamed.append({fields[i], readAs});
    }
    return renamed;
}

QString csvRecord(const QStringList& values)
{
    QString record;
    // A blank line is no record: a single empty value is written as "".
    if (values.size() == 1 && values.front().isEmpty())
        record = u"\"\""_s;
    // For a lone empty value the loop adds nothing to the quotes set above. The values a, empty
    // and b,c give a,,"b,c".
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i > 0)
            record += u',';
        appendValue(record, values[i]);
    }
    return record + u"\r\n"_s;
}

CsvExportResult exportCsv(const SourceReader& reader, const CsvExport& request,
                          const ReadingControl& control)
{
    if (request.fields.isEmpty())
        return ended(CsvExportEnd::NoFields);
    if (request.fields.size() > kMaxCsvFields)
        return ended(CsvExportEnd::TooManyFields);
    if (QFileInfo::exists(request.target) && !request.replaceExisting)
        return ended(CsvExportEnd::TargetExists);

    CsvExportResult result;
    removeStaleTemporaryFiles(request.target);
    ReplacementFile out(request.target);
    const auto writeFailed = [&] {
        result.end = CsvExportEnd::WriteFailed;
        result.writeFailure = out.failure();
        return result;
    };
    if (!out.open())
        return writeFailed();

    CsvWriter writer(out, request.fields, result);
    bool written = writer.add(0, request.fields);
    QList<int> positions;
    // Asks for the fields in the table's order, so that values[i] of a row belongs to fields[i];
    // findUnwritable() relies on this to name the field.
    for (int i = 0; i < request.fields.size(); ++i)
        positions.append(i);
    const Outcome<RowsRead> read = reader.rows(
        request.source, request.table, positions, 0,
        [&](qint64 row, const QStringList& values) {
            ++result.rows;
            // After a failed write the short circuit leaves the writer alone, and the false
            // returned asks the reader to stop.
            written = written && writer.add(row, values);
            return written;
        },
        control);
    if (control.cancelled()) {
        result.end = CsvExportEnd::Cancelled;
        return result;
    }
    // Tested before read.ok(), so that a reading stopped by the sink ends as WriteFailed whatever
    // outcome the reader reports for it.
    if (!written)
        return writeFailed();
    if (!read.ok()) {
        result.end = CsvExportEnd::ReadFailed;
        result.readFailure = read.failureText();
        return result;
    }
    // The records since the last full piece are still pending here, and unwritable values among
    // them are counted only by this flush, so the check of the count has to follow it.
    if (!writer.flush())
        return writeFailed();
    if (result.unwritableCount > 0) {
        result.end = CsvExportEnd::NotGbk;
        return result;
    }
    if (!out.commit())
        return writeFailed();
    result.end = CsvExportEnd::Written;
    return result;
}

} // namespace lumacard
