#include "settings/gbk.h"

#include "settings/completetext.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>

#ifdef Q_OS_WIN
#include "settings/windowscodepage.h"

#include <windows.h>
#endif

namespace lumacard::gbk {

namespace {
constexpr const char* kCodecName = "GBK";
constexpr unsigned kCodePage = 936;

} // namespace

QString decode(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return {};
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return quint8(c) < 0x80; }))
        return QString::fromLatin1(bytes);
    // Opening a converter costs far more than decoding one line.
    // No state survives a call: the text never ends inside a character here.
    thread_local QStringDecoder decoder(kCodecName, QStringConverter::Flag::Stateless);
    if (decoder.isValid())
        return decodeCompleteText(decoder, bytes);
#ifdef Q_OS_WIN
    return decodeWindowsCodePage(bytes, kCodePage);
#else
    Q_UNUSED(kCodePage);
    qFatal("No GBK converter available");
    return {};
#endif
}

std::optional<QByteArray> encode(QStringView text)
{
    if (text.isEmpty())
        return QByteArray();
    QStringEncoder encoder(kCodecName, QStringConverter::Flag::Stateless);
    if (encoder.isValid()) {
        QByteArray bytes = encoder.encode(text);
        if (encoder.hasError())
            return std::nullopt;
        return bytes;
    }
#ifdef Q_OS_WIN
    const auto* wide = reinterpret_cast<const wchar_t*>(text.utf16());
    const int size = int(text.size());
    BOOL usedDefault = FALSE;
    const int needed = WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, wide, size, nullptr, 0,
                                           nullptr, &usedDefault);
    if (needed <= 0 || usedDefault)
        return std::nullopt;
    QByteArray bytes(needed, Qt::Uninitialized);
    WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, wide, size, bytes.data(), needed, nullptr,
                        &usedDefault);
    return bytes;
#else
    qFatal("No GBK converter available");
    return std::nullopt;
#endif
}

qsizetype firstUnencodable(QStringView text)
{
    if (encode(text))
        return -1;
    if (text.size() == 1 || (text.size() == 2 && text.front().isHighSurrogate()))
        return 0;
    // Halves, never between the two halves of a surrogate pair; GBK keeps no state, so the
    // character is in the first half that fails.
    qsizetype middle = text.size() / 2;
    if (text.at(middle).isLowSurrogate() && text.at(middle - 1).isHighSurrogate())
        ++middle;
    const qsizetype inFirst = firstUnencodable(text.first(middle));
    if (inFirst >= 0)
        return inFirst;
    const qsizetype inSecond = firstUnencodable(text.sliced(middle));
    return inSecond >= 0 ? middle + inSecond : -1;
}

} // namespace lumacard::gbk
