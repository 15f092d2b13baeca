/*
 * Builds the combined readings from the single ones: overview lists the tables and previews the
 * first, and preview reads the field names, then the rows at those positions. Each step needs the
 * one before it to have succeeded.
 */
#include "datasource/sourcereader.h"

namespace lumacard {

SourcePreview SourceReader::overview(const Source& source, qint64 rowLimit,
                                     const ReadingControl& control) const
{
    SourcePreview read;
    read.tables = tables(source, control);
    if (read.tables.ok() && !read.tables.value().isEmpty())
        read.first = preview(source, firstTableOf(read.tables.value()), rowLimit, control);
    return read;
}

TablePreview SourceReader::preview(const Source& source, const TableRef& table, qint64 rowLimit,
                                   const ReadingControl& control) const
{
    TablePreview read;
    read.fields = fieldNames(source, table, control);
    if (!read.fields.ok()) {
        read.rows = Outcome<QList<QStringList>>::failure(read.fields.failureText());
        return read;
    }
    QList<int> positions;
    for (int i = 0; i < qMin(read.fields.value().size(), kMaxRowFields); ++i)
        positions.append(i);
    // rows() takes at least one position, so a table without fields ends here with both results
    // successful and empty.
    if (positions.isEmpty())
        return read;
    QList<QStringList> rows;
    const Outcome<RowsRead> outcome = this->rows(
        source, table, positions, rowLimit,
        [&rows](qint64, const QStringList& values) {
            rows.append(values);
            return true;
        },
        control);
    // Rows gathered before a failure are dropped; the caller gets the reason alone.
    read.rows = outcome ? Outcome<QList<QStringList>>::success(rows)
                        : Outcome<QList<QStringList>>::failure(outcome.failureText());
    return read;
}

} // namespace lumacard
