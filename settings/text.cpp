#include "settings/text.h"

#include "settings/blanks.h"

namespace lumacard {

QString trimBlanks(const QString& text)
{
    const QStringView trimmed = blanks::trimmed(QStringView(text), blanks::kTypedText);
    if (trimmed.size() == text.size())
        return text;
    return trimmed.toString();
}

} // namespace lumacard
