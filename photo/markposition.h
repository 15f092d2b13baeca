#pragma once

#include <optional>

namespace lumacard::photo {

struct MarkDistances
{
    int fromLeft = 0;
    int fromBottom = 0;
};

// The mark's distances in photo pixels for a marker dropped at the given place on the panel
// (preview pixels). nullopt while the preview scale is zero: there is nothing to divide by.
std::optional<MarkDistances> distancesForMarker(int markerLeft, int markerTop, int markerHeight,
                                                int panelHeight, double scale);

} // namespace lumacard::photo
