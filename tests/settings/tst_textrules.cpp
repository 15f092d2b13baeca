/*
 * Pins how text becomes numbers, how numbers are cut to int and written as text, which blanks are
 * trimmed, and how text goes to GBK and back. Most rules are tables: a _data function lists inputs
 * with results, and the function of the same name checks one row at a time. The locale test
 * changes state of the whole process, so it resets that before its first check. gbk::decode is
 * compared with fixed results and also with a converter, the Windows code page on Windows and
 * QStringDecoder elsewhere.
 */
#include "settings/completetext.h"
#include "settings/gbk.h"
#include "settings/numbers.h"
#include "settings/text.h"

#ifdef Q_OS_WIN
#include "settings/windowscodepage.h"
#endif

#include <QLocale>
#include <QStringDecoder>
#include <QTest>

#include <clocale>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;
using namespace lumacard;

class TextRulesTest : public QObject
{
    Q_OBJECT

private slots:
    void toNumber_data();
    void toNumber();
    void toNumberIgnoresUserLocale();
    void toNumberOutOfRange();
    void toWhole_data();
    void toWhole();
    void isZeroBoundary();
    void wholeText();
    void trimBlanks_data();
    void trimBlanks();
    void gbkRoundTrip();
    void gbkRefusesWhatItCannotHold_data();
    void gbkRefusesWhatItCannotHold();
    void gbkDecodeKeepsEveryInvalidByteVisible_data();
    void gbkDecodeKeepsEveryInvalidByteVisible();
    void gbkDecodeCarriesNothingOver();
    void gbkDecodeReadsEveryPairAsTheConverter();
};

// The rule behind the rows: skip leading blanks, read the longest start that forms a decimal
// number, ignore the rest, and give 0 when there is no such start.
void TextRulesTest::toNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");
    QTest::newRow("fraction") << u"20.9"_s << 20.9;
    QTest::newRow("trailing letters") << u"12abc"_s << 12.0;
    QTest::newRow("letters") << u"abc"_s << 0.0;
    QTest::newRow("empty") << QString() << 0.0;
    QTest::newRow("blank and exponent") << u" 1e3"_s << 1000.0;
    QTest::newRow("tab and full-width space") << u"\t\u3000 42"_s << 42.0;
    // An e without digits after it is not part of the number, so reading falls back to the 1
    // before it.
    QTest::newRow("exponent without digits") << u"1e"_s << 1.0;
    QTest::newRow("exponent sign without digits") << u"7e+"_s << 7.0;
    // 25 times ten to the power -1 is 2.5, and the x ends the number.
    QTest::newRow("negative exponent") << u"25e-1x"_s << 2.5;
    QTest::newRow("bare fraction") << u"-.5"_s << -0.5;
    QTest::newRow("plus sign") << u"+3"_s << 3.0;
    QTest::newRow("dot only") << u"."_s << 0.0;
    QTest::newRow("sign only") << u"-"_s << 0.0;
    QTest::newRow("trailing dot") << u"5."_s << 5.0;
    QTest::newRow("second dot") << u"1.2.3"_s << 1.2;
    QTest::newRow("comma is no decimal point") << u"1,5"_s << 1.0;
    // Reading stops at the x, which leaves the single digit 0. A parser that knows hexadecimal
    // would give 26.
    QTest::newRow("hex is not read") << u"0x1A"_s << 0.0;
    // The C library's strtod accepts inf and nan as numbers. Here they are plain letters and give
    // 0.
    QTest::newRow("inf text") << u"inf"_s << 0.0;
    QTest::newRow("nan text") << u"nan"_s << 0.0;
    QTest::newRow("blank between sign and digits") << u"- 5"_s << 0.0;
    // QChar::isDigit is true for these characters as well, so the reader has to test for ASCII
    // digits.
    QTest::newRow("full-width digits") << u"\uff11\uff12"_s << 0.0;
    QTest::newRow("colour") << u"-16777216"_s << -16777216.0;
}

void TextRulesTest::toNumber()
{
    QFETCH(QString, text);
    QFETCH(double, expected);
    // QCOMPARE allows doubles a tiny relative difference, but an expected 0 is met only by exactly
    // 0.
    QCOMPARE(lumacard::toNumber(text), expected);
}

void TextRulesTest::toNumberIgnoresUserLocale()
{
    // Copied into a QByteArray because later setlocale calls may overwrite the string this pointer
    // refers to.
    const QByteArray previous = std::setlocale(LC_ALL, nullptr);
    // The names of glibc, then those of the Windows C runtime.
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "fr_FR.UTF-8") &&
        !std::setlocale(LC_ALL, "German_Germany.1252"))
        QSKIP("no locale with a decimal comma installed");
    QLocale::setDefault(QLocale(QLocale::German));
    const double value = lumacard::toNumber(u"20.9"_s);
    // The comma ends the number even where the locale uses it as decimal point, so 20 is left. A
    // reader that followed the locale would swap the two results.
    const double commaValue = lumacard::toNumber(u"20,9"_s);
    // Reset before the checks, since a failing QCOMPARE returns and would leave the comma locale
    // to the tests that follow.
    std::setlocale(LC_ALL, previous.constData());
    QLocale::setDefault(QLocale::c());
    QCOMPARE(value, 20.9);
    QCOMPARE(commaValue, 20.0);
}

void TextRulesTest::toNumberOutOfRange()
{
    // The largest double is about 1.8e308, so 1e400 becomes infinity, and 1e-400 is too small for
    // a double and becomes 0.
    QVERIFY(std::isinf(lumacard::toNumber(u"1e400"_s)));
    QVERIFY(lumacard::toNumber(u"-1e400"_s) < 0);
    QCOMPARE(lumacard::toNumber(u"1e-400"_s), 0.0);
    // This exponent has 20 digits and does not fit a 64-bit integer. If it wrapped around while
    // being read, the result could be anything but 0.
    QCOMPARE(lumacard::toNumber(u"0.0000001e-99999999999999999999"_s), 0.0);
    QCOMPARE(lumacard::toWhole(u"1e400"_s), std::numeric_limits<int>::max());
}

// Fractions are cut toward zero, values beyond int stop at its nearest limit and NaN gives 0.
// Converting such a double straight to int is undefined in C++, so the limits have to be applied
// before the cast.
void TextRulesTest::toWhole_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("expected");
    QTest::newRow("down") << 20.9 << 20;
    QTest::newRow("toward zero") << -20.9 << -20;
    QTest::newRow("zero") << 0.0 << 0;
    QTest::newRow("above int") << 3e9 << std::numeric_limits<int>::max();
    QTest::newRow("below int") << -3e9 << std::numeric_limits<int>::min();
    QTest::newRow("int max") << 2147483647.0 << 2147483647;
    // 2147483648 does not fit an int, so the literal is made long long before the minus sign
    // applies, and the result is then cast.
    QTest::newRow("int min") << -2147483648.0 << int(-2147483648LL);
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << 0;
    QTest::newRow("-inf") << -std::numeric_limits<double>::infinity()
                          << std::numeric_limits<int>::min();
}

void TextRulesTest::toWhole()
{
    QFETCH(double, value);
    QFETCH(int, expected);
    QCOMPARE(lumacard::toWhole(value), expected);
}

void TextRulesTest::isZeroBoundary()
{
    // 1e-7 still counts as zero and 1.5e-7 does not, so the limit lies between them. -0.001 fails
    // a test that forgets the sign and only asks whether the value is below the limit.
    QVERIFY(isZero(0.0));
    QVERIFY(isZero(1e-7));
    QVERIFY(isZero(-1e-7));
    QVERIFY(!isZero(1.5e-7));
    QVERIFY(!isZero(-0.001));
}

void TextRulesTest::wholeText()
{
    QCOMPARE(lumacard::wholeText(20), u"20"_s);
    QCOMPARE(lumacard::wholeText(0), u"0"_s);
    QCOMPARE(lumacard::wholeText(-16777216), u"-16777216"_s);
    // The smallest qint64 has no positive counterpart, so its digits cannot be had by negating it
    // first.
    QCOMPARE(lumacard::wholeText(std::numeric_limits<qint64>::min()), u"-9223372036854775808"_s);
}

// Blanks are space, tab and the full-width space U+3000, cut at both ends only. QString::trimmed
// would not do, since it also removes the line end that the last row keeps.
void TextRulesTest::trimBlanks_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("spaces") << u"  title  "_s << u"title"_s;
    QTest::newRow("inner kept") << u" my  title "_s << u"my  title"_s;
    QTest::newRow("full-width and tab") << u"\u3000\t标题\u3000 "_s << u"标题"_s;
    QTest::newRow("only blanks") << u" \u3000\t"_s << QString();
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("line end kept") << u"a\n"_s << u"a\n"_s;
}

void TextRulesTest::trimBlanks()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(lumacard::trimBlanks(text), expected);
}

void TextRulesTest::gbkRoundTrip()
{
    const QString text = u"照片字体名称 宋体 abc €"_s;
    const auto bytes = gbk::encode(text);
    QVERIFY(bytes);
    QCOMPARE(bytes->left(4), QByteArray("\xd5\xd5\xc6\xac"));
    // The euro sign, last in the text, is a single byte here, unlike the two-byte characters
    // before it.
    QCOMPARE(bytes->right(1), QByteArray("\x80"));
    QCOMPARE(gbk::decode(*bytes), text);
    // Empty text is a success with no bytes, not a refusal.
    QCOMPARE(gbk::encode(QString()), QByteArray());
    QCOMPARE(gbk::decode(QByteArray()), QString());
}

void TextRulesTest::gbkRefusesWhatItCannotHold_data()
{
    QTest::addColumn<QString>("text");
    // One character that GBK lacks refuses the whole text, although a and b could be encoded.
    QTest::newRow("emoji") << u"a😀b"_s;
    QTest::newRow("snowman") << u"\u2603"_s;
    // Half of a surrogate pair is no character by itself, so there is nothing to encode.
    QTest::newRow("lone surrogate") << QString(QChar(0xd800));
    QTest::newRow("hangul") << u"한"_s;
}

void TextRulesTest::gbkRefusesWhatItCannotHold()
{
    QFETCH(QString, text);
    QVERIFY(!gbk::encode(text));
}

void TextRulesTest::gbkDecodeKeepsEveryInvalidByteVisible_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    // 0x81 wants a second byte, but = (0x3D) cannot be one. Only the 0x81 turns into U+FFFD, and
    // the = stays, as a key=value line needs.
    QTest::newRow("lead byte before =") << QByteArray("\x81=x") << u"\ufffd=x"_s;
    QTest::newRow("lead byte at the end") << QByteArray("ab\x81") << u"ab\ufffd"_s;
    QTest::newRow("valid pair at the end") << QByteArray("a\xb1\xea") << u"a标"_s;
    // The length is given because the constructor would otherwise stop at the zero byte.
    QTest::newRow("NUL kept") << QByteArray("a\0b", 3) << QString(u"a\0b"_s);
}

void TextRulesTest::gbkDecodeKeepsEveryInvalidByteVisible()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QCOMPARE(gbk::decode(bytes), expected);
}

void TextRulesTest::gbkDecodeCarriesNothingOver()
{
    // This call ends in an unfinished pair and the next begins with 0x41, a valid second byte. Had
    // the 0x81 been remembered, the two would join and the A would be lost.
    QCOMPARE(gbk::decode("\xb1\xea\x81"), u"标\ufffd"_s);
    QCOMPARE(gbk::decode("\x41\xb1\xea"), u"A标"_s);
    QCOMPARE(gbk::decode("\xb1"), u"\ufffd"_s);
}

// Text is decoded by a table of the converter's own two-byte characters; every pair of bytes,
// also after a run of ASCII and cut at the end, reads as the converter reads it.
void TextRulesTest::gbkDecodeReadsEveryPairAsTheConverter()
{
#ifdef Q_OS_WIN
    const auto converter = [](QByteArrayView bytes) { return decodeWindowsCodePage(bytes, 936); };
#else
    // Stateless, so that an unfinished pair at the end of one input is not held back for the next;
    // the one decoder serves all comparisons.
    QStringDecoder decoder("GBK", QStringConverter::Flag::Stateless);
    QVERIFY(decoder.isValid());
    const auto converter = [&decoder](QByteArrayView bytes) {
        return decodeCompleteText(decoder, bytes);
    };
#endif
    int differing = 0;
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        for (int trail = 0x00; trail <= 0xFF; ++trail) {
            const QByteArray pair{char(lead), char(trail)};
            for (const QByteArray& bytes :
                 {"a" + pair + "b", "0123456789" + pair + "abcdefghij\xb1\xea", "x" + pair}) {
                // Each mismatch is counted, but only the first five are printed, to keep the log
                // readable when the table is badly off.
                if (gbk::decode(bytes) != converter(bytes) && ++differing <= 5)
                    qWarning("%s", bytes.toHex(' ').constData());
            }
        }
    }
    QCOMPARE(differing, 0);
    // The literal is split because a hex escape takes in all hex digits that follow it:
    // \xea12345678 would be one escape.
    QCOMPARE(gbk::decode("12345678\xb1\xea"
                         "12345678\xb1"),
             u"12345678标12345678\ufffd"_s);
}

QTEST_GUILESS_MAIN(TextRulesTest)
#include "tst_textrules.moc"
