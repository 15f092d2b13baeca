/*
 * Fits a photo into a small panel, then uses the scale of that whole-pixel panel to place the
 * mark's marker; also holds the selectable photo sizes.
 */
#include "photo/preview.h"

#include "settings/numbers.h"

using namespace Qt::StringLiterals;

namespace lumacard::photo {

std::optional<PreviewGeometry> computePreview(double photoWidth, double photoHeight,
                                              double fromLeft, double fromBottom, int fontSize)
{
    if (isZero(photoWidth) || isZero(photoHeight))
        return std::nullopt;

    PreviewGeometry g;
    g.panelWidth = 150;
    // A 300 x 600 photo first gets height 300, which is over 200, so the panel becomes 100 x 200.
    g.panelHeight = toWhole(photoHeight / photoWidth * 150);
    if (g.panelHeight > 200) {
        g.panelHeight = 200;
        g.panelWidth = toWhole(photoWidth / photoHeight * 200);
    }
    // A negative size gives a panel without area; there is nothing sensible to show.
    if (g.panelWidth <= 0 || g.panelHeight <= 0)
        return std::nullopt;

    g.scale = g.panelHeight / photoHeight;
    g.markerHeight = toWhole(fontSize * g.scale);
    g.markerWidth = toWhole(g.markerHeight * 10.0);
    g.markerLeft = toWhole(fromLeft * g.scale);
    // The top is measured downwards: panel 200, scale 0.5, fromBottom 10 and fontSize 12 give 200
    // - 11 = 189.
    g.markerTop = toWhole(g.panelHeight - (fromBottom + fontSize) * g.scale);
    return g;
}

PhotoPresets buildPresets(const QString& loadedWidth, const QString& loadedHeight)
{
    // Entries with the same index form one size, so keep both lists in step.
    return {{loadedWidth, u"260"_s, u"295"_s, u"260"_s, u"413"_s, u"390"_s},
            {loadedHeight, u"378"_s, u"413"_s, u"390"_s, u"626"_s, u"567"_s}};
}

} // namespace lumacard::photo
