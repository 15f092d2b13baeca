#pragma once

#include "datasource/columnletters.h"
#include "datasource/outcome.h"
#include "datasource/readerresults.h"
#include "datasource/readingcontrol.h"
#include "datasource/source.h"

#include <QStringList>

#include <optional>

namespace lumacard {

// How far a rows reading went: the rows handed to the sink, and whether the sink or the
// limit stopped it before the last row of the table.
struct RowsRead
{
    qint64 rows = 0;
    bool stopped = false;
};

// A table's field names and its first rows, read together.
struct TablePreview
{
    Outcome<QStringList> fields = Outcome<QStringList>::success({});
    // The first rows of the first kMaxRowFields fields, each with the values of all of them;
    // a failure when the rows could not be read to the limit or the table's end, or the
    // fields not at all.
    Outcome<QList<QStringList>> rows = Outcome<QList<QStringList>>::success({});
};

// The tables of a source, and its first table's preview.
struct SourcePreview
{
    Outcome<QStringList> tables = Outcome<QStringList>::success({});
    std::optional<TablePreview> first; // when the tables were listed and there is one
};

// The readings the program makes of a database. The functions are const and keep
// no state between calls, touch no widget and may run on any thread; a reading that
// fails (or is cancelled through the control) gives the reason.
class SourceReader
{
public:
    virtual ~SourceReader() = default;

    // What choosing a file needs, and choosing a table: the listing and the first table's
    // preview, a table's preview (fields as fieldNames(), at most rowLimit rows from 1, as
    // rows() reads them). These make the readings below one after the other; a reader that
    // can make them in one go does so.
    virtual SourcePreview overview(const Source& source, qint64 rowLimit,
                                   const ReadingControl& control) const;
    virtual TablePreview preview(const Source& source, const TableRef& table, qint64 rowLimit,
                                 const ReadingControl& control) const;

    // The tables to choose from, in their order:
    //   Access: the user tables;
    //   Workbook, OpenXmlWorkbook: every worksheet in the workbook's order, named as the
    //             Excel driver names them ("Sheet1$", "'My Sheet$'");
    //   TextFolder, DBaseFolder: the one table file; nothing is read.
    virtual Outcome<QStringList> tables(const Source& source,
                                        const ReadingControl& control) const = 0;

    // The field names of a listed table, in the table's order:
    //   Access: the columns of the table named table.name;
    //   Workbook, OpenXmlWorkbook: row 1 of worksheet table.number, from A1 to the right up to the
    //   first cell
    //             that is empty or holds only half- or full-width spaces, and no further than
    //             column ZZ (kMaxHeaderFields);
    //   TextFolder, DBaseFolder: the columns of source.tableFile (table.number is 1).
    virtual Outcome<QStringList> fieldNames(const Source& source, const TableRef& table,
                                            const ReadingControl& control) const = 0;

    // The values of some fields of a listed table, row by row in the table's order, handed
    // to sink as they are read (on the reading's thread; it returns false to stop). The
    // positions are places in the table's fieldNames(), 1 to kMaxRowFields of them; each row gives
    // one value per position, and its row number, as RowSink says. limit: the most rows to
    // read, 0 for every row. Workbooks give the rows below the header row. Progress counts the
    // rows. A failure after some rows means that those were not the whole table.
    virtual Outcome<RowsRead> rows(const Source& source, const TableRef& table,
                                   const QList<int>& positions, qint64 limit, const RowSink& sink,
                                   const ReadingControl& control) const = 0;
};

// The most fields one rows reading takes.
inline constexpr qsizetype kMaxRowFields = 255;

// The first table of a listing, as a reading names it.
inline TableRef firstTableOf(const QStringList& tables)
{
    return {1, tables.value(0)};
}

// Columns A to ZZ: the most fields a worksheet's header row gives.
inline constexpr int kMaxHeaderFields = columnNumber(u"ZZ");
static_assert(kMaxHeaderFields == 702);

} // namespace lumacard
