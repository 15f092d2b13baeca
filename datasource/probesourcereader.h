#pragma once

#include "datasource/probeclient.h"
#include "datasource/sourcereader.h"

namespace lumacard {

// The program's source reader: every reading runs lumacard-probe once (datasource/
// probeclient.h), so a damaged file can at worst end that process. What each kind asks the
// probe is its description's (datasource/sourcekinds.h): separate command-line arguments,
// a password on its standard input, so that nothing in a path, a table name or a password
// can change which file is opened or what is read.
// A preview, and an overview of a source that has a listing, is one run of the probe too.
class ProbeSourceReader final : public SourceReader
{
public:
    explicit ProbeSourceReader(probe::ProbeConfig config = {});

    SourcePreview overview(const Source& source, qint64 rowLimit,
                           const ReadingControl& control) const override;
    TablePreview preview(const Source& source, const TableRef& table, qint64 rowLimit,
                         const ReadingControl& control) const override;

    Outcome<QStringList> tables(const Source& source, const ReadingControl& control) const override;
    Outcome<QStringList> fieldNames(const Source& source, const TableRef& table,
                                    const ReadingControl& control) const override;
    Outcome<RowsRead> rows(const Source& source, const TableRef& table, const QList<int>& positions,
                           qint64 limit, const RowSink& sink,
                           const ReadingControl& control) const override;

private:
    probe::ProbeClient m_probe;
};

} // namespace lumacard
