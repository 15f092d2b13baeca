/*
 * Checks the reading of .xls workbooks: table names through xlsTables, the cells of row 1 through
 * xlsHeaderRow, and below them the helpers that quote sheet names, write numbers and dates as text
 * and recognise date formats. Input is either a fixture or a workbook built record by record:
 * cells go into a Sheet, workbookStream joins sheets and globals, compoundFile wraps the stream,
 * and writeFile puts it into a temporary folder to be read back by path. Files of Excel 2.1 to 4.0
 * come from the legacy helpers and have no compound file around them. Worksheets are numbered from
 * 1, in workbook order.
 */
#include "datasource/readers/biffcelltext.h"
#include "datasource/readers/xlsnames.h"
#include "datasource/readers/xlsreader.h"

#include "biffbuilder.h"
#include "testfiles.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace lumacard;
using namespace lumacard::readers;
using namespace lumacard::testing;
using namespace biffbuild;

namespace {

// Returns a whole path, since the functions for workbooks take one path and not a folder and a
// name.
QString fixture(const QString& name)
{
    return QStringLiteral(LUMACARD_TEST_DATA "/xls/") + name;
}

} // namespace

// Qt Test stores table columns as QVariant values, so the type must be declared before addColumn
// and QFETCH can use it in the shared string cases.
Q_DECLARE_METATYPE(CompoundOptions)

class TestXlsReader : public QObject
{
    Q_OBJECT

private slots:
    void sheetNames_data();
    void sheetNames();
    void headerRow_data();
    void headerRow();
    void notOpened_data();
    void notOpened();
    void sheetNumberBeyondTheWorksheets();
    void onlyWorksheetsCount();
    void cellValuesAsExcelShowsThem();
    void datesOfThe1904System();
    void stringsRunningOnIntoContinueRecords();
    void sharedStringsFoundInAnyOrder_data();
    void sharedStringsFoundInAnyOrder();
    void headerOfAnIndexedSheetFromItsFirstBlock();
    void biff5NamesAndTextInTheCodePage();
    void legacyWorksheet_data();
    void legacyWorksheet();
    void legacyWithoutCodePageOr1900Dates();
    void legacyLabelLengths_data();
    void legacyLabelLengths();
    void legacyFilesNotRead_data();
    void legacyFilesNotRead();
    void cellsBeyondTheDeclaredDimensions();
    void damagedCopiesFailCleanly();
    void tableName_data();
    void tableName();
    void numberAndDateText_data();
    void numberAndDateText();
    void dateFormats_data();
    void dateFormats();
};

// Expected names are in the form used for tables: the sheet name with $ at the end, in quotes
// where the name needs them.
void TestXlsReader::sheetNames_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("workbook order, not alphabetical")
        << u"gen_workbook_order.xls"_s << QStringList{u"Staff$"_s, u"Archive$"_s, u"Class$"_s};
    // The $ goes inside the quotes and an apostrophe is doubled. Accented and Chinese letters need
    // no quotes; a blank, a hyphen or a leading digit does.
    QTest::newRow("names that need quotes")
        << u"gen_sheet_names.xls"_s
        << QStringList{u"'My Sheet$'"_s, u"'O''Brien$'"_s, u"'2024$'"_s,
                       u"'a-b$'"_s,      u"Ünïcode$"_s,    u"数据表$"_s};
    // Hidden sheets are listed like the others and keep their place, which matters because the
    // sheet number passed to xlsHeaderRow counts them too.
    QTest::newRow("hidden sheet in the middle")
        << u"gen_hidden_sheet.xls"_s << QStringList{u"Visible1$"_s, u"Secret$"_s, u"Visible2$"_s};
    QTest::newRow("hidden first sheet")
        << u"TwoSheetsOneHidden.xls"_s << QStringList{u"Sheet1$"_s, u"Sheet2$"_s};
    QTest::newRow("BIFF5") << u"testEXCEL_5.xls"_s
                           << QStringList{u"Feuil1$"_s, u"Feuil2$"_s, u"Feuil3$"_s};
    QTest::newRow("BIFF7") << u"biff5-label-records.xls"_s << QStringList{u"worksheet1$"_s};
    // Named ranges are stored in the workbook globals as well, but only the sheets come out here.
    QTest::newRow("defined names left out")
        << u"namesdemo.xls"_s
        << QStringList{u"Sheet1$"_s, u"Sheet2$"_s, u"Sheet3$"_s, u"'Seamus O''Reilly$'"_s};
    QTest::newRow("accented") << u"Formate.xls"_s
                              << QStringList{u"Blätt1$"_s, u"ÖÄÜ$"_s, u"Blätt3$"_s, u"Formate$"_s};
    QTest::newRow("letters with combining marks, a symbol")
        << u"DBCSSheetName.xls"_s << QStringList{u"जा$"_s, u"एक$"_s, u"Sheet3$"_s};
    // The micro sign is a letter to Unicode and stays bare; the partial differential sign is a
    // mathematical symbol and brings quotes.
    QTest::newRow("symbol") << u"utf8-sheet-names.xls"_s << QStringList{u"µ$"_s, u"'∂$'"_s};
    // Short streams of a compound file lie in 64-byte mini sectors with an allocation table of
    // their own, so this takes another path through the container than the larger workbooks do.
    QTest::newRow("stream in the mini stream")
        << u"chinese-provinces.xls"_s << QStringList{u"provinces$"_s};
}

void TestXlsReader::sheetNames()
{
    QFETCH(QString, file);
    QFETCH(QStringList, names);
    const TablesResult result = xlsTables(fixture(file));
    QVERIFY2(result.opened, qPrintable(result.error));
    QCOMPARE(result.tables, names);
}

// Cells are expected as they stand: blanks are not trimmed, empty cells stay in the list,
// duplicates are not renamed. Made-up names such as F1 are not given at this level, in contrast to
// textFields.
void TestXlsReader::headerRow_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("sheet");
    QTest::addColumn<QStringList>("cells");
    // The empty string holds the place of column D, so that the index in the list remains the
    // column's position.
    QTest::newRow("gap at D") << u"gen_header_rows.xls"_s << 1
                              << QStringList{u"编号"_s, u"名称"_s, u"数量"_s, QString(), u"备注"_s};
    // Three blanks are text and not the same as an empty cell.
    QTest::newRow("blanks-only cell")
        << u"gen_header_rows.xls"_s << 2 << QStringList{u"Name"_s, u"   "_s, u"Age"_s};
    QStringList wide;
    // The arguments ask for width 2, base 10 and "0" as filler: F01 up to F27. With 27 columns the
    // sheet goes past Z.
    for (int i = 1; i <= 27; ++i)
        wide.append(u"F%1"_s.arg(i, 2, 10, QChar(u'0')));
    QTest::newRow("27 columns, a gap, one more")
        << u"gen_header_rows.xls"_s << 3 << wide + QStringList{QString(), u"after_gap"_s};
    QTest::newRow("numbers") << u"gen_header_rows.xls"_s << 4
                             << QStringList{u"2024"_s, u"3.5"_s, u"Total"_s};
    QTest::newRow("blanks kept") << u"gen_header_rows.xls"_s << 5
                                 << QStringList{u"  Code"_s, u"Name "_s, u"单价"_s};
    QTest::newRow("A1 empty") << u"gen_header_rows.xls"_s << 6
                              << QStringList{QString(), u"X"_s, u"Y"_s};
    // A sheet without cells opens normally and gives an empty list; it is no error.
    QTest::newRow("empty sheet") << u"gen_header_rows.xls"_s << 7 << QStringList{};
    // The result saved with the formula is taken; nothing is calculated.
    QTest::newRow("formula's cached result")
        << u"gen_header_rows.xls"_s << 8 << QStringList{u"2"_s, u"plain"_s};
    QTest::newRow("second worksheet of the workbook")
        << u"gen_workbook_order.xls"_s << 2 << QStringList{u"Year"_s, u"Count"_s};
    QTest::newRow("third worksheet")
        << u"gen_workbook_order.xls"_s << 3 << QStringList{u"班级"_s, u"班主任"_s, u"人数"_s};
    // Number 2 is the sheet listed as Secret$, so a hidden sheet can be read by its number.
    QTest::newRow("hidden worksheet")
        << u"gen_hidden_sheet.xls"_s << 2 << QStringList{u"s1"_s, u"s2"_s};
    // Thirty names and then an empty cell: the row is not cut after its last text.
    QTest::newRow("30 columns") << u"profiles.xls"_s << 5
                                << QStringList{u"PROFIL"_s, u"Quergefälle"_s, u"i1"_s,  u"h3"_s,
                                               u"h2"_s,     u"h1"_s,          u"a1"_s,  u"a2"_s,
                                               u"b1"_s,     u"c1"_s,          u"f1"_s,  u"g1"_s,
                                               u"l1"_s,     u"l2"_s,          u"j1"_s,  u"k1"_s,
                                               u"j3"_s,     u"j4"_s,          u"g3"_s,  u"g4"_s,
                                               u"d1"_s,     u"c3"_s,          u"e1"_s,  u"f3"_s,
                                               u"f2"_s,     u"g2"_s,          u"b2"_s,  u"c2"_s,
                                               u"j2"_s,     u"k2"_s,          QString()};
    QTest::newRow("BIFF5 text") << u"testEXCEL_5.xls"_s << 1
                                << QStringList{
                                       u"Sample Excel Worksheet - Numbers and their Squares"_s,
                                       QString(), QString(), QString(), QString()};
    QStringList biff7{u"Table for Time Range: 21/01/2017"_s};
    // One text and 17 empty cells, 18 in all.
    for (int i = 0; i < 17; ++i)
        biff7.append(QString());
    QTest::newRow("BIFF7 text") << u"biff5-label-records.xls"_s << 1 << biff7;
    // The date format turns the stored number into a date, written without leading zeros.
    QTest::newRow("number with a date format")
        << u"Formate.xls"_s << 1 << QStringList{u"Huber"_s, u"1907/7/3"_s, QString()};
    QTest::newRow("negative number")
        << u"Formate.xls"_s << 2
        << QStringList{u"-100"_s, QString(), QString(), QString(), QString()};
    QTest::newRow("integer") << u"namesdemo.xls"_s << 4 << QStringList{u"42"_s};
    // Repeated names are passed on unchanged, and the empty C1 keeps its place.
    QTest::newRow("duplicates and an empty C1")
        << u"names-need-repair-xls.xls"_s << 1
        << QStringList{u"a b"_s, u"a b"_s, QString(), u"c%&$"_s};
    QTest::newRow("blank before and after")
        << u"whitespace-xls.xls"_s << 1 << QStringList{u" <-space, space-> "_s};
    // Column A has no cells but still counts, so the number in B is the second entry.
    QTest::newRow("data from column B")
        << u"missing-first-column.xls"_s << 1 << QStringList{QString(), u"1"_s};
    QTest::newRow("mini stream") << u"chinese-provinces.xls"_s << 1
                                 << QStringList{u"Provinces in China"_s, u"Chinese Name"_s};
}

void TestXlsReader::headerRow()
{
    QFETCH(QString, file);
    QFETCH(int, sheet);
    QFETCH(QStringList, cells);
    const HeaderRowResult result = xlsHeaderRow(fixture(file), sheet);
    QVERIFY2(result.opened, qPrintable(result.error));
    QCOMPARE(result.cells, cells);
}

// The reason is compared word for word, since it is the text a user gets. Several cases share one,
// and those that differ tell the user a different thing to do or a different kind of damage.
void TestXlsReader::notOpened_data()
{
    QTest::addColumn<QString>("file"); // a fixture, or empty to use bytes
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    const QString encrypted = u"工作簿已加密，请先在Excel中去掉密码。"_s;
    const QString notAWorkbook =
        u"这不是Excel工作簿。如果Excel能打开它，请另存为Excel 97-2003工作簿（.xls）。"_s;
    const QString sheetLost = u"文件已损坏：找不到其中一个工作表的开头。"_s;
    QTest::newRow("RC4 encrypted") << u"35897-type4.xls"_s << QByteArray() << encrypted;
    QTest::newRow("XOR obfuscated") << u"xor-encryption-abc.xls"_s << QByteArray() << encrypted;
    QTest::newRow("damaged compound file") << u"xls2csv_ole_ole2_fread_327.xls"_s << QByteArray()
                                           << u"文件已损坏：无法读出复合文档的扇区分配表。"_s;
    QTest::newRow("plain text named .xls")
        << u"gen_not_a_workbook.xls"_s << QByteArray() << notAWorkbook;
    QTest::newRow("missing file") << u"no such file.xls"_s << QByteArray()
                                  << u"找不到工作簿文件。"_s;
    // The header contains zero bytes, so the length is passed along; sizeof also counts the
    // terminating zero, hence the - 1. The leading "PK\x03\x04" is the signature of a ZIP archive,
    // which is what an .xlsx file is.
    static const char zipStart[] = "PK\x03\x04\x14\x00\x06\x00\x08\x00[Content_Types].xml";
    QTest::newRow("xlsx") << QString() << QByteArray(zipStart, sizeof zipStart - 1)
                          << u"这是.xlsx文件，请另存为Excel 97-2003工作簿（.xls）。"_s;
    QTest::newRow("empty file") << QString() << QByteArray() << notAWorkbook;
    // The container itself is in order here; what it lacks is a stream with a workbook's name.
    QTest::newRow("compound file of another program")
        << QString() << compoundFile(QByteArray(600, 'x'), u"WordDocument"_s)
        << u"这不是Excel工作簿：文件中没有工作簿数据，可能是别的Office文件。"_s;
    // A FILEPASS record among the globals says that the stream is encrypted. It has to be noticed
    // before any names or cells are reported.
    const QByteArray filePass = record(0x002F, u16(0) + u16(0x1234) + u16(0x5678));
    QTest::newRow("BIFF5 with a password")
        << QString()
        << compoundFile(workbookStream({Sheet{u"S"_s, 0, 0, {}}}, filePass, 5, {"S"}), u"Book"_s)
        << encrypted;
    // A BOUNDSHEET record starts with the position of the sheet's BOF in the stream; this one
    // points about 2 GiB ahead in a stream of well under 100 bytes.
    QTest::newRow("sheet offset outside the stream")
        << QString()
        << compoundFile(record(0x0809, u16(0x0600) + u16(5) + QByteArray(12, '\0')) +
                        record(0x0085, u32(0x7FFFFFFF) + u8(0) + u8(0) + unicodeString(u"S"_s, 1)) +
                        record(0x000A, {}))
        << sheetLost;
    // A valid record, CODEPAGE, but a workbook stream has to begin with BOF.
    QTest::newRow("stream without BOF") << QString() << compoundFile(record(0x0042, u16(936)))
                                        << u"文件已损坏：工作簿数据的开头不是BOF记录。"_s;
    // Found by fuzz_biff: a sheet offset at the stream's last three bytes,
    // which start a BOF record and end before its length.
    QByteArray cutBof = record(0x0809, u16(0x0600) + u16(5) + QByteArray(12, '\0')) +
                        record(0x0085, u32(4093) + u8(0) + u8(0) + unicodeString(u"S"_s, 1)) +
                        record(0x000A, {});
    // Zeros fill the stream up to 4093, where the sheet is said to start, and three bytes bring it
    // to 4096. A record header takes four, two for the type and two for the length: here 09 08 is
    // the type and 10 only the first half of the length.
    cutBof += QByteArray(4093 - cutBof.size(), '\0') + QByteArray("\x09\x08\x10", 3);
    QTest::newRow("sheet offset at a BOF record cut short")
        << QString() << compoundFile(cutBof) << sheetLost;
    // A BOF of the oldest format with its four bytes of content, then three bytes, too few for
    // another record header. The length 11 is given because of the zero bytes.
    QTest::newRow("legacy BOF and then garbage")
        << QString() << QByteArray("\x09\x00\x04\x00\x02\x00\x10\x00\xFF\xFF\xFF", 11)
        << u"文件已损坏：这个Excel 2.1-4.0文件不完整。"_s;
}

// Both entry points open the file on their own, so each must refuse it, with the same reason and
// without partial results.
void TestXlsReader::notOpened()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    // An empty file name selects the bytes. For the case "empty file" both are empty, which writes
    // a file of no length.
    const QString path = file.isEmpty() ? writeFile(dir, u"book.xls"_s, bytes) : fixture(file);
    const TablesResult tables = xlsTables(path);
    const HeaderRowResult header = xlsHeaderRow(path, 1);
    QVERIFY(!tables.opened);
    QCOMPARE(tables.error, reason);
    QVERIFY(tables.tables.isEmpty());
    QVERIFY(!header.opened);
    QCOMPARE(header.error, reason);
    QVERIFY(header.cells.isEmpty());
}

// The workbook has three worksheets, so 0, 4 and -1 lie just outside on both sides. Such a number
// gives an opened workbook with no cells, not an error.
void TestXlsReader::sheetNumberBeyondTheWorksheets()
{
    for (int sheet : {0, 4, -1}) {
        const HeaderRowResult result = xlsHeaderRow(fixture(u"gen_workbook_order.xls"_s), sheet);
        QVERIFY(result.opened);
        QVERIFY(result.cells.isEmpty());
    }
}

void TestXlsReader::onlyWorksheetsCount()
{
    // A chart sheet, a macro sheet and a module between the worksheets; an
    // embedded chart's substream inside the first worksheet.
    const QByteArray embeddedChart =
        record(0x0809, u16(0x0600) + u16(0x0020) + QByteArray(12, '\0')) +
        labelCell(0, 5, u"inside the chart"_s) + record(0x000A, {});
    // The second value of a Sheet is its type: 0 worksheet, 1 macro sheet, 2 chart, 6 module. The
    // chart sits between two cells of "Data" as a substream with its own BOF and EOF. Its EOF must
    // not end the sheet, or "a2" would be lost, and its label must not land in column F.
    const QByteArray stream = workbookStream(
        {Sheet{u"Data"_s, 0, 0,
               labelCell(0, 0, u"a1"_s) + embeddedChart + labelCell(0, 1, u"a2"_s)},
         Sheet{u"Chart1"_s, 2, 0, labelCell(0, 0, u"chart"_s)},
         Sheet{u"Macro1"_s, 1, 0, labelCell(0, 0, u"macro"_s)},
         Sheet{u"Second"_s, 0, 0, labelCell(0, 0, u"b1"_s)}, Sheet{u"Module1"_s, 6, 0, {}}},
        xf(0));
    QTemporaryDir dir;
    const QString path = writeFile(dir, u"mixed.xls"_s, compoundFile(stream));
    QCOMPARE(xlsTables(path).tables, (QStringList{u"Data$"_s, u"Second$"_s}));
    QCOMPARE(xlsHeaderRow(path, 1).cells, (QStringList{u"a1"_s, u"a2"_s}));
    // "Second" is the fourth sheet of the workbook but the second worksheet. Names and numbers
    // have to skip the same sheets, or a table would show the cells of another.
    QCOMPARE(xlsHeaderRow(path, 2).cells, QStringList{u"b1"_s});
    QVERIFY(xlsHeaderRow(path, 3).cells.isEmpty());
}

void TestXlsReader::cellValuesAsExcelShowsThem()
{
    // A cell refers to an XF record by its place in this list, and the XF to a number format: 0 is
    // General, 1 the built-in date 14, 2 the custom 164, 3 the built-in time 21, 4 the custom 165,
    // 5 the custom 166. The three FORMAT records below give the custom ones their text.
    const QByteArray globals = xf(0) + xf(14) + xf(164) + xf(21) + xf(165) + xf(166) +
                               record(0x041E, u16(164) + unicodeString(u"yyyy-mm-dd hh:mm"_s)) +
                               record(0x041E, u16(165) + unicodeString(u"0.00E+00"_s)) +
                               record(0x041E, u16(166) + unicodeString(u"\"d\"0.0"_s));
    // Declares 20 columns. The last cell record of row 1 is in column index 18, and yet 20 values
    // are expected, so this width fills the row at the end.
    QByteArray cells = dimensions(2, 20);
    cells += labelCell(0, 0, u"名字"_s);
    cells += numberCell(0, 1, 1.5);
    // An RK value keeps two flags in its lowest bits: 2 marks an integer in the upper 30 bits, 1
    // asks for division by 100. So 2024 shifted by two with flag 2 reads as 2024, and 1234 with
    // both flags as 12.34.
    cells += record(0x027E, cellHead(0, 2) + u32((2024u << 2) | 0x02)); // integer RK
    cells += record(0x027E, cellHead(0, 3) + u32((1234u << 2) | 0x03)); // integer / 100
    // Day 45306 of the 1900 system is 15 January 2024.
    cells += numberCell(0, 4, 45306, 1);
    // The expected text has seconds although the format shows only hours and minutes: the format
    // decides whether a number is a date, not how it is written.
    cells += numberCell(0, 5, 45306.5, 2);
    // A quarter of a day with no whole days is written as a time alone, 6:00:00.
    cells += numberCell(0, 6, 0.25, 3);
    // In a BOOLERR record the second byte tells what the first one is: 0 for a truth value, 1 for
    // an error code. Code 07 is #DIV/0!.
    cells += record(0x0205, cellHead(0, 7) + u8(1) + u8(0));
    cells += record(0x0205, cellHead(0, 8) + u8(0x07) + u8(1));
    // A formula record has no room for text; it says only that the result is text, and the STRING
    // record right after it holds the characters. The two must stay next to each other.
    cells += formulaCell(0, 9, 0, 0) + record(0x0207, unicodeString(u"合计"_s));
    // The third argument selects the kind of result and the fourth its value: 1 with 0 is FALSE, 2
    // with 2A is #N/A, and kind 3 further down is empty text, for which no STRING record follows.
    cells += formulaCell(0, 10, 1, 0);
    cells += formulaCell(0, 11, 2, 0x2A);
    // A numeric result takes its meaning from the cell's format like a plain number: 7 with the
    // date format is 1900/1/7.
    cells += numberFormulaCell(0, 12, 7, 1);
    cells += formulaCell(0, 13, 3, 0);
    // One MULRK record holds several cells: row, first column 14, a format and an RK value for
    // each, last column 15. The integer in an RK value is signed; -100 is multiplied by 4 instead
    // of shifted, and the flag is then set in the two free bits.
    cells += record(0x00BD, u16(0) + u16(14) + u16(0) + u32((1u << 2) | 0x02) + u16(0) +
                                u32(quint32(-100 * 4) | 0x02) + u16(15));
    cells += numberCell(0, 16, 1e20, 4);
    // The format contains a "d", but in quotes, so the value stays a number; 15 significant digits
    // turn the sum into 0.3.
    cells += numberCell(0, 17, 0.1 + 0.2, 5);
    // A BLANK record is a cell with a format and no value, and it reads as empty.
    cells += record(0x0201, cellHead(0, 18));
    // Must not show up: only row 1 is asked for.
    cells += labelCell(1, 0, u"second row"_s);
    QTemporaryDir dir;
    const QString path = writeFile(
        dir, u"values.xls"_s, compoundFile(workbookStream({Sheet{u"S"_s, 0, 0, cells}}, globals)));

    const HeaderRowResult result = xlsHeaderRow(path, 1);
    QVERIFY2(result.opened, qPrintable(result.error));
    QCOMPARE(result.cells, (QStringList{u"名字"_s,     u"1.5"_s,       u"2024"_s,
                                        u"12.34"_s,    u"2024/1/15"_s, u"2024/1/15 12:00:00"_s,
                                        u"6:00:00"_s,  u"TRUE"_s,      u"#DIV/0!"_s,
                                        u"合计"_s,     u"FALSE"_s,     u"#N/A"_s,
                                        u"1900/1/7"_s, QString(),      u"1"_s,
                                        u"-100"_s,     u"1E+20"_s,     u"0.3"_s,
                                        QString(),     QString()}));
}

// A DATEMODE record with 1 moves day 0 to 1 January 1904, 1462 days later than the 1900 count. So
// 2024/1/15 is stored as 45306 - 1462 = 43844, and 0 is a date here instead of a time of midnight.
void TestXlsReader::datesOfThe1904System()
{
    const QByteArray globals = record(0x0022, u16(1)) + xf(0) + xf(14);
    const QByteArray cells = numberCell(0, 0, 0, 1) + numberCell(0, 1, 43844, 1);
    QTemporaryDir dir;
    const QString path = writeFile(
        dir, u"mac.xls"_s, compoundFile(workbookStream({Sheet{u"S"_s, 0, 0, cells}}, globals)));
    QCOMPARE(xlsHeaderRow(path, 1).cells, (QStringList{u"1904/1/1"_s, u"2024/1/15"_s}));
}

void TestXlsReader::stringsRunningOnIntoContinueRecords()
{
    // Shared strings: plain; cut after "abc" with the rest in a CONTINUE
    // record that switches to two-byte characters; with formatting runs;
    // with phonetic data.
    const QByteArray sst =
        record(0x00FC, u32(4) + u32(4) + u16(5) + u8(0) + "alpha" + u16(5) + u8(0) + "abc");
    // A CONTINUE record that cuts a string's characters starts with a new flags byte, here 1 for
    // two bytes a character: three characters before the cut and two after it make the promised
    // five. For "rich" the one formatting run takes four bytes after the text, and "ext" is
    // followed by six phonetic bytes; unless both are skipped by their announced sizes, the next
    // string is read from the wrong place.
    const QByteArray more =
        record(0x003C, u8(1) + utf16(u"中文"_s) + u16(4) + u8(0x08) + u16(1) + "rich" + u32(0) +
                           u16(3) + u8(0x04) + u32(6) + "ext" + QByteArray(6, '\0'));
    QByteArray cells;
    // The cells ask for strings 3, 1, 0 and 2, so the order of the cells is not that of the table,
    // and string 3 is right only if all before it were measured properly.
    for (auto [column, index] : {std::pair{0, 3}, {1, 1}, {2, 0}, {3, 2}})
        cells += sharedCell(0, column, quint32(index));
    // A formula's text result cut the same way.
    cells += formulaCell(0, 4, 0, 0) + record(0x0207, u16(6) + u8(0) + "tot") +
             record(0x003C, u8(1) + utf16(u"合计!"_s));
    QTemporaryDir dir;
    const QString path =
        writeFile(dir, u"sst.xls"_s,
                  compoundFile(workbookStream({Sheet{u"S"_s, 0, 0, cells}}, xf(0) + sst + more)));
    // The last value is the formula's text: a length of six, made up of "tot" in the STRING record
    // and three characters in its CONTINUE record.
    QCOMPARE(xlsHeaderRow(path, 1).cells,
             (QStringList{u"ext"_s, u"abc中文"_s, u"alpha"_s, u"rich"_s, u"tot合计!"_s}));
}

// The strings and the cells are the same in each case; only the layout of the container around
// them changes.
void TestXlsReader::sharedStringsFoundInAnyOrder_data()
{
    QTest::addColumn<CompoundOptions>("container");
    QTest::newRow("plain") << CompoundOptions{};
    // The header of a compound file names no more than 109 FAT sectors; further ones are listed in
    // DIFAT sectors, which the reader must follow to find the rest of the table.
    QTest::newRow("FAT sectors named in DIFAT sectors") << CompoundOptions{230, false};
    // The sectors of the stream do not follow one another in the file, so the chain in the FAT has
    // to be followed instead of reading straight on.
    QTest::newRow("stream sectors in reverse order") << CompoundOptions{0, true};
}

void TestXlsReader::sharedStringsFoundInAnyOrder()
{
    // 300 strings in records of at most 61 bytes, so that many strings and
    // their characters run on into CONTINUE records; the header asks for
    // them out of order.
    QFETCH(CompoundOptions, container);
    // Every third string needs two bytes a character, the others one, and the repeats vary the
    // length: number 3 has four characters, number 299 is "name-299-" five times, 45 characters.
    // The cuts thus fall at many different points.
    QStringList strings;
    for (int i = 0; i < 300; ++i)
        strings.append(i % 3 == 0 ? u"学生%1号"_s.arg(i)
                                  : u"name-%1-"_s.arg(i).repeated(1 + i % 5));
    // Includes the last and the first string, jumps back and forth, and neighbours in falling
    // order, so a single pass in the order of the cells would not find them.
    const QList<int> indexes{299, 0, 17, 150, 16, 15, 298, 33, 32, 1};
    QByteArray cells;
    QStringList expected;
    for (qsizetype column = 0; column < indexes.size(); ++column) {
        cells += sharedCell(0, int(column), quint32(indexes[column]));
        expected.append(strings.at(indexes[column]));
    }
    // Valid indexes end at 299. An index past the table reads as an empty cell and does not make
    // the whole row fail.
    cells += sharedCell(0, int(indexes.size()), 300); // past the table
    expected.append(QString());
    // The second argument of sharedStringTable sets the small record size; in the workbook the
    // table comes after the XF record, among the globals.
    const QByteArray stream =
        workbookStream({Sheet{u"S"_s, 0, 0, cells}}, xf(0) + sharedStringTable(strings, 61));
    QTemporaryDir dir;
    const QString path =
        writeFile(dir, u"sst.xls"_s, compoundFile(stream, u"Workbook"_s, container));
    const HeaderRowResult header = xlsHeaderRow(path, 1);
    QVERIFY2(header.opened, qPrintable(header.error));
    QCOMPARE(header.cells, expected);
}

void TestXlsReader::headerOfAnIndexedSheetFromItsFirstBlock()
{
    // A sheet that declares its row blocks is read only up to the end of
    // the first block that holds cells: a row 1 cell after it, where no
    // writer puts one, is not seen, and neither is the rest of the sheet.
    const QByteArray rows = indexedSheet(64, 2, [](int row) {
        // Rows count from 0 in the records but from 1 in the texts, so row 0 gives "r1" and 1.
        return labelCell(row, 0, u"r%1"_s.arg(row + 1)) + numberCell(row, 1, row + 1);
    });
    // The extra label is put behind all the blocks, in row 1 and column C, where it would make a
    // third cell if the whole sheet were read.
    const QByteArray stream =
        workbookStream({Sheet{u"Big"_s, 0, 0, rows + labelCell(0, 2, u"late"_s)}}, xf(0));
    QTemporaryDir dir;
    const QString path = writeFile(dir, u"indexed.xls"_s, compoundFile(stream));
    QCOMPARE(xlsHeaderRow(path, 1).cells, (QStringList{u"r1"_s, u"1"_s}));
}

void TestXlsReader::biff5NamesAndTextInTheCodePage()
{
    const QByteArray studentGbk = QByteArray::fromHex("d1a7c9fa"); // 学生
    const QByteArray numberGbk = QByteArray::fromHex("d1a7bac5");  // 学号
    const QByteArray label =
        record(0x0204, cellHead(0, 0) + u16(quint16(numberGbk.size())) + numberGbk);
    // For this version the tab names come from the list of bytes at the end, not from the Sheet
    // values, which is why "x" and "y" are not expected below. Code page 936, from the CODEPAGE
    // record, has to be applied both to these names and to the label, whose length counts bytes:
    // four for two characters.
    const QByteArray stream = workbookStream({Sheet{u"x"_s, 0, 0, label}, Sheet{u"y"_s, 0, 0, {}}},
                                             record(0x0042, u16(936)), 5, {studentGbk, "Sheet 2"});
    QTemporaryDir dir;
    // In this version the stream is called "Book", not "Workbook".
    const QString path = writeFile(dir, u"old.xls"_s, compoundFile(stream, u"Book"_s));
    QCOMPARE(xlsTables(path).tables, (QStringList{u"学生$"_s, u"'Sheet 2$'"_s}));
    QCOMPARE(xlsHeaderRow(path, 1).cells, QStringList{u"学号"_s});
}

void TestXlsReader::legacyWorksheet_data()
{
    QTest::addColumn<int>("version");
    QTest::newRow("Excel 2.1 (BIFF2)") << 2;
    QTest::newRow("Excel 3.0 (BIFF3)") << 3;
    QTest::newRow("Excel 4.0 (BIFF4)") << 4;
}

void TestXlsReader::legacyWorksheet()
{
    // No compound file, one sheet that Excel names after the file; text in
    // the CODEPAGE record's code page, formats numbered in record order.
    QFETCH(int, version);
    const QByteArray gbk = QByteArray::fromHex("d1a7bac5");   // 学号
    const QByteArray total = QByteArray::fromHex("bacfbcc6"); // 合计
    QByteArray records = record(0x0042, u16(936));
    // Their order gives the formats numbers 0 to 3: general, date, time, two decimals.
    for (const char* f : {"General", "yyyy/m/d", "h:mm:ss", "0.00"})
        records += legacy::format(version, f);
    // XF number i points to format i, so the last argument of legacy::number below can be read as
    // a format number in each version.
    for (int i = 0; i < 4; ++i)
        records += legacy::xf(version, i);
    // With format 2, 0.37847 of a day is 32699.8 seconds, rounded to 32700, which is 9:05:00. With
    // format 3 the 7 stays "7", because the decimals of a format are not applied. The formula in
    // column 8 gets its text through the pointer, and column 9 has no record at all, so an empty
    // cell is expected there.
    records += legacy::label(version, 0, 0, gbk) + legacy::number(version, 0, 1, 2.5) +
               legacy::number(version, 0, 2, 45306, 1) + legacy::number(version, 0, 3, 0.37847, 2) +
               legacy::number(version, 0, 4, 7, 3) + legacy::boolErr(version, 0, 5, 1, false) +
               legacy::boolErr(version, 0, 6, 0x07, true) + legacy::formula(version, 0, 7, 3) +
               legacy::formula(version, 0, 8, 0, &total) + legacy::label(version, 0, 10, "abc") +
               legacy::label(version, 1, 0, "second row");
    QTemporaryDir dir;
    // The file name matters here: without its ending it becomes the sheet's name, and the blank in
    // it brings the quotes.
    const QString path = writeFile(dir, u"成绩 2023.xls"_s, legacy::file(version, records));
    const TablesResult tables = xlsTables(path);
    QVERIFY2(tables.opened, qPrintable(tables.error));
    QCOMPARE(tables.tables, QStringList{u"'成绩 2023$'"_s});
    const HeaderRowResult header = xlsHeaderRow(path, 1);
    QVERIFY2(header.opened, qPrintable(header.error));
    QCOMPARE(header.cells,
             (QStringList{u"学号"_s, u"2.5"_s, u"2024/1/15"_s, u"9:05:00"_s, u"7"_s, u"TRUE"_s,
                          u"#DIV/0!"_s, u"3"_s, u"合计"_s, QString(), u"abc"_s}));
    // There is one sheet, so number 2 already lies outside.
    QVERIFY(xlsHeaderRow(path, 2).cells.isEmpty());
}

void TestXlsReader::legacyWithoutCodePageOr1900Dates()
{
    // No CODEPAGE record: the ANSI code page; DATEMODE 1: the 1904 system.
    const QByteArray records = record(0x0022, u16(1)) + legacy::format(2, "General") +
                               legacy::format(2, "d/m/yy") + legacy::number(2, 0, 0, 0, 1) +
                               legacy::label(2, 0, 1, QByteArray::fromHex("b5e7"));
    QTemporaryDir dir;
    const QString path = writeFile(dir, u"old.xls"_s, legacy::file(2, records));
    // The number 0 has the second format, a date, and so is the first day of the 1904 system. The
    // bytes B5 E7 come out as one character, so GBK is what stands in for the absent CODEPAGE
    // record.
    QCOMPARE(xlsHeaderRow(path, 1).cells, (QStringList{u"1904/1/1"_s, u"电"_s}));
}

void TestXlsReader::legacyLabelLengths_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QByteArray>("label");
    QTest::addColumn<QString>("text");
    // Length fields that claim more or fewer characters than the record
    // holds: the text is what the record holds, as far as the length says.
    for (int version : {2, 3, 4}) {
        const QByteArray head = legacy::head(version, 0, 0, 0);
        // BIFF2 has its own number for the LABEL record and a length of one byte; BIFF3 and BIFF4
        // share a number and use two. The largest claim is therefore 255 or 65535.
        const quint16 type = version == 2 ? 0x0004 : 0x0204;
        const QByteArray claims200 = version == 2 ? u8(200) : u16(200);
        const QByteArray claims2 = version == 2 ? u8(2) : u16(2);
        const QByteArray claims65535 = version == 2 ? u8(255) : u16(0xFFFF);
        // 200 characters are claimed and three are there, so the text ends with the record.
        QTest::addRow("BIFF%d longer than the record", version)
            << version << record(type, head + claims200 + "abc") << u"abc"_s;
        // Here the length is the smaller one and wins: "ab", and the third byte is ignored.
        QTest::addRow("BIFF%d shorter than the record", version)
            << version << record(type, head + claims2 + "abc") << u"ab"_s;
        QTest::addRow("BIFF%d longest, empty record", version)
            << version << record(type, head + claims65535) << QString();
        // The record ends before the length field, which counts as empty text too.
        QTest::addRow("BIFF%d no length", version) << version << record(type, head) << QString();
    }
}

void TestXlsReader::legacyLabelLengths()
{
    QFETCH(int, version);
    QFETCH(QByteArray, label);
    QFETCH(QString, text);
    QTemporaryDir dir;
    // The second label shows that reading goes on at the next record, wherever the length inside
    // the first one points: the step is taken from the record header.
    const QString path = writeFile(
        dir, u"label.xls"_s, legacy::file(version, label + legacy::label(version, 0, 1, "next")));
    const HeaderRowResult header = xlsHeaderRow(path, 1);
    QVERIFY2(header.opened, qPrintable(header.error));
    QCOMPARE(header.cells, (QStringList{text, u"next"_s}));
}

// Files are refused whole: several of these cases contain a readable cell, and it still must not
// be returned.
void TestXlsReader::legacyFilesNotRead_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    const QByteArray cell = legacy::label(4, 0, 0, "x");
    const QString cut = u"文件已损坏：这个Excel 2.1-4.0文件不完整。"_s;
    const QString noWorksheet = u"这个Excel 2.1-4.0文件中没有工作表。"_s;
    // The EOF record has no content, so it is just its four header bytes, and chopping those
    // removes it.
    QTest::newRow("no EOF record") << legacy::file(2, cell).chopped(4) << cut;
    // The record announces 40 bytes; of the 20 kept, four are its header, so 16 remain.
    QTest::newRow("record cut short by the end of the file")
        << legacy::file(3, cell).chopped(4) + record(0x0204, QByteArray(40, 'x')).left(20) << cut;
    // The length claims 65535 bytes where only three follow.
    QTest::newRow("record length beyond the file")
        << legacy::file(4, {}).chopped(4) + u16(0x0204) + u16(0xFFFF) + "abc" << cut;
    // The third argument is the type in the BOF record: 0x0040 a macro sheet, 0x0020 a chart,
    // 0x0100 a workbook of several sheets. Left out, it makes a worksheet.
    QTest::newRow("macro sheet") << legacy::file(4, cell, 0x0040) << noWorksheet;
    QTest::newRow("chart") << legacy::file(3, {}, 0x0020) << noWorksheet;
    QTest::newRow("workbook of several sheets")
        << legacy::file(4, record(0x008F, u32(0) + u16(0) + u8(6) + "Sheet1"), 0x0100)
        << u"不能读取含多个工作表的Excel 4.0工作簿，请在Excel中另存为Excel 97-2003工作簿（.xls）。"_s;
    // As in the later formats, the FILEPASS record is met before the cell, and the message is the
    // same.
    QTest::newRow("password") << legacy::file(3, record(0x002F, u32(0x12345678)) + cell)
                              << u"工作簿已加密，请先在Excel中去掉密码。"_s;
    // The whole record would be six bytes, four of header and two of content; one is cut off, so
    // not even the BOF is complete.
    QTest::newRow("BOF only") << record(0x0409, u16(0)).left(5)
                              << u"文件已损坏：不是有效的Excel 2.1-4.0工作表。"_s;
}

// As with the other files that cannot be opened, names and header must fail with the same reason.
void TestXlsReader::legacyFilesNotRead()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = writeFile(dir, u"old.xls"_s, bytes);
    const TablesResult tables = xlsTables(path);
    const HeaderRowResult header = xlsHeaderRow(path, 1);
    QVERIFY(!tables.opened);
    QCOMPARE(tables.error, reason);
    QVERIFY(!header.opened);
    QCOMPARE(header.error, reason);
    QVERIFY(header.cells.isEmpty());
}

// One row and one column are declared, but a cell stands in column C. The declared size is a lower
// limit for the row and no upper one: the row grows to three cells, with an empty one for B.
void TestXlsReader::cellsBeyondTheDeclaredDimensions()
{
    const QByteArray cells = dimensions(1, 1) + labelCell(0, 0, u"a"_s) + labelCell(0, 2, u"c"_s);
    QTemporaryDir dir;
    const QString path = writeFile(
        dir, u"dims.xls"_s, compoundFile(workbookStream({Sheet{u"S"_s, 0, 0, cells}}, xf(0))));
    QCOMPARE(xlsHeaderRow(path, 1).cells, (QStringList{u"a"_s, QString(), u"c"_s}));
}

// Runs both functions on damaged workbooks. What they return may differ from copy to copy; what
// counts is that they come back at all, with a row no wider than the 256 columns of the format.
void TestXlsReader::damagedCopiesFailCleanly()
{
    QTemporaryDir dir;
    // The seed is fixed, so each run damages the same bytes and a failing copy can be made again.
    QRandomGenerator random(20240115);
    for (const QString& name :
         {u"gen_workbook_order.xls"_s, u"testEXCEL_5.xls"_s, u"chinese-provinces.xls"_s}) {
        QFile file(fixture(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray original = file.readAll();
        QList<QByteArray> copies;
        // Cuts the file after 1/25, 2/25 and so on up to 24/25 of its length; 25/25 would be the
        // undamaged file.
        for (int i = 1; i <= 24; ++i)
            copies.append(original.left(original.size() * i / 25));
        for (int i = 0; i < 150; ++i) {
            QByteArray copy = original;
            // bounded(8) gives 0 to 7, so one to eight bytes are overwritten. With the 24 cut ones
            // that makes 174 copies of each workbook.
            for (int flips = 1 + int(random.bounded(8)); flips > 0; --flips)
                copy[qsizetype(random.bounded(quint32(copy.size())))] = char(random.bounded(256));
            copies.append(copy);
        }
        // Without as_const the loop could detach the list and copy it.
        for (const QByteArray& copy : std::as_const(copies)) {
            const QString path = writeFile(dir, u"damaged.xls"_s, copy);
            const TablesResult tables = xlsTables(path);
            // Goes one past the last worksheet, so a copy that gives no names is still asked for
            // sheet 1.
            for (int sheet = 1; sheet <= tables.tables.size() + 1; ++sheet)
                QVERIFY(xlsHeaderRow(path, sheet).cells.size() <= 256);
        }
    }
}

void TestXlsReader::tableName_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("table");
    // Quotes are needed for anything but letters, digits and underscores, for a leading digit, and
    // for names that could be taken for a cell reference. XFD1048576 is the last cell of an .xlsx
    // sheet, so XFE1 and A1048577 lie one column and one row outside and stay bare. R and C,
    // alone, together or with numbers, are references in the other notation, while "Rx" is not. An
    // exclamation mark becomes $.
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"Sheet1", u"Sheet1$"},
        {u"a_b", u"a_b$"},
        {u"数据", u"数据$"},
        {u"My Sheet", u"'My Sheet$'"},
        {u"O'Brien", u"'O''Brien$'"},
        {u"2024", u"'2024$'"},
        {u"1abc", u"'1abc$'"},
        {u"a.b", u"'a.b$'"},
        {u"a-b", u"'a-b$'"},
        {u"10月1日(水)", u"'10月1日(水)$'"},
        {u"数据（一）", u"'数据（一）$'"},
        {u"A1", u"'A1$'"},
        {u"xfd1048576", u"'xfd1048576$'"},
        {u"XFE1", u"XFE1$"},
        {u"A1048577", u"A1048577$"},
        {u"R1C1", u"'R1C1$'"},
        {u"R", u"'R$'"},
        {u"c", u"'c$'"},
        {u"RC", u"'RC$'"},
        {u"R2C", u"'R2C$'"},
        {u"Rx", u"Rx$"},
        {u"a!b", u"'a$b$'"},
    };
    // The sheet name serves as the name of the case, in UTF-8, so a failure shows which one it
    // was.
    for (const auto& [sheet, table] : cases)
        QTest::newRow(QString::fromUtf16(sheet).toUtf8().constData())
            << QString::fromUtf16(sheet) << QString::fromUtf16(table);
}

void TestXlsReader::tableName()
{
    QFETCH(QString, sheet);
    QFETCH(QString, table);
    QCOMPARE(xlsTableName(sheet), table);
}

// Numbers are written with at most 15 significant digits. An exponent appears from 1E+15 upwards
// and below 0.0001, with at least two digits.
void TestXlsReader::numberAndDateText_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("date");
    QTest::addColumn<QString>("text");
    QTest::newRow("integer") << 2024.0 << false << u"2024"_s;
    // The sign of a negative zero must not be shown.
    QTest::newRow("negative zero") << -0.0 << false << u"0"_s;
    // The sum is stored as 0.30000000000000004; the stray digit is the 17th and is rounded away.
    QTest::newRow("15 significant digits") << 0.1 + 0.2 << false << u"0.3"_s;
    QTest::newRow("large") << 1e15 << false << u"1E+15"_s;
    QTest::newRow("15 digits, no exponent") << 123456789012345.0 << false << u"123456789012345"_s;
    // The digits after the 15th are 678, so the last one kept goes up from 5 to 6.
    QTest::newRow("rounded to 15 digits")
        << 123456789012345678.0 << false << u"1.23456789012346E+17"_s;
    QTest::newRow("small") << 0.00001 << false << u"1E-05"_s;
    QTest::newRow("small, no exponent") << 0.0001 << false << u"0.0001"_s;
    QTest::newRow("first day") << 1.0 << true << u"1900/1/1"_s;
    // 1900 had no 29 February, but the 1900 date system counts one as day 60. All later dates
    // depend on it: day 61 is 1 March.
    QTest::newRow("leap day of 1900") << 60.0 << true << u"1900/2/29"_s;
    QTest::newRow("day after") << 61.0 << true << u"1900/3/1"_s;
    // Below 1 there is no day to show, so the time stands alone.
    QTest::newRow("time only") << 0.75 << true << u"18:00:00"_s;
    // The fraction is 86399.9999 seconds, which rounds to a full day. The carry must reach the
    // date, and midnight is then written without a time.
    QTest::newRow("seconds rounded up to the next day")
        << 45306.999999999 << true << u"2024/1/16"_s;
    // Nine hours and five minutes as fractions of a day; the hour has no leading zero, minutes and
    // seconds do.
    QTest::newRow("date and time")
        << 45306.0 + 9.0 / 24 + 5.0 / 1440 << true << u"2024/1/15 9:05:00"_s;
    // Values outside the calendar are written as plain numbers: anything before day 0, and from
    // 2958466 on, since 2958465 is 31 December 9999.
    QTest::newRow("negative date") << -1.0 << true << u"-1"_s;
    QTest::newRow("after 9999") << 2958466.0 << true << u"2958466"_s;
}

void TestXlsReader::numberAndDateText()
{
    QFETCH(double, value);
    QFETCH(bool, date);
    QFETCH(QString, text);
    // The second argument, false, selects the 1900 system, in which the serial 1 above is
    // 1900/1/1.
    QCOMPARE(date ? biff::dateText(value, false) : biff::numberText(value), text);
}

// A format is a date if a date or time letter is left after quoted text, escaped characters,
// padding and most brackets are set aside.
void TestXlsReader::dateFormats_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<bool>("date");
    QTest::newRow("general") << u"General"_s << false;
    // The E of an exponent is no date letter, whereas the lone "e" in the era case below is.
    QTest::newRow("scientific") << u"0.00E+00"_s << false;
    // The colour name contains a "d", but it stands in brackets and does not count.
    QTest::newRow("colour and number") << u"[Red]#,##0.00"_s << false;
    QTest::newRow("quoted d") << u"\"d\"0"_s << false;
    QTest::newRow("escaped d") << u"\\d0"_s << false;
    // An underscore leaves a space as wide as the next character, so the "d" here is not a day.
    QTest::newRow("padding after _") << u"0_d"_s << false;
    QTest::newRow("text") << u"@"_s << false;
    QTest::newRow("date") << u"yyyy/m/d"_s << true;
    // The bracket with the locale and the quoted Chinese characters are skipped; the letters y, m
    // and d between them decide.
    QTest::newRow("locale and Chinese date") << u"[$-804]yyyy\"年\"m\"月\"d\"日\""_s << true;
    // Brackets cannot simply be ignored: around an hour they mean elapsed time, which is a time
    // format.
    QTest::newRow("elapsed hours") << u"[h]:mm"_s << true;
    QTest::newRow("era year") << u"e/m/d"_s << true;
    QTest::newRow("time with AM/PM") << u"h:mm AM/PM"_s << true;
}

void TestXlsReader::dateFormats()
{
    QFETCH(QString, format);
    QFETCH(bool, date);
    QCOMPARE(biff::isDateFormat(format), date);
}

// As no window is needed, a main without the GUI will do. The .moc include belongs here because
// the class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestXlsReader)
#include "tst_xlsreader.moc"
