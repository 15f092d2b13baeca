#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// The records of a BIFF5 (Excel 5/95) or BIFF8 (Excel 97-2003) workbook
// stream that name the sheets and give the values of a sheet's first row.
namespace lumacard::readers::biff {

enum class SheetType : quint8 { Worksheet = 0, MacroSheet = 1, Chart = 2, VbModule = 6 };

struct BoundSheet
{
    QString name;
    quint32 offset = 0;    // stream offset of the sheet's BOF record
    quint8 visibility = 0; // 0 visible, 1 hidden, 2 very hidden
    quint8 type = 0;       // a SheetType
};

struct Workbook
{
    int version = 0; // 5 or 8
    bool encrypted = false;
    int codePage = 0;
    bool date1904 = false;
    QList<BoundSheet> sheets; // every sheet, in tab order
    QByteArray stream;
    QList<quint16> xfFormats;        // number format index of each XF record
    QHash<quint16, QString> formats; // FORMAT records
    QList<qsizetype> sstRecords;     // stream offsets of the SST record and its CONTINUE records
};

struct WorkbookParse
{
    bool ok = false;
    QString error;
    Workbook book;
};

// Reads the workbook globals. streamName ("Workbook" or "Book") decides the
// version when the BOF record does not.
WorkbookParse parseWorkbook(QByteArray stream, const QString& streamName);

struct FirstRow
{
    bool ok = false;
    QString error;
    QStringList cells; // column A to the sheet's last column
};

FirstRow readFirstRow(const Workbook& book, const BoundSheet& sheet);

} // namespace lumacard::readers::biff
