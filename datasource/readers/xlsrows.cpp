#include "datasource/readers/xlsrows.h"

#include "datasource/readers/biffworkbook.h"
#include "datasource/readers/valuetext.h"

#include <QFile>
#include <QMap>

#include <algorithm>
#include <array>
#include <bitset>
#include <climits>

using namespace Qt::StringLiterals;

namespace lumacard::readers {

namespace {

constexpr qsizetype kRowCost = 96;   // bytes a held row costs besides its values
constexpr qsizetype kValueCost = 40; // a place for a value, besides its text

struct Value
{
    int column;
    QString text;
    qint64 sharedString;
};

// A row whose cells are still being read; rows without a value are not held.
struct HeldRow
{
    QList<Value> values;
    std::bitset<biff::kMaxColumns> columns; // those with a value
    qsizetype cost = kRowCost;
};

// Hands the rows below the header row to the sink in row order. Cells come
// in the file's order; they are held until their row can no longer change:
// at the end of the sheet, at the end of a row block of a sheet that
// declares its blocks, or when a later row begins in a sheet whose cells
// come in row order. When the held values pass the budget, the rows at the
// end are let go and read again in a later pass over the sheet. Shared
// strings are looked up as rows are handed on, in one table for all passes.
class RowReader
{
public:
    // inRowOrder: the cells below the header row come in row order.
    RowReader(const biff::OpenedWorkbook& book, const biff::BoundSheet& sheet,
              const QList<int>& columns, const RowSink& sink, qsizetype budget, bool inRowOrder)
        : m_book(book), m_sheet(sheet), m_columns(columns), m_sink(sink), m_budget(budget),
          m_strings(book.book, book.stream), m_inRowOrder(inRowOrder)
    {
        m_firstPlace.fill(-1);
        m_nextPlace.fill(-1, columns.size());
        for (qsizetype at = columns.size() - 1; at >= 0; --at) {
            const size_t column = size_t(columns.at(at));
            m_wanted.set(column);
            m_nextPlace[at] = m_firstPlace[column];
            m_firstPlace[column] = at;
        }
    }

    RowsResult read()
    {
        m_result.opened = true;
        while (pass()) {
        }
        return m_result;
    }

private:
    // One reading of the sheet from its start; true when another must follow.
    bool pass();
    // Hands on the held rows up to `through`; false when the sink stopped.
    bool handThrough(QMap<int, HeldRow>& rows, int through, qsizetype& held);
    bool hand(int row, const HeldRow* held);
    void fail(const QString& error) { m_result.error = error; }

    const biff::OpenedWorkbook& m_book;
    const biff::BoundSheet& m_sheet;
    const QList<int>& m_columns;
    const RowSink& m_sink;
    const qsizetype m_budget;
    biff::SharedStrings m_strings;
    std::bitset<biff::kMaxColumns> m_wanted;
    // Where in a row's values each column goes: its first place, and from
    // each place the next one of the same column (-1 after the last).
    std::array<qsizetype, biff::kMaxColumns> m_firstPlace;
    QList<qsizetype> m_nextPlace;
    const bool m_inRowOrder;
    RowsResult m_result;
    int m_next = 1;      // the first row (counted from 0) not handed on
    int m_lastGiven = 0; // the last row handed on; 0 is the header row
};

bool RowReader::pass()
{
    int end = INT_MAX; // rows from here on wait for a later pass
    QMap<int, HeldRow> rows;
    qsizetype held = 0;
    int handedThrough = m_next - 1;
    biff::SheetCells cells(m_book.book, m_book.stream, m_sheet, [&](int row, int column) {
        return row >= m_next && row < end && m_wanted.test(size_t(column));
    });
    QString error;
    if (!cells.open(&error)) {
        m_result.opened = false;
        fail(error);
        return false;
    }
    biff::Cell cell;
    for (auto event = cells.next(cell); event != biff::SheetCells::Event::End;
         event = cells.next(cell)) {
        if (event == biff::SheetCells::Event::BlockEnd) {
            const int complete = std::min(cells.completeThrough(), end - 1);
            if (!handThrough(rows, complete, held))
                return false;
            handedThrough = std::max(handedThrough, complete);
            if (handedThrough >= end - 1)
                break;
            continue;
        }
        if (cell.row < m_next || cell.row >= end)
            continue;
        if (cell.row <= handedThrough) {
            fail(u"文件已损坏：工作表中单元格的顺序不对。"_s);
            return false;
        }
        if (m_inRowOrder && cell.row - 1 > handedThrough) {
            if (!handThrough(rows, cell.row - 1, held))
                return false;
            handedThrough = cell.row - 1;
        }
        auto found = rows.find(cell.row);
        if (found == rows.end()) {
            found = rows.insert(cell.row, HeldRow{});
            held += kRowCost;
        }
        HeldRow& row = *found;
        if (cell.decoded) {
            QString text = valuetext::cutToMaxLength(std::move(cell.text));
            qsizetype cost = text.size() * 2;
            if (row.values.isEmpty()) {
                // A place for each column asked for, so that the list grows once.
                row.values.reserve(qsizetype(m_wanted.count()));
                cost += qsizetype(m_wanted.count()) * kValueCost;
            }
            const auto same =
                row.columns.test(size_t(cell.column))
                    ? std::find_if(row.values.begin(), row.values.end(),
                                   [&](const Value& v) { return v.column == cell.column; })
                    : row.values.end();
            if (same != row.values.end()) {
                cost -= same->text.size() * 2;
                *same = Value{cell.column, std::move(text), cell.sharedString};
            } else {
                row.values.append(Value{cell.column, std::move(text), cell.sharedString});
                row.columns.set(size_t(cell.column));
            }
            row.cost += cost;
            held += cost;
        }
        // Over the budget: the last rows wait for the next pass.
        while (held > m_budget && rows.size() > 1) {
            const auto last = std::prev(rows.end());
            held -= last->cost;
            end = last.key();
            rows.erase(last);
        }
    }
    if (!handThrough(rows, INT_MAX, held))
        return false;
    if (end == INT_MAX)
        return false;
    m_next = end;
    return true;
}

bool RowReader::handThrough(QMap<int, HeldRow>& rows, int through, qsizetype& held)
{
    while (!rows.isEmpty() && rows.firstKey() <= through) {
        const int row = rows.firstKey();
        const HeldRow taken = rows.take(row);
        held -= taken.cost;
        // Rows without a value between two that have one are empty rows of the sheet.
        for (int gap = m_lastGiven + 1; gap < row; ++gap) {
            if (!hand(gap, nullptr))
                return false;
        }
        if (!hand(row, &taken))
            return false;
    }
    return true;
}

bool RowReader::hand(int row, const HeldRow* held)
{
    QStringList values(m_columns.size());
    for (const Value& value : held ? held->values : QList<Value>()) {
        const QString text =
            value.sharedString >= 0
                ? valuetext::cutToMaxLength(m_strings.text(quint32(value.sharedString)))
                : value.text;
        for (qsizetype at = m_firstPlace[size_t(value.column)]; at >= 0; at = m_nextPlace[at])
            values[at] = text;
    }
    m_lastGiven = row;
    ++m_result.rowsRead;
    if (!m_sink(qint64(row) + 1, values)) {
        m_result.stopped = true;
        return false;
    }
    return true;
}

} // namespace

RowsResult xlsRows(QIODevice& file, const QString& fileName, int sheetNumber,
                   const QList<int>& columns, const RowSink& sink, qsizetype memoryBudget)
{
    RowsResult result;
    const auto opened = biff::openWorkbook(file, fileName);
    if (!opened->opened) {
        result.error = opened->error;
        return result;
    }
    if (sheetNumber < 1 || sheetNumber > opened->worksheets.size()) {
        result.error = u"工作簿中没有第 %1 个工作表。"_s.arg(sheetNumber);
        return result;
    }
    const biff::BoundSheet& sheet = opened->worksheets.at(sheetNumber - 1);
    const biff::FirstRow header = biff::readFirstRow(opened->book, opened->stream, sheet);
    if (!header.ok) {
        result.error = header.error;
        return result;
    }
    for (int column : columns) {
        if (column < 0 || column >= header.cells.size()) {
            result.error = u"工作表中没有第 %1 个字段。"_s.arg(column + 1);
            return result;
        }
    }
    return RowReader(*opened, sheet, columns, sink, memoryBudget, header.rowsInOrder).read();
}

RowsResult xlsRows(const QString& path, int sheetNumber, const QList<int>& columns,
                   const RowSink& sink)
{
    return biff::withWorkbookFile<RowsResult>(
        path, [&](QFile& file) { return xlsRows(file, path, sheetNumber, columns, sink); });
}

} // namespace lumacard::readers
