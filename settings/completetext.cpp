#include "settings/completetext.h"

namespace lumacard {

QString decodeCompleteText(QStringDecoder& decoder, QByteArrayView bytes)
{
    // No code page the program reads has a lead byte below 0x81.
    if (bytes.isEmpty() || quint8(bytes.back()) < 0x81)
        return decoder.decode(bytes);
    QByteArray terminated = bytes.toByteArray();
    terminated.append('\0');
    QString text = decoder.decode(terminated);
    text.chop(1);
    return text;
}

} // namespace lumacard
