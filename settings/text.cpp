/*
 * Trims typed text and limits its length.
 */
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

QString cutToLength(QString text, qsizetype length)
{
    if (text.size() > length) {
        // For a text that starts with a surrogate pair, length 1 gives an empty string, not half a
        // character.
        qsizetype cut = length;
        if (cut > 0 && text.at(cut - 1).isHighSurrogate())
            --cut;
        text.truncate(cut);
    }
    return text;
}

} // namespace lumacard
