#pragma once

#include "datasource/readers/biffcompound.h"
#include "datasource/readers/biffrecords.h"

#include <QFile>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// The records of a workbook stream that name the sheets and give the values
// of their cells: BIFF5 (Excel 5/95) and BIFF8 (Excel 97-2003) workbooks,
// and the one-sheet files of Excel 2.1 to 4.0 (BIFF2 to BIFF4). Each sheet
// is read from its own offset, so that nothing of another sheet is decoded.
namespace lumacard::readers::biff {

enum class SheetType : quint8 { Worksheet = 0, MacroSheet = 1, Chart = 2, VbModule = 6 };

inline constexpr int kMaxColumns = 256; // IV, the last column of an .xls sheet

struct BoundSheet
{
    QString name;
    quint32 offset = 0;    // stream offset of the sheet's BOF record
    quint8 visibility = 0; // 0 visible, 1 hidden, 2 very hidden
    quint8 type = 0;       // a SheetType
};

struct Workbook
{
    int version = 0; // 2, 3 or 4 (a worksheet file of its own), 5 or 8
    bool encrypted = false;
    int codePage = 0;
    bool date1904 = false;
    QList<BoundSheet> sheets;        // every sheet, in tab order
    QList<quint16> xfFormats;        // number format index of each XF record
    QHash<quint16, QString> formats; // FORMAT records (BIFF2 to 4: by their order)
    qint64 sstOffset = -1;           // stream offset of the SST record
};

struct WorkbookParse
{
    bool ok = false;
    QString error;
    Workbook book;
};

// Reads the workbook globals of a compound file's workbook stream.
// streamName ("Workbook" or "Book") decides the version when the BOF record
// does not.
WorkbookParse parseWorkbook(const Stream& stream, const QString& streamName);

// Reads an Excel 2.1 to 4.0 file (no container, one worksheet). Excel names
// that sheet after the file: sheetName.
WorkbookParse parseLegacyWorksheet(const Stream& stream, const QString& sheetName);

// Whether the file's first bytes are the BOF record of BIFF2, 3 or 4.
bool looksLikeLegacyBiff(QByteArrayView start);

// A cell that holds a value (text, number, boolean, error or a formula's
// cached result); blank cells are not reported.
struct Cell
{
    int row = 0;
    int column = 0;
    bool decoded = false;     // text / sharedString are filled in
    QString text;             // as Excel shows the value
    qint64 sharedString = -1; // a LABELSST cell: its index into the SST
};

// Walks the cells of one sheet in the order the file holds them.
class SheetCells
{
public:
    enum class Event {
        Cell,
        // A block of rows ended in a sheet that declares its row blocks
        // (an INDEX record before its cells): every row up to
        // completeThrough() is complete.
        BlockEnd,
        End,
    };

    // decode(row, column) says which cells to decode; the others come with
    // their position only.
    SheetCells(const Workbook& book, const Stream& stream, const BoundSheet& sheet,
               std::function<bool(int row, int column)> decode);

    // Checks that the sheet's offset leads to a BOF record.
    bool open(QString* error);
    Event next(Cell& cell);
    int completeThrough() const { return m_completeThrough; }
    // One past the last column the DIMENSIONS record declares.
    int declaredColumns() const { return m_declaredColumns; }

private:
    void handle(const Record& r);
    void put(int row, int column, int format, std::optional<double> number, QString text);
    QString numberText(int format, double value) const;
    int formatOfXf(quint16 xf) const;
    void flushPendingFormula();

    const Workbook& m_book;
    Records m_records;
    std::function<bool(int, int)> m_decode;
    QList<Cell> m_queue;
    qsizetype m_queueHead = 0;
    std::optional<Cell> m_pendingFormula; // its text follows in a STRING record
    int m_depth = 0;
    bool m_ended = false;
    bool m_indexed = false;
    bool m_anyCell = false;
    int m_maxRow = -1;
    int m_completeThrough = -1;
    int m_declaredColumns = 0;
};

// The shared strings of a BIFF8 workbook. The table is walked forward once,
// only as far as the strings asked for; the records walked are kept, with
// where each string starts in them, so that a string passed before is
// decoded from memory and never read from the file again.
class SharedStrings
{
public:
    SharedStrings(const Workbook& book, const Stream& stream);
    ~SharedStrings();
    SharedStrings(const SharedStrings&) = delete;
    SharedStrings& operator=(const SharedStrings&) = delete;

    // The text of string index; empty when the table has no such string.
    QString text(quint32 index);

private:
    class Kept; // the kept records as the CONTINUE records of a string
    bool walkTo(quint32 index);
    bool keepNextRecord();

    const qint64 m_sstOffset;
    Records m_records;             // at the record after the last one kept
    QList<QByteArray> m_bodies;    // of the SST record and its CONTINUE records
    QList<quint32> m_bodyStarts;   // of each body, counting the bytes of those before it
    QList<quint32> m_stringStarts; // of each string walked, counted the same way
    std::unique_ptr<Kept> m_walkSource;
    std::optional<Continued> m_walk; // at the string after the last one walked
    bool m_ended = false;            // the walk found the end of the table
};

struct FirstRow
{
    bool ok = false;
    QString error;
    QStringList cells; // column A to the sheet's last column
    // The sheet declares no row blocks, so it was read to its end, and the
    // cells below row 1 came in row order: a row is complete once a cell of
    // a later row comes.
    bool rowsInOrder = false;
};

FirstRow readFirstRow(const Workbook& book, const Stream& stream, const BoundSheet& sheet);

// A workbook file opened for reading: the stream the records are read from
// and the workbook globals. It stays where it was made (readers keep
// references to it).
struct OpenedWorkbook
{
    bool opened = false;
    QString error;
    Stream stream;
    Workbook book;
    QList<BoundSheet> worksheets; // the sheets that are worksheets, in tab order
};

// Opens the workbook on device: a compound file with a Workbook or Book
// stream, or an Excel 2.1-4.0 worksheet file, whose one sheet is named after
// fileName. Encrypted workbooks, .xlsx files and other files give opened ==
// false. The device must outlive the result.
std::unique_ptr<OpenedWorkbook> openWorkbook(QIODevice& device, const QString& fileName);

// Why the workbook file at path could not be opened for reading.
QString unopenedFileError(const QString& path);

// read(file) for the workbook file at path opened for reading; a Result with its error
// when it cannot be opened.
template <typename Result, typename Read> Result withWorkbookFile(const QString& path, Read read)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        Result result;
        result.error = unopenedFileError(path);
        return result;
    }
    return read(file);
}

} // namespace lumacard::readers::biff
