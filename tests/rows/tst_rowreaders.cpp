// The row readers of Access, text and dBASE tables, and the text they make of values.
// The Access values were compared with what mdb-export prints for the same rows.

#include "datasource/readers/rowreader.h"
#include "datasource/readers/textrecords.h"
#include "datasource/readers/valuetext.h"
#include "rowstest.h"
#include "settings/gbk.h"
#include "settings/text.h"

#include <QRandomGenerator>
#include <QTest>
#include <QtEndian>

#include <limits>

using namespace Qt::StringLiterals;
using lumacard::RowSink;
using lumacard::RowsResult;
using namespace lumacard::readers;
using rowstest::Collector;
using rowstest::Rows;

namespace {

// The result of encode is dereferenced without a check, so the text may hold only characters that
// GBK has.
QByteArray gbk(const QString& text)
{
    return *lumacard::gbk::encode(text);
}

// Gives a braced list the type Rows: a bare braced list cannot stand after <<, and the stored type
// must match the column's.
Rows rows(std::initializer_list<QStringList> list)
{
    return Rows(list);
}

// The records of a whole text, one character at a time, as the driver's rules say (see
// DelimitedRecords): the reference the parser's reading in runs is held to.
QList<QStringList> referenceRecords(QStringView text, const TextFormat& format, int maxColumns,
                                    qsizetype maxCellLength, const QList<bool>& kept)
{
    QList<QStringList> records;
    QStringList cells;
    QString cell;
    // Counts all cells of the line, including those that are not stored, so it stays the true
    // column position.
    int index = 0;
    // anything tells a blank line, which gives a record of no cells, from a line with one empty
    // cell. quoteInQuoted means the last character was a qualifier inside a quoted cell, whose
    // meaning depends on the next one.
    bool cellStart = true, anything = false, quoted = false, quoteInQuoted = false,
         afterCarriageReturn = false;
    // How many leading cells a record can hold. With kept = {false, true}, "a,b,c" gives an empty
    // cell and "b": the unwanted cell keeps its place, and the one past the list is dropped.
    const qsizetype stored = kept.isEmpty() ? maxColumns : kept.size();
    const auto endCell = [&] {
        if (index < stored)
            cells.append(cell);
        cell.clear();
        ++index;
        cellStart = true;
    };
    // The last cell of a line has no delimiter after it and is closed here. For "a," that adds the
    // empty second cell; for a blank line nothing is added.
    const auto endRecord = [&] {
        if (anything)
            endCell();
        records.append(cells);
        cells.clear();
        cell.clear();
        index = 0;
        cellStart = true;
        anything = quoted = quoteInQuoted = false;
    };
    for (const QChar c : text) {
        // The LF of a CR LF was already counted with the CR. The flag is cleared first, so in
        // "\r\n\n" the second LF still ends a line of its own.
        if (afterCarriageReturn) {
            afterCarriageReturn = false;
            if (c == u'\n')
                continue;
        }
        // An empty kept means that all cells below maxColumns are wanted; otherwise a cell must be
        // inside the list and flagged.
        const bool keep = kept.isEmpty() ? index < maxColumns : index < kept.size() && kept[index];
        if (quoted) {
            // The character after a qualifier decides: a second qualifier stands for one literal
            // qualifier, so "a""b" reads as a"b; any other character shows that the quoted part
            // was closed.
            if (quoteInQuoted) {
                quoteInQuoted = false;
                if (c == *format.qualifier) {
                    if (keep && cell.size() < maxCellLength)
                        cell.append(c);
                    continue;
                }
                // There is no continue here: the current character lies outside the quotes and
                // goes through the rules below. Thus "x", ends the cell at the comma, and "x"y
                // reads as xy.
                quoted = false;
            } else {
                // Inside quotes delimiters and line breaks are plain text, which is why this
                // branch comes before the tests for them.
                if (c == *format.qualifier)
                    quoteInQuoted = true;
                else if (keep && cell.size() < maxCellLength)
                    cell.append(c);
                continue;
            }
        }
        if (c == u'\r' || c == u'\n') {
            // Only a CR arms the flag, so LF followed by CR counts as two line ends.
            afterCarriageReturn = c == u'\r';
            endRecord();
            continue;
        }
        // Set before the delimiter is looked at, so a line holding a single comma is not blank: it
        // gives two empty cells.
        anything = true;
        // With fixedLength the delimiter is an ordinary character and the whole line is one cell.
        if (!format.fixedLength && c == format.delimiter) {
            endCell();
            continue;
        }
        // A qualifier opens quotes only as the first character of a cell; after a blank or a
        // letter it is plain text.
        if (cellStart && format.qualifier && c == *format.qualifier) {
            quoted = true;
            cellStart = false;
            continue;
        }
        cellStart = false;
        // Characters past maxCellLength are dropped but the cell goes on, so later cells keep
        // their positions.
        if (keep && cell.size() < maxCellLength)
            cell.append(c);
    }
    // Text that ends without a line break, or inside quotes, still gives its last record. After a
    // final line break nothing is pending, so "a\n" gives one record, not two.
    if (anything || quoted)
        endRecord();
    return records;
}

// The two ends of the long memo; with its length they show that neither the beginning nor the tail
// was lost.
const QString kMemoStart = u"Jon Iles this is a a vawesrasoih aksdkl fas dlkjflkasjd"_s;
const QString kMemoEnd = u"e fisajldkfj lkasj dlkfslkd jflksjadf as"_s;

} // namespace

// The access, text and dBASE tests call mdbRows, textRows and dbfRows in the same way: a
// Collector's sink gathers the rows, each beginning with its row number, and the RowsResult tells
// whether the source opened, why it ended and how many rows were read.
class TestRowReaders : public QObject
{
    Q_OBJECT

private slots:
    void valueTexts_data();
    void valueTexts();
    void accessRows_data();
    void accessRows();
    void accessMemoIsReadWhole();
    void accessFailures_data();
    void accessFailures();
    void accessRowsThatCannotBeReadAreAnError();
    void accessRowsPastTheRowCountAreAnError();
    void textFiles_data();
    void textFiles();
    void textRowsAcrossReadPieces();
    void textRecordsOfAnyTextInAnyPieces();
    void textFailures_data();
    void textFailures();
    void dbaseRows_data();
    void dbaseRows();
    void dbaseMemoEndsAtItsMark();
    void dbaseFailures_data();
    void dbaseFailures();
    void sinkStopsTheReading();
};

void TestRowReaders::valueTexts_data()
{
    // The conversions run while the table is built, so the test itself only compares two texts.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    using namespace valuetext;
    // On day 0 the date is left out and the time alone is shown, even when that time is midnight.
    QTest::newRow("date 0 is midnight of 1899/12/30") << oleDateText(0.0) << u"0:00:00"_s;
    QTest::newRow("a time alone") << oleDateText(0.5) << u"12:00:00"_s;
    QTest::newRow("a date alone") << oleDateText(45306.0) << u"2024/1/15"_s;
    // 0.25 of a day is 6:00:00, and 5/86400 adds five seconds.
    QTest::newRow("date and time") << oleDateText(45306.25 + 5.0 / 86400) << u"2024/1/15 6:00:05"_s;
    // The sign belongs to the day only: -1 is 1899/12/29, and the .25 still means 6 hours after
    // its midnight. Plain subtraction would give 18:00 on 1899/12/28.
    QTest::newRow("before 1899/12/30 the time still counts forward")
        << oleDateText(-1.25) << u"1899/12/29 6:00:00"_s;
    // The value is under a hundredth of a second short of day 2. Rounding must carry into the
    // date, giving 1900/1/1 with no time, rather than 24:00:00 on the day before.
    QTest::newRow("a time that rounds to midnight") << oleDateText(1.9999999) << u"1900/1/1"_s;
    // Day 2958465 is 9999/12/31, so 3000000 has no four-digit year and is shown as a plain number.
    QTest::newRow("a date out of range is a number") << oleDateText(3e6) << u"3000000"_s;
    // Currency is an integer count of ten-thousandths: 35000 / 10000 = 3.5, with trailing zeros
    // dropped.
    QTest::newRow("currency shortened") << currencyText(35000) << u"3.5"_s;
    QTest::newRow("currency zero") << currencyText(0) << u"0"_s;
    QTest::newRow("currency below one") << currencyText(-1) << u"-0.0001"_s;
    // The smallest qint64 has no positive counterpart, so a conversion that simply negates it
    // would overflow.
    QTest::newRow("smallest currency")
        << currencyText(std::numeric_limits<qint64>::min()) << u"-922337203685477.5808"_s;
    // The literal has 16 significant digits; at 15 the final 1 is rounded away and the zeros go
    // with it.
    QTest::newRow("double, 15 digits") << doubleText(-94.43000000000001) << u"-94.43"_s;
    // The exponent form has a capital E, a sign and at least two digits.
    QTest::newRow("double exponent") << doubleText(1.5e-5) << u"1.5E-05"_s;
    QTest::newRow("single, 7 digits") << singleText(-834573.81f) << u"-834573.8"_s;
    QTest::newRow("single exponent") << singleText(-8.5409818e9f) << u"-8.540982E+09"_s;
    QTest::newRow("decimal trailing zeros") << trimDecimalText(u"-12.5000"_s) << u"-12.5"_s;
    // A zero must lose its minus sign along with its decimals.
    QTest::newRow("decimal zero") << trimDecimalText(u"-0.000"_s) << u"0"_s;
    QTest::newRow("decimal leading zeros") << trimDecimalText(u"00100.10"_s) << u"100.1"_s;
    QTest::newRow("decimal without integer part") << trimDecimalText(u".5"_s) << u"0.5"_s;
    QTest::newRow("not a decimal stays") << trimDecimalText(u"1e5"_s) << u"1e5"_s;
    // The emoji takes two UTF-16 units, so the text has four. A cut at 3 would leave half of it,
    // so the cut falls back to 2.
    QTest::newRow("cut keeps a surrogate pair whole")
        << lumacard::cutToLength(u"ab😀"_s, 3) << u"ab"_s;
}

void TestRowReaders::valueTexts()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(text, expected);
}

void TestRowReaders::accessRows_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QList<int>>("columns");
    // 0 means all rows. The values below are written as qsizetype(0) because Qt Test requires the
    // type of the column exactly, and a plain 0 is an int.
    QTest::addColumn<qsizetype>("limit");
    QTest::addColumn<Rows>("expected");

    // Nine positions give ten texts per row, since the row number comes first.
    QTest::newRow("text, byte, integer, long, double, date, currency, yes/no (Jet 3)")
        << u"testV1997.mdb"_s << u"Table1"_s << QString() << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}
        << qsizetype(0)
        << rows({{u"1"_s, u"a"_s, u"b"_s, u"0"_s, u"0"_s, u"0"_s, u"0"_s, u"1981/12/12"_s, u"0"_s,
                  u"False"_s},
                 {u"2"_s, u"abcdefg"_s, u"hijklmnop"_s, u"2"_s, u"222"_s, u"333333333"_s,
                  u"444.555"_s, u"1974/9/21"_s, u"3.5"_s, u"True"_s}});
    // QString() marks NULL for the reader of this table, but it compares equal to an empty text,
    // so the test does not tell the two apart. Rows 11 and 12 mirror each other: 1.1 and -1.1 days
    // both show 2:24:00, a tenth of a day, on 1899/12/31 and 1899/12/29.
    QTest::newRow("dates: time alone, with time, before 1899, NULL")
        << u"testIndexCodesV1997.mdb"_s << u"Table6"_s << QString() << QList<int>{0, 1}
        << qsizetype(13)
        << rows({{u"1"_s, u"row0"_s, u"0:00:00"_s},
                 {u"2"_s, u"row1"_s, u"1908/11/18"_s},
                 {u"3"_s, u"row10"_s, u"0:00:30"_s},
                 {u"4"_s, u"row11"_s, u"4103/12/19 8:18:03"_s},
                 {u"5"_s, u"row12"_s, QString()},
                 {u"6"_s, u"row13"_s, u"1900/2/11 7:47:18"_s},
                 {u"7"_s, u"row14"_s, u"1899/9/27 10:19:15"_s},
                 {u"8"_s, u"row15"_s, QString()},
                 {u"9"_s, u"row16"_s, QString()},
                 {u"10"_s, u"row17"_s, QString()},
                 {u"11"_s, u"row18"_s, u"1899/12/31 2:24:00"_s},
                 {u"12"_s, u"row19"_s, u"1899/12/29 2:24:00"_s},
                 {u"13"_s, u"row2"_s, QString()}});
    // Seven significant digits are counted from the first non-zero one, so -0.00035134 is not
    // shortened.
    QTest::newRow("singles") << u"testIndexCodesV1997.mdb"_s << u"Table5"_s << QString()
                             << QList<int>{1} << qsizetype(5)
                             << rows({{u"1"_s, u"0"_s},
                                      {u"2"_s, u"3245"_s},
                                      {u"3"_s, u"-0.00035134"_s},
                                      {u"4"_s, u"804983.4"_s},
                                      {u"5"_s, u"-834573.8"_s}});
    QTest::newRow("currency") << u"testIndexCodesV1997.mdb"_s << u"Table8"_s << QString()
                              << QList<int>{1} << qsizetype(5)
                              << rows({{u"1"_s, u"0"_s},
                                       {u"2"_s, u"3245"_s},
                                       {u"3"_s, u"0"_s},
                                       {u"4"_s, u"804983.35"_s},
                                       {u"5"_s, u"-834573.75"_s}});
    QTest::newRow("NULL texts and numbers") << u"testIndexCodesV1997.mdb"_s << u"Table12"_s
                                            << QString() << QList<int>{1, 2} << qsizetype(4)
                                            << rows({{u"1"_s, u"stuff"_s, u"13"_s},
                                                     {u"2"_s, QString(), u"49"_s},
                                                     {u"3"_s, u"more"_s, QString()},
                                                     {u"4"_s, QString(), u"-45"_s}});
    QTest::newRow("replication ID")
        << u"testIndexCodesV1997.mdb"_s << u"Table13"_s << QString() << QList<int>{1}
        << qsizetype(1) << rows({{u"1"_s, u"{8E39276A-BCA8-4AC4-891E-49911D8438DD}"_s}});
    // The positions are out of order on purpose: the values follow the list asked for, not the
    // order of the fields.
    QTest::newRow("dates with time, yes/no, currency symbol (Jet 4)")
        << u"test2V2000.mdb"_s << u"MSP_PROJECTS"_s << QString() << QList<int>{11, 12, 24, 3, 9}
        << qsizetype(0)
        << rows({{u"1"_s, u"2006/2/3 8:00:00"_s, u"2006/2/3 17:00:00"_s, u"2006/2/3 22:11:00"_s,
                  u"True"_s, u"£"_s}});
    // Position 1 is asked for twice and must be delivered twice, around position 2.
    QTest::newRow("positions follow the design order")
        << u"designOrderV2000.mdb"_s << u"Table1"_s << QString() << QList<int>{1, 2, 1}
        << qsizetype(0)
        << rows({{u"1"_s, u"foo"_s, u"2"_s, u"foo"_s}, {u"2"_s, u"bar"_s, u"5"_s, u"bar"_s}});
    QTest::newRow("Jet 3 text in GBK")
        << u"gbkNamesV1997.mdb"_s << u"学生表"_s << QString() << QList<int>{1} << qsizetype(0)
        << rows({{u"1"_s, u"GBK编码"_s}});
    QTest::newRow("Jet 4 compressed Unicode")
        << u"testUnicodeCompV2003.mdb"_s << u"Table"_s << QString() << QList<int>{1} << qsizetype(3)
        << rows({{u"1"_s, u"only ascii chars"_s}, {u"2"_s, u"ääkkösiä"_s}, {u"3"_s, u"Мир"_s}});
    // The failure tests below open the same file with "Table1", so names are matched without
    // regard to case.
    QTest::newRow("password, table name in other case")
        << u"V2003_with-password.mdb"_s << u"TABLE1"_s << u"password"_s << QList<int>{1}
        << qsizetype(0) << rows({{u"1"_s, u"One"_s}, {u"2"_s, u"Two"_s}, {u"3"_s, u"Three"_s}});
    QTest::newRow("encoded pages")
        << u"db-enc.mdb"_s << u"Table1"_s << QString() << QList<int>{0, 1} << qsizetype(1)
        << rows({{u"1"_s, u"1"_s, u"hello"_s}});
}

void TestRowReaders::accessRows()
{
    QFETCH(QString, file);
    QFETCH(QString, table);
    QFETCH(QString, password);
    QFETCH(QList<int>, columns);
    QFETCH(qsizetype, limit);
    QFETCH(Rows, expected);
    // The Collector must outlive the reading, because its sink works on it through this.
    Collector collector{{}, limit};
    const RowsResult result =
        mdbRows(rowstest::data(u"mdb/"_s + file), table, password, columns, collector.sink());
    QVERIFY2(result.opened && result.error.isEmpty(), qPrintable(result.error));
    QCOMPARE(collector.rows, expected);
    QCOMPARE(result.rowsRead, expected.size());
    // A row with a limit lists exactly that many rows, so the sink returns false on the last one
    // and the reading counts as stopped. Without a limit the table is read to its end.
    QCOMPARE(result.stopped, limit > 0);
}

void TestRowReaders::accessMemoIsReadWhole()
{
    Collector collector;
    const RowsResult result = mdbRows(rowstest::data(u"mdb/test2V2000.mdb"_s), u"MSP_PROJECTS"_s,
                                      {}, {2, 4}, collector.sink());
    QVERIFY(result.opened && result.error.isEmpty());
    QCOMPARE(collector.rows.size(), 1);
    // Index 0 is the row number, so the first column asked for is at 1 and the second at 2.
    const QString memo = collector.rows[0][1];
    QCOMPARE(memo.size(), 348); // longer than any Text column can be
    QVERIFY(memo.startsWith(kMemoStart));
    QVERIFY(memo.endsWith(kMemoEnd));
    QCOMPARE(collector.rows[0][2], QString()); // a NULL memo
}

void TestRowReaders::accessFailures_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QList<int>>("columns");
    QTest::addColumn<QString>("reason");
    const QString noField = u"表中没有这个字段。"_s;
    QTest::newRow("wrong password")
        << u"V2003_with-password.mdb"_s << u"Table1"_s << u"x"_s << QList<int>{0}
        << u"数据库的密码不对。请重新选择数据库文件，输入正确的密码。"_s;
    QTest::newRow("no such table") << u"testV1997.mdb"_s << u"Table9"_s << QString()
                                   << QList<int>{0} << u"数据库中没有这个表。"_s;
    // Table1 has positions 0 to 9-1, so 9 is the first one past the end. One bad position refuses
    // the whole request, although 0 is valid.
    QTest::newRow("position past the fields")
        << u"testV1997.mdb"_s << u"Table1"_s << QString() << QList<int>{0, 9} << noField;
    QTest::newRow("negative position")
        << u"testV1997.mdb"_s << u"Table1"_s << QString() << QList<int>{-1} << noField;
    QTest::newRow("zero-byte file")
        << u"gen_zero_bytes.mdb"_s << u"Table1"_s << QString() << QList<int>{0}
        << u"文件太短，不是Access数据库，或者已损坏。"_s;
    QTest::newRow("missing file") << u"none.mdb"_s << u"Table1"_s << QString() << QList<int>{0}
                                  << u"找不到数据库文件。"_s;
}

void TestRowReaders::accessFailures()
{
    QFETCH(QString, file);
    QFETCH(QString, table);
    QFETCH(QString, password);
    QFETCH(QList<int>, columns);
    Collector collector;
    const RowsResult result =
        mdbRows(rowstest::data(u"mdb/"_s + file), table, password, columns, collector.sink());
    // These faults are all found before the first row, so opened stays false and the sink gets
    // nothing.
    QVERIFY(!result.opened);
    // QTEST compares with the current row's value in the named column, so reason needs no QFETCH.
    QTEST(result.error, "reason");
    QCOMPARE(result.rowsRead, 0);
    QVERIFY(collector.rows.isEmpty());
}

// A data page whose owner no longer is the table: libmdb passes over it as over a page of
// another table. The rows on it are missing, which the row count gives away.
void TestRowReaders::accessRowsThatCannotBeReadAreAnError()
{
    QByteArray bytes = rowstest::readFile(rowstest::data(u"mdb/testV1997.mdb"_s));
    // Jet 3 files are made of pages of 2048 bytes, and the changes below depend on page borders.
    constexpr qsizetype pageSize = 2048;
    qsizetype page = -1;
    // Starts at the second page, as the first holds the database header, and ends at the first
    // match.
    for (qsizetype at = pageSize; at < bytes.size() && page < 0; at += pageSize) {
        // Type byte 01 marks a data page, and "hijklmnop" is a value in the second row of Table1,
        // so this page holds rows of that table.
        if (bytes[at] == 0x01 && bytes.mid(at, pageSize).contains("hijklmnop"))
            page = at;
    }
    QVERIFY(page > 0);
    // The owner is a little-endian number at offset 4 of the page; the new value lies far beyond
    // the pages of this small file, so no table claims the page.
    qToLittleEndian<quint32>(0x7FFFFFFF, bytes.data() + page + 4);
    QTemporaryDir dir;
    const QString path = writeFile(dir, u"damaged.mdb"_s, bytes);
    Collector collector;
    const RowsResult result = mdbRows(path, u"Table1"_s, {}, {0}, collector.sink());
    // The table and its fields are intact, so it opens; the loss comes to light only when the rows
    // found are set against the count of 2.
    QVERIFY(result.opened);
    QVERIFY2(result.error.contains(u"表中共有 2 行"_s), qPrintable(result.error));
    QCOMPARE(result.rowsRead, collector.rows.size());
}

// The table definition says one row where two are stored: the reading ends at the second.
void TestRowReaders::accessRowsPastTheRowCountAreAnError()
{
    QByteArray bytes = rowstest::readFile(rowstest::data(u"mdb/testV1997.mdb"_s));
    constexpr qsizetype pageSize = 2048;
    constexpr qsizetype rowCount = 12;    // Jet 3 table definition: number of rows
    constexpr qsizetype columnCount = 25; // and of columns
    qsizetype definition = -1;
    // Goes through all pages without stopping at a match, so that a second candidate would be
    // noticed.
    for (qsizetype at = pageSize; at < bytes.size(); at += pageSize) {
        // Type byte 02 marks a table definition. Two rows and nine columns single out Table1,
        // whose nine positions accessRows() reads.
        if (bytes[at] == 0x02 &&
            qFromLittleEndian<quint32>(bytes.constData() + at + rowCount) == 2 &&
            qFromLittleEndian<quint16>(bytes.constData() + at + columnCount) == 9) {
            QCOMPARE(definition, -1); // Table1 is the only such table
            definition = at;
        }
    }
    QVERIFY(definition > 0);
    // Only the count changes; both rows are still stored in the data page.
    qToLittleEndian<quint32>(1, bytes.data() + definition + rowCount);
    QTemporaryDir dir;
    const QString path = writeFile(dir, u"miscounted.mdb"_s, bytes);
    Collector collector;
    const RowsResult result = mdbRows(path, u"Table1"_s, {}, {0}, collector.sink());
    QVERIFY(result.opened);
    QVERIFY2(result.error.contains(u"表中的行比表定义记下的行数多"_s), qPrintable(result.error));
    // The row within the count has been delivered before the error; the surplus one must not reach
    // the sink.
    QCOMPARE(collector.rows, Rows({{u"1"_s, u"a"_s}}));
}

void TestRowReaders::textFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    // An empty schema means that no schema.ini is written beside the file.
    QTest::addColumn<QByteArray>("schema");
    QTest::addColumn<QList<int>>("columns");
    QTest::addColumn<Rows>("expected");

    // Row numbers count records, not lines of the file: the cell with a line break in row 9 is
    // followed by row 10, while the blank line takes number 8 and gives no row.
    QTest::newRow("GBK roster: quotes, a line break in a cell, a blank line")
        << rowstest::readFile(rowstest::data(u"text/gen_roster_gbk.csv"_s)) << QByteArray()
        << QList<int>{1, 2, 3}
        << rows({{u"2"_s, u"张三"_s, u"初一1班"_s, QString()},
                 {u"3"_s, u"李四"_s, u"初一1班"_s, u"说明, 带逗号"_s},
                 {u"4"_s, u"张三"_s, u"初一1班"_s, QString()},
                 {u"5"_s, QString(), u"初一2班"_s, QString()},
                 {u"6"_s, u"王五"_s, u"3/2"_s, QString()},
                 {u"7"_s, u"赵\"六\""_s, u"初一:1"_s, QString()},
                 {u"9"_s, u"CON"_s, u"初一2班"_s, u"两行\r\n备注"_s},
                 {u"10"_s, u"zhang"_s, u"初一2班"_s, QString()},
                 {u"11"_s, u"ZHANG"_s, u"初一2班"_s, QString()},
                 {u"12"_s, u"ｚｈａｎｇ"_s, u"初一2班"_s, QString()},
                 {u"13"_s, u"孙七"_s, u"初一2班"_s, QString()},
                 {u"14"_s, u"吴九"_s, u"初一2班."_s, QString()},
                 {u"15"_s, u"郑十"_s, QString(), QString()}});
    // With CR LF taken as one end the rows are 2, 3 and 4; taken as two, the last would be row 5.
    // The last line needs no line break.
    QTest::newRow("CR, LF and CR LF each end a line")
        << QByteArray("a,b\r1,2\n3,4\r\n5,6") << QByteArray() << QList<int>{1, 0}
        << rows({{u"2"_s, u"2"_s, u"1"_s}, {u"3"_s, u"4"_s, u"3"_s}, {u"4"_s, u"6"_s, u"5"_s}});
    // The header is row 1 and the two blank lines are rows 2 and 3, which puts x in row 4.
    QTest::newRow("blank lines count as rows but give none")
        << QByteArray("a\n\n\nx\n\n") << QByteArray() << QList<int>{0} << rows({{u"4"_s, u"x"_s}});
    // Position 2 is valid because the header has three cells; a line that is too short gives an
    // empty text there, not an error.
    QTest::newRow("missing cells are empty, blanks stay")
        << QByteArray("a,b,c\n 1 \n") << QByteArray() << QList<int>{0, 2}
        << rows({{u"2"_s, u" 1 "_s, QString()}});
    QTest::newRow("the file ends inside a quoted cell")
        << QByteArray("a,b\n1,\"x\ny") << QByteArray() << QList<int>{1}
        << rows({{u"2"_s, u"x\ny"_s}});
    // Without a header line the first line is data, so numbering starts at 1 instead of 2.
    QTest::newRow("no header line")
        << gbk(u"张三,1\n李四,2\n"_s) << QByteArray("[t.csv]\nColNameHeader=False\n")
        << QList<int>{0} << rows({{u"1"_s, u"张三"_s}, {u"2"_s, u"李四"_s}});
    // 65001 is the code page number of UTF-8; the tab also has to replace the comma as delimiter.
    QTest::newRow("tab-delimited, UTF-8") << u"名\t号\n王\t7\n"_s.toUtf8()
                                          << QByteArray("[t.csv]\nFormat=TabDelimited\n"
                                                        "CharacterSet=65001\n")
                                          << QList<int>{1, 0} << rows({{u"2"_s, u"7"_s, u"王"_s}});
    // Naming the columns in schema.ini does not turn the first line into data: x,y is still passed
    // over and 1,2 is row 2.
    QTest::newRow("names from schema.ini, header line still skipped")
        << QByteArray("x,y\n1,2\n") << QByteArray("[t.csv]\nCol1=A Text\nCol2=B Text\n")
        << QList<int>{1} << rows({{u"2"_s, u"2"_s}});
    // Ten characters beyond kMaxValueLength are dropped without an error, and the row is kept.
    QTest::newRow("a long value is cut")
        << QByteArray("a\n") + QByteArray(kMaxValueLength + 10, 'x') + "\n"
        << QByteArray() << QList<int>{0} << rows({{u"2"_s, QString(kMaxValueLength, u'x')}});
}

void TestRowReaders::textFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, schema);
    QFETCH(QList<int>, columns);
    QFETCH(Rows, expected);
    QTemporaryDir dir;
    writeFile(dir, u"t.csv"_s, content);
    if (!schema.isEmpty())
        writeFile(dir, u"schema.ini"_s, schema);
    Collector collector;
    // The file was written as t.csv, so this also checks that the name is found without regard to
    // case, and the schema.ini section with it.
    const RowsResult result = textRows(dir.path() + u'/', u"T.CSV"_s, columns, collector.sink());
    QVERIFY2(result.opened && result.error.isEmpty(), qPrintable(result.error));
    QCOMPARE(collector.rows, expected);
    QCOMPARE(result.rowsRead, expected.size());
}

// The file is read in pieces of 64 KiB; quoted cells with line breaks and GBK characters
// lie across their borders.
void TestRowReaders::textRowsAcrossReadPieces()
{
    QString text = u"号,名,注\r\n"_s;
    Rows expected;
    for (int i = 0; i < 12000; ++i) {
        const QString name = u"张三丰%1"_s.arg(i);
        // The run of 0, 1 or 2 letters changes the length of the rows, so the borders of the
        // pieces fall at varying places in them.
        const QString note = u"第一行\r\n%1第二行 \"%2\""_s.arg(QString(i % 3, u'a')).arg(i);
        // Quotes inside the note are doubled, as a quoted cell requires. Passing name and note in
        // one arg() call keeps either from being searched for place markers.
        text += u"%1,%2,\"%3\"\r\n"_s.arg(i).arg(name, QString(note).replace(u"\""_s, u"\"\""_s));
        // The header is row 1, so record i is row i + 2; the line break inside the note must not
        // move the count.
        expected.append({QString::number(i + 2), name, note});
    }
    QTemporaryDir dir;
    const QByteArray bytes = gbk(text);
    // Makes sure that the text spans more than four pieces; if the rows were made shorter, the
    // test would otherwise lose its point unnoticed.
    QVERIFY(bytes.size() > qsizetype(4) * 64 * 1024);
    writeFile(dir, u"big.csv"_s, bytes);
    Collector collector;
    const RowsResult result = textRows(dir.path() + u'/', u"big.csv"_s, {1, 2}, collector.sink());
    QVERIFY(result.opened && result.error.isEmpty());
    QCOMPARE(collector.rows.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i)
        QCOMPARE(collector.rows[i], expected[i]);
}

// Random texts of the characters that matter (delimiters, qualifiers, line breaks, characters
// just below and above them, wide ones), fed in random pieces, with and without a qualifier,
// some cells kept, short cells: the records are those of the reference.
void TestRowReaders::textRecordsOfAnyTextInAnyPieces()
{
    // The emoji counts as two of the 16 units, and single units are drawn, so lone surrogates
    // occur as well as pairs.
    const QString alphabet = u"ab0(),\t\"'\r\n 中龥\U0001F600"_s;
    // The fixed seed gives the same texts in every run, so a failure can be repeated.
    QRandomGenerator random(20240115);
    for (int round = 0; round < 3000; ++round) {
        TextFormat format;
        format.delimiter = random.bounded(2) ? u',' : u'\t';
        // bounded(4) is 0 in one case out of four, and then there is no qualifier at all.
        format.qualifier = random.bounded(4) ? std::optional(QChar(u'"')) : std::nullopt;
        format.fixedLength = random.bounded(10) == 0;
        QString text;
        for (int n = random.bounded(120); n > 0; --n)
            text += alphabet[random.bounded(int(alphabet.size()))];
        // A run of up to 39 plain characters exercises the reading in runs and goes past the short
        // cell limits below.
        if (random.bounded(3) == 0)
            text += QString(int(random.bounded(40)), u'x');
        const int maxColumns = random.bounded(1, 8);
        // 4096 is more than a text here can reach (at most 119 + 39 characters), so half of the
        // rounds cut nothing; the others cut at 1 to 9.
        const qsizetype maxCellLength = random.bounded(2) ? 4096 : random.bounded(1, 10);
        QList<int> positions;
        // Zero to three positions from 0 to 5, possibly repeated or beyond maxColumns. With none,
        // keepOnly is not called and all cells are kept.
        for (int n = random.bounded(4); n > 0; --n)
            positions.append(random.bounded(6));

        DelimitedRecords parser(format, maxColumns, maxCellLength);
        QList<bool> kept;
        // keepOnly comes before the first feed. The loop builds the matching flags for the
        // reference: positions {3, 1} with maxColumns 3 ignore the 3 and give kept = {false,
        // true}.
        if (!positions.isEmpty()) {
            parser.keepOnly(positions);
            for (const int position : positions) {
                if (position >= maxColumns)
                    continue;
                if (position >= kept.size())
                    kept.resize(position + 1, false);
                kept[position] = true;
            }
            // An empty kept would tell the reference to keep everything, the opposite of what is
            // meant here.
            if (kept.isEmpty()) // none within the columns: one empty cell tells a line
                kept.append(false);
        }
        QList<QStringList> records;
        const RecordSink sink = [&records](const QStringList& cells) {
            records.append(cells);
            return true;
        };
        qsizetype at = 0;
        while (at < text.size()) {
            // Pieces of 1 to 29 units, the last one cut to what is left. They can part a CR from
            // its LF, a doubled qualifier or a surrogate pair, so the parser has to carry its
            // state from one feed to the next.
            const qsizetype piece = std::min<qsizetype>(random.bounded(1, 30), text.size() - at);
            parser.feed(QStringView(text).sliced(at, piece), false, sink);
            at += piece;
        }
        // The call marked as last delivers a record that no line break has ended; without it such
        // a text would lose its final record.
        parser.feed({}, true, sink);
        QCOMPARE(records, referenceRecords(text, format, maxColumns, maxCellLength, kept));
    }
}

void TestRowReaders::textFailures_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("schema");
    QTest::addColumn<QList<int>>("columns");
    QTest::addColumn<QString>("reason");
    QTest::newRow("missing file") << u"none.csv"_s << QByteArray() << QList<int>{0}
                                  << u"文本文件不存在。"_s;
    // A name with a folder part gets a message of its own, rather than being looked up outside the
    // folder.
    QTest::newRow("not a plain file name")
        << u"../t.csv"_s << QByteArray() << QList<int>{0} << u"数据表的文件名无效。"_s;
    // The header a,b has positions 0 and 1, so 2 is the first one outside.
    QTest::newRow("position past the header cells")
        << u"t.csv"_s << QByteArray() << QList<int>{2} << u"文本文件中没有这个字段。"_s;
    QTest::newRow("fixed-length file")
        << u"t.csv"_s << QByteArray("[t.csv]\nFormat=FixedLength\nCol1=A Text Width 2\n")
        << QList<int>{0} << u"不能读取定长格式文本文件的记录。"_s;
}

void TestRowReaders::textFailures()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, schema);
    QFETCH(QList<int>, columns);
    QTemporaryDir dir;
    // The same good file is written for all rows, so a failure comes from the name, the schema or
    // the columns under test.
    writeFile(dir, u"t.csv"_s, "a,b\n1,2\n");
    if (!schema.isEmpty())
        writeFile(dir, u"schema.ini"_s, schema);
    Collector collector;
    const RowsResult result = textRows(dir.path() + u'/', file, columns, collector.sink());
    QVERIFY(!result.opened);
    QTEST(result.error, "reason");
    QVERIFY(collector.rows.isEmpty());
}

void TestRowReaders::dbaseRows_data()
{
    // The name may come with or without the .dbf suffix; both forms appear below.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QList<int>>("columns");
    QTest::addColumn<qsizetype>("limit");
    QTest::addColumn<Rows>("expected");

    // A row number is the record's place in the file, deleted records counted: numbers 3 and 7 are
    // absent, not closed up. Empty date, logical and numeric fields give empty texts.
    QTest::newRow("GBK roster: deleted records left out, numeric, date and logical fields")
        << u"gen_roster"_s << QList<int>{0, 1, 2, 3, 4, 5} << qsizetype(0)
        << rows(
               {{u"1"_s, u"20230101"_s, u"张三"_s, u"初一1班"_s, u"2010/1/5"_s, u"True"_s,
                 u"1.5"_s},
                {u"2"_s, u"20230102"_s, u"李四"_s, u"初一1班"_s, QString(), u"False"_s, u"1.62"_s},
                {u"4"_s, u"20230103"_s, u"张三"_s, u"初一1班"_s, QString(), QString(), QString()},
                {u"5"_s, u"20230104"_s, QString(), u"初一2班"_s, u"2009/12/31"_s, u"True"_s,
                 u"1.55"_s},
                {u"6"_s, u"20230105"_s, u"王五"_s, u"3/2"_s, u"2010/1/1"_s, u"False"_s, u"12"_s},
                {u"8"_s, QString(), u"CON.jpg"_s, u"初一2班."_s, QString(), QString(), QString()}});
    QTest::newRow("a deleted record")
        << u"PEOPLE.DBF"_s << QList<int>{0, 1} << qsizetype(0)
        << rows({{u"1"_s, u"Alice"_s, u"1987/3/1"_s}, {u"2"_s, u"Bob"_s, u"1980/11/12"_s}});
    // The float is shown to 15 digits, and the line break at the end of the first memo is part of
    // its value.
    QTest::newRow("dBASE IV: numeric, date, logical, float, memo")
        << u"dbase_8b.dbf"_s << QList<int>{0, 1, 2, 3, 4, 5} << qsizetype(0)
        << rows(
               {{u"1"_s, u"One"_s, u"1"_s, u"1970/1/1"_s, u"True"_s, u"1.23456789012346"_s,
                 u"First memo\r\n"_s},
                {u"2"_s, u"Two"_s, u"2"_s, u"1970/12/31"_s, u"True"_s, u"2"_s, u"Second memo"_s},
                {u"3"_s, u"Three"_s, u"3"_s, u"1980/1/1"_s, QString(), u"3"_s, u"Thierd memo"_s},
                {u"4"_s, u"Four"_s, u"4"_s, u"1900/1/1"_s, QString(), u"4"_s, u"Fourth memo"_s},
                {u"5"_s, u"Five"_s, u"5"_s, u"1900/12/31"_s, QString(), u"5"_s, u"Fifth memo"_s},
                {u"6"_s, u"Six"_s, u"6"_s, u"1901/1/1"_s, QString(), u"6"_s, u"Sixth memo"_s},
                {u"7"_s, u"Seven"_s, u"7"_s, u"1999/12/31"_s, QString(), u"7"_s, u"Seventh memo"_s},
                {u"8"_s, u"Eight"_s, u"8"_s, u"1919/12/31"_s, QString(), u"8"_s, u"Eigth memo"_s},
                {u"9"_s, u"Nine"_s, u"9"_s, QString(), QString(), QString(), u"Nineth memo"_s},
                {u"10"_s, u"Ten records stored in this database"_s, u"10"_s, QString(), QString(),
                 u"0.1"_s, QString()}});
    QTest::newRow("Visual FoxPro memo, deleted record")
        << u"memotest.dbf"_s << QList<int>{0, 1, 2} << qsizetype(0)
        << rows({{u"1"_s, u"Alice"_s, u"1987/3/1"_s, u"Alice memo"_s},
                 {u"2"_s, u"Bob"_s, u"1980/11/12"_s, u"Bob memo"_s}});
    QTest::newRow("Visual FoxPro integer, currency, logical")
        << u"dbase_31.dbf"_s << QList<int>{0, 1, 5, 9} << qsizetype(2)
        << rows({{u"1"_s, u"1"_s, u"Chai"_s, u"18"_s, u"False"_s},
                 {u"2"_s, u"2"_s, u"Chang"_s, u"19"_s, u"False"_s}});
    QTest::newRow("Visual FoxPro varchar") << u"dbase_32.dbf"_s << QList<int>{0} << qsizetype(0)
                                           << rows({{u"1"_s, u"Bad Meets Evil"_s}});
    QTest::newRow("dBASE II") << u"dbase_02.dbf"_s << QList<int>{0, 1, 13} << qsizetype(2)
                              << rows({{u"1"_s, u"2"_s, u"Stegman"_s, u"6"_s},
                                       {u"2"_s, u"3"_s, u"Hemeryick"_s, u"5"_s}});
    // No code page is passed to dbfRows; the Cyrillic text comes out right only if the one named
    // in the file is used.
    QTest::newRow("code page from the language driver")
        << u"cp1251.dbf"_s << QList<int>{1} << qsizetype(1)
        << rows({{u"1"_s, u"амбулаторно-поликлиническое"_s}});
}

void TestRowReaders::dbaseRows()
{
    QFETCH(QString, file);
    QFETCH(QList<int>, columns);
    QFETCH(qsizetype, limit);
    QFETCH(Rows, expected);
    Collector collector{{}, limit};
    const RowsResult result = dbfRows(rowstest::data(u"dbf/"_s), file, columns, collector.sink());
    QVERIFY2(result.opened && result.error.isEmpty(), qPrintable(result.error));
    QCOMPARE(collector.rows, expected);
    // Counts the rows delivered, so deleted records are not included even though they use up row
    // numbers.
    QCOMPARE(result.rowsRead, expected.size());
}

// dBASE III memos have no length: they end at the first 1A byte.
void TestRowReaders::dbaseMemoEndsAtItsMark()
{
    Collector collector{{}, 1};
    const RowsResult result =
        dbfRows(rowstest::data(u"dbf/"_s), u"dbase_83"_s, {11}, collector.sink());
    QVERIFY(result.opened && result.error.isEmpty());
    // value() gives an empty default where a row or column is absent, so a failed reading ends in
    // a failed check instead of an index out of range.
    const QString memo = collector.rows.value(0).value(1);
    QVERIFY(memo.startsWith(u"Our Original assortment...a little taste of heaven"_s));
    QVERIFY(memo.endsWith(u"Milk chocolate squares, and Raspberry Blanc."_s));
    QCOMPARE(memo.size(), 524);
}

void TestRowReaders::dbaseFailures_data()
{
    QTest::addColumn<QString>("file");
    // Empty bytes mean that no file is written, which makes the missing-file case.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<int>>("columns");
    QTest::addColumn<bool>("opened");
    QTest::addColumn<qsizetype>("rowsBefore");
    QTest::addColumn<QString>("reason");
    const QByteArray roster = rowstest::readFile(rowstest::data(u"dbf/gen_roster.dbf"_s));
    QTest::newRow("missing file") << u"none"_s << QByteArray() << QList<int>{0} << false
                                  << qsizetype(0) << u"dBASE文件不存在。"_s;
    // The roster has positions 0 to 5.
    QTest::newRow("position past the fields") << u"roster.dbf"_s << roster << QList<int>{6} << false
                                              << qsizetype(0) << u"dBASE文件中没有这个字段。"_s;
    // The table is copied into the temporary folder without its memo file. Position 5 is the memo
    // field, and the lack is reported before any row is read.
    QTest::newRow("memo file missing")
        << u"dbase_8b.dbf"_s << rowstest::readFile(rowstest::data(u"dbf/dbase_8b.dbf"_s))
        << QList<int>{5} << false << qsizetype(0)
        << u"找不到或无法读取dBASE表的备注文件（.dbt或.fpt），它应与.dbf文件放在一起。"_s;
    // The header is whole, so the file opens. Cutting 20 bytes damages record 8, the last one,
    // after records 1, 2, 4, 5 and 6 have been delivered: five rows before the error.
    QTest::newRow("file cut in the last record")
        << u"roster.dbf"_s << roster.first(roster.size() - 20) << QList<int>{1} << true
        << qsizetype(5) << u"文件已损坏：dBASE文件不完整，缺少后面的记录。"_s;
}

void TestRowReaders::dbaseFailures()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);
    QFETCH(QList<int>, columns);
    QFETCH(bool, opened);
    QFETCH(qsizetype, rowsBefore);
    QTemporaryDir dir;
    if (!bytes.isEmpty())
        writeFile(dir, file, bytes);
    Collector collector;
    const RowsResult result = dbfRows(dir.path() + u'/', file, columns, collector.sink());
    QCOMPARE(result.opened, opened);
    QTEST(result.error, "reason");
    QCOMPARE(result.rowsRead, rowsBefore);
    // The rows delivered before a failure stay with the caller and agree with rowsRead.
    QCOMPARE(collector.rows.size(), rowsBefore);
}

void TestRowReaders::sinkStopsTheReading()
{
    // Wraps the three readers in one signature, so that the same checks on stopping apply to each.
    for (const auto& read : std::initializer_list<std::function<RowsResult(const RowSink&)>>{
             [](const RowSink& sink) {
                 return mdbRows(rowstest::data(u"mdb/testIndexCodesV1997.mdb"_s), u"Table1"_s, {},
                                {0}, sink);
             },
             [](const RowSink& sink) {
                 return textRows(rowstest::data(u"text/"_s), u"gen_roster_gbk.csv"_s, {0}, sink);
             },
             [](const RowSink& sink) {
                 return dbfRows(rowstest::data(u"dbf/"_s), u"gen_roster"_s, {0}, sink);
             }}) {
        // The sink stores the second row and then returns false, so that row counts as read and no
        // third may follow.
        Collector collector{{}, 2};
        const RowsResult result = read(collector.sink());
        // Stopping at the sink's wish is not a failure: error stays empty, and only stopped tells
        // it from a reading that reached the end.
        QVERIFY(result.opened && result.error.isEmpty());
        QVERIFY(result.stopped);
        QCOMPARE(result.rowsRead, 2);
        QCOMPARE(collector.rows.size(), 2);
    }
}

QTEST_GUILESS_MAIN(TestRowReaders)
#include "tst_rowreaders.moc"
