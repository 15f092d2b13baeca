#include "settings/windowscodepage.h"

#ifdef Q_OS_WIN

#include <optional>
#include <windows.h>

namespace lumacard {

namespace {

// The characters of bytes, or nullopt when they hold an invalid sequence.
std::optional<QString> strictlyDecoded(QByteArrayView bytes, unsigned codePage)
{
    const int size = int(bytes.size());
    const int needed =
        MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
    if (needed <= 0)
        return std::nullopt;
    QString text(needed, Qt::Uninitialized);
    MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), size,
                        reinterpret_cast<wchar_t*>(text.data()), needed);
    return text;
}

} // namespace

QString decodeWindowsCodePage(QByteArrayView bytes, unsigned codePage)
{
    if (bytes.isEmpty())
        return {};
    if (std::optional<QString> text = strictlyDecoded(bytes, codePage))
        return *text;
    QString text;
    text.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size();) {
        const auto byte = BYTE(bytes[i]);
        if (byte < 0x80) {
            text += QLatin1Char(char(byte));
            ++i;
            continue;
        }
        // A lead byte with a valid trail byte makes one character; a lead
        // byte without one stands alone, and the byte after it is read anew.
        if (IsDBCSLeadByteEx(codePage, byte) && i + 1 < bytes.size()) {
            if (std::optional<QString> pair = strictlyDecoded(bytes.sliced(i, 2), codePage)) {
                text += *pair;
                i += 2;
                continue;
            }
        }
        const std::optional<QString> one = strictlyDecoded(bytes.sliced(i, 1), codePage);
        text += one ? *one : QString(QChar::ReplacementCharacter);
        ++i;
    }
    return text;
}

} // namespace lumacard

#endif
