#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringDecoder>

namespace lumacard {

// Decodes bytes that end where the text ends. A stateless multi-byte decoder drops a lead
// byte at the very end instead of reporting it; here it shows as U+FFFD, as any other
// byte that is no valid character does.
QString decodeCompleteText(QStringDecoder& decoder, QByteArrayView bytes);

} // namespace lumacard
