#include "settings/gbk.h"

#include "settings/completetext.h"

#include <QMutex>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <array>
#include <cstring>

#ifdef Q_OS_WIN
#include "settings/windowscodepage.h"

#include <windows.h>
#endif

namespace lumacard::gbk {

namespace {
constexpr const char* kCodecName = "GBK";
constexpr unsigned kCodePage = 936;

// Two-byte characters: a lead byte 0x81 to 0xFE, a trail byte 0x40 to 0xFE.
constexpr int kLeads = 0xFE - 0x81 + 1;
constexpr int kTrails = 0xFE - 0x40 + 1;
using PairTable = std::array<char16_t, std::size_t(kLeads) * kTrails>;

bool isLead(quint8 byte)
{
    return byte >= 0x81 && byte <= 0xFE;
}

bool isTrail(quint8 byte)
{
    return byte >= 0x40 && byte <= 0xFE;
}

QString decodeByConverter(QByteArrayView bytes)
{
    // Opening a converter costs far more than decoding one line, so there is one, used by
    // one thread at a time (no thread_local: MinGW's runtime may free those before their
    // destructors run). No state survives a call: the text never ends inside a character.
    static QStringDecoder decoder(kCodecName, QStringConverter::Flag::Stateless);
    static QMutex inUse;
    if (decoder.isValid()) {
        const QMutexLocker lock(&inUse);
        return decodeCompleteText(decoder, bytes);
    }
#ifdef Q_OS_WIN
    return decodeWindowsCodePage(bytes, kCodePage);
#else
    Q_UNUSED(kCodePage);
    qFatal("No GBK converter available");
    return {};
#endif
}

// Every two-byte character as the converter reads it, made once with one call: each pair
// followed by a line break, which no pair can take for its own. 0 for a pair that does not
// read as one character (other than U+FFFD): text with such a pair goes to the converter.
const PairTable& pairTable()
{
    static const auto table = [] {
        PairTable units{};
        QByteArray all(qsizetype(units.size()) * 3, Qt::Uninitialized);
        char* at = all.data();
        for (int lead = 0x81; lead <= 0xFE; ++lead) {
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                *at++ = char(lead);
                *at++ = char(trail);
                *at++ = '\n';
            }
        }
        const QString text = decodeByConverter(all);
        std::size_t pair = 0;
        qsizetype start = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i] != u'\n')
                continue;
            if (pair == units.size())
                return PairTable{};
            const QChar one = text[start];
            if (i - start == 1 && one != QChar::ReplacementCharacter && !one.isSurrogate())
                units[pair] = one.unicode();
            ++pair;
            start = i + 1;
        }
        return pair == units.size() ? units : PairTable{};
    }();
    return table;
}

} // namespace

QString decode(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return {};
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return quint8(c) < 0x80; }))
        return QString::fromLatin1(bytes);
    // ASCII and whole two-byte characters by the converter's own table; anything else
    // (a byte no character begins with, a lead byte without its trail) by the converter.
    const auto& pairs = pairTable();
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    qsizetype length = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        // Eight ASCII bytes at a time.
        for (quint64 eight = 0; i + 8 <= bytes.size(); i += 8, length += 8) {
            std::memcpy(&eight, bytes.data() + i, 8);
            if (eight & 0x8080808080808080u)
                break;
            for (int k = 0; k < 8; ++k)
                out[length + k] = char16_t(quint8(bytes[i + k]));
        }
        if (i == bytes.size())
            break;
        const auto byte = quint8(bytes[i]);
        if (byte < 0x80) {
            out[length++] = byte;
            continue;
        }
        const auto trail = i + 1 < bytes.size() ? quint8(bytes[i + 1]) : quint8(0);
        const char16_t unit =
            isLead(byte) && isTrail(trail) ? pairs[(byte - 0x81) * kTrails + (trail - 0x40)] : 0;
        if (unit == 0)
            return decodeByConverter(bytes);
        out[length++] = unit;
        ++i;
    }
    text.truncate(length);
    return text;
}

std::optional<QByteArray> encode(QStringView text)
{
    // WideCharToMultiByte fails on a length of 0, so without this empty text would come back as
    // nullopt on that path.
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
    // The first call only measures. WC_NO_BEST_FIT_CHARS prevents look-alike substitutes, so a
    // character without a GBK form sets usedDefault and is refused before anything is written.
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
