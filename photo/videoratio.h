#pragma once

#include <optional>

namespace lumacard::photo {

enum class AspectRatio { Custom, FourThree, AboutThreeTwo, SixteenNine };

// The video preview height that keeps the ratio for the given width; nullopt for Custom.
// "About 3:2" is 85/128 of the width, not 2/3.
std::optional<int> videoHeightFor(AspectRatio ratio, double width);

} // namespace lumacard::photo
