#pragma once

#include <QString>

namespace lumacard {

// Removes spaces, full-width spaces (U+3000) and tabs at both ends.
QString trimBlanks(const QString& text);

// The text cut to at most length UTF-16 units, never between the two halves of a
// surrogate pair.
QString cutToLength(QString text, qsizetype length);

} // namespace lumacard
