#include "datasource/readers/xlsreader.h"

#include "datasource/readers/biffworkbook.h"
#include "datasource/readers/xlsnames.h"

#include <QFile>

namespace lumacard::readers {

TablesResult xlsTables(QIODevice& file, const QString& fileName)
{
    TablesResult result;
    const auto opened = biff::openWorkbook(file, fileName);
    result.error = opened->error;
    if (!opened->opened)
        return result;
    result.opened = true;
    for (const biff::BoundSheet& sheet : std::as_const(opened->worksheets))
        result.tables.append(xlsTableName(sheet.name));
    return result;
}

HeaderRowResult xlsHeaderRow(QIODevice& file, const QString& fileName, int sheetNumber)
{
    HeaderRowResult result;
    const auto opened = biff::openWorkbook(file, fileName);
    result.error = opened->error;
    if (!opened->opened)
        return result;
    // Sheet numbers start at 1 and list positions at 0; this check keeps at(sheetNumber - 1) in
    // range, for zero and negative numbers too.
    if (sheetNumber < 1 || sheetNumber > opened->worksheets.size()) {
        result.opened = true;
        return result;
    }
    const biff::FirstRow row =
        biff::readFirstRow(opened->book, opened->stream, opened->worksheets.at(sheetNumber - 1));
    // A row that cannot be read makes the whole result count as not opened, although the workbook
    // itself did open.
    result.opened = row.ok;
    result.error = row.error;
    result.cells = row.cells;
    return result;
}

TablesResult xlsTables(const QString& path)
{
    return biff::withWorkbookFile<TablesResult>(path,
                                                [&](QFile& file) { return xlsTables(file, path); });
}

HeaderRowResult xlsHeaderRow(const QString& path, int sheetNumber)
{
    return biff::withWorkbookFile<HeaderRowResult>(
        path, [&](QFile& file) { return xlsHeaderRow(file, path, sheetNumber); });
}

} // namespace lumacard::readers
