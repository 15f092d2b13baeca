/*
 * Turns bytes of a numbered code page into text. decodeCodePage sends GBK to its own decoder and
 * the Unicode pages to Qt's; for the rest, converterName gives the name to ask Qt for. Where Qt
 * has no such converter, Windows is asked by number, and GBK is the last resort. Nothing is kept
 * between calls, so a caller reading in pieces must cut them between characters.
 */
#include "datasource/readers/textcodepage.h"

#include "settings/completetext.h"
#include "settings/gbk.h"

#include <QByteArray>
#include <QStringDecoder>

#ifdef Q_OS_WIN
#include "settings/windowscodepage.h"

#include <windows.h>
#endif

namespace lumacard::readers {

namespace {

// The switch must come before the ranges below: 932 lies in the IBM range and would otherwise
// become "IBM932". Empty for a number that has no name here.
QByteArray converterName(int codePage)
{
    switch (codePage) {
    case 367:
    case 20127:
        return "US-ASCII";
    case 10000:
    case 32768:
        return "macintosh";
    case 32769:
        return "windows-1252";
    case 932:
        return "windows-31j";
    case 949:
        return "windows-949";
    case 950:
        return "Big5";
    case 54936:
        return "GB18030";
    case 874:
        return "windows-874";
    case 10006:
        return "x-mac-greek";
    case 10007:
        return "x-mac-cyrillic";
    case 10029:
        return "x-mac-centraleurroman";
    default:
        break;
    }
    if (codePage >= 1250 && codePage <= 1258)
        return "windows-" + QByteArray::number(codePage);
    // 850 gives "IBM850"; whether a converter of that name exists shows only in the decoder's
    // isValid().
    if (codePage >= 437 && codePage <= 1125)
        return "IBM" + QByteArray::number(codePage);
    return {};
}

#ifdef Q_OS_WIN
// The number Windows knows the code page by, for the numbers that stand for another.
unsigned windowsNumber(int codePage)
{
    switch (codePage) {
    case 367:
        return 20127;
    case 32768:
        return 10000;
    case 32769:
        return 1252;
    default:
        return unsigned(codePage);
    }
}
#endif

} // namespace

QString decodeCodePage(QByteArrayView bytes, int codePage)
{
    if (bytes.isEmpty())
        return {};
    if (codePage == kAnsiCodePage)
        return gbk::decode(bytes);
    // Stateless turns a sequence cut off at the end into U+FFFD instead of holding it back;
    // ConvertInitialBom keeps a leading mark in the text.
    constexpr auto flags =
        QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom;
    if (codePage == kUtf8CodePage)
        return QStringDecoder(QStringConverter::Utf8, flags).decode(bytes);
    if (codePage == kUtf16LECodePage || codePage == kUtf16BECodePage) {
        const auto encoding =
            codePage == kUtf16LECodePage ? QStringConverter::Utf16LE : QStringConverter::Utf16BE;
        // Qt drops a last odd byte when no whole code unit comes before it.
        QString text = QStringDecoder(encoding, flags).decode(bytes.first(bytes.size() & ~1));
        // Of five bytes, four are decoded above and the fifth becomes one U+FFFD.
        if (bytes.size() % 2 != 0)
            text += QChar::ReplacementCharacter;
        return text;
    }
    const QByteArray name = converterName(codePage);
    if (name.isEmpty())
        return gbk::decode(bytes);
    QStringDecoder decoder(name.constData(), QStringConverter::Flag::Stateless);
#ifdef Q_OS_WIN
    // Qt without ICU converts only Unicode and Latin-1; the system has the rest.
    if (!decoder.isValid() && IsValidCodePage(windowsNumber(codePage)))
        return decodeWindowsCodePage(bytes, windowsNumber(codePage));
#endif
    if (!decoder.isValid())
        return gbk::decode(bytes);
    return decodeCompleteText(decoder, bytes);
}

} // namespace lumacard::readers
