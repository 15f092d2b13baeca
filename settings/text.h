#pragma once

#include <QString>

namespace lumacard {

// Removes spaces, full-width spaces (U+3000) and tabs at both ends.
QString trimBlanks(const QString& text);

} // namespace lumacard
