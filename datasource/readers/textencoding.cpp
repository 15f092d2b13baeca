#include "datasource/readers/textencoding.h"

#include <QByteArray>
#include <QIODevice>

namespace lumacard::readers {

namespace {

constexpr QByteArrayView kUtf8Mark("\xEF\xBB\xBF");
constexpr QByteArrayView kUtf16LEMark("\xFF\xFE");
constexpr QByteArrayView kUtf16BEMark("\xFE\xFF");

// What more bytes cannot undo is known from a first look at this many.
constexpr qint64 kFirstLook = qint64(64) * 1024;

enum class Utf8Shape { Invalid, AsciiOnly, MultiByte };

// Whether bytes are UTF-8 (no overlong form, no surrogate, nothing past U+10FFFF; a sequence
// cut by the end of bytes counts as valid), and whether they hold a multi-byte sequence.
Utf8Shape utf8Shape(QByteArrayView bytes)
{
    const auto* const data = reinterpret_cast<const uchar*>(bytes.data());
    const qsizetype size = bytes.size();
    bool multiByte = false;
    for (qsizetype i = 0; i < size;) {
        const uchar lead = data[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        uchar low = 0x80; // of the byte after the lead; the later ones are 0x80-0xBF
        uchar high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            return Utf8Shape::Invalid;
        }
        for (int k = 1; k < length; ++k) {
            if (i + k == size)
                return multiByte ? Utf8Shape::MultiByte : Utf8Shape::AsciiOnly;
            const uchar next = data[i + k];
            if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF))
                return Utf8Shape::Invalid;
        }
        multiByte = true;
        i += length;
    }
    return multiByte ? Utf8Shape::MultiByte : Utf8Shape::AsciiOnly;
}

bool startsWithMark(QByteArrayView bytes)
{
    return bytes.startsWith(kUtf8Mark) || bytes.startsWith(kUtf16LEMark) ||
           bytes.startsWith(kUtf16BEMark);
}

QByteArrayView markOf(int codePage)
{
    switch (codePage) {
    case kUtf8CodePage:
        return kUtf8Mark;
    case kUtf16LECodePage:
        return kUtf16LEMark;
    case kUtf16BECodePage:
        return kUtf16BEMark;
    default:
        return {};
    }
}

} // namespace

TextEncoding detectEncoding(QByteArrayView start)
{
    start = start.first(std::min(start.size(), kEncodingSampleBytes));
    if (start.startsWith(kUtf8Mark))
        return TextEncoding::Utf8;
    if (start.startsWith(kUtf16LEMark))
        return TextEncoding::Utf16LE;
    if (start.startsWith(kUtf16BEMark))
        return TextEncoding::Utf16BE;
    return utf8Shape(start) == Utf8Shape::MultiByte ? TextEncoding::Utf8 : TextEncoding::Ansi;
}

int codePageOf(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Ansi:
        break;
    case TextEncoding::Utf8:
        return kUtf8CodePage;
    case TextEncoding::Utf16LE:
        return kUtf16LECodePage;
    case TextEncoding::Utf16BE:
        return kUtf16BECodePage;
    }
    return kAnsiCodePage;
}

TextEncoding settleEncoding(TextFormat& format, QIODevice& file)
{
    // A named code page needs no more than its mark; GBK shows at its first character that
    // it is no UTF-8.
    QByteArray start =
        file.seek(0) ? file.read(format.codePageNamed ? 3 : kFirstLook) : QByteArray();
    if (!format.codePageNamed && start.size() == kFirstLook && !startsWithMark(start) &&
        utf8Shape(start) != Utf8Shape::Invalid)
        start += file.read(kEncodingSampleBytes - kFirstLook);
    TextEncoding found = TextEncoding::Ansi;
    if (!format.codePageNamed) {
        found = detectEncoding(start);
        format.codePage = codePageOf(found);
    }
    const QByteArrayView mark = markOf(format.codePage);
    format.markBytes = !mark.isEmpty() && start.startsWith(mark) ? int(mark.size()) : 0;
    file.seek(format.markBytes);
    return found;
}

} // namespace lumacard::readers
