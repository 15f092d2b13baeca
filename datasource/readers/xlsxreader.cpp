/*
 * Lists the worksheets of an .xlsx workbook, reads row 1 of one of them, and passes the rows below
 * it to a sink. For a sheet, openSheet loads the styles and shared strings first, because
 * SheetRows turns cells into texts while it streams the sheet's part. readHeader then takes row 1,
 * keeping aside a lower row it may have met instead, and xlsxRows goes on from there, filling gaps
 * with empty rows. The functions that take a path hand the work to those that take a device.
 */
#include "datasource/readers/xlsxreader.h"

#include "datasource/readers/biffworkbook.h"
#include "datasource/readers/xlsnames.h"
#include "datasource/readers/xlsxsheet.h"

#include <QFile>
#include <QSet>

using namespace Qt::StringLiterals;

namespace lumacard::readers {

using namespace xlsx;

namespace {

// A workbook opened for reading one of its worksheets, with what its cells need.
struct SheetReading
{
    // Owns the list that sheet points into and the archive that openEntry reads, so it must stay
    // for as long as either is in use.
    std::unique_ptr<OpenedWorkbook> opened;
    CellStyles styles;
    SharedStrings strings;
    const SheetEntry* sheet = nullptr; // nullptr: the workbook has no such worksheet

    // The context refers to the styles and strings of this object, so a SheetRows made from it
    // must not outlive the SheetReading.
    CellContext context() const { return CellContext{opened->book.date1904, styles, strings}; }
    std::unique_ptr<QIODevice> openEntry(QString* error) const
    {
        return opened->zip->openEntry(sheet->part, kMaxLargePartBytes, error);
    }
};

// Opens the workbook and reads the styles and strings that sheet sheetNumber needs;
// false with the reason. A sheet number beyond the worksheets leaves sheet nullptr.
bool openSheet(QIODevice& file, int sheetNumber, SheetReading* reading, QString* error)
{
    reading->opened = openWorkbook(file);
    if (!reading->opened->opened) {
        *error = reading->opened->error;
        return false;
    }
    const Workbook& book = reading->opened->book;
    // Returns before styles and strings are read; callers must test sheet before they use
    // openEntry, which dereferences it.
    if (sheetNumber < 1 || sheetNumber > book.worksheets.size())
        return true;
    reading->sheet = &book.worksheets.at(sheetNumber - 1);
    ZipArchive& zip = *reading->opened->zip;
    return readStyles(zip, book.stylesPart, &reading->styles, error) &&
           reading->strings.read(zip, book.sharedStringsPart, error);
}

struct HeaderRead
{
    bool ok = false;
    QStringList cells;
    std::optional<SheetRow> following; // the first row below row 1, when it was read
};

// Reads row 1 from rows (opened, nothing read yet); cells from column A to the last
// column of row 1 or of the sheet's dimension.
HeaderRead readHeader(SheetRows& rows)
{
    HeaderRead header;
    std::optional<SheetRow> first = rows.next();
    if (!first && !rows.error().isEmpty())
        return header;
    // next() passes over rows without a value. If the first row it gives is sheet row 4, row 1 is
    // empty: values stays empty and row 4 goes to following, since the stream cannot give it
    // again.
    QMap<int, QString> values;
    if (first && first->row == 0)
        values = std::move(first->values);
    else
        header.following = std::move(first);
    // A last value in column C (key 2) gives 3 and a dimension of A1:E9 gives 5, so the header
    // gets 5 cells, the last two empty. This must come after next(), which is what reads the
    // dimension.
    const int lastColumn =
        std::max(values.isEmpty() ? 0 : values.lastKey() + 1, rows.declaredColumns());
    header.cells.reserve(lastColumn);
    for (int column = 0; column < lastColumn; ++column)
        header.cells.append(values.value(column));
    header.ok = true;
    return header;
}

} // namespace

TablesResult xlsxTables(QIODevice& file)
{
    TablesResult result;
    const std::unique_ptr<OpenedWorkbook> opened = openWorkbook(file);
    result.error = opened->error;
    if (!opened->opened)
        return result;
    result.opened = true;
    for (const SheetEntry& sheet : std::as_const(opened->book.worksheets))
        result.tables.append(xlsTableName(sheet.name));
    return result;
}

HeaderRowResult xlsxHeaderRow(QIODevice& file, int sheetNumber)
{
    HeaderRowResult result;
    SheetReading reading;
    if (!openSheet(file, sheetNumber, &reading, &result.error))
        return result;
    if (!reading.sheet) {
        result.opened = true;
        return result;
    }
    const std::unique_ptr<QIODevice> entry = reading.openEntry(&result.error);
    if (!entry)
        return result;
    SheetRows rows(*entry, *reading.sheet, reading.context(), [](int) { return true; });
    HeaderRead header = readHeader(rows);
    result.opened = header.ok;
    result.error = rows.error();
    result.cells = std::move(header.cells);
    return result;
}

RowsResult xlsxRows(QIODevice& file, int sheetNumber, const QList<int>& columns,
                    const RowSink& sink)
{
    RowsResult result;
    SheetReading reading;
    if (!openSheet(file, sheetNumber, &reading, &result.error))
        return result;
    if (!reading.sheet) {
        result.error = u"工作簿中没有第 %1 个工作表。"_s.arg(sheetNumber);
        return result;
    }
    const QSet<int> wanted(columns.cbegin(), columns.cend());
    // The filter below looks at this flag by reference for each cell with a value, so clearing it
    // after readHeader narrows later rows to the wanted columns. Row 1 needs all its columns,
    // because its width is what the column numbers are checked against.
    bool inHeader = true;
    const std::unique_ptr<QIODevice> entry = reading.openEntry(&result.error);
    if (!entry)
        return result;
    SheetRows rows(*entry, *reading.sheet, reading.context(),
                   [&](int column) { return inHeader || wanted.contains(column); });
    HeaderRead header = readHeader(rows);
    if (!header.ok) {
        result.error = rows.error();
        return result;
    }
    inHeader = false;
    for (int column : columns) {
        // Checked before a row goes out, so a bad column number leaves opened false and the sink
        // uncalled. Columns count from 0 here and from 1 in the message.
        if (column < 0 || column >= header.cells.size()) {
            result.error = u"工作表中没有第 %1 个字段。"_s.arg(column + 1);
            return result;
        }
    }

    result.opened = true;
    int lastGiven = 0; // row 0 is the header row
    // Gives one row to the sink and returns false when the sink wants no more. The row is counted
    // before the sink answers, so rowsRead includes the one it stopped at.
    auto hand = [&](int row, const QMap<int, QString>& values) {
        QStringList texts;
        texts.reserve(columns.size());
        for (int column : columns)
            texts.append(values.value(column));
        lastGiven = row;
        ++result.rowsRead;
        if (sink(qint64(row) + 1, texts))
            return true;
        result.stopped = true;
        return false;
    };
    // A row that readHeader met below row 1 comes first, or it would be lost. It was read with the
    // filter still open and may hold columns nobody asked for, which hand leaves out.
    std::optional<SheetRow> row = std::move(header.following);
    if (!row)
        row = rows.next();
    for (; row; row = rows.next()) {
        // Rows without a value between two that have one are empty rows of the sheet.
        for (int gap = lastGiven + 1; gap < row->row; ++gap) {
            // With lastGiven 0 and a row at index 3, gaps 1 and 2 go out as sheet rows 2 and 3.
            // Empty rows after the last value are not given.
            if (!hand(gap, {}))
                return result;
        }
        if (!hand(row->row, row->values))
            return result;
    }
    // next() gives nullopt both at the end of the sheet and on an error, and this text tells them
    // apart. opened stays true on an error, as rows may already have gone out.
    result.error = rows.error();
    return result;
}

TablesResult xlsxTables(const QString& path)
{
    return biff::withWorkbookFile<TablesResult>(path, [](QFile& file) { return xlsxTables(file); });
}

HeaderRowResult xlsxHeaderRow(const QString& path, int sheetNumber)
{
    return biff::withWorkbookFile<HeaderRowResult>(
        path, [&](QFile& file) { return xlsxHeaderRow(file, sheetNumber); });
}

RowsResult xlsxRows(const QString& path, int sheetNumber, const QList<int>& columns,
                    const RowSink& sink)
{
    return biff::withWorkbookFile<RowsResult>(
        path, [&](QFile& file) { return xlsxRows(file, sheetNumber, columns, sink); });
}

} // namespace lumacard::readers
