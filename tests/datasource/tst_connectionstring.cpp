/*
 * Checks the builders of connection strings against the parser that reads them back. Plain values
 * are compared with the exact text a builder must give, which fixes key order, blanks and the
 * final semicolon. Values full of separators, quotes and braces then go through a builder and the
 * parser and must return unchanged, without adding or replacing an entry. Broken strings must give
 * no result at all. No file or driver is touched, so the tests depend neither on each other nor on
 * their order.
 */
#include "datasource/connectionstring.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace lumacard;

using Entries = QList<std::pair<QString, QString>>;

// Qt Test pairs each slot with the one of the same name ending in _data: that one fills a table,
// and the test runs once per row.
class TestConnectionString : public QObject
{
    Q_OBJECT
private slots:
    void plainValuesGoInAsTheyAre_data();
    void plainValuesGoInAsTheyAre();
    void readerStringsParseIntoTheirParts();
    void hostileValuesComeBackExactly_data();
    void hostileValuesComeBackExactly();
    void malformedStringsAreRejected_data();
    void malformedStringsAreRejected();
};

void TestConnectionString::plainValuesGoInAsTheyAre_data()
{
    QTest::addColumn<QString>("built");
    QTest::addColumn<QString>("expected");

    QTest::newRow("access listing")
        << accessListingConnectionString(u"D:\\Data\\Staff.MDB"_s, u"pw"_s)
        << u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=D:\\Data\\Staff.MDB;"
           u"Jet OLEDB:Database Password=pw;"_s;
    // An empty password keeps its key with nothing after the equals sign; the entry is not
    // dropped.
    QTest::newRow("access listing, no password")
        << accessListingConnectionString(u"D:\\Data\\Staff.mdb"_s, QString())
        << u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=D:\\Data\\Staff.mdb;"
           u"Jet OLEDB:Database Password=;"_s;
    QTest::newRow("spreadsheet listing")
        << spreadsheetListingConnectionString(u"E:\\x\\book.xls"_s)
        << u"DBQ=E:\\x\\book.xls;Driver={Microsoft Excel Driver (*.xls)};"_s;
    // The blank before MaxBufferSize is part of the expected text, and the comparison is exact, so
    // a builder that leaves it out fails here.
    QTest::newRow("access reader")
        << accessReaderConnectionString(u"D:\\Data\\Staff.mdb"_s, u"pw"_s)
        << u"ODBC;DBQ=D:\\Data\\Staff.mdb;Driver={Microsoft Access Driver (*.mdb)}; "
           u"MaxBufferSize=10240;Password=pw;"_s;
    QTest::newRow("text reader")
        << textReaderConnectionString(u"E:\\list\\"_s)
        << u"ODBC;DBQ=E:\\list\\;Driver={Microsoft Text Driver (*.txt; *.csv)};"
           u"Extensions=asc,csv,tab,txt;Persist Security Info=False;"_s;
    QTest::newRow("dbase reader")
        << dbaseReaderConnectionString(u"E:\\db\\"_s)
        << u"ODBC;DBQ=E:\\db\\;Driver={Microsoft dBASE Driver (*.dbf)};DriverID=277;"_s;
    // Quoting is for values that would be misread without it. An equals sign inside a value is
    // harmless, since the first one has already ended the key.
    QTest::newRow("apostrophe, equals sign, Chinese and inner blanks need no quotes")
        << accessReaderConnectionString(u"C:\\O'Brien\\a=b\\学生 名单.mdb"_s, u"p w=1"_s)
        << u"ODBC;DBQ=C:\\O'Brien\\a=b\\学生 名单.mdb;Driver={Microsoft Access Driver (*.mdb)}; "
           u"MaxBufferSize=10240;Password=p w=1;"_s;
}

void TestConnectionString::plainValuesGoInAsTheyAre()
{
    QFETCH(QString, built);
    QFETCH(QString, expected);
    QCOMPARE(built, expected);
}

void TestConnectionString::readerStringsParseIntoTheirParts()
{
    const auto text = parseConnectionString(textReaderConnectionString(u"/data/list/"_s));
    QVERIFY(text);
    // The order counts, as lists are compared. ODBC has no equals sign and comes back as a key
    // with an empty value; the driver's name comes back without its braces, and the semicolon
    // inside them does not split it.
    const Entries expected = {{u"ODBC"_s, QString()},
                              {u"DBQ"_s, u"/data/list/"_s},
                              {u"Driver"_s, u"Microsoft Text Driver (*.txt; *.csv)"_s},
                              {u"Extensions"_s, u"asc,csv,tab,txt"_s},
                              {u"Persist Security Info"_s, u"False"_s}};
    QCOMPARE(text->entries(), expected);

    const auto access = parseConnectionString(accessReaderConnectionString(u"/a.mdb"_s, u"pw"_s));
    QVERIFY(access);
    // Keys are found whatever their letter case: the string says MaxBufferSize and Password.
    QCOMPARE(access->value(u"maxbuffersize"_s), u"10240"_s); // the key's blank is trimmed
    QCOMPARE(access->value(u"PASSWORD"_s), u"pw"_s);
    QVERIFY(!access->contains(u"Provider"_s));
}

void TestConnectionString::hostileValuesComeBackExactly_data()
{
    QTest::addColumn<QString>("value");
    // Put in unquoted, this value would split the spreadsheet string into DBQ=x, Provider=Other
    // and Driver, three entries where the test allows two.
    QTest::newRow("another provider") << u"x;Provider=Other"_s;
    QTest::newRow("another file") << u"a.mdb;Data Source=/etc/passwd;DBQ=/etc"_s;
    QTest::newRow("trailing semicolon") << u"secret;"_s;
    QTest::newRow("closing brace") << u"a}b"_s;
    QTest::newRow("brace escape") << u"x}};Driver={Other}"_s;
    QTest::newRow("braced") << u"{x}"_s;
    QTest::newRow("double quotes") << u"\"q\"\"\""_s;
    QTest::newRow("single quotes") << u"'q'"_s;
    QTest::newRow("leading blank") << u" lead"_s;
    QTest::newRow("trailing blank") << u"trail "_s;
    QTest::newRow("ideographic blank") << u"\u3000全角"_s;
    QTest::newRow("only blanks") << u"   "_s;
    QTest::newRow("equals") << u"=x="_s;
}

void TestConnectionString::hostileValuesComeBackExactly()
{
    QFETCH(QString, value);

    // The same value serves as path and password, so both places are tested for quoting at once.
    const auto listing = parseConnectionString(accessListingConnectionString(value, value));
    QVERIFY(listing);
    // The count catches an entry that slipped out of a value even when all the expected keys still
    // read correctly.
    QCOMPARE(listing->entries().size(), 3);
    QCOMPARE(listing->value(u"Provider"_s), u"Microsoft.Jet.OLEDB.4.0"_s);
    QCOMPARE(listing->value(u"Data Source"_s), value);
    QCOMPARE(listing->value(u"Jet OLEDB:Database Password"_s), value);

    const auto sheet = parseConnectionString(spreadsheetListingConnectionString(value));
    QVERIFY(sheet);
    QCOMPARE(sheet->entries().size(), 2);
    QCOMPARE(sheet->value(u"DBQ"_s), value);
    QCOMPARE(sheet->value(u"Driver"_s), u"Microsoft Excel Driver (*.xls)"_s);

    const auto access = parseConnectionString(accessReaderConnectionString(value, value));
    QVERIFY(access);
    QCOMPARE(access->entries().size(), 5);
    QCOMPARE(access->value(u"DBQ"_s), value);
    QCOMPARE(access->value(u"Driver"_s), u"Microsoft Access Driver (*.mdb)"_s);
    QCOMPARE(access->value(u"Password"_s), value);

    // The two folder readers differ in driver and extra entries, so only what they share is
    // checked: the folder, and a driver name beginning with "Microsoft ".
    for (const QString& built :
         {textReaderConnectionString(value), dbaseReaderConnectionString(value)}) {
        const auto folder = parseConnectionString(built);
        QVERIFY(folder);
        QCOMPARE(folder->value(u"DBQ"_s), value);
        QVERIFY(folder->value(u"Driver"_s).startsWith(u"Microsoft "_s));
    }
}

void TestConnectionString::malformedStringsAreRejected_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("unterminated brace") << u"DBQ={a;Driver=x"_s;
    QTest::newRow("unterminated quote") << u"Data Source=\"a;b"_s;
    // The closing brace ends the value, so only a semicolon or the end may follow; the b makes the
    // whole string invalid.
    QTest::newRow("text after a quote") << u"DBQ={a}b;Driver=x"_s;
    QTest::newRow("empty key") << u"=a;DBQ=b"_s;
    // The keys differ only in letter case and so count as one. Rejecting the string avoids having
    // to choose between a and b.
    QTest::newRow("key given twice") << u"DBQ=a;dbq=b"_s;
}

void TestConnectionString::malformedStringsAreRejected()
{
    QFETCH(QString, text);
    QVERIFY(!parseConnectionString(text));
}

QTEST_GUILESS_MAIN(TestConnectionString)
#include "tst_connectionstring.moc"
