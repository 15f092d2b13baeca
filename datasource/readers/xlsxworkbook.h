#pragma once

#include "datasource/readers/xlsxzip.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

// The parts of an .xlsx workbook that name its sheets and say how their cells are shown:
// the workbook part and its relationships, the styles' number formats, the shared strings.
namespace lumacard::readers::xlsx {

inline constexpr int kMaxColumns = 16384; // XFD, the last column of an .xlsx sheet
inline constexpr int kMaxRows = 1048576;  // the last row
inline constexpr qint64 kMaxSharedStringBytes = qint64(256) << 20; // held, as counted below

struct SheetEntry
{
    QString name;
    QString part;          // the sheet's entry in the archive
    quint8 visibility = 0; // 0 visible, 1 hidden, 2 very hidden
};

struct Workbook
{
    bool date1904 = false;
    QList<SheetEntry> worksheets; // in the workbook's tab order; chart and macro sheets left out
    QString sharedStringsPart;    // empty when the workbook has none
    QString stylesPart;
};

// An .xlsx file opened for reading; it keeps a reference to the device.
struct OpenedWorkbook
{
    bool opened = false;
    QString error;
    std::unique_ptr<ZipArchive> zip;
    Workbook book;
};

// Opens the archive on device and reads the workbook part. An encrypted workbook (a
// compound file holding the encrypted package), an .xls file and anything that is no
// zip archive give opened == false.
std::unique_ptr<OpenedWorkbook> openWorkbook(QIODevice& device);

// The number formats of the cell styles (the s attribute of a cell).
struct CellStyles
{
    QList<int> xfFormats;        // number format id of each cellXfs entry
    QHash<int, QString> formats; // numFmt elements: the workbook's own format codes

    // The text of a number cell of style s as the .xls reader shows the same cell.
    QString numberText(int style, double value, bool date1904) const;
};

bool readStyles(ZipArchive& zip, const QString& part, CellStyles* styles, QString* error);

// The workbook's shared string table, read once and held: every string cut to
// kMaxValueLength, and the whole table refused past kMaxSharedStringBytes.
class SharedStrings
{
public:
    bool read(ZipArchive& zip, const QString& part, QString* error);
    QString text(qint64 index) const; // "" for an index the table does not have

private:
    QStringList m_strings;
};

// The text of a string element (t, or runs r of t) as OOXML stores it, with its
// escapes _xHHHH_ decoded.
QString decodeEscapes(const QString& stored);

} // namespace lumacard::readers::xlsx
