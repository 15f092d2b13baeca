/*
 * Checks that mdbTables, mdbFields and mdbRows return the expected tables, fields and rows of
 * Access databases, and that wrong passwords, foreign files and damage are refused with an exact
 * Chinese message. Expected facts come from manifest.tsv beside the test databases, or stand in
 * the data rows themselves. Damaged inputs are made at run time by editing the bytes of a good
 * database and writing the result into one shared temporary folder. Qt Test runs a data function
 * to its end before the first row is tested, so these copies need different names.
 * compareObjectNames and decodeJetName are also called directly, with no database involved.
 */
#include "datasource/readers/mdbformat.h"
#include "datasource/readers/mdbreader.h"
#include "datasource/readers/rowreader.h"
#include "testfiles.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>

using namespace lumacard;
using namespace lumacard::readers;
using namespace lumacard::testing;
using namespace Qt::StringLiterals;

namespace {

// Both texts are compared in full with the reader's error, so a change of wording there must be
// made here too.
const QString kPasswordNeeded = u"数据库有密码。请重新选择数据库文件，输入它的密码。"_s;
const QString kWrongPassword = u"数据库的密码不对。请重新选择数据库文件，输入正确的密码。"_s;

// The macro has to be a string literal, because the compiler joins it to "/mdb/" before
// QStringLiteral sees it.
QString dataFile(const QString& name)
{
    return QStringLiteral(LUMACARD_TEST_DATA "/mdb/") + name;
}

// One user table of the manifest; the order of fields matters, since the test compares the lists
// position by position.
struct ExpectedTable
{
    QString name;
    QStringList fields;
};

// What the manifest says of one database; tables stays empty when none of its rows has the entry
// "table".
struct ExpectedFile
{
    QString password;
    QList<ExpectedTable> tables;
};

// The rows of manifest.tsv: per file its user tables with their fields
// (catalog order), and the stored password.
QMap<QString, ExpectedFile> readManifest()
{
    // A QMap keeps its keys sorted, so the test rows made from it come in file name order,
    // whatever the order of the manifest.
    QMap<QString, ExpectedFile> files;
    QFile file(dataFile(u"manifest.tsv"_s));
    // qFatal ends the process, so a missing manifest can't pass for one that expects nothing.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("manifest.tsv missing");
    const QList<QByteArray> lines = file.readAll().split('\n');
    const QList<QByteArray> header = lines.value(0).split('\t');
    // Columns are found by their header text, so they may be moved in the manifest without a
    // change here.
    const auto column = [&header](const char* name) { return header.indexOf(QByteArray(name)); };
    const qsizetype fileColumn = column("file");
    const qsizetype entryColumn = column("entry");
    const qsizetype nameColumn = column("name");
    const qsizetype fieldsColumn = column("fields");
    const qsizetype passwordColumn = column("password");
    for (qsizetype n = 1; n < lines.size(); ++n) {
        const QList<QByteArray> cells = lines[n].split('\t');
        // Skips short lines, such as the empty piece that split leaves after a final line break.
        // The check covers the password column alone, so the other columns used must stand to its
        // left.
        if (cells.size() <= passwordColumn)
            continue;
        // operator[] creates the entry on first sight, before the test for "table" below. A
        // database whose rows are all of other kinds therefore still gets tested, with its
        // password and an empty table list.
        ExpectedFile& expected = files[QString::fromUtf8(cells[fileColumn])];
        expected.password = QString::fromUtf8(cells[passwordColumn]);
        if (cells[entryColumn] != "table")
            continue;
        QStringList fields;
        // The fields cell holds a JSON array of strings; a cell that doesn't parse as an array
        // adds no fields.
        for (const auto& value : QJsonDocument::fromJson(cells[fieldsColumn]).array())
            fields.append(value.toString());
        expected.tables.append({QString::fromUtf8(cells[nameColumn]), fields});
    }
    return files;
}

// Overwrites four bytes in place, lowest byte first: 0x100 becomes 00 01 00 00. The four bytes
// must already exist, as the array isn't grown.
void putLE32(QByteArray& bytes, qsizetype offset, quint32 value)
{
    for (int n = 0; n < 4; ++n)
        bytes[offset + n] = char((value >> (8 * n)) & 0xFF);
}

} // namespace

// Qt Test finds the private slots through the meta-object and pairs them by name: passwords_data()
// fills the table, then passwords() runs once for each of its rows.
class TestMdbReader : public QObject
{
    Q_OBJECT

    QTemporaryDir m_temp;

    // A changed copy of a test database in the temporary folder.
    QString variant(const QString& source, const QString& name,
                    const std::function<void(QByteArray&)>& change)
    {
        // The change works on bytes in memory, so the source database stays as it was for the
        // other tests. A name used twice would overwrite the earlier copy before its row had run.
        QByteArray bytes = readFile(dataFile(source));
        change(bytes);
        return writeFile(m_temp, name, bytes);
    }

private slots:
    // Runs before the other slots; if it fails, Qt Test skips them, so they needn't check the
    // folder again.
    void initTestCase() { QVERIFY(m_temp.isValid()); }

    void manifestFacts_data();
    void manifestFacts();
    void designOrderAndGbkNames_data();
    void designOrderAndGbkNames();
    void objectNameOrder_data();
    void objectNameOrder();
    void passwords_data();
    void passwords();
    void refusedFiles_data();
    void refusedFiles();
    void damagedTableDefinition_data();
    void damagedTableDefinition();
    void unknownTable();
    void aceRows_data();
    void aceRows();
    void storedNames_data();
    void storedNames();
};

void TestMdbReader::manifestFacts_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QList<ExpectedTable>>("tables");
    const QMap<QString, ExpectedFile> files = readManifest();
    // Guards against a manifest that parses to few or no entries, which would otherwise leave
    // little to test and still pass.
    QVERIFY(files.size() >= 15);
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        QTest::newRow(qPrintable(it.key())) << it.key() << it->password << it->tables;
}

// Every user table, and nothing else (queries, links, system tables), sorted
// as the schema rowset is; the fields of each table; table names are found
// whatever their letter case.
void TestMdbReader::manifestFacts()
{
    QFETCH(QString, file);
    QFETCH(QString, password);
    QFETCH(QList<ExpectedTable>, tables);
    const QString path = dataFile(file);

    // The password goes in as the manifest stores it, so protected databases are covered here as
    // well.
    const TablesResult listing = mdbTables(path, password);
    QVERIFY2(listing.opened, qPrintable(listing.error));
    QStringList listed = listing.tables;
    // Strictly less than zero, so two equal neighbours fail too: a table listed twice is caught
    // along with a wrong order.
    for (qsizetype n = 1; n < listed.size(); ++n)
        QVERIFY2(mdb::compareObjectNames(listed[n - 1], listed[n]) < 0, qPrintable(listed[n]));

    QStringList expectedNames;
    for (const ExpectedTable& table : tables)
        expectedNames.append(table.name);
    // The manifest is in catalog order and the listing in name order. With the order already
    // checked above, both are sorted the same plain way to compare just their contents.
    std::sort(listed.begin(), listed.end());
    std::sort(expectedNames.begin(), expectedNames.end());
    QCOMPARE(listed, expectedNames);

    for (const ExpectedTable& table : tables) {
        const FieldsResult fields = mdbFields(path, table.name, password);
        QVERIFY2(fields.opened, qPrintable(fields.error));
        QCOMPARE(fields.fields, table.fields);
        QCOMPARE(mdbFields(path, table.name.toUpper(), password).fields, table.fields);
    }
}

void TestMdbReader::designOrderAndGbkNames_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QStringList>("fields");
    // Descriptor order id, data, id2, data2; the column numbers give id, id2, data, data2.
    QTest::newRow("design order differs from data order")
        << u"designOrderV2000.mdb"_s << u"Table1"_s
        << QStringList{u"id"_s, u"data"_s, u"id2"_s, u"data2"_s};
    // Jet 3 header says code page 1252; the names are GBK bytes.
    QTest::newRow("Jet 3 GBK names")
        << u"gbkNamesV1997.mdb"_s << u"学生表"_s << QStringList{u"ID"_s, u"班级名"_s};
}

// Both lists are compared in order: a reader that sorted by column number would return id, id2,
// data, data2 for the first row and fail.
void TestMdbReader::designOrderAndGbkNames()
{
    QFETCH(QString, file);
    QFETCH(QString, table);
    QFETCH(QStringList, fields);

    const TablesResult listing = mdbTables(dataFile(file), QString());
    QVERIFY2(listing.opened, qPrintable(listing.error));
    QCOMPARE(listing.tables, QStringList{table});
    const FieldsResult result = mdbFields(dataFile(file), table, QString());
    QVERIFY2(result.opened, qPrintable(result.error));
    QCOMPARE(result.fields, fields);
}

void TestMdbReader::objectNameOrder_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    // By code point "B" (0x42) comes before "a" (0x61), so a plain comparison would put Banana
    // first.
    QTest::newRow("letter case ignored") << u"apple"_s << u"Banana"_s;
    // Compared digit by digit, "1" comes before "2"; compared as numbers, 10 would come after 2.
    QTest::newRow("not numeric") << u"Table10"_s << u"table2"_s;
    // By code point the order would be the reverse, as "0" is 0x30 and "_" is 0x5F; the comparison
    // has to rank the underscore itself.
    QTest::newRow("underscore before digits") << u"Table1_desc"_s << u"Table10"_s;
    QTest::newRow("prefix first") << u"Table"_s << u"table1"_s;
    QTest::newRow("Latin before Han") << u"Table"_s << u"学生"_s;
}

void TestMdbReader::objectNameOrder()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    // Asking both ways round catches a comparison that gives the same sign whatever the order of
    // its arguments.
    QVERIFY(mdb::compareObjectNames(first, second) < 0);
    QVERIFY(mdb::compareObjectNames(second, first) > 0);
    QCOMPARE(mdb::compareObjectNames(first, first), 0);
}

void TestMdbReader::passwords_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("opened");

    const QString v2000 = u"V2000_with-password.mdb"_s;
    const QString v2003 = u"V2003_with-password.mdb"_s;
    const QString jet3 = u"gbkPasswordV1997.mdb"_s;
    const QString table1 = u"Table1"_s;
    QTest::newRow("Jet 4 (2000) right") << v2000 << table1 << u"password"_s << true;
    QTest::newRow("Jet 4 (2000) other case") << v2000 << table1 << u"Password"_s << false;
    QTest::newRow("Jet 4 (2000) empty") << v2000 << table1 << QString() << false;
    // Typed blanks count: trimming the input before the comparison would wrongly open this one.
    QTest::newRow("Jet 4 (2000) trailing blank") << v2000 << table1 << u"password "_s << false;
    // Comparing no further than the typed length would accept this prefix.
    QTest::newRow("Jet 4 (2000) prefix") << v2000 << table1 << u"passwor"_s << false;
    QTest::newRow("Jet 4 (2003) right") << v2003 << table1 << u"password"_s << true;
    QTest::newRow("Jet 4 (2003) wrong") << v2003 << table1 << u"s3cret!"_s << false;
    QTest::newRow("Jet 4 (2003) empty") << v2003 << table1 << QString() << false;
    QTest::newRow("no password, none typed")
        << u"V2003_no-password.mdb"_s << table1 << QString() << true;
    // A password typed for an unprotected database is ignored, not refused.
    QTest::newRow("no password, one typed")
        << u"V2003_no-password.mdb"_s << table1 << u"s3cret!"_s << true;
    // An empty table name tells the test to expect an empty listing and to leave out the fields
    // check.
    QTest::newRow("protected, no tables, right")
        << u"password.mdb"_s << QString() << u"ucanaccess"_s << true;
    QTest::newRow("protected, no tables, empty")
        << u"password.mdb"_s << QString() << QString() << false;
    QTest::newRow("Jet 3 GBK right") << jet3 << u"table1"_s << u"密码Ab"_s << true;
    QTest::newRow("Jet 3 GBK other case") << jet3 << u"table1"_s << u"密码ab"_s << false;
    QTest::newRow("Jet 3 GBK prefix") << jet3 << u"table1"_s << u"密码"_s << false;
    // The text starts with the right password. If characters without a GBK form were dropped in
    // conversion, what is left could match it, so such input must count as wrong.
    QTest::newRow("Jet 3 GBK no GBK form") << jet3 << u"table1"_s << u"密码Ab€ä"_s << false;
    QTest::newRow("Jet 3 GBK empty") << jet3 << u"table1"_s << QString() << false;
    // An ACE file that is not encrypted has no password: Access asks for none.
    QTest::newRow("ACE, none typed") << u"linkerTestV2007.accdb"_s << table1 << QString() << true;
    QTest::newRow("ACE, one typed")
        << u"odbcLinkerTestV2007.accdb"_s << u"Lokal"_s << u"s3cret!"_s << true;
}

void TestMdbReader::passwords()
{
    QFETCH(QString, file);
    QFETCH(QString, table);
    QFETCH(QString, password);
    QFETCH(bool, opened);

    const TablesResult listing = mdbTables(dataFile(file), password);
    QCOMPARE(listing.opened, opened);
    if (opened) {
        QCOMPARE(listing.tables, table.isEmpty() ? QStringList() : QStringList{table});
    } else {
        QVERIFY(listing.tables.isEmpty());
        // The reason tells whether a password was typed, and nothing more of it.
        QCOMPARE(listing.error, password.isEmpty() ? kPasswordNeeded : kWrongPassword);
    }
    // mdbFields takes the password on its own and must come to the same verdict as mdbTables; an
    // opened table must also have at least one field.
    if (!table.isEmpty()) {
        const FieldsResult fields = mdbFields(dataFile(file), table, password);
        QCOMPARE(fields.opened, opened);
        QCOMPARE(fields.fields.isEmpty(), !opened);
    }
}

void TestMdbReader::refusedFiles_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("reason");

    // Returns a change function that keeps the first length bytes. The inner lambda copies length
    // because it is called after the outer one has returned. truncate does nothing when the data
    // is already shorter, so the sources must be longer than the cut.
    const auto truncate = [](qsizetype length) {
        return [length](QByteArray& bytes) { bytes.truncate(length); };
    };
    const QString tooShort = u"文件太短，不是Access数据库，或者已损坏。"_s;
    const QString missing = u"找不到数据库文件。"_s;
    const QString aceEncrypted =
        u"这个Access数据库用密码加密了，本程序无法读取。请在Access中用密码打开它，"
        u"在“文件”→“信息”中点“解密数据库”，保存后再选择它。"_s;
    // Any bit of the (masked) encoding key set marks the pages encrypted.
    const auto encrypt = [](QByteArray& bytes) { bytes[0x3E] = char(bytes[0x3E] ^ 0x01); };
    const QString partPage = u"文件已损坏：文件大小不是数据页的整数倍，可能没有复制完整。"_s;
    const QString noCatalog = u"文件已损坏：无法读出数据库的目录。"_s;
    QTest::newRow("zero bytes") << dataFile(u"gen_zero_bytes.mdb"_s) << tooShort;
    QTest::newRow("missing") << dataFile(u"no such file.mdb"_s) << missing;
    QTest::newRow("no path") << QString() << u"没有指定数据库文件。"_s;
    // A folder exists as a path but is reported as a missing file.
    QTest::newRow("a folder") << QStringLiteral(LUMACARD_TEST_DATA "/mdb") << missing;
    // The change flips a bit with XOR instead of setting it, so the stored key is sure to differ
    // from the original whatever value the mask gives that byte.
    QTest::newRow("Access 2007 encrypted")
        << variant(u"linkerTestV2007.accdb"_s, u"encrypted.accdb"_s, encrypt) << aceEncrypted;
    // The .mdb ending must not matter: the format is told from the content, so the message is the
    // one for encrypted ACE files.
    QTest::newRow("Access 2010 encrypted, named .mdb")
        << variant(u"badDb.accdb"_s, u"encrypted.mdb"_s, encrypt) << aceEncrypted;
    QTest::newRow("ACE version past libmdb's")
        << variant(u"linkerTestV2007.accdb"_s, u"version7.accdb"_s,
                   [](QByteArray& bytes) { putLE32(bytes, 0x14, 7); })
        << u"无法识别的Access数据库版本（版本号 7）。"_s;
    // The source is just a starting point, as the change replaces its whole content. The 33 bytes
    // of text and 5000 of padding are long enough not to be called too short. 5033 isn't a whole
    // number of pages either, so the page type has to be reported ahead of the size.
    QTest::newRow("text named .mdb")
        << variant(u"gen_zero_bytes.mdb"_s, u"people.mdb"_s,
                   [](QByteArray& bytes) {
                       bytes = "ID,Name,Class\r\n1,Li,3\r\n2,Wang,4\r\n" + QByteArray(5000, 'x');
                   })
        << u"这不是Access数据库（第一页的类型不对）。"_s;
    // 0x60 is 96 bytes, which gives the same message as an empty file.
    QTest::newRow("header only") << variant(u"delColTestV2000.mdb"_s, u"header.mdb"_s,
                                            truncate(0x60))
                                 << tooShort;
    // 50000 is 12 pages of 4096 bytes and 848 bytes more.
    QTest::newRow("Jet 4 cut inside a page")
        << variant(u"delColTestV2000.mdb"_s, u"cut4.mdb"_s, truncate(50000)) << partPage;
    // Jet 3 pages have 2048 bytes; the cut leaves 20 of them and 7 bytes more.
    QTest::newRow("Jet 3 cut inside a page")
        << variant(u"testV1997.mdb"_s, u"cut3.mdb"_s, truncate(qsizetype(2048) * 20 + 7))
        << partPage;
    // Pages 0 to 2 remain whole, so the size check passes and the failure has to come from reading
    // the catalog.
    QTest::newRow("Jet 4 cut after the catalog definition")
        << variant(u"delColTestV2000.mdb"_s, u"pages4.mdb"_s, truncate(qsizetype(3) * 4096))
        << noCatalog;
    QTest::newRow("Jet 3 one page")
        << variant(u"testV1997.mdb"_s, u"pages3.mdb"_s, truncate(2048)) << noCatalog;
    // 256 is stored as 00 01 00 00. Reading just the first byte would give version 0, so the
    // number in the message shows that more than that byte is used.
    QTest::newRow("unknown Jet version")
        << variant(u"empty.mdb"_s, u"version.mdb"_s,
                   [](QByteArray& bytes) { putLE32(bytes, 0x14, 0x100); })
        << u"无法识别的Access数据库版本（版本号 256）。"_s;
    // Offset 5 lies inside the signature text; changing one letter there is enough for a refusal.
    QTest::newRow("no Jet signature")
        << variant(u"empty.mdb"_s, u"signature.mdb"_s, [](QByteArray& bytes) { bytes[5] = 'X'; })
        << u"这不是Access数据库（文件头中没有Jet标记）。"_s;
}

// Files the Jet provider would not open: opened is false, nothing listed, the reason said,
// no crash or hang.
void TestMdbReader::refusedFiles()
{
    QFETCH(QString, path);
    QFETCH(QString, reason);
    const TablesResult listing = mdbTables(path, QString());
    QVERIFY(!listing.opened);
    QVERIFY(listing.tables.isEmpty());
    QCOMPARE(listing.error, reason);
    // The table name makes no difference here, since the file is refused before a table is looked
    // up; both calls must give the same reason.
    const FieldsResult fields = mdbFields(path, u"Table1"_s, QString());
    QVERIFY(!fields.opened);
    QVERIFY(fields.fields.isEmpty());
    QCOMPARE(fields.error, reason);
}

void TestMdbReader::damagedTableDefinition_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("reason");

    // delColTestV2000.mdb: Table1 is defined on page 24 alone, its last
    // column name's length at offset 211. test2V2000.mdb: MSP_PROJECTS is
    // defined on page 15, continued on page 19.
    const qsizetype page24 = qsizetype(24) * 4096;
    const qsizetype page15 = qsizetype(15) * 4096;
    const qsizetype page19 = qsizetype(19) * 4096;
    const QString table1 = u"Table1"_s;
    const QString projects = u"MSP_PROJECTS"_s;
    // The two bytes give a count of 65535 columns, far more than a 4096-byte page can describe.
    QTest::newRow("column count") << variant(u"delColTestV2000.mdb"_s, u"columns.mdb"_s,
                                             [=](QByteArray& b) {
                                                 b[page24 + 45] = char(0xFF);
                                                 b[page24 + 46] = char(0xFF);
                                             })
                                  << table1 << u"文件已损坏：表定义超出了它的页。"_s;
    // Read as a signed 32-bit number this count would be -1 and slip under a simple upper limit,
    // so the row also tests how the count is held.
    QTest::newRow("index count") << variant(
                                        u"delColTestV2000.mdb"_s, u"indexes.mdb"_s,
                                        [=](QByteArray& b) { putLE32(b, page24 + 51, 0xFFFFFFFF); })
                                 << table1 << u"文件已损坏：表定义超出了它的页。"_s;
    // FF 7F is 32767 with the low byte first. The names before it are intact, so the overrun shows
    // up at the last name.
    QTest::newRow("name length") << variant(u"delColTestV2000.mdb"_s, u"name.mdb"_s,
                                            [=](QByteArray& b) {
                                                b[page24 + 211] = char(0xFF);
                                                b[page24 + 212] = char(0x7F);
                                            })
                                 << table1 << u"文件已损坏：表定义超出了它的页。"_s;
    // Offset 4 of a definition page holds the number of the next page. The chain becomes 15, 19,
    // 15 and so on, and following it without a limit would never end.
    QTest::newRow("chain loops") << variant(u"test2V2000.mdb"_s, u"loop.mdb"_s, [=](QByteArray& b) {
        putLE32(b, page19 + 4, 15);
    }) << projects << u"文件已损坏：表定义的页链有误。"_s;
    // This page number lies far past the end of the file, so it must be checked before the page is
    // read.
    QTest::newRow("chain leaves the file")
        << variant(u"test2V2000.mdb"_s, u"outside.mdb"_s,
                   [=](QByteArray& b) { putLE32(b, page15 + 4, 0x7FFFFFFF); })
        << projects << u"文件已损坏：表定义的页链有误。"_s;
    // Page 1 is inside the file, so a range check alone lets it through; the type of the page has
    // to be checked as well.
    QTest::newRow("chain reaches a data page")
        << variant(u"test2V2000.mdb"_s, u"datapage.mdb"_s,
                   [=](QByteArray& b) { putLE32(b, page15 + 4, 1); })
        << projects << u"文件已损坏：表定义指向的页不是表定义页。"_s;
}

// A broken table definition fails that table's fields only.
void TestMdbReader::damagedTableDefinition()
{
    QFETCH(QString, path);
    QFETCH(QString, table);
    QFETCH(QString, reason);
    // The listing must still open and name the table, so it can't depend on the table's definition
    // being readable.
    const TablesResult listing = mdbTables(path, QString());
    QVERIFY2(listing.opened, qPrintable(listing.error));
    QCOMPARE(listing.tables, QStringList{table});
    const FieldsResult fields = mdbFields(path, table, QString());
    QVERIFY(!fields.opened);
    QVERIFY(fields.fields.isEmpty());
    QCOMPARE(fields.error, reason);
}

// The query would fail: not an open database with no fields.
void TestMdbReader::unknownTable()
{
    const QString path = dataFile(u"queryTestV2000.mdb"_s);
    // MSysObjects is a system table that Jet databases do contain, so being present isn't enough
    // for a name to be accepted. The empty name must be refused too, not matched to some table.
    for (const QString& name : {u"Table4"_s, u"SelectQuery"_s, u"MSysObjects"_s, QString()}) {
        const FieldsResult result = mdbFields(path, name, QString());
        // The name is the failure message, as the loop would otherwise not show which one was
        // wrongly opened.
        QVERIFY2(!result.opened, qPrintable(name));
        QVERIFY(!result.error.isEmpty());
    }
}

void TestMdbReader::aceRows_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("table");
    // Field positions counted from 0, in the order the values are wanted: {1, 2, 0} returns the
    // first field last, which is the "3" of the 2010 row.
    QTest::addColumn<QList<int>>("columns");
    QTest::addColumn<QList<QStringList>>("rows");
    QTest::newRow("Access 2007 text") << u"linkerTestV2007.accdb"_s << u"Table1"_s
                                      << QList<int>{0, 1} << QList<QStringList>{{u"1"_s, u"foo"_s}};
    QTest::newRow("Access 2007 yes/no, text with a non-ASCII name")
        << u"odbcLinkerTestV2007.accdb"_s << u"Lokal"_s << QList<int>{2, 8, 1}
        << QList<QStringList>{{u"S.A"_s, u"False"_s, u"20220705"_s}};
    QTest::newRow("Access 2010 date and time")
        << u"badDb.accdb"_s << u"Sample"_s << QList<int>{1, 2, 0}
        << QList<QStringList>{{u"2017/1/11 15:42:34"_s, u"utopia"_s, u"3"_s}};
}

// ACE tables read as Jet 4 tables do: values in the readers' text rules, numbered from 1.
void TestMdbReader::aceRows()
{
    QFETCH(QString, file);
    QFETCH(QString, table);
    QFETCH(QList<int>, columns);
    QFETCH(QList<QStringList>, rows);
    QList<QStringList> read;
    // The callback gets one row at a time and returns whether to go on. With two rows read, the
    // next must be number 3; any other number returns false, and the checks on stopped and on the
    // rows below then fail.
    const RowsResult result = mdbRows(dataFile(file), table, QString(), columns,
                                      [&](qint64 rowNumber, const QStringList& values) {
                                          if (rowNumber != read.size() + 1)
                                              return false;
                                          read.append(values);
                                          return true;
                                      });
    // The error is checked as well as opened, since reading can fail after the table has been
    // opened.
    QVERIFY2(result.opened && result.error.isEmpty(), qPrintable(result.error));
    QVERIFY(!result.stopped);
    QCOMPARE(read, rows);
}

void TestMdbReader::storedNames_data()
{
    QTest::addColumn<bool>("jet3");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("name");
    // The length is given because the text contains zero bytes, at which QByteArray would
    // otherwise stop. The last pair, "-N", is 2D 4E, which is U+4E2D with the low byte first.
    QTest::newRow("UTF-16LE") << false << QByteArray("I\0D\0-N", 6) << u"ID\u4E2D"_s;
    // After the FF FE mark characters take one byte, and a zero byte switches to two-byte
    // characters and back: ab, then 2D 4E for 中, then c. The literal is split because the compiler
    // would read the letters "ab" as more digits of \xFE.
    QTest::newRow("compressed") << false
                                << QByteArray("\xFF\xFE"
                                              "ab\0\x2D\x4E\0c",
                                              9)
                                << u"ab中c"_s;
    // The lone 41 at the end is half of a two-byte character; it is dropped, not read as "A" or
    // past the end.
    QTest::newRow("compressed, odd end")
        << false << QByteArray("\xFF\xFE\0\x2D\x4E\x41", 6) << u"中"_s;
    // The literal is split so that the digit 1 isn't taken into \xFB.
    QTest::newRow("Jet 3 GBK") << true
                               << QByteArray("\xD0\xD5\xC3\xFB"
                                             "1")
                               << u"姓名1"_s;
}

void TestMdbReader::storedNames()
{
    QFETCH(bool, jet3);
    QFETCH(QByteArray, stored);
    QFETCH(QString, name);
    // Version and code page are the fields set here. The page is 1252 for both versions, so the
    // Jet 3 row passes only if the bytes are decoded as GBK in spite of it.
    mdb::JetHeader header;
    header.version = jet3 ? mdb::JetVersion::Jet3 : mdb::JetVersion::Jet4;
    header.codePage = 1252;
    QCOMPARE(mdb::decodeJetName(header, stored), name);
}

// Starts a QCoreApplication, so no display is needed. The .moc include below is required because
// the Q_OBJECT class is defined in a source file, not a header.
QTEST_GUILESS_MAIN(TestMdbReader)
#include "tst_mdbreader.moc"
