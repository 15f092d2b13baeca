#pragma once

#include "datasource/outcome.h"
#include "datasource/readers/columnletters.h"
#include "datasource/readingcontrol.h"
#include "datasource/source.h"

#include <QStringList>

namespace lumacard {

// The two readings the program makes of a database. The functions are const and keep
// no state between calls, touch no widget and may run on any thread; a reading that
// fails (or is cancelled through the control) gives the reason.
class SourceReader
{
public:
    virtual ~SourceReader() = default;

    // The tables to choose from, in their order:
    //   Access: the user tables (schema rows of type "TABLE");
    //   Workbook: every worksheet in the workbook's order, named as the Excel driver names
    //             them ("Sheet1$", "'My Sheet$'");
    //   TextFolder, DBaseFolder: the one table file; nothing is read.
    virtual Outcome<QStringList> tables(const Source& source,
                                        const ReadingControl& control) const = 0;

    // The field names of a listed table, in the table's order:
    //   Access: the columns of the table named table.name;
    //   Workbook: row 1 of worksheet table.number, from A1 to the right up to the first cell
    //             that is empty or holds only half- or full-width spaces, and no further than
    //             column ZZ (kMaxHeaderFields);
    //   TextFolder, DBaseFolder: the columns of source.tableFile (table.number is 1).
    virtual Outcome<QStringList> fieldNames(const Source& source, const TableRef& table,
                                            const ReadingControl& control) const = 0;
};

// Columns A to ZZ: the most fields a worksheet's header row gives.
inline constexpr int kMaxHeaderFields = readers::columnNumber(u"ZZ");
static_assert(kMaxHeaderFields == 702);

} // namespace lumacard
