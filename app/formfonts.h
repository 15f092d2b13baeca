#pragma once

#include <QFont>
#include <QStringList>

namespace lumacard {

// The form's Chinese font at a character height in pixels: 宋体, or where it is not installed,
// the next installed face of the form's list.
QFont formFont(int pixels, bool bold = false);

// The faces of the list that are installed here, in its order; the whole list where none is.
// (On Windows the whole list.)
QStringList installedFamilies(const QStringList& families);

} // namespace lumacard
