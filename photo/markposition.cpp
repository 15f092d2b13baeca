#include "photo/markposition.h"

#include "settings/numbers.h"

namespace lumacard::photo {

std::optional<MarkDistances> distancesForMarker(int markerLeft, int markerTop, int markerHeight,
                                                int panelHeight, double scale)
{
    if (isZero(scale))
        return std::nullopt;
    // The sum and difference are whole preview pixels; 64 bits so that no drop overflows.
    const qint64 belowMark = qint64(panelHeight) - (qint64(markerTop) + markerHeight);
    return MarkDistances{toWhole(markerLeft / scale), toWhole(double(belowMark) / scale)};
}

bool markShowsOnPhoto(qint64 photoWidth, qint64 photoHeight, qint64 fromLeft, qint64 fromBottom,
                      qint64 fontSize)
{
    return fromLeft >= 0 && fromBottom >= 0 && fromLeft + fontSize <= photoWidth &&
           fromBottom + fontSize <= photoHeight;
}

} // namespace lumacard::photo
