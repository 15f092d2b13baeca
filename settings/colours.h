#pragma once

#include <QStringView>
#include <QtGlobal>

namespace lumacard {

// Colours are Windows COLORREF values (red in the lowest byte) held as signed 32-bit numbers.
using ColorRef = qint32;

// 0xFF000000 as a signed number: the mark has no background.
inline constexpr ColorRef kTransparentColour = -16777216;

// The same colour as the settings file holds it.
inline constexpr QStringView kTransparentColourText = u"-16777216";

} // namespace lumacard
