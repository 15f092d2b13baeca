#pragma once

#include "datasource/readers/textschema.h"
#include "datasource/textdrivernames.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>

class QIODevice;

namespace lumacard::readers {

inline constexpr int kMaxTextColumns = textdriver::kMaxColumns;
// A header cell longer than this is cut (no field name comes near it).
inline constexpr qsizetype kMaxHeaderCellLength = 4096;

// cells: the cells of one record; none for a blank line. Return false to stop.
using RecordSink = std::function<bool(const QStringList& cells)>;

// Splits delimited text into records the way the driver reads its lines: the delimiter
// between cells; a qualifier at the start of a cell opens a quoted cell, in which a
// doubled qualifier stands for one and line breaks belong to the cell. CR, LF and CR LF
// end a record. Text comes in pieces; a record may span them.
class DelimitedRecords
{
public:
    // Cells past maxColumns are dropped, characters past maxCellLength in a cell too.
    DelimitedRecords(const TextFormat& format, int maxColumns, qsizetype maxCellLength);

    // Only the cells at these positions keep their text; the others come as "" and none
    // past the last of them. Without a call every cell is kept.
    void keepOnly(const QList<int>& positions);

    // atEnd: no text follows; a record the text leaves open ends there. Returns false
    // as soon as the sink does.
    bool feed(QStringView text, bool atEnd, const RecordSink& sink);

    // The position (from 0) of the cell that the next character fed goes into.
    qsizetype cellIndex() const { return m_cellIndex; }

private:
    void emptyCell();
    // rest: the cell's text not yet added to it.
    void endCell(QStringView rest = {});
    bool endRecord(const RecordSink& sink, QStringView rest = {});

    QChar m_delimiter;
    std::optional<QChar> m_qualifier;
    bool m_fixedLength;
    int m_maxColumns;
    qsizetype m_maxCellLength;
    QList<bool> m_kept; // empty: all

    // The cells of the record so far, its first m_cellCount; the texts of an earlier record
    // past them wait to be written over.
    QStringList m_cells;
    qsizetype m_cellCount = 0;
    QString m_cell;
    qsizetype m_cellIndex = 0;
    bool m_cellStart = true;
    bool m_anything = false;
    bool m_quoted = false;
    bool m_quoteInQuoted = false; // a qualifier came inside a quoted cell: closing or doubled
    bool m_afterCarriageReturn = false;
};

enum class RecordsRead { ToTheEnd, Stopped, Unreadable };

// text: the next piece of a file's text, never a character cut in two; atEnd: the last one.
// Return false to stop.
using TextSink = std::function<bool(QStringView text, bool atEnd)>;

// Reads a device open for reading, from where it stands, blockSize bytes at a time, and hands
// its text, decoded with codePage, to sink piece by piece. maxBytes >= 0: the device is read as
// if it ended there.
RecordsRead readText(QIODevice& file, int codePage, qint64 maxBytes, qint64 blockSize,
                     const TextSink& sink);

// Feeds the records of a device open for reading, from where it stands, to parser,
// decoded with format.codePage piece by piece so that memory stays small. maxBytes >= 0:
// the device is read as if it ended there.
RecordsRead readRecords(QIODevice& file, const TextFormat& format, qint64 maxBytes,
                        DelimitedRecords& parser, const RecordSink& sink);

} // namespace lumacard::readers
