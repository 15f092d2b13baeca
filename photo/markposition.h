#pragma once

#include <QtGlobal>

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

// Whether the mark, placed as the preview places it (fontSize photo pixels high, its bottom
// fromBottom pixels above the photo's bottom edge, its left fromLeft pixels off the left
// edge), shows on a photo of the given size: its whole height and at least its first
// character, as wide as high, lie inside the photo. The length of the mark's text is not
// known here, so a mark cut off further right still counts as shown.
bool markShowsOnPhoto(qint64 photoWidth, qint64 photoHeight, qint64 fromLeft, qint64 fromBottom,
                      qint64 fontSize);

} // namespace lumacard::photo
