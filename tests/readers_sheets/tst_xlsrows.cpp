/*
 * Tests a reader of .xls worksheets against workbooks built in memory, record by record. Functions
 * that return the cells of one row feed a layout step, which puts the same cells in different
 * orders or adds row blocks; the result goes to a temporary file, is read back through a sink that
 * collects rows, and is compared with lists written out by hand. Cells are built with row and
 * column numbers from 0, while the rows handed to the sink and the sheet numbers count from 1. The
 * expected rows do not depend on the layout, so a new cell needs changes in the builder and the
 * expectation alike.
 */
#include "datasource/readers/xlsreader.h"
#include "datasource/readers/xlsrows.h"

#include "biffbuilder.h"
#include "testfiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace lumacard;
using namespace lumacard::readers;
using namespace lumacard::testing;
using namespace biffbuild;

namespace {

using Rows = QList<std::pair<qint64, QStringList>>;

// What one reading returned, beside the rows its sink was given, so that tests can check the count
// of rows against the calls really made.
struct Read
{
    RowsResult result;
    Rows rows;
};

// Collects what the sink receives. A negative budget takes the overload that opens the path
// itself; any other value opens the file here and hands the budget on. A negative stopAfter never
// stops.
Read readRows(const QString& path, int sheet, const QList<int>& columns, qsizetype budget = -1,
              qint64 stopAfter = -1)
{
    Read read;
    const RowSink sink = [&](qint64 row, const QStringList& values) {
        read.rows.append({row, values});
        // The row is appended before the count is checked, so the row that ends the reading is
        // kept: with stopAfter 2 the first call returns true (1 < 2), the second false.
        return stopAfter < 0 || read.rows.size() < stopAfter;
    };
    if (budget < 0) {
        read.result = xlsRows(path, sheet, columns, sink);
    } else {
        QFile file(path);
        // A plain return would let the test go on with an empty result, so a file that cannot be
        // opened ends the program.
        if (!file.open(QIODevice::ReadOnly))
            qFatal("cannot open %s", qPrintable(path));
        read.result = xlsRows(file, path, sheet, columns, sink, budget);
    }
    return read;
}

// A BOOLERR record holds a value byte and then a flag byte: flag 0 makes the value a boolean, flag
// 1 an error code.
QByteArray boolCell(int row, int column, bool value)
{
    return record(0x0205, cellHead(row, column) + u8(value ? 1 : 0) + u8(0));
}

// Same record as for booleans, with the flag set to 1. Code 0x2A is expected to read as #N/A.
QByteArray errorCell(int row, int column, quint8 code)
{
    return record(0x0205, cellHead(row, column) + u8(code) + u8(1));
}

// The shared strings of the class list, in records of at most 40 bytes so
// that strings and their characters run on into CONTINUE records.
const QStringList kStrings{u"学号"_s, u"姓名"_s, u"出生日期"_s, u"在读"_s,
                           u"总分"_s, u"评语"_s, u"张三"_s,     u"李四同学的名字很长很长"_s,
                           u"王五"_s};

// A class list: a header row; rows 2 and 3 with a number, a name, a date,
// a boolean, a formula's number and a formula's text (cut by a CONTINUE
// record), an RK number, an error; row 4 empty; row 5 partly filled and a
// blank cell; row 6 with a value only in a column nobody asks for; row 8
// only a blank cell; row 36 in the second block of rows.
QByteArray cellsOfRow(int row)
{
    // The cases count from 0, the description above from 1: case 1 builds row 2 and case 35 builds
    // row 36.
    switch (row) {
    case 0: {
        QByteArray cells;
        for (int c = 0; c < 6; ++c)
            cells += sharedCell(0, c, quint32(c));
        return cells;
    }
    case 1:
        // The last argument of the date cell picks format record 1. The formula's text is declared
        // two characters long but its STRING record holds only one; the CONTINUE record repeats
        // the width flag before the second, and the two must join to one value.
        return numberCell(1, 0, 20230101) + sharedCell(1, 1, 6) + numberCell(1, 2, 45306, 1) +
               boolCell(1, 3, true) + numberFormulaCell(1, 4, 95.5, 0) + formulaCell(1, 5, 0, 0) +
               record(0x0207, u16(2) + u8(1) + utf16(u"良"_s)) +
               record(0x003C, u8(1) + utf16(u"好"_s));
    case 2:
        // An RK number keeps two flags in its low bits: 0x02 says the upper 30 bits are an
        // integer, hence the shift by 2. The half day in 45306.5 must come out as 12:00:00. The
        // formulas' results are a boolean (kind 1, value 0, so FALSE) and an empty text (kind 3),
        // which has no STRING record after it.
        return record(0x027E, cellHead(2, 0) + u32((20230102u << 2) | 0x02)) + sharedCell(2, 1, 7) +
               numberCell(2, 2, 45306.5, 2) + formulaCell(2, 3, 1, 0) + errorCell(2, 4, 0x2A) +
               formulaCell(2, 5, 3, 0);
    case 4:
        return numberCell(4, 0, 20230104) + record(0x0201, cellHead(4, 1)) + sharedCell(4, 5, 8);
    case 5:
        // Column 7 lies inside the eight declared columns but not in kColumns, so row 6 must
        // arrive with empty values only.
        return labelCell(5, 7, u"outside"_s);
    case 7:
        return record(0x0201, cellHead(7, 0));
    case 35:
        // A block covers 32 rows, so index 35 falls in the second one. This is also the last row
        // with a cell: the sheet declares 40 rows, yet reading is expected to end at row 36.
        return numberCell(35, 0, 20230135);
    default:
        return {};
    }
}

// Out of order and with column 1 twice: values must follow the order of the request, and a
// repeated column must be filled at both places.
const QList<int> kColumns{1, 0, 2, 3, 4, 5, 1};

// The rows under the header, 2 to 36 without a gap, 35 in all. Each has seven values, one per
// entry of kColumns.
Rows expectedRows()
{
    Rows rows{
        {2, {u"张三"_s, u"20230101"_s, u"2024/1/15"_s, u"TRUE"_s, u"95.5"_s, u"良好"_s, u"张三"_s}},
        {3,
         {kStrings[7], u"20230102"_s, u"2024/1/15 12:00:00"_s, u"FALSE"_s, u"#N/A"_s, QString(),
          kStrings[7]}},
        {5, {QString(), u"20230104"_s, QString(), QString(), QString(), u"王五"_s, QString()}},
    };
    // Row 4 has no cells at all but is still handed on, so that row numbers stay continuous. Index
    // 2 puts it between rows 3 and 5.
    rows.insert(2, {4, QStringList(7)});
    // Covers row 6, with a value only outside the asked columns, and row 8, with only a blank
    // cell, as well as the rows without any record.
    for (int row = 6; row < 36; ++row)
        rows.append({row, QStringList(7)});
    rows.append(
        {36, {QString(), u"20230135"_s, QString(), QString(), QString(), QString(), QString()}});
    return rows;
}

// Indexed and NotIndexed both go through indexedSheet and differ only in its last argument;
// ColumnByColumn sorts the records anew.
enum class Layout { Indexed, NotIndexed, ColumnByColumn };

// Every record of a sheet's rows, sorted by column and then by row, as
// programs write that fill a sheet column by column.
template <typename CellsOf> QByteArray columnByColumn(int rows, int columns, CellsOf cellsOf)
{
    // Column, row and the record's bytes, with any records that belong to it attached.
    QList<std::tuple<int, int, QByteArray>> records;
    for (int row = 0; row < rows; ++row) {
        QByteArray all = cellsOf(row);
        while (!all.isEmpty()) {
            const quint16 type = qFromLittleEndian<quint16>(all.constData());
            // Type and length take two bytes each, little-endian, and the length leaves out these
            // four. For the formula with text in row 2 the loop below adds 9 bytes of STRING and 7
            // of CONTINUE, so all three move as one piece.
            qsizetype size = 4 + qFromLittleEndian<quint16>(all.constData() + 2);
            // A STRING record and its CONTINUE stay with their formula.
            while (size + 4 <= all.size() &&
                   (qFromLittleEndian<quint16>(all.constData() + size) == 0x0207 ||
                    qFromLittleEndian<quint16>(all.constData() + size) == 0x003C))
                size += 4 + qFromLittleEndian<quint16>(all.constData() + size + 2);
            // A cell record starts with its row and then its column, so the column is at 4 + 2 =
            // 6. A STRING record has no such field.
            const int column = type == 0x0207 ? 0 : qFromLittleEndian<quint16>(all.constData() + 6);
            records.append({column, row, all.left(size)});
            all.remove(0, size);
        }
    }
    // The bytes are left out of the comparison; a stable sort keeps records of the same cell in
    // the order they were written.
    std::stable_sort(records.begin(), records.end(), [](const auto& a, const auto& b) {
        return std::pair(std::get<0>(a), std::get<1>(a)) <
               std::pair(std::get<0>(b), std::get<1>(b));
    });
    // Only the sheet's size goes before the cells here; nothing tells the reader that rows are
    // scattered.
    QByteArray cells = dimensions(quint32(rows), quint16(columns));
    for (const auto& r : std::as_const(records))
        cells += std::get<2>(r);
    return cells;
}

template <typename CellsOf>
QByteArray sheetCells(Layout layout, int rows, int columns, CellsOf cellsOf)
{
    if (layout == Layout::ColumnByColumn)
        return columnByColumn(rows, columns, cellsOf);
    return indexedSheet(rows, columns, cellsOf, layout == Layout::Indexed);
}

// The class list is sheet 2, after a cover sheet, so that reading the wrong sheet shows. The order
// of the xf records matters: cells refer to them by position, 1 for the date (format 14) and 2 for
// date and time (format 22).
QByteArray classList(Layout layout)
{
    const QByteArray globals = xf(0) + xf(14) + xf(22) + sharedStringTable(kStrings, 40);
    return compoundFile(
        workbookStream({Sheet{u"Cover"_s, 0, 0, labelCell(0, 0, u"c"_s)},
                        Sheet{u"班级"_s, 0, 0, sheetCells(layout, 40, 8, cellsOfRow)}},
                       globals));
}

// A table of shared strings in records of at most 64 bytes, half of them
// with wide characters and formatting runs that the records' ends cut.
// Row r (from 1) uses string r - 1, string kFarStrings - r from the table's
// end and one from anywhere, so that the reader goes back and forth
// across the CONTINUE records.
constexpr int kFarRows = 150;
// Two strings per row, so the first two columns together use each string exactly once: row 1 takes
// 0 and 299, row 150 takes 149 and 150.
constexpr int kFarStrings = 2 * kFarRows;

// The number makes each string unique, so a wrong index cannot pass unnoticed. Odd ones need wide
// characters, even ones do not.
QString farString(int i)
{
    return i % 2 ? u"学生%1号（初一）"_s.arg(i) : u"name of student %1"_s.arg(i);
}

// The table indices for columns 0 to 2 of a row. The remainder keeps the third below kFarStrings:
// row 1 gives 0, 299 and 37, row 9 gives 8, 291 and 333 - 300 = 33.
QList<quint32> farIndices(int row)
{
    return {quint32(row - 1), quint32(kFarStrings - row), quint32(row * 37 % kFarStrings)};
}

QByteArray farCells(int row)
{
    // The header's texts are stored in the cells, which leaves the shared table to the rows below.
    if (row == 0)
        return labelCell(0, 0, u"A"_s) + labelCell(0, 1, u"B"_s) + labelCell(0, 2, u"C"_s);
    QByteArray cells;
    for (int column = 0; column < 3; ++column)
        cells += sharedCell(row, column, farIndices(row).at(column));
    return cells;
}

QByteArray farStringsBook(Layout layout)
{
    QStringList strings;
    for (int i = 0; i < kFarStrings; ++i)
        strings.append(farString(i));
    return compoundFile(
        workbookStream({Sheet{u"S"_s, 0, 0, sheetCells(layout, kFarRows + 1, 3, farCells)}},
                       xf(0) + sharedStringTable(strings, 64, true)));
}

} // namespace

// The macro has to stand outside any namespace, so it follows the end of the unnamed one.
Q_DECLARE_METATYPE(Layout)

class TestXlsRows : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs a slot once for each row that the slot of the same name with _data sets up.
    void rowsBelowTheHeader_data();
    void rowsBelowTheHeader();
    void sharedStringsFarApart_data();
    void sharedStringsFarApart();
    void lateCellWithoutRowIndex();
    void stopsWhenTheSinkSaysSo();
    void cellsAgainstTheRowBlocksFail();
    void excel4Worksheet();
    void notRead_data();
    void notRead();
};

void TestXlsRows::rowsBelowTheHeader_data()
{
    QTest::addColumn<Layout>("layout");
    QTest::addColumn<qsizetype>("budget"); // -1: the reader's own
    QTest::newRow("row blocks declared") << Layout::Indexed << qsizetype(-1);
    QTest::newRow("row blocks declared, small budget") << Layout::Indexed << qsizetype(600);
    QTest::newRow("no row index") << Layout::NotIndexed << qsizetype(-1);
    QTest::newRow("column by column") << Layout::ColumnByColumn << qsizetype(-1);
    // Every pass over the sheet holds only a few rows.
    QTest::newRow("column by column, small budget") << Layout::ColumnByColumn << qsizetype(600);
}

void TestXlsRows::rowsBelowTheHeader()
{
    QFETCH(Layout, layout);
    QFETCH(qsizetype, budget);
    QTemporaryDir dir;
    const QString path = writeFile(dir, u"class.xls"_s, classList(layout));
    // Eight cells, the declared width of the sheet, though only six have names. Position 8, which
    // notRead asks for, is the first past them.
    QCOMPARE(xlsHeaderRow(path, 2).cells,
             (QStringList{u"学号"_s, u"姓名"_s, u"出生日期"_s, u"在读"_s, u"总分"_s, u"评语"_s,
                          QString(), QString()}));
    const Read read = readRows(path, 2, kColumns, budget);
    QVERIFY2(read.result.opened, qPrintable(read.result.error));
    QVERIFY2(read.result.error.isEmpty(), qPrintable(read.result.error));
    QVERIFY(!read.result.stopped);
    QCOMPARE(read.rows, expectedRows());
    // Empty rows count as well: the total is the number of calls to the sink, not of rows with
    // values.
    QCOMPARE(read.result.rowsRead, qint64(read.rows.size()));
}

void TestXlsRows::sharedStringsFarApart_data()
{
    QTest::addColumn<Layout>("layout");
    QTest::addColumn<qsizetype>("budget"); // -1: the reader's own
    QTest::newRow("row blocks declared") << Layout::Indexed << qsizetype(-1);
    QTest::newRow("no row index, rows in order") << Layout::NotIndexed << qsizetype(-1);
    QTest::newRow("column by column, in passes") << Layout::ColumnByColumn << qsizetype(3000);
}

void TestXlsRows::sharedStringsFarApart()
{
    QFETCH(Layout, layout);
    QFETCH(qsizetype, budget);
    QTemporaryDir dir;
    const QString path = writeFile(dir, u"far.xls"_s, farStringsBook(layout));
    Rows expected;
    for (int row = 1; row <= kFarRows; ++row) {
        const QList<quint32> used = farIndices(row);
        // Follows the request {2, 0, 1, 2} made below. Row 1 of the builder is sheet row 2 and
        // must give strings 37, 0, 299 and 37.
        expected.append({row + 1,
                         {farString(int(used[2])), farString(int(used[0])), farString(int(used[1])),
                          farString(int(used[2]))}});
    }
    const Read read = readRows(path, 1, {2, 0, 1, 2}, budget);
    QVERIFY2(read.result.opened && read.result.error.isEmpty(), qPrintable(read.result.error));
    QCOMPARE(read.rows, expected);
}

void TestXlsRows::lateCellWithoutRowIndex()
{
    // Rows in order but for one cell of row 2 after all others, in a sheet
    // without a row index: row 2 must still have it.
    const QByteArray cells =
        indexedSheet(
            40, 2, [](int row) { return labelCell(row, 0, u"r%1"_s.arg(row + 1)); }, false) +
        labelCell(1, 1, u"late"_s);
    QTemporaryDir dir;
    const QString path = writeFile(
        dir, u"late.xls"_s, compoundFile(workbookStream({Sheet{u"S"_s, 0, 0, cells}}, xf(0))));
    const Read read = readRows(path, 1, {1, 0});
    QVERIFY2(read.result.opened && read.result.error.isEmpty(), qPrintable(read.result.error));
    // 40 rows less the header.
    QCOMPARE(read.rows.size(), 39);
    QCOMPARE(read.rows.front(), (std::pair<qint64, QStringList>{2, {u"late"_s, u"r2"_s}}));
    QCOMPARE(read.rows.back(), (std::pair<qint64, QStringList>{40, {QString(), u"r40"_s}}));
}

// A stop asked for by the sink is no error: opened and stopped are both set and the error stays
// empty. The row on which the sink returned false is counted in rowsRead.
void TestXlsRows::stopsWhenTheSinkSaysSo()
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, u"class.xls"_s, classList(Layout::Indexed));
    const Read read = readRows(path, 2, {1}, -1, 2);
    QVERIFY(read.result.opened && read.result.stopped && read.result.error.isEmpty());
    QCOMPARE(read.result.rowsRead, 2);
    QCOMPARE(read.rows, (Rows{{2, {u"张三"_s}}, {3, {kStrings[7]}}}));
}

void TestXlsRows::cellsAgainstTheRowBlocksFail()
{
    // A cell of row 2 after the blocks of rows had ended: the rows handed on
    // before may lack it, so the reading ends with an error.
    const QByteArray cells = indexedSheet(40, 2,
                                          [](int row) {
                                              return row < 2 || row == 35
                                                         ? labelCell(row, 0, u"r%1"_s.arg(row + 1))
                                                         : QByteArray();
                                          }) +
                             labelCell(1, 1, u"late"_s);
    QTemporaryDir dir;
    const QString path = writeFile(
        dir, u"late.xls"_s, compoundFile(workbookStream({Sheet{u"S"_s, 0, 0, cells}}, xf(0))));
    // Only column 0 is asked for while the late cell is in column 1: the reading must fail even
    // so.
    const Read read = readRows(path, 1, {0});
    // The file and sheet were found, so the failure shows in the error alone, and rowsRead must
    // still match the rows already handed on.
    QVERIFY(read.result.opened);
    QVERIFY(!read.result.error.isEmpty());
    QCOMPARE(read.result.rowsRead, qint64(read.rows.size()));
}

void TestXlsRows::excel4Worksheet()
{
    // Formats and xf records are numbered by their order: the number cell's last argument, 1,
    // leads to the second xf and so to yyyy/m/d. The third row has no records and must come out as
    // two empty values.
    const QByteArray records = legacy::format(4, "General") + legacy::format(4, "yyyy/m/d") +
                               legacy::xf(4, 0) + legacy::xf(4, 1) +
                               legacy::label(4, 0, 0, "Name") + legacy::label(4, 0, 1, "Born") +
                               legacy::label(4, 1, 0, "Ann") + legacy::number(4, 1, 1, 45306, 1) +
                               legacy::label(4, 3, 0, "Bo");
    QTemporaryDir dir;
    const QString path = writeFile(dir, u"old.xls"_s, legacy::file(4, records));
    const Read read = readRows(path, 1, {1, 0});
    QVERIFY2(read.result.opened && read.result.error.isEmpty(), qPrintable(read.result.error));
    QCOMPARE(read.rows, (Rows{{2, {u"2024/1/15"_s, u"Ann"_s}},
                              {3, {QString(), QString()}},
                              {4, {QString(), u"Bo"_s}}}));
}

// Sheet numbers count from 1 and are repeated in the message as given. Column positions count from
// 0 but are reported from 1, so 8 is named as field 9 and -1 as field 0.
void TestXlsRows::notRead_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("sheet");
    QTest::addColumn<QList<int>>("columns");
    QTest::addColumn<QString>("reason");
    QTest::newRow("sheet number beyond the worksheets")
        << classList(Layout::Indexed) << 3 << QList<int>{0} << u"工作簿中没有第 3 个工作表。"_s;
    QTest::newRow("sheet number 0")
        << classList(Layout::Indexed) << 0 << QList<int>{0} << u"工作簿中没有第 0 个工作表。"_s;
    QTest::newRow("position past the header")
        << classList(Layout::Indexed) << 2 << QList<int>{8} << u"工作表中没有第 9 个字段。"_s;
    QTest::newRow("negative position")
        << classList(Layout::Indexed) << 2 << QList<int>{-1} << u"工作表中没有第 0 个字段。"_s;
    QTest::newRow("not a workbook")
        << QByteArray("a,b\r\n1,2\r\n") << 1 << QList<int>{0}
        << u"这不是Excel工作簿。如果Excel能打开它，请另存为Excel 97-2003工作簿（.xls）。"_s;
    // A FILEPASS record (0x002F) among the workbook's globals marks the content as encrypted.
    QTest::newRow("password") << compoundFile(workbookStream(
                                     {Sheet{u"S"_s, 0, 0, {}}},
                                     record(0x002F, u16(0) + u16(0x1234) + u16(0x5678))))
                              << 1 << QList<int>{0} << u"工作簿已加密，请先在Excel中去掉密码。"_s;
}

void TestXlsRows::notRead()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, sheet);
    QFETCH(QList<int>, columns);
    QTemporaryDir dir;
    const Read read = readRows(writeFile(dir, u"book.xls"_s, bytes), sheet, columns);
    // In all these cases the refusal must come before the first row: opened stays false and the
    // sink is never called.
    QVERIFY(!read.result.opened);
    QTEST(read.result.error, "reason");
    QVERIFY(read.rows.isEmpty());
}

// Runs with a QCoreApplication, so no display is needed. The include after it brings in the
// meta-object code, as the class with Q_OBJECT is declared in a source file.
QTEST_GUILESS_MAIN(TestXlsRows)
#include "tst_xlsrows.moc"
