#pragma once

#include <QFont>

namespace lumacard {

// The form's Chinese font at a character height in pixels. Where the face itself is not
// installed, the next installed face of the list draws the text.
QFont formFont(int pixels, bool bold = false);

} // namespace lumacard
