#pragma once

#include <QString>

namespace lumacard::photo {

// "-16777216" (0xFF000000 as a signed number) stands for a transparent background.
inline constexpr qint32 kTransparentColour = -16777216;

// The look of the text mark; no control shows it.
struct MarkSettings
{
    int fontSize = 0;
    QString fontColour; // colour number (COLORREF) as decimal text
    QString fontName;
    QString background; // colour number, or "-16777216" for transparent
};

} // namespace lumacard::photo
