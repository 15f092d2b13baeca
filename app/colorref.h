#pragma once

#include "settings/colours.h"

#include <QColor>

namespace lumacard {

// Only the low three bytes carry the colour; the transparent value reads as a colour
// with alpha 0 so that nothing paints it by accident.
inline QColor colourFromRef(ColorRef value)
{
    if (value == kTransparentColour)
        return QColor(Qt::transparent);
    const auto bits = static_cast<quint32>(value);
    return QColor(int(bits & 0xFF), int((bits >> 8) & 0xFF), int((bits >> 16) & 0xFF));
}

inline ColorRef refFromColour(const QColor& colour)
{
    if (colour.alpha() == 0)
        return kTransparentColour;
    return ColorRef(colour.red() | (colour.green() << 8) | (colour.blue() << 16));
}

} // namespace lumacard
