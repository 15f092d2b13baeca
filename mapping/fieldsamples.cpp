/*
 * Collects a few non-blank values per field from the first rows of a table and makes one line of
 * text per field from them. Rows reach FieldSamples::addRow from a list in memory or through the
 * callback of SourceReader::rows, and its result ends the feed once each field is full. textsOf
 * then gives one text per field name, so that names and texts match by position.
 */
#include "mapping/fieldsamples.h"
#include "settings/text.h"

using namespace Qt::StringLiterals;

namespace lumacard::mapping {

FieldSamples::FieldSamples(qsizetype fieldCount) : m_samples(fieldCount) {}

bool FieldSamples::addRow(const QStringList& values)
{
    for (qsizetype i = 0; i < m_samples.size() && i < values.size(); ++i) {
        QStringList& samples = m_samples[i];
        if (samples.size() == kSamplesPerField || values.at(i).trimmed().isEmpty())
            continue;
        samples.append(values.at(i));
        // A full field is skipped above, so it comes here once with its last sample and m_full
        // counts it once.
        if (samples.size() == kSamplesPerField)
            ++m_full;
    }
    return m_full < m_samples.size();
}

QStringList FieldSamples::samplesOf(qsizetype field) const
{
    return m_samples.value(field);
}

namespace {

QString oneLine(const QString& value)
{
    QString line;
    for (const QChar c : value) {
        const bool control = c.unicode() < 0x20 || c.unicode() == 0x7F;
        // A run of control characters leaves one blank: "a\r\nb" becomes "a b".
        if (!control)
            line.append(c);
        else if (!line.endsWith(u' '))
            line.append(u' ');
    }
    // Trimmed before it is measured, so that outer blanks take nothing from the 20 characters
    // shown.
    line = line.trimmed();
    if (line.size() > kShownSampleLength)
        line = cutToLength(line, kShownSampleLength) + u'…';
    return line;
}

} // namespace

QString samplesText(const QStringList& samples)
{
    QStringList shown;
    for (const QString& sample : samples)
        shown.append(oneLine(sample));
    return shown.join(u", "_s);
}

QString nameWithSamples(const QString& name, const QString& samplesText)
{
    return samplesText.isEmpty() ? name : name + kSampleSeparator.toString() + samplesText;
}

namespace {

QStringList textsOf(const FieldSamples& samples, qsizetype fields)
{
    // Starts with one empty text per field; those past kMaxRowFields stay empty.
    QStringList texts(fields);
    for (qsizetype i = 0; i < qMin(fields, kMaxRowFields); ++i)
        texts[i] = samplesText(samples.samplesOf(i));
    return texts;
}

} // namespace

QStringList sampleTexts(const QStringList& fields, const QList<QStringList>& rows)
{
    FieldSamples samples(qMin(fields.size(), kMaxRowFields));
    for (const QStringList& row : rows) {
        if (!samples.addRow(row))
            break;
    }
    return textsOf(samples, fields.size());
}

QStringList readSampleTexts(const SourceReader& reader, const Source& source, const TableRef& table,
                            const QStringList& fields, const ReadingControl& control)
{
    const qsizetype read = qMin(fields.size(), kMaxRowFields);
    if (read == 0)
        return QStringList(fields.size());
    QList<int> positions;
    for (int i = 0; i < read; ++i)
        positions.append(i);
    FieldSamples samples(read);
    const Outcome<RowsRead> rows = reader.rows(
        source, table, positions, kSampleRows,
        [&samples](qint64, const QStringList& values) { return samples.addRow(values); }, control);
    // Samples taken before the failure are dropped too.
    if (!rows)
        return QStringList(fields.size());
    return textsOf(samples, fields.size());
}

} // namespace lumacard::mapping
