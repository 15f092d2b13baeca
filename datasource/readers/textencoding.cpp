#include "datasource/readers/textencoding.h"

#include <QByteArray>
#include <QIODevice>

namespace lumacard::readers {

namespace {

constexpr QByteArrayView kUtf8Mark("\xEF\xBB\xBF");
constexpr QByteArrayView kUtf16LEMark("\xFF\xFE");
constexpr QByteArrayView kUtf16BEMark("\xFE\xFF");

// Whether bytes are UTF-8 that holds a multi-byte sequence: no overlong form, no surrogate,
// nothing past U+10FFFF. A sequence cut by the end of bytes counts as valid.
bool isMultiByteUtf8(QByteArrayView bytes)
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
            return false;
        }
        for (int k = 1; k < length; ++k) {
            if (i + k == size)
                return multiByte;
            const uchar next = data[i + k];
            if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF))
                return false;
        }
        multiByte = true;
        i += length;
    }
    return multiByte;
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
    return isMultiByteUtf8(start) ? TextEncoding::Utf8 : TextEncoding::Ansi;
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
    // A named code page needs no more than its mark.
    const qint64 wanted = format.codePageNamed ? 3 : kEncodingSampleBytes;
    const QByteArray start = file.seek(0) ? file.read(wanted) : QByteArray();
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
