/*
 * Runs the .xlsx reader against three kinds of workbook: ones that also exist as .xls, a
 * hand-written one, and damaged or foreign files. The header row gives the cells whose 0-based
 * positions become the column list, and the row function then pushes each row into a sink that can
 * end the reading by returning false. Sheets and rows are counted from 1, with the header in row
 * 1, so data starts at row 2. The tests share no state: each call gets the workbook's path, and
 * results are compared with the .xls reader or with literal texts.
 */
#include "datasource/readers/xlsreader.h"
#include "datasource/readers/xlsrows.h"
#include "datasource/readers/xlsxreader.h"

#include "testfiles.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace lumacard;
using namespace lumacard::readers;
using namespace lumacard::testing;

namespace {

using Rows = QList<std::pair<qint64, QStringList>>;

// LUMACARD_TEST_DATA has to be a string literal, since it is joined to "/xlsx/" at compile time.
QString dataFile(const QString& name)
{
    return QStringLiteral(LUMACARD_TEST_DATA "/xlsx/") + name;
}

// Lists positions 0 to n-1 of the header, those under empty header cells included, so that a
// comparison of rows leaves no column out.
QList<int> allColumns(const HeaderRowResult& header)
{
    QList<int> columns;
    for (int c = 0; c < header.cells.size(); ++c)
        columns.append(c);
    return columns;
}

struct Read
{
    RowsResult result;
    Rows rows;
};

// Calls the reader with a sink that collects into a local, so the reader must not keep the sink
// after it returns. The row that reaches stopAfter is still kept: with 1, one row is stored and 1
// < 1 ends the reading. A negative value means no limit.
template <typename Reader> Read readRows(Reader reader, qint64 stopAfter = -1)
{
    Read read;
    read.result = reader([&](qint64 row, const QStringList& values) {
        read.rows.append({row, values});
        return stopAfter < 0 || read.rows.size() < stopAfter;
    });
    return read;
}

} // namespace

// Qt Test runs the private slots as tests; a slot whose name ends in _data supplies the table for
// the slot of the same name.
class TestXlsxReader : public QObject
{
    Q_OBJECT

private slots:
    void sameAsXls_data();
    void sameAsXls();
    void handWrittenCells();
    void rowsPastTheXlsLimit();
    void sheetsAndColumnsNotThere();
    void refused_data();
    void refused();
};

void TestXlsxReader::sameAsXls_data()
{
    // The name without a suffix, because sameAsXls() opens it once as .xlsx and once as .xls.
    QTest::addColumn<QString>("workbook");
    QTest::newRow("written by openpyxl") << u"openpyxl_roster"_s;
    QTest::newRow("written by LibreOffice") << u"lo_roster"_s;
}

// The same workbook saved as .xls by LibreOffice: the same sheets, names, header cells and
// rows, every value as the .xls reader shows it (dates, booleans, errors, numbers, hidden
// sheets, an empty first row, a shared string table of many inflate blocks).
void TestXlsxReader::sameAsXls()
{
    QFETCH(QString, workbook);
    const QString xlsx = dataFile(workbook + u".xlsx"_s);
    const QString xls = dataFile(workbook + u".xls"_s);
    const TablesResult tables = xlsxTables(xlsx);
    QVERIFY2(tables.opened, qPrintable(tables.error));
    QCOMPARE(tables.tables, xlsTables(xls).tables);
    // The comparison above would also hold for two empty lists; the literal count and names rule
    // that out.
    QCOMPARE(tables.tables.size(), 6);
    QCOMPARE(tables.tables.at(2), u"隐藏$"_s);
    // A sheet name with a space comes in single quotes, with the $ inside them.
    QCOMPARE(tables.tables.at(5), u"'My Sheet$'"_s);

    // Sheet numbers start at 1, while tables is indexed from 0: sheet 3 is tables.at(2).
    for (int sheet = 1; sheet <= tables.tables.size(); ++sheet) {
        const HeaderRowResult header = xlsxHeaderRow(xlsx, sheet);
        QVERIFY2(header.opened, qPrintable(header.error));
        QCOMPARE(header.cells, xlsHeaderRow(xls, sheet).cells);
        // The same positions serve both readers, which is sound because their header cells have
        // just been found equal.
        const QList<int> columns = allColumns(header);
        const Read read =
            readRows([&](const RowSink& sink) { return xlsxRows(xlsx, sheet, columns, sink); });
        const Read expected =
            readRows([&](const RowSink& sink) { return xlsRows(xls, sheet, columns, sink); });
        QVERIFY2(read.result.opened && read.result.error.isEmpty(), qPrintable(read.result.error));
        QCOMPARE(read.rows, expected.rows);
        QCOMPARE(read.result.rowsRead, expected.result.rowsRead);
    }
    const HeaderRowResult roster = xlsxHeaderRow(xlsx, 1);
    QCOMPARE(roster.cells.first(5),
             (QStringList{u"学号"_s, u"姓名"_s, u"班级"_s, u"出生日期"_s, u"入学时间"_s}));
    // Blanks around a header text are part of it and must not be trimmed.
    QCOMPARE(roster.cells.last(), u" 空格 "_s);
    const Read first = readRows(
        [&](const RowSink& sink) {
            // Positions 3 and 4 are the two date columns checked above, 出生日期 and 入学时间.
            return xlsxRows(xlsx, 1, {3, 4, 5, 6, 8}, sink);
        },
        1);
    // A date without a time shows no time, hours have no leading zero, and a third is given to 15
    // digits.
    QCOMPARE(first.rows.value(0).second,
             (QStringList{u"2008/2/2"_s, u"2023/9/1 8:01:00"_s, u"60.75"_s, u"TRUE"_s,
                          u"0.333333333333333"_s}));
    // The sink refused more after the first row, which is reported as stopped.
    QVERIFY(first.result.stopped);
}

// What a hand-written sheet holds beyond the two writers: inline and rich strings with
// phonetic runs left out, escapes, cells and rows without positions, formula results, an
// error of no .xls code, an ISO date, the 1904 date system, built-in and custom date
// formats, a cell with a style and no value; a chart sheet is not listed.
void TestXlsxReader::handWrittenCells()
{
    const QString path = dataFile(u"hand_cells.xlsx"_s);
    QCOMPARE(xlsxTables(path).tables, QStringList{u"Cells$"_s});
    const HeaderRowResult header = xlsxHeaderRow(path, 1);
    QVERIFY2(header.opened, qPrintable(header.error));
    QCOMPARE(header.cells, (QStringList{u"编号"_s, u"姓名"_s, u" 换\r行 "_s, u"公式"_s, u"日期"_s,
                                        u"a_x0041_b"_s}));
    const Read read = readRows([&](const RowSink& sink) {
        return xlsxRows(path, 1, {0, 1, 2, 3, 4, 5}, sink);
    });
    QVERIFY2(read.result.opened && read.result.error.isEmpty(), qPrintable(read.result.error));
    // Row 2 has no text at all and is still delivered, and row 4 is filled up to the six columns
    // asked for. In the 1904 date system day 0 is 1904/1/1, so a quarter of a day is 1904/1/1
    // 6:00:00.
    const Rows expected{
        {2, {u""_s, u""_s, u""_s, u""_s, u""_s, u""_s}},
        {3, {u"1"_s, u"#REF!"_s, u"TRUE"_s, u"#N/A"_s, u"1904/1/1"_s, u"2021/9/23 12:00:00"_s}},
        {4, {u"0.0025"_s, u"2024/1/15 8:30:00"_s, u"1904/1/1 6:00:00"_s, u""_s, u""_s, u""_s}},
    };
    QCOMPARE(read.rows, expected);
}

// 70,000 rows below the header, more than an .xls sheet has: streamed to the last one.
void TestXlsxReader::rowsPastTheXlsLimit()
{
    const QString path = dataFile(u"openpyxl_long.xlsx"_s);
    QCOMPARE(xlsxHeaderRow(path, 1).cells, (QStringList{u"序号"_s, u"组"_s}));
    qint64 count = 0;
    std::pair<qint64, QStringList> last;
    // The columns are asked for in reverse, so the values must arrive as 组 first and 序号 second.
    const RowsResult result = xlsxRows(path, 1, {1, 0}, [&](qint64 row, const QStringList& v) {
        // The first row has number 2 while count is 0. A gap or a repeat returns false, which sets
        // stopped and fails the check after the reading.
        if (row != count + 2)
            return false;
        ++count;
        last = {row, v};
        return true;
    });
    QVERIFY2(result.opened && result.error.isEmpty() && !result.stopped, qPrintable(result.error));
    QCOMPARE(result.rowsRead, 70000);
    // 70,000 rows starting at row 2 end at row 70001, past the 65,536 rows of an .xls sheet.
    QCOMPARE(last, (std::pair<qint64, QStringList>{70001, {u"组0"_s, u"70000"_s}}));
}

void TestXlsxReader::sheetsAndColumnsNotThere()
{
    const QString path = dataFile(u"hand_cells.xlsx"_s);
    // The workbook lists one sheet, so 0 lies just below the valid numbers and 2 just above.
    for (int sheet : {0, 2}) {
        const HeaderRowResult header = xlsxHeaderRow(path, sheet);
        // A sheet that is not there gives an empty header without failing, whereas asking for its
        // rows is an error.
        QVERIFY(header.opened && header.cells.isEmpty());
        const RowsResult rows =
            xlsxRows(path, sheet, {0}, [](qint64, const QStringList&) { return true; });
        QVERIFY(!rows.opened);
        QCOMPARE(rows.error, u"工作簿中没有第 %1 个工作表。"_s.arg(sheet));
    }
    // Position 6 is one past the six header cells, and the message counts from 1, hence 7. The
    // valid position 0 beside it does not save the request.
    const RowsResult rows =
        xlsxRows(path, 1, {0, 6}, [](qint64, const QStringList&) { return true; });
    QVERIFY(!rows.opened);
    QCOMPARE(rows.error, u"工作表中没有第 7 个字段。"_s);
}

void TestXlsxReader::refused_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("listed"); // the sheet list reads no part that is damaged
    QTest::addColumn<QString>("reason");
    const QString bomb = u"，无法读取：文件可能已损坏，或是恶意构造的“压缩炸弹”。"_s;
    const QString sheet = u"xl/worksheets/sheet1.xml"_s;
    QTest::newRow("cut") << dataFile(u"cut.xlsx"_s) << false
                         << u"文件已损坏：找不到压缩文件末尾的目录，文件可能没有复制完整。"_s;
    // The limit depends on the part: 64 MB for the styles, but 1024 MB for a worksheet in the row
    // below.
    QTest::newRow("small part of 80 MiB")
        << dataFile(u"bomb_styles.xlsx"_s) << true
        << u"工作簿中的 xl/styles.xml 解压后有 80 MB，超过了 64 MB"_s + bomb;
    QTest::newRow("sheet of gigabytes")
        << dataFile(u"bomb_gigabytes.xlsx"_s) << true
        << u"工作簿中的 %1 解压后有 3072 MB，超过了 1024 MB"_s.arg(sheet) + bomb;
    QTest::newRow("declared smaller than it inflates")
        << dataFile(u"lying_smaller.xlsx"_s) << true
        << u"文件已损坏：工作簿中的 %1 的校验和不对。"_s.arg(sheet);
    QTest::newRow("declared larger than it inflates")
        << dataFile(u"lying_larger.xlsx"_s) << true
        << u"文件已损坏：工作簿中的 %1 比记录的大小小。"_s.arg(sheet);
    QTest::newRow("local header's size differs")
        << dataFile(u"lying_local.xlsx"_s) << true
        << u"文件已损坏：无法解压工作簿中的 %1。"_s.arg(sheet);
    // Here the damaged part is workbook.xml, which the sheet list itself needs, so listing fails
    // too.
    QTest::newRow("DTD with entities")
        << dataFile(u"dtd_entities.xlsx"_s) << false
        << u"无法读取工作簿中的 xl/workbook.xml：其中有文档类型定义（DTD），正常的工作簿没有。"_s;
    QTest::newRow("text of 5 MiB")
        << dataFile(u"long_text.xlsx"_s) << true
        << u"文件已损坏：工作簿中的 %1 有一段超过 4 MB 的文本。"_s.arg(sheet);
    // The content decides, not the suffix, and the message tells the user which suffix fits.
    QTest::newRow(".xls named .xlsx")
        << dataFile(u"lo_roster.xls"_s) << false
        << u"这是Excel 97-2003工作簿，不是.xlsx工作簿。请把文件的扩展名改为.xls后再选择它。"_s;
    QTest::newRow("text named .xlsx")
        << QStringLiteral(LUMACARD_TEST_DATA "/text/gen_people_gbk.csv") << false
        << u"这不是Excel工作簿（.xlsx）：文件不是zip压缩文件。"_s;
    QTest::newRow("missing") << dataFile(u"no such.xlsx"_s) << false << u"找不到工作簿文件。"_s;
}

// Each hostile or foreign file ends every reading that meets the fault with its reason,
// nothing read past it: no crash, and no memory or time beyond the limits.
void TestXlsxReader::refused()
{
    QFETCH(QString, path);
    QFETCH(bool, listed);
    QFETCH(QString, reason);
    const TablesResult tables = xlsxTables(path);
    QCOMPARE(tables.opened, listed);
    // When listing works its error must be empty; the reason then has to come from reading the
    // rows.
    QCOMPARE(tables.error, listed ? QString() : reason);
    const Read read = readRows([&](const RowSink& sink) { return xlsxRows(path, 1, {0}, sink); });
    QCOMPARE(read.result.error, reason);
    // A part shorter than its declared size shows this only where its data ends, so rows may have
    // reached the sink by then.
    if (!listed || !path.contains(u"lying_larger"))
        QVERIFY(read.rows.isEmpty());
    // For the same reason the header row of that file may be read before the fault is met.
    if (!path.contains(u"lying_larger")) {
        const HeaderRowResult header = xlsxHeaderRow(path, 1);
        QVERIFY(!header.opened);
        QCOMPARE(header.error, reason);
    }
}

// Q_OBJECT in a .cpp file needs the moc output included after the class, as done below.
QTEST_GUILESS_MAIN(TestXlsxReader)
#include "tst_xlsxreader.moc"
