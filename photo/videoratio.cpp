/*
 * Turns an aspect ratio into a preview height by scaling the width with a fixed fraction.
 */
#include "photo/videoratio.h"

#include "settings/numbers.h"

namespace lumacard::photo {

std::optional<int> videoHeightFor(AspectRatio ratio, double width)
{
    double multiplier = 0;
    double divisor = 1;
    switch (ratio) {
    case AspectRatio::Custom:
        return std::nullopt;
    case AspectRatio::FourThree:
        multiplier = 3, divisor = 4;
        break;
    case AspectRatio::AboutThreeTwo:
        multiplier = 85, divisor = 128;
        break;
    case AspectRatio::SixteenNine:
        multiplier = 9, divisor = 16;
        break;
    }
    // Width 640 gives 480 for FourThree, 425 for AboutThreeTwo and 360 for SixteenNine.
    return toWhole(width * multiplier / divisor);
}

} // namespace lumacard::photo
