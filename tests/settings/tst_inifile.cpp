/*
 * Feeds raw INI bytes to IniDocument and compares what it finds, writes and refuses, down to
 * single bytes. A document comes in through fromBytes, is searched with read or changed with
 * write, and goes out through toBytes. The cases sit in rows of test data, while the test bodies
 * only fetch a row, make the calls and compare. Files are given as bytes rather than text because
 * GBK sequences, NUL and the kind of line end all affect the result. Each run builds its own
 * document, so rows can be added or reordered freely.
 */
#include "settings/gbk.h"
#include "settings/inifile.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace lumacard;

namespace {

// Takes only text that GBK can hold, as the encoded result is unwrapped without looking at
// failure.
QByteArray gb(const QString& text)
{
    return gbk::encode(text).value();
}

// The fallback differs from an empty string, which lets a row tell a missing key from a key with
// an empty value.
QString readOne(const QByteArray& file, const QString& section, const QString& key)
{
    return IniDocument::fromBytes(file).read(section, key, u"<default>"_s);
}

} // namespace

// Qt Test finds the tests as private slots. A slot ending in _data is not run as a test but fills
// the table for the slot it is named after, so the two must be renamed together.
class IniFileTest : public QObject
{
    Q_OBJECT

private slots:
    void read_data();
    void read();
    void write_data();
    void write();
    void writeRefusesAndChangesNothing_data();
    void writeRefusesAndChangesNothing();
    void valueCannotInjectAKey();
    void writtenValueReadsBack_data();
    void writtenValueReadsBack();
    void untouchedDocumentIsByteIdentical_data();
    void untouchedDocumentIsByteIdentical();
};

void IniFileTest::read_data()
{
    // Column names and types must match the QFETCH lines in read(), and every row streams its
    // values in this order.
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected");
    const QString def = u"<default>"_s;

    QTest::newRow("empty file") << QByteArray() << u"a"_s << u"k"_s << def;
    QTest::newRow("section missing") << "[b]\r\nk=1\r\n"_ba << u"a"_s << u"k"_s << def;
    QTest::newRow("key missing") << "[a]\r\nj=1\r\n"_ba << u"a"_s << u"k"_s << def;
    QTest::newRow("found") << "[a]\r\nk=1\r\n"_ba << u"a"_s << u"k"_s << u"1"_s;
    // QCOMPARE treats a null and an empty QString as equal, so QString() here asks for empty text
    // instead of the fallback.
    QTest::newRow("nothing after =") << "[a]\r\nk=\r\n"_ba << u"a"_s << u"k"_s << QString();
    QTest::newRow("only blanks after =") << "[a]\r\nk= \t \r\n"_ba << u"a"_s << u"k"_s << QString();
    QTest::newRow("names ignore case")
        << "[PhOtO]\r\nPHOTO_width=5\r\n"_ba << u"photo"_s << u"Photo_Width"_s << u"5"_s;
    QTest::newRow("names trimmed")
        << " \t[ a \t] \r\n \t k \t= 1\r\n"_ba << u"a"_s << u"k"_s << u"1"_s;
    QTest::newRow("lookup names trimmed") << "[a]\r\nk=1\r\n"_ba << u" a "_s << u"\tk "_s << u"1"_s;
    // Names are trimmed at their ends only: "my key" is not squeezed into "mykey".
    QTest::newRow("inner blanks must match")
        << "[a]\r\nmy key=1\r\n"_ba << u"a"_s << u"mykey"_s << def;
    // Vertical tab and form feed count as blanks at the ends, while the two spaces between v and w
    // survive.
    QTest::newRow("inner blanks kept in value")
        << "[a]\r\nk=\x0b v  w \x0c\r\n"_ba << u"a"_s << u"k"_s << u"v  w"_s;
    // Trimming has to come before unquoting. The outer blanks go, then the quotes, and the blanks
    // that were inside the quotes stay in the result.
    QTest::newRow("double quotes removed after trim")
        << "[a]\r\np= \" v \" \r\n"_ba << u"a"_s << u"p"_s << u" v "_s;
    QTest::newRow("single quotes removed") << "[a]\r\np='v'\r\n"_ba << u"a"_s << u"p"_s << u"v"_s;
    QTest::newRow("unpaired quote stays") << "[a]\r\np=\"v\r\n"_ba << u"a"_s << u"p"_s << u"\"v"_s;
    QTest::newRow("mixed quotes stay") << "[a]\r\np=\"v'\r\n"_ba << u"a"_s << u"p"_s << u"\"v'"_s;
    // Taking off one pair turns "a"b" into a"b; the quote in the middle is not a partner for
    // either end.
    QTest::newRow("one outer pair only")
        << "[a]\r\nu=\"a\"b\"\r\n"_ba << u"a"_s << u"u"_s << u"a\"b"_s;
    // A single quote is both the first and the last character, so removing a pair needs a length
    // of at least two.
    QTest::newRow("lone quote stays") << "[a]\r\nu=\"\r\n"_ba << u"a"_s << u"u"_s << u"\""_s;
    QTest::newRow("LF line ends") << "[a]\nj=0\nk=1\n"_ba << u"a"_s << u"k"_s << u"1"_s;
    QTest::newRow("CR line ends") << "[a]\rj=0\rk=1\r"_ba << u"a"_s << u"k"_s << u"1"_s;
    QTest::newRow("mixed line ends") << "[z]\r\n[a]\rj=0\nk=1\r\n"_ba << u"a"_s << u"k"_s << u"1"_s;
    QTest::newRow("no final line end") << "[a]\r\nk=1"_ba << u"a"_s << u"k"_s << u"1"_s;
    QTest::newRow("text after ] ignored") << "[a] ;x\r\nk=1\r\n"_ba << u"a"_s << u"k"_s << u"1"_s;
    // The name ends at the last bracket, not the first: [a]b] opens section a]b.
    QTest::newRow("name up to the last ]") << "[a]b]\r\nk=1\r\n"_ba << u"a]b"_s << u"k"_s << u"1"_s;
    // Without a closing bracket the line does not end section a, so k below it still belongs to a.
    QTest::newRow("[broken is no header")
        << "[a]\r\n[broken\r\nk=1\r\n"_ba << u"a"_s << u"k"_s << u"1"_s;
    QTest::newRow("[broken is no section")
        << "[a]\r\n[broken\r\nk=1\r\n"_ba << u"broken"_s << u"k"_s << def;
    QTest::newRow("line without = ignored")
        << "[a]\r\nk\r\nk=2\r\n"_ba << u"a"_s << u"k"_s << u"2"_s;
    QTest::newRow("; line is a comment")
        << "[a]\r\n;k=1\r\n k=2\r\n"_ba << u"a"_s << u"k"_s << u"2"_s;
    // Looks up ";k" itself, so a parser that took the indented line for a key would return 1 and
    // fail.
    QTest::newRow("indented ; is a comment") << "[a]\r\n  ;k=1\r\n"_ba << u"a"_s << u";k"_s << def;
    QTest::newRow("# is a key name") << "[a]\r\n#k=w\r\n"_ba << u"a"_s << u"#k"_s << u"w"_s;
    QTest::newRow("; inside a value")
        << "[a]\r\nx=1 ;note\r\n"_ba << u"a"_s << u"x"_s << u"1 ;note"_s;
    // The line is split at its first equals sign: x==1=2 gives key x and value =1=2.
    QTest::newRow("= inside a value") << "[a]\r\nx==1=2\r\n"_ba << u"a"_s << u"x"_s << u"=1=2"_s;
    QTest::newRow("first duplicate section wins")
        << "[a]\r\nk=1\r\n[A]\r\nk=2\r\n"_ba << u"a"_s << u"k"_s << u"1"_s;
    // Sections of the same name are not merged; the search ends with the first one even when it
    // lacks the key.
    QTest::newRow("later duplicate section unseen")
        << "[a]\r\nj=1\r\n[a]\r\nk=2\r\n"_ba << u"a"_s << u"k"_s << def;
    QTest::newRow("first duplicate key wins")
        << "[a]\r\nk=1\r\nK=2\r\n"_ba << u"a"_s << u"k"_s << u"1"_s;
    QTest::newRow("keys before first header")
        << "k=1\r\n[a]\r\nj=2\r\n"_ba << u"a"_s << u"k"_s << def;
    // The _ba literal takes its length from the literal, so the bytes behind \0 do reach the
    // parser. It then cuts v\0w to v.
    QTest::newRow("NUL ends a value") << "[a]\r\nk=v\0w\r\n"_ba << u"a"_s << u"k"_s << u"v"_s;
    QTest::newRow("NUL ends a key name") << "[a]\r\nk\0x=v\r\n"_ba << u"a"_s << u"k"_s << u"v"_s;
    // The closing bracket behind the NUL still makes this a header; only the name is cut, from
    // a\0x to a.
    QTest::newRow("NUL ends a section name")
        << "[a\0x]\r\nk=v\r\n"_ba << u"a"_s << u"k"_s << u"v"_s;
    // The first line starts with 0xEF instead of a bracket, so it is no header and logo=x counts
    // as a key before any section.
    QTest::newRow("BOM hides the first header")
        << "\xef\xbb\xbf[reg]\r\nlogo=x\r\n"_ba << u"reg"_s << u"logo"_s << def;
    QTest::newRow("BOM, later sections fine")
        << "\xef\xbb\xbf[reg]\r\nlogo=x\r\n[b]\r\nk=1\r\n"_ba << u"b"_s << u"k"_s << u"1"_s;
    QTest::newRow("GBK names") << gb(u"[photo]\r\n照片字体名称=宋体\r\n"_s) << u"photo"_s
                               << u"照片字体名称"_s << u"宋体"_s;
    QTest::newRow("UTF-8 names do not match")
        << u"[photo]\r\n照片字体大小=30\r\n"_s.toUtf8() << u"photo"_s << u"照片字体大小"_s << def;
    // 0x81 0x41 and 0x81 0x61 are two different characters; folding the
    // trail bytes as ASCII letters would wrongly make them equal.
    QTest::newRow("GBK trail byte is not a letter")
        << "[a]\r\n\x81\x41=1\r\n"_ba << u"a"_s << gbk::decode("\x81\x61") << def;
    // 0x5D is an ASCII closing bracket, but after the lead byte 0x81 it is half of a character.
    // The line is therefore an unclosed header, and k stays in section a.
    QTest::newRow("GBK trail byte is not a ]")
        << "[a]\r\n[\x81\x5d\r\nk=1\r\n"_ba << u"a"_s << u"k"_s << u"1"_s;
    // The expected text comes from gbk::decode, so the row ties read to the decoder without fixing
    // what bad bytes turn into.
    QTest::newRow("invalid GBK in a value")
        << "[a]\r\nk=\xff\x81\r\n"_ba << u"a"_s << u"k"_s << gbk::decode("\xff\x81");
    QTest::newRow("invalid GBK elsewhere")
        << "\xff\xfe\x81\r\n[a]\r\n\x81=\x81\r\nk=1\r\n"_ba << u"a"_s << u"k"_s << u"1"_s;
}

void IniFileTest::read()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    QCOMPARE(readOne(file, section, key), expected);
}

void IniFileTest::write_data()
{
    // "after" holds the whole file, so a row also checks that lines next to the written one are
    // left alone.
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("new file") << QByteArray() << u"reg"_s << u"logo"_s << u"x"_s
                              << "[reg]\r\nlogo=x\r\n"_ba;
    QTest::newRow("empty value") << QByteArray() << u"a"_s << u"k"_s << QString()
                                 << "[a]\r\nk=\r\n"_ba;
    // Reading trims blanks, so a value with blanks at its ends is stored in quotes, which reading
    // takes off again.
    QTest::newRow("blanks at the ends kept by a quote pair")
        << QByteArray() << u"a"_s << u"k"_s << u" \t v w "_s << "[a]\r\nk=\" \t v w \"\r\n"_ba;
    // Reading would strip the quotes of 'x' as well. The added pair is the one that gets removed,
    // leaving 'x' intact.
    QTest::newRow("outer quotes kept by an extra pair")
        << QByteArray() << u"a"_s << u"k"_s << u"'x'"_s << "[a]\r\nk=\"'x'\"\r\n"_ba;
    QTest::newRow("Chinese key and value")
        << QByteArray() << u"photo"_s << u"照片字体名称"_s << u"宋体"_s
        << gb(u"[photo]\r\n照片字体名称=宋体\r\n"_s);
    // The key keeps the spelling K from the file and the line its LF, but the blanks around the
    // key go. So does ;old, which is part of the old value and not a comment.
    QTest::newRow("in place, file's spelling and line end kept")
        << "[a]\nj=0\n  K = 1 ;old\nz=2"_ba << u"a"_s << u"k"_s << u"5"_s
        << "[a]\nj=0\nK=5\nz=2"_ba;
    QTest::newRow("in place, CR line end kept")
        << "[a]\rk=1\r"_ba << u"a"_s << u"k"_s << u"2"_s << "[a]\rk=2\r"_ba;
    QTest::newRow("in place, no final line end")
        << "[a]\r\nk=1"_ba << u"a"_s << u"k"_s << u"2"_s << "[a]\r\nk=2"_ba;
    // Replaces the first k because that is the one read returns; changing the second would have no
    // visible effect.
    QTest::newRow("in place, first duplicate key")
        << "[a]\r\nk=1\r\nk=2\r\n"_ba << u"a"_s << u"k"_s << u"3"_s << "[a]\r\nk=3\r\nk=2\r\n"_ba;
    QTest::newRow("in place, first duplicate section")
        << "[a]\r\nk=1\r\n[a]\r\nk=2\r\n"_ba << u"a"_s << u"k"_s << u"3"_s
        << "[a]\r\nk=3\r\n[a]\r\nk=2\r\n"_ba;
    QTest::newRow("in place, NUL and junk replaced")
        << "[a]\r\nk\0x=v\0w\r\n"_ba << u"a"_s << u"k"_s << u"n"_s << "[a]\r\nk=n\r\n"_ba;
    // The key goes into the first [a], since read never looks into the second.
    QTest::newRow("key only in later duplicate: added to the first")
        << "[a]\r\nx=1\r\n[a]\r\nk=2\r\n"_ba << u"a"_s << u"k"_s << u"5"_s
        << "[a]\r\nx=1\r\nk=5\r\n[a]\r\nk=2\r\n"_ba;
    // A line holding only blanks counts as empty, so k=v lands directly below x=1 and the gap
    // before [b] is kept.
    QTest::newRow("new key after last non-blank line")
        << "[a]\r\nx=1\r\n\r\n \t\r\n[b]\r\ny=2\r\n"_ba << u"a"_s << u"k"_s << u"v"_s
        << "[a]\r\nx=1\r\nk=v\r\n\r\n \t\r\n[b]\r\ny=2\r\n"_ba;
    // An added line ends in CRLF even when the rest of the file uses LF. Comments count as
    // content, so the key goes below the note.
    QTest::newRow("new key after a comment") << "[a]\nx=1\n;note\n\n[b]\n"_ba << u"a"_s << u"k"_s
                                             << u"v"_s << "[a]\nx=1\n;note\nk=v\r\n\n[b]\n"_ba;
    QTest::newRow("new key after [broken")
        << "[a]\r\n[broken\r\n"_ba << u"a"_s << u"k"_s << u"v"_s << "[a]\r\n[broken\r\nk=v\r\n"_ba;
    QTest::newRow("new key in header-only section")
        << "[a]\r\n\r\n"_ba << u"a"_s << u"k"_s << u"v"_s << "[a]\r\nk=v\r\n\r\n"_ba;
    // The last line lacks a line end, so a CRLF is put in first; otherwise the result would be
    // x=1k=v.
    QTest::newRow("new key, section without final line end")
        << "[a]\r\nx=1"_ba << u"a"_s << u"k"_s << u"v"_s << "[a]\r\nx=1\r\nk=v\r\n"_ba;
    QTest::newRow("new key, header without final line end")
        << "[a]"_ba << u"a"_s << u"k"_s << u"v"_s << "[a]\r\nk=v\r\n"_ba;
    QTest::newRow("new section after a line end")
        << "[a]\nx=1\n"_ba << u"b"_s << u"k"_s << u"v"_s << "[a]\nx=1\n[b]\r\nk=v\r\n"_ba;
    QTest::newRow("new section, no final line end")
        << "[a]\nx=1"_ba << u"b"_s << u"k"_s << u"v"_s << "[a]\nx=1\r\n[b]\r\nk=v\r\n"_ba;
    // Unlike a new key, a new section goes behind the trailing blank lines, at the very end.
    QTest::newRow("new section, trailing blank lines kept")
        << "[a]\r\n\r\n\r\n"_ba << u"b"_s << u"k"_s << u"v"_s << "[a]\r\n\r\n\r\n[b]\r\nk=v\r\n"_ba;
    QTest::newRow("keys before first header untouched")
        << "k=1\r\n"_ba << u"a"_s << u"k"_s << u"2"_s << "k=1\r\n[a]\r\nk=2\r\n"_ba;
    // The header behind the BOM is not recognised, by write any more than by read. A second [reg]
    // is appended, and that one can be found afterwards.
    QTest::newRow("BOM line kept, section appended")
        << "\xef\xbb\xbf[reg]\r\nlogo=old\r\n"_ba << u"reg"_s << u"logo"_s << u"new"_s
        << "\xef\xbb\xbf[reg]\r\nlogo=old\r\n[reg]\r\nlogo=new\r\n"_ba;
    // Only the digit changes from 1 to 2. Invalid GBK, NUL bytes and four styles of line end
    // around it must come through unaltered.
    QTest::newRow("foreign bytes kept")
        << "\xff\x81\0\r\n[a]\n\x81\x41=\xfe\rk=1\n\n\r;c\0\r\n"_ba << u"a"_s << u"k"_s << u"2"_s
        << "\xff\x81\0\r\n[a]\n\x81\x41=\xfe\rk=2\n\n\r;c\0\r\n"_ba;
    QTest::newRow("NUL ends the value written")
        << QByteArray() << u"a"_s << u"k"_s << u"v\0w"_s << "[a]\r\nk=v\r\n"_ba;
}

void IniFileTest::write()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QByteArray, after);
    IniDocument doc = IniDocument::fromBytes(before);
    QVERIFY(doc.write(section, key, value));
    QCOMPARE(doc.toBytes(), after);
}

void IniFileTest::writeRefusesAndChangesNothing_data()
{
    // Every row must make write return false. Names are refused when the line they would form
    // reads back as something else.
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("value outside GBK") << u"a"_s << u"k"_s << u"smile 😀"_s;
    QTest::newRow("key outside GBK") << u"a"_s << u"한"_s << u"v"_s;
    QTest::newRow("section outside GBK") << u"\u2603"_s << u"k"_s << u"v"_s;
    // The key is not empty as given, but nothing is left of it after trimming.
    QTest::newRow("empty key") << u"a"_s << u"  "_s << u"v"_s;
    QTest::newRow("empty section") << QString() << u"k"_s << u"v"_s;
    // Would be stored as k=x=v and read back as key k with value x=v.
    QTest::newRow("key with =") << u"a"_s << u"k=x"_s << u"v"_s;
    // The line [b]=v starts with a bracket and contains a closing one, so it would open section b.
    QTest::newRow("key that is a header") << u"a"_s << u"[b]"_s << u"v"_s;
    QTest::newRow("key that is a comment") << u"a"_s << u";k"_s << u"v"_s;
    QTest::newRow("key with line break") << u"a"_s << u"k\r\n[b]"_s << u"v"_s;
    // Would put two headers into the file, [a] and [b].
    QTest::newRow("section with line break") << u"a]\r\n[b"_s << u"k"_s << u"v"_s;
}

void IniFileTest::writeRefusesAndChangesNothing()
{
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    const QByteArray before = "[a]\r\nk=1\r\n"_ba;
    IniDocument doc = IniDocument::fromBytes(before);
    QVERIFY(!doc.write(section, key, value));
    QCOMPARE(doc.toBytes(), before);
}

// Line breaks in a value are replaced, not refused as in names. Each CR and each LF becomes one
// space, so CRLF leaves two, and the whole value stays on the logo line.
void IniFileTest::valueCannotInjectAKey()
{
    IniDocument doc = IniDocument::fromBytes("[photo]\r\nphoto_width=300\r\n"_ba);
    QVERIFY(doc.write(u"reg"_s, u"logo"_s, u"T\r\n[photo]\r\nphoto_width=1\rvideo_width=2\nx=3"_s));
    const QByteArray bytes = doc.toBytes();
    QCOMPARE(
        bytes,
        "[photo]\r\nphoto_width=300\r\n[reg]\r\nlogo=T  [photo]  photo_width=1 video_width=2 x=3\r\n"_ba);
    // Parses the written bytes afresh, as the next program start would, instead of asking the
    // document that did the writing.
    const IniDocument reread = IniDocument::fromBytes(bytes);
    QCOMPARE(reread.read(u"photo"_s, u"photo_width"_s, {}), u"300"_s);
    QCOMPARE(reread.read(u"photo"_s, u"video_width"_s, u"none"_s), u"none"_s);
    QCOMPARE(reread.read(u"reg"_s, u"x"_s, u"none"_s), u"none"_s);
}

void IniFileTest::writtenValueReadsBack_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("number") << u"300.5"_s;
    QTest::newRow("Chinese") << u"宋体"_s;
    QTest::newRow("inner blanks") << u"a  b"_s;
    QTest::newRow("equals and semicolon") << u"=a;b=#"_s;
    QTest::newRow("looks like a header") << u"[photo]"_s;
    QTest::newRow("inner quotes") << u"a\"b'c"_s;
    QTest::newRow("outer double quotes") << u"\"阳光照相馆\""_s;
    QTest::newRow("outer single quotes") << u"'x'"_s;
    QTest::newRow("outer quotes, inner blanks") << u"\" a \""_s;
    // Needs the extra pair too: stored bare, the two quotes would be stripped and read back as
    // nothing.
    QTest::newRow("two quotes only") << u"\"\""_s;
    QTest::newRow("blanks at both ends") << u" \t姓名 "_s;
    QTest::newRow("only blanks") << u"   "_s;
    QTest::newRow("blanks and outer quotes") << u" \"x\" "_s;
    // The trail bytes equal an ASCII backslash and closing bracket, which must not be treated as
    // such.
    QTest::newRow("GBK trail bytes 0x5C and 0x5D") << gbk::decode("\x81\x5c\x81\x5d");
    QTest::newRow("Windows path") << u"C:\\数据\\人员.mdb"_s;
    QTest::newRow("colour") << u"-16777216"_s;
}

void IniFileTest::writtenValueReadsBack()
{
    QFETCH(QString, value);
    IniDocument doc = IniDocument::fromBytes("[photo]\r\nk=old\r\n"_ba);
    // The same value takes both ways through write: k exists and is replaced in place, "new" is
    // missing and is inserted.
    QVERIFY(doc.write(u"photo"_s, u"k"_s, value));
    QVERIFY(doc.write(u"photo"_s, u"new"_s, value));
    const IniDocument reread = IniDocument::fromBytes(doc.toBytes());
    QCOMPARE(reread.read(u"photo"_s, u"k"_s, {}), value);
    QCOMPARE(reread.read(u"photo"_s, u"new"_s, {}), value);
}

void IniFileTest::untouchedDocumentIsByteIdentical_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    // Holds LF followed by CR, and CR followed by CRLF, where joining or normalising line ends
    // would change the bytes.
    QTest::newRow("mixed line ends") << "a\r\nb\nc\rd\n\re\r\r\n"_ba;
    QTest::newRow("no final line end") << "[a]\r\nk=1"_ba;
    QTest::newRow("binary") << "\0\xff\xef\xbb\xbf\x81\r\r\n\n\0"_ba;
}

void IniFileTest::untouchedDocumentIsByteIdentical()
{
    QFETCH(QByteArray, bytes);
    QCOMPARE(IniDocument::fromBytes(bytes).toBytes(), bytes);
}

// Q_OBJECT is used in a .cpp file, so the generated .moc has to be included below, after the class
// is complete.
QTEST_GUILESS_MAIN(IniFileTest)
#include "tst_inifile.moc"
