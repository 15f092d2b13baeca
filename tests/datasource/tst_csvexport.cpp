// A table saved as a .csv file for the capture program: the records as written, the names
// the Text driver reads, the refusals, and real workbooks and Access databases saved and
// read back through the probe.

#include "datasource/csvexport.h"
#include "datasource/probesourcereader.h"
#include "datasource/sourcekinds.h"
#include "probetest.h"
#include "scriptedsourcereader.h"
#include "settings/gbk.h"
#include "testfiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace lumacard;
using Row = ScriptedSourceReader::Row;
using Rows = QList<QStringList>; // each: the row number, then the values

namespace {

// The letters run a to z and start over, so a shorter name is the beginning of any longer one:
// longName(64) is longName(65) without its last letter, which the test of long field names counts
// on.
QString longName(qsizetype length)
{
    QString name;
    for (qsizetype i = 0; i < length; ++i)
        name += QChar(char16_t(u'a' + i % 26));
    return name;
}

// Text that GBK cannot hold turns into a marker, so a mistake in an expected text shows up as a
// failed comparison and not as an access to an empty optional.
QByteArray gbkBytes(const QString& text)
{
    return gbk::encode(text).value_or("<not GBK>");
}

// Every row of the table with every field, through the reader.
Rows allRows(const SourceReader& reader, const Source& source, const TableRef& table,
             qsizetype fieldCount, QString* failure)
{
    // The reader takes the wanted fields by position, from 0; here that is all of them in their
    // own order.
    QList<int> positions;
    for (int i = 0; i < fieldCount; ++i)
        positions.append(i);
    Rows rows;
    // The 0 is the row limit. The callers need the whole table, the one of 70,000 rows too, so it
    // must not cut the reading short.
    const auto read = reader.rows(source, table, positions, 0,
                                  [&](qint64 row, const QStringList& values) {
                                      // The row number goes in front as text, so comparing two
                                      // rows compares their numbering along with their values.
                                      rows.append(QStringList{QString::number(row)} + values);
                                      return true;
                                  },
                                  {});
    *failure = read.failureText();
    return rows;
}

} // namespace

// Qt Test calls init() and cleanup() around every test function and around each of its data rows.
// The tests share one directory and count on finding it empty, and each one scripts its own
// reader; only the probe reader, which is const, serves them all.
class TestCsvExport : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void recordsAreQuotedWhereNeeded_data();
    void recordsAreQuotedWhereNeeded();
    void namesAreTheTextDriversNames_data();
    void namesAreTheTextDriversNames();
    void fileGoesBesideTheOriginal_data();
    void fileGoesBesideTheOriginal();

    void writesGbkWithTheFieldNamesFirst();
    void valuesOutsideGbkStopItNamed();
    void existingFileIsReplacedOnlyWhenAllowed();
    void tablesItCannotSaveAreRefusedBeforeReading();
    void cancelFailureOrFullDiskLeavesNothing_data();
    void cancelFailureOrFullDiskLeavesNothing();

    void savedTablesReadBackAsTheyWere_data();
    void savedTablesReadBackAsTheyWere();
    void namesOutsideGbkAreRefusedThroughTheProbe_data();
    void namesOutsideGbkAreRefusedThroughTheProbe();

private:
    QString copyOf(const QString& fixture, const QString& as);

    // One directory for the whole run. Several tests compare its complete listing, so a file left
    // behind by one would fail the next.
    QTemporaryDir m_dir;
    std::unique_ptr<ScriptedSourceReader> m_reader; // a new one for each test
    const ProbeSourceReader m_probe{{probetest::realProbe()}};
};

void TestCsvExport::init()
{
    // A failure here keeps Qt Test from running the test function, which could do nothing useful
    // without the directory.
    QVERIFY(m_dir.isValid());
    m_reader = std::make_unique<ScriptedSourceReader>();
}

void TestCsvExport::cleanup()
{
    // Lifts the limit that the full-disk rows set. It is done here and not at the end of that
    // test, because a failed QCOMPARE returns from the test at once while cleanup() still runs.
    testing::setDiskSpaceForTesting(-1);
    for (const QString& name : testing::entries(m_dir.path()))
        QFile::remove(m_dir.filePath(name));
}

QString TestCsvExport::copyOf(const QString& fixture, const QString& as)
{
    QString path = m_dir.filePath(as);
    // QFile::copy does not overwrite, so it needs the empty directory that cleanup() leaves. A
    // failed copy only warns here; the caller then fails at its first reading of the file.
    if (!QFile::copy(probetest::dataDir() + u'/' + fixture, path))
        qWarning("cannot copy %s", qPrintable(fixture));
    // The copy gets fixed permissions, so it can be read and written by its owner even where the
    // fixtures are kept read-only.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    return path;
}

void TestCsvExport::recordsAreQuotedWhereNeeded_data()
{
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<QString>("record");
    QTest::newRow("plain") << QStringList{u"学号"_s, u"张三"_s, u"3.5"_s} << u"学号,张三,3.5\r\n"_s;
    QTest::newRow("a comma") << QStringList{u"a,b"_s, u"c"_s} << u"\"a,b\",c\r\n"_s;
    // Each quote inside is doubled and a pair goes around the value. A value that is one quote
    // therefore becomes four: the opening one, the doubled one and the closing one.
    QTest::newRow("quotes doubled")
        << QStringList{u"say \"hi\""_s, u"\""_s} << u"\"say \"\"hi\"\"\",\"\"\"\"\r\n"_s;
    QTest::newRow("line breaks kept as they are")
        << QStringList{u"a\r\nb"_s, u"c\nd"_s, u"e\rf"_s} << u"\"a\r\nb\",\"c\nd\",\"e\rf\"\r\n"_s;
    // A tab calls for quotes although the comma is the separator.
    QTest::newRow("a tab") << QStringList{u"a\tb"_s} << u"\"a\tb\"\r\n"_s;
    // Only blanks at an end call for quotes, and the full-width space U+3000 counts as one. The
    // blank inside the last value, "a b", does not.
    QTest::newRow("blanks at the ends") << QStringList{u" 空格 "_s, u"x "_s, u"\u3000y"_s, u"a b"_s}
                                        << u"\" 空格 \",\"x \",\"\u3000y\",a b\r\n"_s;
    // Empty values are written as nothing between the commas, so three of them give two commas.
    QTest::newRow("empty values") << QStringList{QString(), QString(), QString()} << u",,\r\n"_s;
    // By the same rule a single empty value would leave a bare line end, which looks like a blank
    // line and not like a record. It is the one empty value that gets quotes.
    QTest::newRow("one empty value is no blank line") << QStringList{QString()} << u"\"\"\r\n"_s;
    QTest::newRow("a quote inside only") << QStringList{u"5'10\""_s} << u"\"5'10\"\"\"\r\n"_s;
}

void TestCsvExport::recordsAreQuotedWhereNeeded()
{
    QFETCH(QStringList, values);
    QTEST(csvRecord(values), "record");
}

void TestCsvExport::namesAreTheTextDriversNames_data()
{
    QTest::addColumn<QStringList>("fields");
    // The pairs are laid out flat in one list, and fields that keep their names do not appear in
    // it.
    QTest::addColumn<QStringList>("renamed"); // name, then the name read
    // A # that is already in a name is left as it is, so this field is not reported.
    QTest::newRow("none changes") << QStringList{u"学号"_s, u"姓名"_s, u"E#Mail"_s}
                                  << QStringList();
    // The dot is read as #, and only the field that changes is listed.
    QTest::newRow("a dot") << QStringList{u"学号"_s, u"E.Mail"_s}
                           << QStringList{u"E.Mail"_s, u"E#Mail"_s};
    // 64 characters still fit. The name of 65 loses its last letter, which makes it equal to
    // longName(64), the name of the field before it.
    QTest::newRow("over 64 characters")
        << QStringList{longName(64), longName(65)} << QStringList{longName(65), longName(64)};
    // Ordinary blanks are dropped at both ends, but a leading U+3000 stays part of a name. That
    // differs from the quoting of values, where U+3000 counts as a blank.
    QTest::newRow("blanks at the ends")
        << QStringList{u" 空格 "_s, u"\u3000全角"_s} << QStringList{u" 空格 "_s, u"空格"_s};
    // Nothing is left of this name once its blanks are gone, so the field is read by its position
    // counted from 1: the second field becomes F2.
    QTest::newRow("only a tab") << QStringList{u"a"_s, u"\t"_s} << QStringList{u"\t"_s, u"F2"_s};
}

void TestCsvExport::namesAreTheTextDriversNames()
{
    QFETCH(QStringList, fields);
    QStringList renamed;
    // Flattens each pair into the form of the "renamed" column, in the order in which renamedInCsv
    // gives them.
    for (const RenamedField& field : renamedInCsv(fields))
        renamed << field.name << field.readAs;
    QTEST(renamed, "renamed");
}

void TestCsvExport::fileGoesBesideTheOriginal_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("csv");
    QTest::newRow("xlsx") << u"/d/名单.xlsx"_s << u"/d/名单.csv"_s;
    // The whole extension is replaced, and the new one is lower case whatever the old one was.
    QTest::newRow("upper case") << u"/d/NAMES.XLSX"_s << u"/d/NAMES.csv"_s;
    // Only the last extension goes: "a.b" stays, and so does the dot in the folder's name.
    QTest::newRow("dots in the name") << u"/d.x/a.b.accdb"_s << u"/d.x/a.b.csv"_s;
    QTest::newRow("relative") << u"名单.xlsx"_s << u"名单.csv"_s;
    // With no extension to replace, .csv is added to the name.
    QTest::newRow("no extension") << u"/d/名单"_s << u"/d/名单.csv"_s;
}

void TestCsvExport::fileGoesBesideTheOriginal()
{
    QFETCH(QString, path);
    QTEST(csvFileBeside(path), "csv");
}

void TestCsvExport::writesGbkWithTheFieldNamesFirst()
{
    // No such workbook exists in the directory. The rows come from the scripted reader, and the
    // path only has to reach it unchanged.
    const Source source{SourceKind::OpenXmlWorkbook, m_dir.filePath(u"名单.xlsx"_s), {}, {}};
    // The numbers are the sheet's rows, so the first record is row 2, below the header. The last
    // value of row 3 is null and has to come out as an empty field.
    m_reader->expectRows({{2, {u"1"_s, u"张三"_s, u"a,b"_s}}, {3, {u"2"_s, u"李四"_s, {}}}});
    const QString target = m_dir.filePath(u"名单.csv"_s);
    const CsvExportResult result =
        exportCsv(*m_reader, {source, {1, u"学生$"_s}, {u"学号"_s, u"姓名"_s, u"备注"_s}, target});
    QCOMPARE(result.end, CsvExportEnd::Written);
    // Records only; the line with the field names is not counted.
    QCOMPARE(result.rows, 2);
    QCOMPARE(testing::readFile(target),
             gbkBytes(u"学号,姓名,备注\r\n1,张三,\"a,b\"\r\n2,李四,\r\n"_s));
    // The finished file is alone in the directory, so nothing temporary was left beside it.
    QCOMPARE(testing::entries(m_dir.path()), QStringList{u"名单.csv"_s});

    // The table is read once, with every field in its order and with 0 as the limit.
    const auto calls = m_reader->calls();
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls[0].source.path, source.path);
    QCOMPARE(calls[0].table.number, 1);
    QCOMPARE(calls[0].positions, (QList<int>{0, 1, 2}));
    QCOMPARE(calls[0].limit, 0);
}

// Far apart, in pieces that are encoded and written apart; every such value is counted, the
// first five are named by row and field, and nothing is written.
void TestCsvExport::valuesOutsideGbkStopItNamed()
{
    // The target exists already and the request below allows replacing it, so the refusal can only
    // come from the values, and the old content shows whether anything was written over it.
    const QString target = testing::writeFile(m_dir, u"名单.csv"_s, "earlier copy");
    QList<Row> rows;
    // Rows 2 to 6001 make 6000 records. The unwritable values sit in rows 3000, 4000 and 6001, the
    // last one in the very last record.
    for (int i = 2; i <= 6001; ++i) {
        QStringList values{QString::number(i), u"学生%1"_s.arg(i), u"一段说明文字"_s};
        if (i == 3000 || i == 6001)
            values[1] = u"王\U0001F600"_s;
        if (i == 4000)
            values[2] = u"क"_s;
        rows.append({i, values});
    }
    m_reader->expectRows(rows);
    // The second field's name has an ä, which GBK lacks, so the header line alone is enough to
    // stop the export.
    const QStringList fields{u"学号"_s, u"Användare"_s, u"说明"_s};
    const CsvExportResult result =
        exportCsv(*m_reader, {{SourceKind::Access, m_dir.filePath(u"名单.accdb"_s), {}, {}},
                              {1, u"T"_s},
                              fields,
                              target,
                              true});
    QCOMPARE(result.end, CsvExportEnd::NotGbk);
    // The reading goes on to the end after the first unwritable text, since only then is the count
    // complete: one field name and three values make 4.
    QCOMPARE(result.rows, 6000);
    QCOMPARE(result.unwritableCount, 4);
    QCOMPARE(result.unwritable.size(), 4);
    const auto named = [](const UnwritableValue& v) {
        return u"%1 %2 %3"_s.arg(QString::number(v.row), v.field, v.value);
    };
    // A field name is reported as row 0, with the name standing both as the field and as the
    // value.
    QCOMPARE(named(result.unwritable[0]), u"0 Användare Användare"_s);
    QCOMPARE(named(result.unwritable[1]), u"3000 Användare 王\U0001F600"_s);
    QCOMPARE(named(result.unwritable[2]), u"4000 说明 क"_s);
    QCOMPARE(named(result.unwritable[3]), u"6001 Användare 王\U0001F600"_s);
    QCOMPARE(testing::readFile(target), QByteArray("earlier copy"));
    QCOMPARE(testing::entries(m_dir.path()), QStringList{u"名单.csv"_s});

    // Rows 2 to 9 hold one unwritable value each. All 8 are counted but only the first five are
    // kept, rows 2 to 6, so the last example is row 6. The field name "a" can be written and takes
    // no place among them.
    QList<Row> many;
    for (int i = 2; i <= 9; ++i)
        many.append({i, {u"\U0001F600"_s}});
    m_reader->expectRows(many);
    const CsvExportResult counted = exportCsv(
        *m_reader, {{SourceKind::Access, {}, {}, {}}, {1, u"T"_s}, {u"a"_s}, target, true});
    QCOMPARE(counted.unwritableCount, 8);
    QCOMPARE(counted.unwritable.size(), kMaxUnwritableExamples);
    QCOMPARE(counted.unwritable.last().row, 6);
}

void TestCsvExport::existingFileIsReplacedOnlyWhenAllowed()
{
    const QString target = testing::writeFile(m_dir, u"名单.csv"_s, "someone else's list");
    // The request leaves out replaceExisting, so this also checks that an existing file is not
    // replaced by default.
    CsvExport request{{SourceKind::Access, {}, {}, {}}, {1, u"T"_s}, {u"a"_s}, target};
    QCOMPARE(exportCsv(*m_reader, request).end, CsvExportEnd::TargetExists);
    // The existing file is noticed before the table is read, so a refusal costs no reading.
    QVERIFY(m_reader->calls().isEmpty());
    QCOMPARE(testing::readFile(target), QByteArray("someone else's list"));

    // The same request passes once replacing is allowed, which shows that the flag alone made the
    // difference.
    request.replaceExisting = true;
    m_reader->expectRows({{1, {u"x"_s}}});
    QCOMPARE(exportCsv(*m_reader, request).end, CsvExportEnd::Written);
    QCOMPARE(testing::readFile(target), QByteArray("a\r\nx\r\n"));
}

void TestCsvExport::tablesItCannotSaveAreRefusedBeforeReading()
{
    const QString target = m_dir.filePath(u"名单.csv"_s);
    CsvExport request{{SourceKind::Access, {}, {}, {}}, {1, u"T"_s}, {}, target};
    QCOMPARE(exportCsv(*m_reader, request).end, CsvExportEnd::NoFields);
    // Exactly kMaxCsvFields fields, the largest number that is still accepted.
    for (int i = 0; i < kMaxCsvFields; ++i)
        request.fields.append(u"F%1"_s.arg(i));
    // A table without records is no error: the export ends as Written, with only the field names
    // to write.
    m_reader->expectRows({});
    QCOMPARE(exportCsv(*m_reader, request).end, CsvExportEnd::Written);
    request.fields.append(u"one too many"_s);
    // The export just above left a file at the target. Allowing its replacement makes the number
    // of fields the only reason left for a refusal.
    request.replaceExisting = true;
    QCOMPARE(exportCsv(*m_reader, request).end, CsvExportEnd::TooManyFields);
    // The one call belongs to the export that was written; neither refusal reached the reader.
    QCOMPARE(m_reader->calls().size(), 1);
}

void TestCsvExport::cancelFailureOrFullDiskLeavesNothing_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("existing");
    QTest::addColumn<CsvExportEnd>("end");
    // Each of the three ways to end early runs with and without a file at the target, six rows in
    // all. The suffix keeps their names apart.
    for (const bool existing : {false, true}) {
        const char* suffix = existing ? ", a file there before" : "";
        QTest::addRow("cancelled part way%s", suffix)
            << u"cancel"_s << existing << CsvExportEnd::Cancelled;
        QTest::addRow("the reading broke off%s", suffix)
            << u"fail"_s << existing << CsvExportEnd::ReadFailed;
        QTest::addRow("a full disk%s", suffix)
            << u"full"_s << existing << CsvExportEnd::WriteFailed;
    }
}

// Past the first pieces, which are written by then: the target is as it was, and no
// temporary file stays beside it.
void TestCsvExport::cancelFailureOrFullDiskLeavesNothing()
{
    QFETCH(QString, how);
    QFETCH(bool, existing);
    const QString target = m_dir.filePath(u"名单.csv"_s);
    if (existing)
        testing::writeFile(target, "before");
    QList<Row> rows;
    // 19,998 records with 28 bytes of GBK text each, besides the number, the comma and the line
    // end, come to roughly 700,000 bytes. That is far more than the disk space set below.
    for (int i = 2; i < 20000; ++i)
        rows.append({i, {QString::number(i), u"一段说明文字，把文件撑过几段"_s}});
    // Only the "fail" rows give the reader a failure text; with the others it would deliver every
    // row.
    m_reader->expectRows(rows, how == u"fail" ? std::optional(u"文件已损坏"_s) : std::nullopt);
    CancelFlag cancel;
    ReadingControl control;
    control.cancel = &cancel;
    control.progress = [&](const ReadingProgress& progress) {
        // Cancels about three quarters of the way through. The comparison is exact, so the test
        // needs a progress report at 15000; if the reports came at steps that miss this number,
        // nothing would be cancelled and the export would end as Written.
        if (how == u"cancel" && progress.done == 15000)
            cancel.cancel();
    };
    // Set just before the export, after the earlier file has been put in place; cleanup() takes
    // the limit away again.
    if (how == u"full")
        testing::setDiskSpaceForTesting(100000);
    const CsvExportResult result = exportCsv(
        *m_reader,
        {{SourceKind::Access, {}, {}, {}}, {1, u"T"_s}, {u"学号"_s, u"说明"_s}, target, existing},
        control);
    QTEST(result.end, "end");
    // The reader's own text has to arrive unchanged, as it is what explains the failure.
    if (how == u"fail")
        QCOMPARE(result.readFailure, u"文件已损坏"_s);
    if (how == u"full")
        QCOMPARE(result.writeFailure.kind, FileFailure::Kind::DiskFull);
    // Either the earlier file alone or nothing at all.
    QCOMPARE(testing::entries(m_dir.path()), existing ? QStringList{u"名单.csv"_s} : QStringList());
    if (existing)
        QCOMPARE(testing::readFile(target), QByteArray("before"));
}

void TestCsvExport::savedTablesReadBackAsTheyWere_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("table"); // Access: the name; workbooks: the sheet's number
    QTest::addColumn<QString>("password");
    QTest::newRow("LibreOffice workbook: text, numbers, dates, a blank-edged name")
        << u"xlsx/lo_roster.xlsx"_s << u"1"_s << QString();
    QTest::newRow("openpyxl workbook") << u"xlsx/openpyxl_roster.xlsx"_s << u"1"_s << QString();
    QTest::newRow("shared strings of several blocks")
        << u"xlsx/openpyxl_roster.xlsx"_s << u"2"_s << QString();
    QTest::newRow("a sheet whose name needs quotes, a gap in its header")
        << u"xlsx/lo_roster.xlsx"_s << u"6"_s << QString();
    QTest::newRow("inline strings, a line break in a name")
        << u"xlsx/hand_cells.xlsx"_s << u"1"_s << QString();
    QTest::newRow("70,000 rows") << u"xlsx/openpyxl_long.xlsx"_s << u"1"_s << QString();
    QTest::newRow("Access 2007") << u"mdb/linkerTestV2007.accdb"_s << u"Table1"_s << QString();
    QTest::newRow("Access 2010, quotes and commas in names")
        << u"mdb/badDb.accdb"_s << u"Tab>\"e@ll/a'2;*,"_s << QString();
    QTest::newRow("Access 2010, several types") << u"mdb/badDb.accdb"_s << u"Sample"_s << QString();
}

// Saved, then read through the probe as the window reads the new file: the fields by the
// names the Text driver gives them, and every row with the same values.
void TestCsvExport::savedTablesReadBackAsTheyWere()
{
    QFETCH(QString, fixture);
    QFETCH(QString, table);
    QFETCH(QString, password);
    // The copy keeps the fixture's suffix under a new Chinese name, and csvFileBeside then puts
    // the target next to it as 名单.csv.
    const QString original = copyOf(fixture, u"名单."_s + QFileInfo(fixture).suffix());
    const QByteArray originalBytes = testing::readFile(original);
    Source source = sourceForFile(original, PathStyle::Posix);
    source.password = password;
    // Workbooks find a table by the number of its sheet, Access by its name. The "table" column is
    // therefore turned into a number only for the first sort; with Access the number is 1 and the
    // name does the work.
    const bool numbered = describe(source.kind).store == TableStore::Numbered;
    const TableRef ref = numbered ? TableRef{table.toInt(), {}} : TableRef{1, table};

    const Outcome<QStringList> fields = m_probe.fieldNames(source, ref, {});
    QVERIFY2(fields.ok(), qPrintable(fields.failureText()));
    QVERIFY(!fields.value().isEmpty());
    QString failure;
    // Read before the export, through the same reader, so that the saved file is compared with
    // what the original gives and not with a list kept by hand.
    const Rows rows = allRows(m_probe, source, ref, fields.value().size(), &failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    const QString target = csvFileBeside(original);
    const CsvExportResult result = exportCsv(m_probe, {source, ref, fields.value(), target});
    QCOMPARE(result.end, CsvExportEnd::Written);
    QCOMPARE(result.rows, rows.size());
    // Saving must leave the original untouched, byte for byte.
    QCOMPARE(testing::readFile(original), originalBytes);

    // Fields that renamedInCsv does not list keep their names; the others are swapped in place, so
    // the order stays that of the table.
    QStringList expectedNames = fields.value();
    for (const RenamedField& renamed : renamedInCsv(fields.value()))
        expectedNames.replace(expectedNames.indexOf(renamed.name), renamed.readAs);
    const Source csv = sourceForFile(target, PathStyle::Posix);
    // A .csv file is opened as its folder, with the file as the table in it. That is why the
    // reference below takes its name from tableFile.
    QCOMPARE(csv.kind, SourceKind::TextFolder);
    const TableRef csvTable{1, csv.tableFile};
    // A failed reading becomes an empty list here. It cannot pass for a match, since the fields
    // were checked above not to be empty.
    QCOMPARE(m_probe.fieldNames(csv, csvTable, {}).valueOr({}), expectedNames);
    Rows readBack = allRows(m_probe, csv, csvTable, expectedNames.size(), &failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // The text file's rows count from its header line, a workbook's from the sheet's row 1,
    // an Access table's records from 1.
    if (!numbered) {
        // The first record of an Access table is row 1, but in the text file it is row 2, below
        // the header. Taking 1 off makes them agree; workbook rows match as they are.
        for (QStringList& row : readBack)
            row[0] = QString::number(row[0].toLongLong() - 1);
    }
    // Has to come before the loop, which uses the same index for both lists.
    QCOMPARE(readBack.size(), rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i)
        QCOMPARE(readBack[i], rows[i]);
}

void TestCsvExport::namesOutsideGbkAreRefusedThroughTheProbe_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("named"); // row, field, value of each example
    // Four field names and one value make five examples, as many as an export keeps. The names
    // come first, as row 0, and the value from record 1 takes the last place.
    QTest::newRow("Devanagari and superscripts in field names, then in a value")
        << u"mdb/badDb.accdb"_s << u"noroman"_s
        << QStringList{u"0"_s,
                       u"q3¹²³¼½¾ß€Ð×ÝÞðýþäüöß"_s,
                       u"q3¹²³¼½¾ß€Ð×ÝÞðýþäüöß"_s,
                       u"0"_s,
                       u"किआओ"_s,
                       u"किआओ"_s,
                       u"0"_s,
                       u"123 किआओ"_s,
                       u"123 किआओ"_s,
                       u"0"_s,
                       u"чаоЋаоদেশкишварहॅलो ζήτω για Ελλάδα"_s,
                       u"чаоЋаоদেশкишварहॅलो ζήτω για Ελλάδα"_s,
                       u"1"_s,
                       u"किआओ"_s,
                       u"किआओ"_s};
    // One unwritable field name is enough to refuse the table, with no unwritable value reported.
    QTest::newRow("a Swedish name") << u"mdb/odbcLinkerTestV2007.accdb"_s << u"Lokal"_s
                                    << QStringList{u"0"_s, u"Användare"_s, u"Användare"_s};
}

void TestCsvExport::namesOutsideGbkAreRefusedThroughTheProbe()
{
    QFETCH(QString, fixture);
    QFETCH(QString, table);
    const QString original = copyOf(fixture, u"名单.accdb"_s);
    const QByteArray originalBytes = testing::readFile(original);
    const Source source = sourceForFile(original, PathStyle::Posix);
    const Outcome<QStringList> fields = m_probe.fieldNames(source, {1, table}, {});
    QVERIFY2(fields.ok(), qPrintable(fields.failureText()));
    const CsvExportResult result =
        exportCsv(m_probe, {source, {1, table}, fields.value(), csvFileBeside(original)});
    QCOMPARE(result.end, CsvExportEnd::NotGbk);
    // Laid out flat, three texts for each example, to match the "named" column.
    QStringList named;
    for (const UnwritableValue& value : result.unwritable)
        named << QString::number(value.row) << value.field << value.value;
    QTEST(named, "named");
    // The refused export leaves neither a .csv file nor a temporary one beside the database.
    QCOMPARE(testing::entries(m_dir.path()), QStringList{u"名单.accdb"_s});
    QCOMPARE(testing::readFile(original), originalBytes);
}

// The tests need only a QCoreApplication, no windows. The .moc file is included below because the
// Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestCsvExport)
#include "tst_csvexport.moc"
