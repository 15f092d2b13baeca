#pragma once

#include "datasource/sourcereader.h"

#include <QList>
#include <QString>
#include <QStringList>

// The sample values that the field boxes show beside each field name: the first few
// non-empty values of the field in the first rows of the table.
namespace lumacard::mapping {

inline constexpr qsizetype kSamplesPerField = 3;
inline constexpr qint64 kSampleRows = 50;
// A longer value is shown cut, with "…".
inline constexpr qsizetype kShownSampleLength = 20;

// Gathers the samples row by row.
class FieldSamples
{
public:
    explicit FieldSamples(qsizetype fieldCount);

    // values: one per field, in the field order. false once every field has its samples,
    // so that no further row is needed.
    bool addRow(const QStringList& values);

    // The samples of field i, in row order; at most kSamplesPerField.
    QStringList samplesOf(qsizetype field) const;

private:
    QList<QStringList> m_samples;
    qsizetype m_full = 0;
};

// "20230101, 20230102, 20230103": samples as one line; line breaks and other control
// characters become blanks, a long value is cut. Empty for no samples.
QString samplesText(const QStringList& samples);

// What stands between a field name and its samples.
inline constexpr QStringView kSampleSeparator = u" — ";

// "学号 — 20230101, 20230102": the name with its samples, or the name alone without any.
QString nameWithSamples(const QString& name, const QString& samplesText);

// The samplesText() of every field of a table, in the order of fields (its field names),
// from its first rows (each the values of its first fields, in order); "" for a field
// without samples, and for every field past the first kMaxRowFields.
QStringList sampleTexts(const QStringList& fields, const QList<QStringList>& rows);

// The same read from the table's first kSampleRows rows. A reading that fails gives no
// samples at all.
QStringList readSampleTexts(const SourceReader& reader, const Source& source, const TableRef& table,
                            const QStringList& fields, const ReadingControl& control = {});

} // namespace lumacard::mapping
