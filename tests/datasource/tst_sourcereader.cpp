// The probe-backed source reader: what reaches the probe, the rules it applies to the
// probe's answers, and its readings of real files.

#include "datasource/probeclient.h"
#include "datasource/probeprotocol.h"
#include "datasource/probesourcereader.h"
#include "datasource/sourcekinds.h"
#include "probetest.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <future>

using namespace Qt::StringLiterals;
using namespace lumacard;

namespace {

using Rows = QList<QStringList>; // each: the row number, then the values

// A sink that collects rows, and stops after stopAfter of them when that is above 0.
struct Collector
{
    // Each entry is one column longer than the positions asked for, because the row number comes
    // first as text.
    Rows rows;
    qsizetype stopAfter = 0;
    // The returned function holds a pointer to this Collector, so the Collector must stay where it
    // is until the reading has ended.
    RowSink sink()
    {
        // Returning false asks the reading to stop. The row is stored before the test, so with
        // stopAfter = 3 the third row is kept: 1 < 3 and 2 < 3 go on, 3 < 3 stops.
        return [this](qint64 row, const QStringList& values) {
            rows.append(QStringList{QString::number(row)} + values);
            return stopAfter == 0 || rows.size() < stopAfter;
        };
    }
};

// Makes the fake probe give this listing to whatever it is asked next. It replaces the echo mode
// that init() has set.
void fakeTables(const TablesResult& tables)
{
    probetest::fakeAnswer(probeprotocol::encodeTables(tables));
}

// The row counts as opened and has no error text, so whatever is missing from the result
// afterwards was cut by the reader.
void fakeHeaderRow(const QStringList& cells)
{
    probetest::fakeAnswer(probeprotocol::encodeHeaderRow({true, {}, cells}));
}

// Gives F01, F02 and so on. The number is padded to two digits and grows beyond that, so the
// hundredth name is F100; a count of 0 gives an empty list.
QStringList numbered(int count)
{
    QStringList names;
    for (int i = 1; i <= count; ++i)
        names.append(u"F%1"_s.arg(i, 2, 10, QChar(u'0')));
    return names;
}

// The value as a file name. Windows forbids some characters in names and drops blanks
// at their end: there those characters become '_' and an extension ends the name.
QString fileNameOf(QString value)
{
    // A slash would make the rest of the value a file in another folder. On Windows the bar put
    // here is itself forbidden and becomes '_' in the loop below.
    value.replace(u'/', u'|');
#ifdef Q_OS_WIN
    // Characters below the blank are control characters: the value "a\nb" becomes the name
    // "a_b.mdb".
    for (QChar& c : value) {
        if (c < u' ' || u"<>:\"\\|?*"_s.contains(c))
            c = u'_';
    }
    // With the extension last, "trail " becomes "trail .mdb" and its blank is no longer at the
    // end, where Windows would drop it.
    value += u".mdb"_s;
#endif
    return value;
}

// Takes a path relative to the test data folder, such as "mdb/empty.mdb". It does not check that
// the file exists, and several tests name a missing one on purpose.
QString fixture(const QString& file)
{
    return probetest::dataDir() + u'/' + file;
}

// Column letters as spreadsheets number them; 0 for what names no column.
static_assert(columnNumber(u"A") == 1);
// These are checked while compiling, so columnNumber() has to stay constexpr and a wrong result
// breaks the build instead of a test run.
static_assert(columnNumber(u"B") == 2);
static_assert(columnNumber(u"Z") == 26);
// Letters are digits of base 26 without a zero: AA is 1 * 26 + 1 = 27, AD is 26 + 4 = 30 and ZZ is
// 26 * 26 + 26 = 702.
static_assert(columnNumber(u"AA") == 27);
static_assert(columnNumber(u"AD") == 30);
static_assert(columnNumber(u"AZ") == 52);
static_assert(columnNumber(u"BA") == 53);
static_assert(columnNumber(u"ZZ") == 702);
// 24 * 676 + 6 * 26 + 4 = 16384.
static_assert(columnNumber(u"XFD") == 16384);
static_assert(columnNumber(u"ab") == 28); // lower case
static_assert(columnNumber(QStringView()) == 0);
static_assert(columnNumber(u"A1") == 0); // a cell name
static_assert(columnNumber(u"12") == 0);
// The same arithmetic would give 18279 here; the result is 0 because names of more than three
// letters are refused.
static_assert(columnNumber(u"AAAA") == 0); // four letters

} // namespace

// Tests ProbeSourceReader from two sides. With m_fake the probe's part is scripted, which shows
// what the reader sends, what it refuses to send and how it treats an answer. With m_real the same
// calls go through the real probe to fixture files, and the expected values are the contents of
// those files. Both readers are const and shared by the tests; what varies between tests is the
// environment the probe inherits, set up by init() and taken down by cleanup().
class TestSourceReader : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void extensionDecidesTheKind_data();
    void extensionDecidesTheKind();
    void captureProgramReadsItsOwnKinds_data();
    void captureProgramReadsItsOwnKinds();

    void valuesReachTheProbeExactly_data();
    void valuesReachTheProbeExactly();
    void eachKindReadsWithItsCommand();
    void probeTakesEachRequestAsItWasMade_data();
    void probeTakesEachRequestAsItWasMade();
    void listingKeepsTheNamesAnswered_data();
    void listingKeepsTheNamesAnswered();
    void headerRowEndsAtTheFirstBlankCell_data();
    void headerRowEndsAtTheFirstBlankCell();
    void failuresCarryTheirReason();
    void faultyProbeGivesItsReason_data();
    void faultyProbeGivesItsReason();

    void accessListingOfRealDatabases_data();
    void accessListingOfRealDatabases();
    void workbookListingOfRealFiles_data();
    void workbookListingOfRealFiles();
    void accessFieldsOfRealDatabases_data();
    void accessFieldsOfRealDatabases();
    void textAndDbaseFieldsOfRealFiles_data();
    void textAndDbaseFieldsOfRealFiles();
    void headerRowsOfARealWorkbook_data();
    void headerRowsOfARealWorkbook();
    void openXmlWorkbooksOfRealFiles_data();
    void openXmlWorkbooksOfRealFiles();
    void hostileArchivesEndWithTheirMessage_data();
    void hostileArchivesEndWithTheirMessage();
    void damagedDatabasesListTheirTables();
    void readsOnAWorkerThread();

    void rowsOfRealFiles_data();
    void rowsOfRealFiles();
    void rowsReachTheProbeExactly();
    void rowsStopAtTheLimitOrWhenTheSinkSays();
    void rowsFaultsGiveAFailure_data();
    void rowsFaultsGiveAFailure();
    void rowsCancelledPartWay();
    void previewsReadAsTheirParts_data();
    void previewsReadAsTheirParts();
    void previewIsOneProbeRun();

private:
    // The folder and all that the tests write into it are removed when the test object is
    // destroyed. Tests share it, so names written there must not clash.
    QTemporaryDir m_dir;
    QString m_file; // an empty file, for the readings that want one to exist
    const ProbeSourceReader m_fake{{probetest::fakeProbe()}};
    const ProbeSourceReader m_real{{probetest::realProbe()}};
};

// Runs once before the other tests; if a check fails here, Qt Test runs none of them. The folder
// is checked first because the file is made inside it.
void TestSourceReader::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_file = m_dir.filePath(u"a b.mdb"_s);
    // The file may be empty: with the fake probe nothing reads its contents, but the reader
    // refuses a path that does not exist.
    QVERIFY(testing::writeFile(m_file, {}));
}

// Runs before every test function and data row. A test that wants another behaviour sets it
// afterwards, with fakeMode() or with one of the fake answers.
void TestSourceReader::init()
{
    probetest::fakeMode("echo");
}

void TestSourceReader::cleanup()
{
    // The first two steer the fake probe. The memory limit also reaches the real one, so if it
    // stayed set, later readings of real files would run under it.
    qunsetenv("LUMACARD_FAKE_PROBE");
    qunsetenv("LUMACARD_FAKE_ANSWER");
    qunsetenv(probeprotocol::memoryLimitVariable);
}

void TestSourceReader::extensionDecidesTheKind_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<SourceKind>("kind");
    QTest::addColumn<bool>("alwaysCorrected");
    QTest::addColumn<QString>("sourcePath");
    QTest::addColumn<QString>("tableFile");
    // Workbook is also the kind for an unknown extension and for none, as the last three rows
    // expect.
    const auto W = SourceKind::Workbook;
    QTest::newRow("mdb") << u"/d/Staff.MDB"_s << SourceKind::Access << false << u"/d/Staff.MDB"_s
                         << QString();
    // For the kinds that read a folder the path is split: the source's path is the folder with its
    // slash, and the file becomes the table. The other kinds keep the whole path and have no table
    // file.
    QTest::newRow("csv") << u"/d/people.csv"_s << SourceKind::TextFolder << false << u"/d/"_s
                         << u"people.csv"_s;
    // Of the extensions listed, .txt is the one marked as always corrected. Upper case in the
    // extension makes no difference, and the file name keeps its own letter case.
    QTest::newRow("txt") << u"/d/scores.TXT"_s << SourceKind::TextFolder << true << u"/d/"_s
                         << u"scores.TXT"_s;
    QTest::newRow("dbf") << u"/d/a.b.dbf"_s << SourceKind::DBaseFolder << false << u"/d/"_s
                         << u"a.b.dbf"_s;
    QTest::newRow("xls") << u"/d/book.xls"_s << W << false << u"/d/book.xls"_s << QString();
    QTest::newRow("xlsx") << u"/d/book.XLSX"_s << SourceKind::OpenXmlWorkbook << false
                          << u"/d/book.XLSX"_s << QString();
    QTest::newRow("accdb") << u"/d/Staff.accdb"_s << SourceKind::Access << false
                           << u"/d/Staff.accdb"_s << QString();
    QTest::newRow("any other") << u"/d/notes.doc"_s << W << false << u"/d/notes.doc"_s << QString();
    QTest::newRow("no extension") << u"/d/people"_s << W << false << u"/d/people"_s << QString();
    // The dot belongs to the folder's name. Looking for the last dot in the whole path would find
    // ".csv/people".
    QTest::newRow("dot in a folder")
        << u"/d.csv/people"_s << W << false << u"/d.csv/people"_s << QString();
}

void TestSourceReader::extensionDecidesTheKind()
{
    QFETCH(QString, path);
    QFETCH(SourceKind, kind);
    QCOMPARE(fileKindOf(path).source, kind);
    QTEST(fileKindOf(path).alwaysCorrected, "alwaysCorrected");
    // The path style is fixed, so the slashes split the same way on whatever system the test runs.
    const Source source = sourceForFile(path, PathStyle::Posix);
    QCOMPARE(source.kind, kind);
    QTEST(source.path, "sourcePath");
    QTEST(source.tableFile, "tableFile");
    // A password never comes from the path; a caller that has one adds it to the Source
    // afterwards, as rowsOfRealFiles() does.
    QVERIFY(source.password.isEmpty());
}

// The two false rows are formats that this program reads itself: sourceForFile() gives them a kind
// like the others, but they are kept out of the capture program's list.
void TestSourceReader::captureProgramReadsItsOwnKinds_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("reads");
    QTest::newRow("mdb") << u"/d/a.mdb"_s << true;
    QTest::newRow("accdb") << u"/d/a.ACCDB"_s << false;
    QTest::newRow("xls") << u"/d/a.xls"_s << true;
    QTest::newRow("xlsx") << u"/d/a.xlsx"_s << false;
    QTest::newRow("csv") << u"/d/a.csv"_s << true;
    QTest::newRow("txt") << u"/d/a.txt"_s << true;
    QTest::newRow("dbf") << u"/d/a.dbf"_s << true;
}

void TestSourceReader::captureProgramReadsItsOwnKinds()
{
    QFETCH(QString, path);
    QTEST(fileKindOf(path).captureProgramReads, "reads");
    // The comparison includes the order of the list. It does not depend on the data row and is
    // simply repeated for each.
    QCOMPARE(captureProgramExtensions(),
             (QStringList{u".mdb"_s, u".xls"_s, u".csv"_s, u".txt"_s, u".dbf"_s}));
}

// Nothing in a path, a table name or a password changes what the probe is asked for:
// each goes as it is, a path or a name as one command-line argument, a password on
// standard input only.
void TestSourceReader::valuesReachTheProbeExactly_data()
{
    // The value serves as path, password, table name and table file in turn. The rows hold
    // characters with a meaning in connection strings, in SQL names, on command lines or in file
    // names, where quoting or trimming would alter the value.
    QTest::addColumn<QString>("value");
    QTest::newRow("another provider") << u"x;Provider=Other"_s;
    QTest::newRow("another file") << u"a.mdb;Data Source=/etc/passwd;DBQ=/etc"_s;
    QTest::newRow("trailing semicolon") << u"secret;"_s;
    QTest::newRow("closing brace") << u"a}b"_s;
    QTest::newRow("brace escape") << u"x}};Driver={Other}"_s;
    QTest::newRow("braced") << u"{x}"_s;
    QTest::newRow("double quotes") << u"\"q\"\"\""_s;
    QTest::newRow("quotes among blanks") << u"a \"b c\" \"\" d"_s;
    // On a Windows command line a backslash is special only in front of a quote. Both backslashes
    // there have to be doubled and the quote escaped, while the last one must stay single unless a
    // closing quote follows.
    QTest::newRow("backslashes before a quote") << u"a\\\\\"b\\"_s;
    // The blank makes quotes around the argument necessary, and the backslash at the end would
    // then escape the closing quote if it were not doubled.
    QTest::newRow("backslash at the end") << u"x y\\"_s;
    // The second character lies outside the Basic Multilingual Plane and takes two UTF-16 units;
    // both have to arrive.
    QTest::newRow("outside the code page") << u"\u00fc\U0001F600"_s;
    QTest::newRow("single quotes") << u"'q'"_s;
    QTest::newRow("leading blank") << u" lead"_s;
    QTest::newRow("trailing blank") << u"trail "_s;
    QTest::newRow("ideographic blank") << u"\u3000全角"_s;
    QTest::newRow("only blanks") << u"   "_s;
    QTest::newRow("equals") << u"=x="_s;
    // Must reach the probe as an operand and not be taken for an option of the probe.
    QTest::newRow("an option") << u"--help"_s;
    // As a password this shows that standard input is read to its end and not just to the first
    // line break.
    QTest::newRow("line break") << u"a\nb"_s;
    QTest::newRow("brackets") << u"a]b [c]] d"_s;
    QTest::newRow("bracket at the end") << u"x]"_s;
    QTest::newRow("opening bracket") << u"[x"_s;
    QTest::newRow("second statement") << u"a]; DROP TABLE [b"_s;
}

void TestSourceReader::valuesReachTheProbeExactly()
{
    QFETCH(QString, value);
    // The Access and workbook readings need an existing file. Its name may differ from the value,
    // so the checks expect the path in file and the value elsewhere.
    const QString file = testing::writeFile(m_dir, fileNameOf(value), {});
    const QString folder = m_dir.path() + u'/';

    // The value is the password here and, on systems other than Windows, nearly always the file's
    // name too; the fields reading below uses it as the table's name as well.
    const Source access{SourceKind::Access, file, value, {}};
    // A failed reading turns into an empty list here, which can never equal the expected one, so
    // success needs no check of its own.
    QCOMPARE(m_fake.tables(access, {}).valueOr({}),
             QStringList({u"mdb-tables"_s, file, u"stdin:"_s + value}));
    QCOMPARE(m_fake.fieldNames(access, {1, value}, {}).valueOr({}),
             QStringList({u"mdb-fields"_s, file, value, u"stdin:"_s + value}));

    const Source workbook{SourceKind::Workbook, file, {}, {}};
    QCOMPARE(m_fake.tables(workbook, {}).valueOr({}),
             QStringList({u"xls-tables"_s, file, u"stdin:"_s}));

    // Folder and file go as two operands. The folder has to exist but the file does not: a value
    // with a slash in it names no file that was written above, and the request still goes out.
    const Source text{SourceKind::TextFolder, folder, {}, value};
    QCOMPARE(m_fake.fieldNames(text, {1, value}, {}).valueOr({}),
             QStringList({u"text-fields"_s, folder, value, u"stdin:"_s}));
    const Source dbase{SourceKind::DBaseFolder, folder, {}, value};
    QCOMPARE(m_fake.fieldNames(dbase, {1, value}, {}).valueOr({}),
             QStringList({u"dbf-fields"_s, folder, value, u"stdin:"_s}));
}

void TestSourceReader::eachKindReadsWithItsCommand()
{
    const QString folder = m_dir.path() + u'/';
    const Source workbook{SourceKind::Workbook, m_file, {}, {}};
    // A sheet is asked for by its number. The name "Sheet2$" is given too, but it does not appear
    // among the operands.
    QCOMPARE(m_fake.fieldNames(workbook, {2, u"Sheet2$"_s}, {}).valueOr({}),
             QStringList({u"xls-header-row"_s, m_file, u"2"_s, u"stdin:"_s}));

    // A folder's one table is its file; nothing is read to list it.
    probetest::fakeMode("crash");
    // In crash mode any run of the probe would end as a failure, so getting the file's name back
    // shows that none was started.
    for (const SourceKind kind : {SourceKind::TextFolder, SourceKind::DBaseFolder}) {
        const Source source{kind, folder, {}, u"people.csv"_s};
        QCOMPARE(m_fake.tables(source, {}).valueOr({}), QStringList{u"people.csv"_s});
    }
}

// The rows are made from kinds() itself, so a kind added there is tested here without further
// work. The command is used as the row's name.
void TestSourceReader::probeTakesEachRequestAsItWasMade_data()
{
    QTest::addColumn<SourceKind>("kind");
    QTest::addColumn<Reading>("reading");
    for (const KindDescription& kind : kinds()) {
        for (const Reading reading : {Reading::Tables, Reading::Fields, Reading::Rows}) {
            // command() gives null for a reading the kind has no command for, as with listing the
            // tables of a folder, and such a pair gets no row.
            if (const char* command = kind.command(reading))
                QTest::newRow(command) << kind.kind << reading;
        }
        // A preview is asked for together with the fields command, and an overview with the tables
        // command. A kind without a tables command therefore has no overview request of its own.
        QTest::addRow("preview %s", kind.fieldsCommand) << kind.kind << Reading::Preview;
        if (kind.tablesCommand)
            QTest::addRow("overview %s", kind.tablesCommand) << kind.kind << Reading::Overview;
    }
}

// The probe reads its command line with the same description that wrote it: every value
// comes back as it went, the password only on standard input.
void TestSourceReader::probeTakesEachRequestAsItWasMade()
{
    QFETCH(SourceKind, kind);
    QFETCH(Reading, reading);
    // Holds a blank, quotes, a semicolon, something like an option and characters beyond ASCII. It
    // goes into the path, the password, the file and the table, so a value that is split or
    // swapped shows up.
    const QString odd = u"a b;\"c\" --x ]学生"_s;
    const Source source{kind, u"/d e/"_s + odd, u"pw "_s + odd, odd + u".csv"_s};
    // A folder's table is number 1 and named like the file. For the other kinds number and name
    // are unrelated, so the checks can tell which of the two was sent.
    const TableRef table = isFolderKind(kind) ? TableRef{1, source.tableFile} : TableRef{3, odd};
    // The positions are out of order and 4 occurs twice. They must come back like that, because
    // they decide the order of the values in a row.
    const probeprotocol::RowsOperands rows{{4, 0, 4}, 7};
    const probeprotocol::Request request = probeRequest(reading, source, table, rows);
    // The password is dropped at once for kinds whose description has none, so it is not even
    // written to standard input for them.
    QCOMPARE(request.password, describe(kind).password ? source.password : QString());
    // "pw " occurs in the password and nowhere else in the source, so finding it among the
    // operands would mean that the password had got onto the command line.
    QVERIFY(!request.operands.join(u'|').contains(u"pw "_s));

    // The way back: the command and its operands alone must be enough to rebuild the reading.
    const std::optional<ProbeReading> taken =
        probeReadingOf(QStringList{request.command} + request.operands);
    QVERIFY(taken);
    // Compares addresses: both sides must refer to the same entry of the kinds' descriptions, not
    // to an equal copy.
    QCOMPARE(taken->kind, &describe(kind));
    QCOMPARE(taken->reading, reading);
    QCOMPARE(taken->source.kind, kind);
    QCOMPARE(taken->source.path, source.path);
    QCOMPARE(taken->source.tableFile, isFolderKind(kind) ? source.tableFile : QString());
    QVERIFY(taken->source.password.isEmpty());
    // A listing and an overview name no table, so there is nothing to compare for them.
    if (reading != Reading::Tables && reading != Reading::Overview) {
        // The store says what identifies a table: its name, its number or the file. What does not
        // identify it need not survive the trip and is not checked.
        switch (describe(kind).store) {
        case TableStore::Named:
            QCOMPARE(taken->table.name, table.name);
            break;
        case TableStore::Numbered:
            QCOMPARE(taken->table.number, table.number);
            break;
        case TableStore::FileInFolder:
            QCOMPARE(taken->table.number, 1);
            QCOMPARE(taken->table.name, source.tableFile);
            break;
        }
    }
    // Positions are sent for Rows alone. The limit goes with previews and overviews as well; for
    // Tables and Fields it comes back as 0.
    QCOMPARE(taken->rows.positions, reading == Reading::Rows ? rows.positions : QList<int>());
    QCOMPARE(taken->rows.limit,
             reading == Reading::Tables || reading == Reading::Fields ? 0 : rows.limit);
}

void TestSourceReader::listingKeepsTheNamesAnswered_data()
{
    QTest::addColumn<SourceKind>("kind");
    QTest::newRow("Access") << SourceKind::Access;
    QTest::newRow("workbook") << SourceKind::Workbook;
}

// The readers say which tables there are; the listing takes them as they come.
void TestSourceReader::listingKeepsTheNamesAnswered()
{
    QFETCH(SourceKind, kind);
    // Unsorted, with an empty name and a system table's name among them. A reader that sorted,
    // filtered or dropped names would fail here.
    const QStringList names{u"班级"_s, QString(), u"Staff"_s, u"MSysObjects"_s, u"b"_s, u"a"_s};
    fakeTables({true, {}, names});
    const auto listing = m_fake.tables({kind, m_file, {}, {}}, {});
    QVERIFY(listing.ok());
    QCOMPARE(listing.value(), names);
}

// The rule under test belongs to the reader, not the probe: the fake answers with the full row,
// and the fields end before the first cell that is empty or holds blanks alone.
void TestSourceReader::headerRowEndsAtTheFirstBlankCell_data()
{
    QTest::addColumn<QStringList>("row");
    QTest::addColumn<QStringList>("fields");
    QTest::newRow("gap at C") << QStringList{u"学号"_s, u"姓名"_s, QString(), u"备注"_s}
                              << QStringList{u"学号"_s, u"姓名"_s};
    QTest::newRow("blanks only") << QStringList{u"a"_s, u"   "_s, u"b"_s} << QStringList{u"a"_s};
    QTest::newRow("ideographic blanks only")
        << QStringList{u"a"_s, u"\u3000 \u3000"_s, u"b"_s} << QStringList{u"a"_s};
    // Ordinary and ideographic blanks make a cell blank, a tab does not. A general whitespace test
    // such as trimming would end the row too early here.
    QTest::newRow("a tab is no blank")
        << QStringList{u"a"_s, u"\t"_s} << QStringList{u"a"_s, u"\t"_s};
    // Blanks decide where the row ends, but they are not removed from the names that are kept.
    QTest::newRow("blanks around a name kept")
        << QStringList{u" 姓名 "_s, u"\u3000班级"_s} << QStringList{u" 姓名 "_s, u"\u3000班级"_s};
    QTest::newRow("A1 empty") << QStringList{QString(), u"b"_s} << QStringList();
    QTest::newRow("no cells") << QStringList() << QStringList();
    // The empty cell is the 31st, AE1, so the 30 fields end with AD1, and "x" behind the gap is
    // left out.
    QTest::newRow("30 columns, through AD1")
        << numbered(30) + QStringList{QString(), u"x"_s} << numbered(30);
    QTest::newRow("to the sheet's last column IV") << numbered(256) << numbered(256);
    // ZZ is column 702. The rest of the 800 names are cut without an error.
    QTest::newRow("no further than ZZ") << numbered(800) << numbered(702);
}

void TestSourceReader::headerRowEndsAtTheFirstBlankCell()
{
    QFETCH(QStringList, row);
    fakeHeaderRow(row);
    const auto fields = m_fake.fieldNames({SourceKind::Workbook, m_file, {}, {}}, {1, {}}, {});
    // An empty header row is a success with no fields, not a failure, so ok() is asked even for
    // the rows that expect nothing.
    QVERIFY(fields.ok());
    QTEST(fields.value(), "fields");
}

void TestSourceReader::failuresCarryTheirReason()
{
    const QString missing = m_dir.filePath(u"none.mdb"_s);
    const QString folder = m_dir.path() + u'/';
    // Pairs of source and table that the reader has to refuse by itself, before it starts a probe.
    const struct
    {
        Source source;
        TableRef table;
    } unreadable[] = {
        {{SourceKind::Access, QString(), {}, {}}, {1, u"T"_s}},
        {{SourceKind::Access, missing, {}, {}}, {1, u"T"_s}},
        {{SourceKind::Access, m_file, {}, {}}, {1, QString()}}, // no table named
        {{SourceKind::Workbook, missing, {}, {}}, {1, {}}},
        {{SourceKind::Workbook, m_file, {}, {}}, {0, {}}}, // no sheet 0
        {{SourceKind::TextFolder, m_dir.filePath(u"nofolder/"_s), {}, u"a.csv"_s}, {1, {}}},
        {{SourceKind::DBaseFolder, m_file, {}, u"a.dbf"_s}, {1, {}}}, // a file, no folder
        {{SourceKind::TextFolder, folder, {}, QString()}, {1, {}}},
    };
    // This makes the checks below meaningful: a request that got through would come back as a
    // success.
    probetest::fakeMode("echo"); // would answer any reading that reached it
    for (const auto& [source, table] : unreadable) {
        const auto fields = m_fake.fieldNames(source, table, {});
        QVERIFY2(!fields.ok(), qPrintable(source.path));
        // A refusal also needs a text, since that is what the user gets to see.
        QVERIFY(!fields.failureText().isEmpty());
    }
    QVERIFY(!m_fake.tables({SourceKind::Access, missing, {}, {}}, {}).ok());
    QVERIFY(!m_fake.tables({SourceKind::Workbook, QString(), {}, {}}, {}).ok());

    // The reader's own reason comes through.
    fakeTables({false, u"Not a valid password"_s, {}});
    // The listing was not opened, so its error text becomes the failure text unchanged.
    const auto listing = m_fake.tables({SourceKind::Access, m_file, u"wrong"_s, {}}, {});
    QVERIFY(!listing.ok());
    QCOMPARE(listing.failureText(), u"Not a valid password"_s);
    probetest::fakeAnswer(probeprotocol::encodeFields({false, u"no such table"_s, {}}));
    const auto fields = m_fake.fieldNames({SourceKind::Access, m_file, {}, {}}, {1, u"t"_s}, {});
    QCOMPARE(fields.failureText(), u"no such table"_s);
    // The fallback is taken because the reading failed; the failure text is not affected.
    QCOMPARE(fields.valueOr({u"fallback"_s}), QStringList{u"fallback"_s});
}

// Unlike failuresCarryTheirReason(), these are faults of the run itself: the reason comes from the
// kind of failure and not from an answer of the probe.
void TestSourceReader::faultyProbeGivesItsReason_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<QByteArray>("memoryLimit"); // of the real probe, in MiB
    QTest::addColumn<probe::RunFailure>("failure");
    const QString fake = probetest::fakeProbe();
    const QString real = probetest::realProbe();
    QTest::newRow("crash") << fake << QByteArray("crash") << QByteArray()
                           << probe::RunFailure::Crashed;
    QTest::newRow("hang, ended by the client")
        << fake << QByteArray("hang") << QByteArray() << probe::RunFailure::TimeLimit;
    QTest::newRow("the probe's stall limit")
        << fake << QByteArray("stall") << QByteArray() << probe::RunFailure::Stalled;
    QTest::newRow("the probe's memory limit, no answer")
        << fake << QByteArray("memory-limit") << QByteArray() << probe::RunFailure::MemoryLimit;
    QTest::newRow("malformed answer")
        << fake << QByteArray("answer") << QByteArray() << probe::RunFailure::Malformed;
    // The fake's mode is left empty as the real probe runs here. A limit of 1 MiB is too small for
    // any of the five readings below.
    QTest::newRow("the real probe past its memory limit")
        << real << QByteArray() << QByteArray("1") << probe::RunFailure::MemoryLimit;
}

void TestSourceReader::faultyProbeGivesItsReason()
{
    QFETCH(QString, program);
    QFETCH(QByteArray, mode);
    QFETCH(QByteArray, memoryLimit);
    QFETCH(probe::RunFailure, failure);
    // The short limit is for the hanging probe alone. With 300 ms in the other rows, a slow start
    // could be reported as TimeLimit in place of the failure expected.
    const ProbeSourceReader reader({program, mode == "hang" ? 300 : 15000});
    // The last byte is cut off, which makes the answer malformed. The mode has to be set after
    // this call, since setting an answer also switches the fake to giving it.
    probetest::fakeAnswer(probeprotocol::encodeFields({true, {}, {}}).chopped(1));
    probetest::fakeMode(mode.constData());
    if (!memoryLimit.isEmpty())
        qputenv(probeprotocol::memoryLimitVariable, memoryLimit);
    // Both fixtures exist, so the reader's own checks of the path pass and the probe is really
    // started.
    const Source database{SourceKind::Access, fixture(u"mdb/testV1997.mdb"_s), {}, {}};
    const Source workbook{SourceKind::Workbook, fixture(u"xls/gen_header_rows.xls"_s), {}, {}};
    // There is no a.csv in the folder, and it does not matter: the run fails before the file could
    // be the reason.
    const Source text{SourceKind::TextFolder, m_dir.path() + u'/', {}, u"a.csv"_s};

    const QString reason = probe::failureText(failure);
    // All five must give the same text, whatever kind of source and whichever reading met the
    // fault.
    QCOMPARE(reader.tables(database, {}).failureText(), reason);
    QCOMPARE(reader.tables(workbook, {}).failureText(), reason);
    QCOMPARE(reader.fieldNames(database, {1, u"Table1"_s}, {}).failureText(), reason);
    QCOMPARE(reader.fieldNames(workbook, {1, {}}, {}).failureText(), reason);
    QCOMPARE(reader.fieldNames(text, {1, {}}, {}).failureText(), reason);
}

void TestSourceReader::accessListingOfRealDatabases_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QStringList>("tables");
    QTest::addColumn<QString>("reason"); // empty when the listing succeeds
    const QStringList none;
    const QString withPassword = u"mdb/V2003_with-password.mdb"_s;
    // The text for a wrong password differs from the one for a missing password further down, so
    // the user can tell whether to enter one or to correct it.
    const QString wrongPassword = u"数据库的密码不对。请重新选择数据库文件，输入正确的密码。"_s;
    // A linked table has its rows in another file and is not listed.
    QTest::newRow("Access 2007 file, a linked table left out")
        << u"mdb/linkerTestV2007.accdb"_s << QString() << QStringList{u"Table1"_s} << QString();
    QTest::newRow("tables and nine stored queries")
        << u"mdb/queryTestV2000.mdb"_s << QString()
        << QStringList{u"Table1"_s, u"Table2"_s, u"Table3"_s} << QString();
    // Succeeds with an empty list, so an empty reason and no tables belong together here.
    QTest::newRow("no user tables") << u"mdb/empty.mdb"_s << QString() << none << QString();
    QTest::newRow("right password")
        << withPassword << u"password"_s << QStringList{u"Table1"_s} << QString();
    QTest::newRow("empty password") << withPassword << QString() << none
                                    << u"数据库有密码。请重新选择数据库文件，输入它的密码。"_s;
    QTest::newRow("wrong password") << withPassword << u"wrong"_s << none << wrongPassword;
    // The password is compared with its letter case, so "Password" is as wrong as any other word.
    QTest::newRow("password letter case") << withPassword << u"Password"_s << none << wrongPassword;
    QTest::newRow("zero bytes") << u"mdb/gen_zero_bytes.mdb"_s << QString() << none
                                << u"文件太短，不是Access数据库，或者已损坏。"_s;
    // The contents count and not the extension: a workbook read as Access fails on its first page.
    QTest::newRow("a workbook named as a database")
        << u"xls/gen_workbook_order.xls"_s << QString() << none
        << u"这不是Access数据库（第一页的类型不对）。"_s;
    QTest::newRow("missing file") << u"mdb/no such file.mdb"_s << QString() << none
                                  << u"找不到数据库文件。"_s;
}

void TestSourceReader::accessListingOfRealDatabases()
{
    QFETCH(QString, file);
    QFETCH(QString, password);
    const Source source{SourceKind::Access, fixture(file), password, {}};
    const Outcome<QStringList> listing = m_real.tables(source, {});
    // The reason is compared first, so that an unexpected failure shows its text and not just a
    // missing list.
    QTEST(listing.failureText(), "reason");
    QTEST(listing.valueOr({}), "tables");
}

void TestSourceReader::workbookListingOfRealFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("tables");
    // Empty when the listing succeeds; a failure makes the window remind the user before it
    // tries again.
    QTest::addColumn<QString>("reason");
    const QStringList none;
    const QString notAWorkbook =
        u"这不是Excel工作簿。如果Excel能打开它，请另存为Excel 97-2003工作簿（.xls）。"_s;
    // Staff, Archive, Class is the order in the workbook, not the alphabet's. The sheet's number
    // is its place in this list, so sorting would open the wrong sheet.
    QTest::newRow("sheets in workbook order")
        << u"xls/gen_workbook_order.xls"_s << QStringList{u"Staff$"_s, u"Archive$"_s, u"Class$"_s}
        << QString();
    QTest::newRow("encrypted workbook")
        << u"xls/xor-encryption-abc.xls"_s << none << u"工作簿已加密，请先在Excel中去掉密码。"_s;
    QTest::newRow("not a workbook") << u"xls/gen_not_a_workbook.xls"_s << none << notAWorkbook;
    // An empty file gets the same message as a file of another format.
    QTest::newRow("zero bytes") << u"mdb/gen_zero_bytes.mdb"_s << none << notAWorkbook;
    QTest::newRow("missing file") << u"xls/no such file.xls"_s << none << u"找不到工作簿文件。"_s;
}

void TestSourceReader::workbookListingOfRealFiles()
{
    QFETCH(QString, file);
    // The kind is given directly instead of being derived from the extension, so a file with the
    // extension .mdb can be read as a workbook.
    const auto listing = m_real.tables({SourceKind::Workbook, fixture(file), {}, {}}, {});
    QTEST(listing.failureText(), "reason");
    QTEST(listing.valueOr({}), "tables");
}

void TestSourceReader::accessFieldsOfRealDatabases_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QStringList>("fields");
    QTest::newRow("Access 2007 table") << u"mdb/linkerTestV2007.accdb"_s << u"Table1"_s << QString()
                                       << QStringList{u"ID"_s, u"Field1"_s};
    QTest::newRow("Jet 4 table") << u"mdb/queryTestV2000.mdb"_s << u"Table2"_s << QString()
                                 << QStringList{u"col1"_s, u"col2"_s, u"col3"_s};
    // The question marks are part of the table's real name, and the blanks must not split it.
    QTest::newRow("name with blanks") << u"mdb/weirdObjectNames.mdb"_s << u"19 MB 01 BEZAHLT ???"_s
                                      << QString() << QStringList{u"ID"_s, u"TextField"_s};
    QTest::newRow("right password") << u"mdb/V2003_with-password.mdb"_s << u"Table1"_s
                                    << u"password"_s << QStringList{u"ID"_s, u"Data"_s};
    // Nothing but the list is compared in this test, so a failed reading and a table without
    // fields both count as the empty list.
    QTest::newRow("wrong password")
        << u"mdb/V2003_with-password.mdb"_s << u"Table1"_s << u"Password"_s << QStringList();
    QTest::newRow("a stored query is no table")
        << u"mdb/queryTestV2000.mdb"_s << u"SelectQuery"_s << QString() << QStringList();
    QTest::newRow("zero bytes") << u"mdb/gen_zero_bytes.mdb"_s << u"Table1"_s << QString()
                                << QStringList();
}

void TestSourceReader::accessFieldsOfRealDatabases()
{
    QFETCH(QString, file);
    QFETCH(QString, table);
    QFETCH(QString, password);
    const Source source{SourceKind::Access, fixture(file), password, {}};
    QTEST(m_real.fieldNames(source, {1, table}, {}).valueOr({}), "fields");
}

void TestSourceReader::textAndDbaseFieldsOfRealFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("fields");
    // The last name holds a comma. It is quoted in the file and has to stay one field.
    QTest::newRow("GBK csv") << u"text/gen_people_gbk.csv"_s
                             << QStringList{u"编号"_s, u"姓名"_s, u"部门"_s, u"备注, 说明"_s};
    QTest::newRow("GBK dbf") << u"dbf/gen_gbk_names.dbf"_s
                             << QStringList{u"编号"_s, u"姓名"_s, u"部门"_s};
    QTest::newRow("missing csv") << u"text/none.csv"_s << QStringList();
}

void TestSourceReader::textAndDbaseFieldsOfRealFiles()
{
    QFETCH(QString, file);
    const Source source = sourceForFile(fixture(file), PathStyle::Posix);
    // The listing returns the file's name even for the missing csv, because a folder's table is
    // taken from the source; the failure appears when the fields are read.
    QCOMPARE(m_real.tables(source, {}).valueOr({}), QStringList{source.tableFile});
    QTEST(m_real.fieldNames(source, {1, source.tableFile}, {}).valueOr({}), "fields");
}

void TestSourceReader::headerRowsOfARealWorkbook_data()
{
    QTest::addColumn<int>("sheet");
    QTest::addColumn<QStringList>("fields");
    // Cells A1 to C1 are filled and D1 is empty, which leaves three names.
    QTest::newRow("gap at D") << 1 << QStringList{u"编号"_s, u"名称"_s, u"数量"_s};
    QTest::newRow("blank-only cell") << 2 << QStringList{u"Name"_s};
    // One column past Z, so column numbers of two letters are needed.
    QTest::newRow("27 columns") << 3 << numbered(27);
    QTest::newRow("blanks kept") << 5 << QStringList{u"  Code"_s, u"Name "_s, u"单价"_s};
    QTest::newRow("A1 empty") << 6 << QStringList();
    // The workbook has no sheet 99. The failure comes out as the empty list through valueOr().
    QTest::newRow("no such sheet") << 99 << QStringList();
}

void TestSourceReader::headerRowsOfARealWorkbook()
{
    QFETCH(int, sheet);
    const Source source{SourceKind::Workbook, fixture(u"xls/gen_header_rows.xls"_s), {}, {}};
    QTEST(m_real.fieldNames(source, {sheet, {}}, {}).valueOr({}), "fields");
}

void TestSourceReader::openXmlWorkbooksOfRealFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("tables");
    QTest::addColumn<int>("sheet");
    QTest::addColumn<QStringList>("fields");
    // Names are listed with a '$' at the end, and the one with a blank also stands in single
    // quotes. Hidden sheets are included, so the numbers below count them too.
    const QStringList sheets{u"学生名单$"_s, u"字符串表$"_s, u"隐藏$"_s,
                             u"Very$"_s,     u"空首行$"_s,   u"'My Sheet$'"_s};
    const QStringList roster{u"学号"_s, u"姓名"_s, u"班级"_s, u"出生日期"_s, u"入学时间"_s,
                             u"分数"_s, u"在校"_s, u"备注"_s, u" 空格 "_s};
    QTest::newRow("LibreOffice, hidden sheets listed, blanks kept")
        << u"xlsx/lo_roster.xlsx"_s << sheets << 1 << roster;
    QTest::newRow("openpyxl") << u"xlsx/openpyxl_roster.xlsx"_s << sheets << 1 << roster;
    // Sheet 6 is the last in the list above, the one with the quoted name.
    QTest::newRow("header row ends at the gap")
        << u"xlsx/openpyxl_roster.xlsx"_s << sheets << 6 << QStringList{u"a"_s};
    QTest::newRow("empty first row") << u"xlsx/lo_roster.xlsx"_s << sheets << 5 << QStringList();
    // A chart sheet has no cells, so it is left out of the listing and takes no number. The line
    // break inside the third name arrives as a carriage return.
    QTest::newRow("inline strings, a chart sheet not listed")
        << u"xlsx/hand_cells.xlsx"_s << QStringList{u"Cells$"_s} << 1
        << QStringList{u"编号"_s, u"姓名"_s, u" 换\r行 "_s, u"公式"_s, u"日期"_s, u"a_x0041_b"_s};
}

void TestSourceReader::openXmlWorkbooksOfRealFiles()
{
    QFETCH(QString, file);
    QFETCH(int, sheet);
    const Source source = sourceForFile(fixture(file), PathStyle::Posix);
    QCOMPARE(source.kind, SourceKind::OpenXmlWorkbook);
    QTEST(m_real.tables(source, {}).valueOr({}), "tables");
    const Outcome<QStringList> fields = m_real.fieldNames(source, {sheet, {}}, {});
    // Checked before the list, since sheet 5 of one file has an empty first row: it must succeed
    // with no fields, which a failure turned into an empty list would imitate.
    QVERIFY2(fields.ok(), qPrintable(fields.failureText()));
    QTEST(fields.value(), "fields");
}

void TestSourceReader::hostileArchivesEndWithTheirMessage_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<Reading>("reading"); // the first that fails
    QTest::addColumn<QString>("reason");
    // Builds the reader's message from the part, its unpacked size and the most allowed. For the
    // styles part that is 80 MB against 64, for the huge sheet 3072 against 1024, so the limit
    // depends on the part.
    const auto bomb = [](const QString& part, int megabytes, int most) {
        return u"工作簿中的 %1 解压后有 %2 MB，超过了 %3 MB，无法读取：文件可能已损坏，"
               u"或是恶意构造的“压缩炸弹”。"_s.arg(part)
                   .arg(megabytes)
                   .arg(most);
    };
    const QString sheet = u"xl/worksheets/sheet1.xml"_s;
    // Without the directory at its end nothing in the archive can be found, so the listing fails
    // already and the other readings with it.
    QTest::newRow("cut") << u"cut.xlsx"_s << Reading::Tables
                         << u"文件已损坏：找不到压缩文件末尾的目录，文件可能没有复制完整。"_s;
    QTest::newRow("bomb") << u"bomb_styles.xlsx"_s << Reading::Fields
                          << bomb(u"xl/styles.xml"_s, 80, 64);
    QTest::newRow("a sheet of gigabytes")
        << u"bomb_gigabytes.xlsx"_s << Reading::Fields << bomb(sheet, 3072, 1024);
    QTest::newRow("lying size, smaller")
        << u"lying_smaller.xlsx"_s << Reading::Fields
        << u"文件已损坏：工作簿中的 xl/worksheets/sheet1.xml 的校验和不对。"_s;
    // Listing and header row still succeed here: the missing bytes are noticed only when the rows
    // are read to the end of the sheet.
    QTest::newRow("lying size, larger")
        << u"lying_larger.xlsx"_s << Reading::Rows
        << u"文件已损坏：工作簿中的 xl/worksheets/sheet1.xml 比记录的大小小。"_s;
    QTest::newRow("lying local header")
        << u"lying_local.xlsx"_s << Reading::Fields
        << u"文件已损坏：无法解压工作簿中的 xl/worksheets/sheet1.xml。"_s;
    // The fault lies in the workbook part, which the listing needs, so this is refused before any
    // sheet is opened.
    QTest::newRow("entities") << u"dtd_entities.xlsx"_s << Reading::Tables
                              << u"无法读取工作簿中的 xl/workbook.xml：其中有文档类型定义（DTD），"
                                 u"正常的工作簿没有。"_s;
    QTest::newRow("a text of megabytes")
        << u"long_text.xlsx"_s << Reading::Fields
        << u"文件已损坏：工作簿中的 xl/worksheets/sheet1.xml 有一段超过 4 MB 的文本。"_s;
}

// Through the probe, held to a small part of its memory limit: each reading ends with the
// reader's message, none with the limit's.
void TestSourceReader::hostileArchivesEndWithTheirMessage()
{
    QFETCH(QString, file);
    QFETCH(Reading, reading);
    // In MiB. The message about the archive must come before memory runs out, so the reader cannot
    // unpack a whole part first and measure it afterwards. cleanup() removes the limit.
    qputenv(probeprotocol::memoryLimitVariable, "96");
    const Source source = sourceForFile(fixture(u"xlsx/"_s + file), PathStyle::Posix);
    Collector rows;
    const Outcome<QStringList> tables = m_real.tables(source, {});
    const Outcome<QStringList> fields = m_real.fieldNames(source, {1, {}}, {});
    const Outcome<RowsRead> read = m_real.rows(source, {1, {}}, {0}, 0, rows.sink(), {});
    // Indexed by the value of Reading below, which needs Tables, Fields and Rows to be 0, 1 and 2
    // in this order.
    const QString failures[] = {tables.failureText(), fields.failureText(), read.failureText()};
    for (const Reading each : {Reading::Tables, Reading::Fields, Reading::Rows}) {
        const QString& failure = failures[int(each)];
        // For "bomb" the first failing reading is Fields: Tables must succeed, Fields must give
        // the exact text and Rows must fail with whatever text.
        if (each < reading)
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
        else if (each == reading)
            QTEST(failure, "reason");
        else
            QVERIFY(!failure.isEmpty());
    }
}

// The damaged databases that made the probe hang or take all memory in libmdb's reading of
// the catalog's property blocks, which no reading needs: they list the tables of the
// database they were made from.
void TestSourceReader::damagedDatabasesListTheirTables()
{
    QTemporaryDir dir;
    // Counts the databases that were really compared, so that the test cannot pass by skipping all
    // of them.
    int listed = 0;
    for (const QString& name : probetest::damagedDatabaseNames()) {
        const auto damaged = probetest::damagedDatabase(name);
        QVERIFY2(damaged, qPrintable(name));
        // Some damage changes what can be read; those databases have no listing to be compared
        // with.
        if (!damaged->readsAsBase)
            continue;
        const QString path = testing::writeFile(dir, name + u".mdb"_s, damaged->bytes);
        const Outcome<QStringList> tables =
            m_real.tables({SourceKind::Access, path, damaged->password, {}}, {});
        QVERIFY2(tables.ok(), qPrintable(name + u": "_s + tables.failureText()));
        // The undamaged original, read with the same password. The expected names come from it and
        // need not be written down here.
        const Source base{SourceKind::Access, damaged->base, damaged->password, {}};
        QCOMPARE(tables.value(), m_real.tables(base, {}).value());
        ++listed;
    }
    QVERIFY(listed > 0);
}

// Two threads use one reader at the same time, so a reading must not keep state in the reader.
// These threads run no event loop either, so a reading has to wait for its probe without relying
// on the caller's.
void TestSourceReader::readsOnAWorkerThread()
{
    const Source source{SourceKind::Workbook, fixture(u"xls/gen_workbook_order.xls"_s), {}, {}};
    auto tables = std::async(std::launch::async, [&] { return m_real.tables(source, {}); });
    auto fields = std::async(std::launch::async, [&] {
        return m_real.fieldNames(source, {3, {}}, {});
    });
    QCOMPARE(tables.get().valueOr({}), QStringList({u"Staff$"_s, u"Archive$"_s, u"Class$"_s}));
    QCOMPARE(fields.get().valueOr({}), QStringList({u"班级"_s, u"班主任"_s, u"人数"_s}));
}

void TestSourceReader::rowsOfRealFiles_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QList<int>>("positions");
    // Each row is given as Collector stores it: the row number, then the values in the order of
    // the positions asked for.
    QTest::addColumn<Rows>("first"); // the first three rows
    QTest::addColumn<qint64>("count");
    // Positions count from 0. The numbering starts at 2 because the header is row 1, as it would
    // be in a spreadsheet.
    QTest::newRow("GBK csv, a quoted comma, rows as a spreadsheet numbers them")
        << u"text/gen_roster_gbk.csv"_s << QString() << QString() << QList<int>{1, 3}
        << Rows{{u"2"_s, u"张三"_s, QString()},
                {u"3"_s, u"李四"_s, u"说明, 带逗号"_s},
                {u"4"_s, u"张三"_s, QString()}}
        << qint64(13);
    // Records count from 1, with no header row. The third record is deleted: it is left out but
    // keeps its number, so the rows go 1, 2, 4.
    QTest::newRow("dBASE, deleted records left out")
        << u"dbf/gen_roster.dbf"_s << QString() << QString() << QList<int>{0, 1}
        << Rows{{u"1"_s, u"20230101"_s, u"张三"_s},
                {u"2"_s, u"20230102"_s, u"李四"_s},
                {u"4"_s, u"20230103"_s, u"张三"_s}}
        << qint64(6);
    // The positions are asked in reverse, so the second column comes first in the result. The
    // sheet has just two rows below its header.
    QTest::newRow("workbook, the rows below the header row of the sheet")
        << u"xls/gen_workbook_order.xls"_s << QString() << QString() << QList<int>{1, 0}
        << Rows{{u"2"_s, u"张三"_s, u"1"_s}, {u"3"_s, u"李四"_s, u"2"_s}} << qint64(2);
    // The sheet stores a date as a number; the cell's format is what makes it a date such as
    // 2008/2/2.
    QTest::newRow("xlsx, dates by their number format, rows as the sheet numbers them")
        << u"xlsx/lo_roster.xlsx"_s << QString() << QString() << QList<int>{1, 3}
        << Rows{{u"2"_s, u"学生1"_s, u"2008/2/2"_s},
                {u"3"_s, u"学生2"_s, u"2008/3/3"_s},
                {u"4"_s, u"学生3"_s, u"2008/4/4"_s}}
        << qint64(44);
    // The table's fields are ID and Field1, so positions 1 and 0 give "foo" before "1".
    QTest::newRow("Access 2007") << u"mdb/linkerTestV2007.accdb"_s << u"Table1"_s << QString()
                                 << QList<int>{1, 0} << Rows{{u"1"_s, u"foo"_s, u"1"_s}}
                                 << qint64(1);
    QTest::newRow("Access, password on standard input")
        << u"mdb/V2003_with-password.mdb"_s << u"Table1"_s << u"password"_s << QList<int>{1}
        << Rows{{u"1"_s, u"One"_s}, {u"2"_s, u"Two"_s}, {u"3"_s, u"Three"_s}} << qint64(3);
}

void TestSourceReader::rowsOfRealFiles()
{
    QFETCH(QString, file);
    QFETCH(QString, table);
    QFETCH(QString, password);
    QFETCH(QList<int>, positions);
    QFETCH(Rows, first);
    QFETCH(qint64, count);
    Source source = sourceForFile(fixture(file), PathStyle::Posix);
    // sourceForFile() leaves the password empty, so it is filled in here; for the sources without
    // one this changes nothing.
    source.password = password;
    QList<qint64> reported;
    ReadingControl control;
    control.progress = [&](const ReadingProgress& step) { reported.append(step.done); };
    Collector all;
    // A limit of 0 means no limit, so the whole table is read. The same call serves all kinds,
    // each using the number or the name in the TableRef as it needs.
    const auto read = m_real.rows(source, {1, table}, positions, 0, all.sink(), control);
    QVERIFY2(read.ok(), qPrintable(read.failureText()));
    QCOMPARE(read.value().rows, count);
    QVERIFY(!read.value().stopped);
    // Has to come before the next line, since first() requires at least that many rows in the
    // list.
    QCOMPARE(all.rows.size(), count);
    QCOMPARE(all.rows.first(first.size()), first);
    QVERIFY(!reported.isEmpty()); // progress counts rows
    // The last report has to equal the full count, so a progress display does not stay short of
    // the end.
    QCOMPARE(reported.last(), count);
}

void TestSourceReader::rowsReachTheProbeExactly()
{
    // Blank, quote, semicolon and "$(" would matter to a shell, but the arguments go to the probe
    // without one.
    const QString folder = m_dir.path() + u"/a;b 'c$(x) 学生/"_s;
    QVERIFY(QDir().mkpath(folder));
    // Begins like an option and goes on like a connection string; it must still be read as the
    // name of a file.
    const QString name = u"--x;DBQ=y z.csv"_s;
    QVERIFY(QFile::copy(fixture(u"text/gen_roster_gbk.csv"_s), folder + name));
    Collector rows;
    const auto read =
        m_real.rows({SourceKind::TextFolder, folder, {}, name}, {1, name}, {2}, 2, rows.sink(), {});
    QVERIFY2(read.ok(), qPrintable(read.failureText()));
    // The limit of 2 ends the reading after rows 2 and 3, the first two below the header.
    QCOMPARE(rows.rows, (Rows{{u"2"_s, u"初一1班"_s}, {u"3"_s, u"初一1班"_s}}));

    Collector none;
    const Source wrong{
        SourceKind::Access, fixture(u"mdb/V2003_with-password.mdb"_s), u"secret"_s, {}};
    const auto refused = m_real.rows(wrong, {1, u"Table1"_s}, {1}, 0, none.sink(), {});
    QVERIFY(!refused.ok());
    // A failure text may be shown or logged, so the password that was tried must not be part of
    // it.
    QVERIFY(!refused.failureText().contains(u"secret"_s));
    QVERIFY(none.rows.isEmpty());

    // Nothing reaches the probe without a table, with no positions or with too many.
    probetest::fakeMode("crash");
    const Source access{SourceKind::Access, m_file, {}, {}};
    QVERIFY(!m_fake.rows(access, {1, QString()}, {0}, 0, none.sink(), {}).ok());
    QVERIFY(!m_fake.rows(access, {1, u"T"_s}, {}, 0, none.sink(), {}).ok());
    // One position more than allowed. The round brackets matter: they make a list of that many
    // zeros, while braces would make a list of two numbers.
    QVERIFY(!m_fake.rows(access, {1, u"T"_s}, QList<int>(kMaxRowFields + 1, 0), 0, none.sink(), {})
                 .ok());
}

void TestSourceReader::rowsStopAtTheLimitOrWhenTheSinkSays()
{
    const Source source = sourceForFile(fixture(u"dbf/gen_roster.dbf"_s), PathStyle::Posix);
    Collector limited;
    // The table's name may stay empty for a folder, because the source already names the file.
    const auto atLimit = m_real.rows(source, {1, {}}, {1}, 2, limited.sink(), {});
    QVERIFY(atLimit.ok());
    QCOMPARE(atLimit.value().rows, 2);
    // Tells the caller that the table may hold more rows: the file has six, two were read.
    QVERIFY(atLimit.value().stopped);
    QCOMPARE(limited.rows, (Rows{{u"1"_s, u"张三"_s}, {u"2"_s, u"李四"_s}}));

    Collector stopping;
    stopping.stopAfter = 3;
    // No limit is given here, so the sink alone ends the reading. That is a success marked as
    // stopped, unlike a cancelled reading, which is a failure.
    const auto stopped = m_real.rows(source, {1, {}}, {1}, 0, stopping.sink(), {});
    QVERIFY(stopped.ok());
    QCOMPARE(stopped.value().rows, 3);
    QVERIFY(stopped.value().stopped);
    QCOMPARE(stopping.rows.size(), 3);
}

void TestSourceReader::rowsFaultsGiveAFailure_data()
{
    QTest::addColumn<QByteArray>("mode");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("rowsSeen");
    QTest::addColumn<QString>("reason");
    // Row number 2 with a single value, which fits the single position the test asks for.
    const QByteArray row = probeprotocol::encodeRow(2, {u"a"_s});
    const QString malformed = probe::failureText(probe::RunFailure::Malformed);
    const QString crashed = probe::failureText(probe::RunFailure::Crashed);
    // Rows are handed on as they come, so the sink has already seen one when the missing end turns
    // the reading into a failure.
    QTest::newRow("ends without its last line") << QByteArray("answer") << row << 1 << malformed;
    // The second row has no value although one position was asked for. Reading ends there, and the
    // good row behind it is not delivered.
    QTest::newRow("a malformed line")
        << QByteArray("answer") << row + probeprotocol::encodeRow(3, {}) + row << 1 << malformed;
    // Row numbers must rise strictly; here 2 follows 2.
    QTest::newRow("row numbers that do not rise")
        << QByteArray("answer") << row + row << 1 << malformed;
    // The table was opened and a row was read before the error. The error text in the last line
    // still makes the whole reading a failure.
    QTest::newRow("the reader broke off")
        << QByteArray("answer")
        << row + probeprotocol::encodeRowsEnd({true, u"damaged page"_s, 1, false}) << 1
        << u"damaged page"_s;
    QTest::newRow("the table could not be opened")
        << QByteArray("answer")
        << probeprotocol::encodeRowsEnd({false, u"no such table"_s, 0, false}) << 0
        << u"no such table"_s;
    QTest::newRow("an error exit") << QByteArray("exit3") << QByteArray() << 0 << crashed;
    QTest::newRow("crash") << QByteArray("crash") << QByteArray() << 0 << crashed;
    QTest::newRow("the probe's own stall limit")
        << QByteArray("stall") << QByteArray() << 0
        << probeprotocol::limitText(probeprotocol::Limit::Stall);
    // The probe reports its limit in place of the last line, and that text is passed on although a
    // row came before it.
    QTest::newRow("stalled after a row")
        << QByteArray("answer") << row + probeprotocol::encodeLimit(probeprotocol::Limit::Stall)
        << 1 << probeprotocol::limitText(probeprotocol::Limit::Stall);
    QTest::newRow("hang past the client's time limit")
        << QByteArray("hang") << QByteArray() << 0
        << probe::failureText(probe::RunFailure::TimeLimit);
}

void TestSourceReader::rowsFaultsGiveAFailure()
{
    QFETCH(QByteArray, mode);
    QFETCH(QByteArray, answer);
    QFETCH(int, rowsSeen);
    QFETCH(QString, reason);
    probetest::fakeMode(mode.constData());
    // Set directly and not through fakeAnswer(), which would replace the mode chosen above. Hex is
    // needed because an environment variable cannot hold zero bytes.
    qputenv("LUMACARD_FAKE_ANSWER", answer.toHex());
    // 500 ms keeps the hanging row short; the limit applies to the other rows as well.
    const ProbeSourceReader reader({probetest::fakeProbe(), 500});
    const QString folder = m_dir.path() + u'/';
    Collector rows;
    const auto read = reader.rows({SourceKind::TextFolder, folder, {}, u"a.csv"_s}, {1, {}}, {0}, 0,
                                  rows.sink(), {});
    QVERIFY(!read.ok());
    QCOMPARE(read.failureText(), reason);
    // Rows seen before a failure stay with the sink, so a caller has to discard them itself when
    // the result is not ok.
    QCOMPARE(rows.rows.size(), rowsSeen);
}

void TestSourceReader::rowsCancelledPartWay()
{
    QByteArray text = "n,v\n";
    // Many rows are needed so that the probe is still at work when the flag is set after the first
    // thousand.
    for (int i = 0; i < 200000; ++i)
        text += QByteArray::number(i) + ",value " + QByteArray::number(i) + "\n";
    testing::writeFile(m_dir, u"many.csv"_s, text);
    CancelFlag cancel;
    ReadingControl control;
    control.cancel = &cancel;
    qint64 seen = 0;
    const auto read = m_real.rows(
        {SourceKind::TextFolder, m_dir.path() + u'/', {}, u"many.csv"_s}, {1, {}}, {1}, 0,
        [&](qint64, const QStringList&) {
            // Cancelled from inside the sink, which still returns true, so the flag and not the
            // sink's answer ends the reading.
            if (++seen == 1000)
                cancel.cancel();
            return true;
        },
        control);
    QVERIFY(!read.ok());
    QCOMPARE(read.failureText(), probe::cancelledText());
    // Some rows already on their way may arrive after the flag is set, so the count is checked as
    // a range and not as exactly 1000.
    QVERIFY(seen >= 1000 && seen < 200000);
}

void TestSourceReader::previewsReadAsTheirParts_data()
{
    // A Source is stored in the table as a whole, so kinds that need a folder, a file or a
    // password fit in the same column.
    QTest::addColumn<Source>("source");
    QTest::addColumn<int>("rowLimit");
    QTest::newRow("Access") << Source{SourceKind::Access, fixture(u"mdb/test2V2000.mdb"_s), {}, {}}
                            << 50;
    QTest::newRow("Access, password")
        << Source{SourceKind::Access, fixture(u"mdb/V2003_with-password.mdb"_s), u"password"_s, {}}
        << 2;
    // Failures have to agree as well: one run must give the same reason as the separate readings.
    QTest::newRow("Access, wrong password")
        << Source{SourceKind::Access, fixture(u"mdb/V2003_with-password.mdb"_s), u"x"_s, {}} << 2;
    QTest::newRow("workbook")
        << Source{SourceKind::Workbook, fixture(u"xls/gen_workbook_order.xls"_s), {}, {}} << 50;
    QTest::newRow("workbook, header rows")
        << Source{SourceKind::Workbook, fixture(u"xls/gen_header_rows.xls"_s), {}, {}} << 3;
    QTest::newRow("not a workbook")
        << Source{SourceKind::Workbook, fixture(u"xls/gen_not_a_workbook.xls"_s), {}, {}} << 3;
    // The limit of 4 is below the file's 13 rows, so both ways have to cut at the same place.
    QTest::newRow("text")
        << Source{SourceKind::TextFolder, fixture(u"text/"_s), {}, u"gen_roster_gbk.csv"_s} << 4;
    QTest::newRow("dBASE")
        << Source{SourceKind::DBaseFolder, fixture(u"dbf/"_s), {}, u"gen_staff_lo.dbf"_s} << 50;
    QTest::newRow("dBASE, missing")
        << Source{SourceKind::DBaseFolder, fixture(u"dbf/"_s), {}, u"none.dbf"_s} << 50;
}

// An overview or a preview in one run reads what its parts read one by one.
void TestSourceReader::previewsReadAsTheirParts()
{
    QFETCH(Source, source);
    QFETCH(int, rowLimit);
    // Compares the fields with their failure text, and for the rows whether they were read and
    // what they hold.
    const auto same = [](const TablePreview& a, const TablePreview& b) {
        return a.fields.ok() == b.fields.ok() && a.fields.failureText() == b.fields.failureText() &&
               a.fields.valueOr({}) == b.fields.valueOr({}) && a.rows.ok() == b.rows.ok() &&
               a.rows.valueOr({}) == b.rows.valueOr({});
    };
    // The reader's own version, which gets listing and first preview from one run of the probe.
    const SourcePreview whole = m_real.overview(source, rowLimit, {});
    // Naming the base class calls its version instead of the override. It puts the same result
    // together from separate readings and serves as the reference.
    const SourcePreview parts = m_real.SourceReader::overview(source, rowLimit, {});
    QCOMPARE(whole.tables.ok(), parts.tables.ok());
    QCOMPARE(whole.tables.failureText(), parts.tables.failureText());
    QCOMPARE(whole.tables.valueOr({}), parts.tables.valueOr({}));
    QCOMPARE(whole.first.has_value(), parts.first.has_value());
    // Both sides agree that there is no first table, so there is no last one to preview either,
    // and tables.back() below would have nothing to return.
    if (!whole.first)
        return;
    QVERIFY(same(*whole.first, *parts.first));
    QVERIFY(whole.first->rows.valueOr({}).size() <= rowLimit);
    const QStringList tables = whole.tables.value();
    // Tables count from 1, so the size of the list is the number of the last: with Staff$,
    // Archive$ and Class$ this is table 3, Class$. Where there is one table, it is the first
    // again.
    const TableRef last{int(tables.size()), tables.back()};
    QVERIFY(same(m_real.preview(source, last, rowLimit, {}),
                 m_real.SourceReader::preview(source, last, rowLimit, {})));
}

void TestSourceReader::previewIsOneProbeRun()
{
    const QString starts = m_dir.filePath(u"starts.txt"_s);
    // In this mode the fake adds a line with its arguments to the named file at each start, so the
    // lines count the runs. The readings' results are not used.
    qputenv("LUMACARD_FAKE_STARTS", QFile::encodeName(starts));
    probetest::fakeMode("starts");
    const Source workbook{SourceKind::Workbook, m_file, {}, {}};
    const Source text{SourceKind::TextFolder, m_dir.path() + u'/', {}, u"a.csv"_s};
    m_fake.overview(workbook, 50, {});
    m_fake.overview(text, 50, {});
    m_fake.preview(workbook, {2, u"B$"_s}, 50, {});
    // Not one of the variables that cleanup() removes, so it is unset here, ahead of the checks
    // that could leave the function early.
    qunsetenv("LUMACARD_FAKE_STARTS");
    QFile file(starts);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // Three calls, three lines; split() adds an empty piece after the last line break.
    QCOMPARE(lines.size(), 4); // and the empty one after the last line end
    QVERIFY(lines[0].startsWith("overview xls-tables "));
    // A folder's table is known without a listing, so its overview goes out as a preview of that
    // file.
    QVERIFY(lines[1].startsWith("preview text-fields "));
    QVERIFY(lines[2].startsWith("preview xls-header-row "));
    // The sheet's number and then the row limit. The sheet's name is not sent.
    QVERIFY(lines[2].endsWith(" 2 50"));
}

QTEST_GUILESS_MAIN(TestSourceReader)
#include "tst_sourcereader.moc"
