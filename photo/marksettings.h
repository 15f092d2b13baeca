#pragma once

#include <QString>

namespace lumacard::photo {

// The look of the text mark; no control shows it.
struct MarkSettings
{
    int fontSize = 0;
    QString fontColour; // colour number (COLORREF) as decimal text
    QString fontName;
    QString background; // colour number, or kTransparentColourText (settings/colours.h)
};

} // namespace lumacard::photo
