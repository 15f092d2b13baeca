#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace lumacard::photo {

// The scaled preview of the photo: the panel and the mark marker on it, in preview pixels.
struct PreviewGeometry
{
    int panelWidth = 150;
    int panelHeight = 200;
    int markerLeft = 15;
    int markerTop = 190;
    int markerWidth = 60;
    int markerHeight = 6;
    double scale = 0; // preview pixels per photo pixel; 0 until a recompute succeeds
};

// Fits the photo's proportions into 150 x 200 and places the mark (fontSize photo pixels
// high, ten characters as wide as high) fromLeft / fromBottom photo pixels off the photo's
// left and bottom edges. nullopt when the photo width or height is zero (or the panel would
// have no area): the preview then keeps what it showed.
std::optional<PreviewGeometry> computePreview(double photoWidth, double photoHeight,
                                              double fromLeft, double fromBottom, int fontSize);

// The photo sizes behind the items of the photo size list; entry 0 is the size loaded at start.
struct PhotoPresets
{
    QStringList widths;
    QStringList heights;
};
PhotoPresets buildPresets(const QString& loadedWidth, const QString& loadedHeight);

} // namespace lumacard::photo
