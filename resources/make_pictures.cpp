// Draws the four pictures of the main window and writes them as JPEG files:
//   lumacard-make-pictures [folder]      (default: the current folder)
// Run it with QT_QPA_PLATFORM=offscreen where no display is available.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Used for the search panel's Chinese captions. Where the family is not installed, Qt substitutes
// another font and the text looks different.
const QString kCjkFamily = u"WenQuanYi Zen Hei"_s;

// Filled by position in braces, so the order of the fields matters to the callers of drawPerson.
struct Clothes
{
    QColor jacket;
    QColor shirt;
    // An empty {} gives a default QColor, which is invalid.
    QColor tie; // invalid: no tie
};

// Takes the brightness in percent. darker() expects a divisor instead, so 80 becomes darker(125),
// and 60 becomes darker(166) after integer division. factor must be above 0.
QColor shade(const QColor& colour, int factor)
{
    return factor >= 100 ? colour.lighter(factor) : colour.darker(10000 / factor);
}

// A person seen from the front, head and shoulders. The head is h high with its centre at
// centre; everything else is measured in head heights so that one drawing serves every size.
void drawPerson(QPainter& p, QPointF centre, qreal h, const Clothes& clothes, qreal bottom)
{
    const QColor skin(238, 200, 170);
    const QColor skinShadow(214, 168, 136);
    const QColor hair(38, 28, 24);
    // The features of the head scale with this width sideways and with h downwards; at h = 84 it
    // is about 64.
    const qreal headWidth = 0.76 * h;
    const qreal cx = centre.x();
    const qreal cy = centre.y();

    p.setPen(Qt::NoPen);

    // Shoulders and jacket.
    const qreal neckTop = cy + 0.30 * h;
    // neckTop and shoulderY are the reference heights for the clothes. Moving one shifts every
    // part measured from it, so neck, shirt and jacket stay joined.
    const qreal shoulderY = cy + 0.78 * h;
    const qreal shoulderHalf = 1.15 * h;
    QPainterPath body;
    body.moveTo(cx - 0.20 * h, neckTop + 0.25 * h);
    // The right side below repeats this curve mirrored about cx with its control points in reverse
    // order, because the outline runs on round the body. A change here needs the same change
    // there.
    body.cubicTo(cx - 0.45 * h, shoulderY - 0.10 * h, cx - shoulderHalf + 0.25 * h,
                 shoulderY - 0.05 * h, cx - shoulderHalf, shoulderY + 0.25 * h);
    // One pixel past the bottom, so that no antialiased edge of the jacket shows along the lower
    // border.
    body.lineTo(cx - shoulderHalf - 0.20 * h, bottom + 1);
    body.lineTo(cx + shoulderHalf + 0.20 * h, bottom + 1);
    body.lineTo(cx + shoulderHalf, shoulderY + 0.25 * h);
    body.cubicTo(cx + shoulderHalf - 0.25 * h, shoulderY - 0.05 * h, cx + 0.45 * h,
                 shoulderY - 0.10 * h, cx + 0.20 * h, neckTop + 0.25 * h);
    body.closeSubpath();
    // Both y values are 0, so the shade changes only from left to right; it is brightest left of
    // the middle and darkest at the right edge.
    QLinearGradient jacketShade(cx - shoulderHalf, 0, cx + shoulderHalf, 0);
    jacketShade.setColorAt(0, shade(clothes.jacket, 80));
    jacketShade.setColorAt(0.45, clothes.jacket);
    jacketShade.setColorAt(1, shade(clothes.jacket, 70));
    p.setBrush(jacketShade);
    p.drawPath(body);

    // Neck, with the shadow under the chin.
    QPainterPath neck;
    // Starts at 0.25 h below the centre, above the chin at 0.5 h. The face is painted later and
    // hides this upper end, so no gap can show between them.
    neck.moveTo(cx - 0.17 * h, cy + 0.25 * h);
    neck.lineTo(cx - 0.19 * h, neckTop + 0.32 * h);
    neck.quadTo(cx, neckTop + 0.50 * h, cx + 0.19 * h, neckTop + 0.32 * h);
    neck.lineTo(cx + 0.17 * h, cy + 0.25 * h);
    neck.closeSubpath();
    // Runs downwards from above the chin, so the darkest tone lies just under the face.
    QLinearGradient neckShade(0, cy + 0.3 * h, 0, neckTop + 0.4 * h);
    neckShade.setColorAt(0, skinShadow.darker(110));
    neckShade.setColorAt(1, skinShadow);
    p.setBrush(neckShade);
    p.drawPath(neck);

    // Shirt collar opening (a V) with an optional tie.
    QPainterPath shirt;
    // The V ends at neckTop + 0.95 h, and its upper edge sags in the middle to follow the neck. It
    // must come after jacket and neck, which it partly covers.
    shirt.moveTo(cx - 0.22 * h, neckTop + 0.22 * h);
    shirt.lineTo(cx, neckTop + 0.95 * h);
    shirt.lineTo(cx + 0.22 * h, neckTop + 0.22 * h);
    shirt.quadTo(cx, neckTop + 0.42 * h, cx - 0.22 * h, neckTop + 0.22 * h);
    p.setBrush(clothes.shirt);
    p.drawPath(shirt);
    if (clothes.tie.isValid()) {
        QPainterPath tie;
        // The lower end is wider than the V at that height and lies over the jacket.
        tie.moveTo(cx - 0.06 * h, neckTop + 0.36 * h);
        tie.lineTo(cx + 0.06 * h, neckTop + 0.36 * h);
        tie.lineTo(cx + 0.09 * h, neckTop + 0.85 * h);
        tie.lineTo(cx, neckTop + 0.98 * h);
        tie.lineTo(cx - 0.09 * h, neckTop + 0.85 * h);
        tie.closeSubpath();
        p.setBrush(clothes.tie);
        p.drawPath(tie);
    }
    // Collar points and lapels.
    p.setBrush(clothes.shirt.darker(106));
    // Both collar points are closed subpaths of one path. They do not overlap, so the fill rule
    // leaves no hole.
    QPainterPath collar;
    collar.moveTo(cx - 0.22 * h, neckTop + 0.20 * h);
    collar.lineTo(cx - 0.04 * h, neckTop + 0.52 * h);
    collar.lineTo(cx - 0.25 * h, neckTop + 0.48 * h);
    collar.closeSubpath();
    collar.moveTo(cx + 0.22 * h, neckTop + 0.20 * h);
    collar.lineTo(cx + 0.04 * h, neckTop + 0.52 * h);
    collar.lineTo(cx + 0.25 * h, neckTop + 0.48 * h);
    collar.closeSubpath();
    p.drawPath(collar);
    // The line grows with the head but never gets thinner than one pixel, a floor that applies
    // below h = 50.
    p.setPen(QPen(shade(clothes.jacket, 60), qMax(1.0, 0.02 * h)));
    p.setBrush(Qt::NoBrush);
    QPainterPath lapels;
    lapels.moveTo(cx - 0.30 * h, neckTop + 0.30 * h);
    lapels.lineTo(cx - 0.02 * h, neckTop + 1.05 * h);
    lapels.moveTo(cx + 0.30 * h, neckTop + 0.30 * h);
    lapels.lineTo(cx + 0.02 * h, neckTop + 1.05 * h);
    p.drawPath(lapels);
    p.setPen(Qt::NoPen);

    // Ears.
    p.setBrush(skinShadow);
    // Centred on the sides of the head and painted before the face, which then covers their inner
    // edges.
    p.drawEllipse(QPointF(cx - headWidth / 2, cy + 0.02 * h), 0.07 * h, 0.12 * h);
    p.drawEllipse(QPointF(cx + headWidth / 2, cy + 0.02 * h), 0.07 * h, 0.12 * h);

    // Face: an egg, narrower at the chin.
    QPainterPath face;
    // Four curves run from the crown down the right side to the chin and back up the left. The
    // left pair mirrors the right pair, and the whole is exactly h high.
    face.moveTo(cx, cy - 0.5 * h);
    face.cubicTo(cx + 0.52 * headWidth, cy - 0.5 * h, cx + 0.52 * headWidth, cy + 0.05 * h,
                 cx + 0.40 * headWidth, cy + 0.22 * h);
    face.cubicTo(cx + 0.28 * headWidth, cy + 0.42 * h, cx + 0.12 * headWidth, cy + 0.5 * h, cx,
                 cy + 0.5 * h);
    face.cubicTo(cx - 0.12 * headWidth, cy + 0.5 * h, cx - 0.28 * headWidth, cy + 0.42 * h,
                 cx - 0.40 * headWidth, cy + 0.22 * h);
    face.cubicTo(cx - 0.52 * headWidth, cy + 0.05 * h, cx - 0.52 * headWidth, cy - 0.5 * h, cx,
                 cy - 0.5 * h);
    // The light centre sits slightly up and to the left. Plain skin reaches to 0.7 of the radius,
    // and beyond that the tone falls off to the shadow at the rim.
    QRadialGradient faceShade(QPointF(cx - 0.08 * h, cy - 0.08 * h), 0.62 * h);
    faceShade.setColorAt(0, skin.lighter(104));
    faceShade.setColorAt(0.7, skin);
    faceShade.setColorAt(1, skinShadow);
    p.setBrush(faceShade);
    p.drawPath(face);

    // Hair: a cap over the top of the head with a side parting.
    QPainterPath hairPath;
    // The outer edge rises above the crown, at 0.5 h, to give the hair some thickness. The way
    // back forms the hairline, which is highest left of the middle, where the parting is. Painted
    // after the face, so it covers the top of the forehead.
    hairPath.moveTo(cx - 0.50 * headWidth, cy + 0.02 * h);
    hairPath.cubicTo(cx - 0.60 * headWidth, cy - 0.45 * h, cx - 0.30 * headWidth, cy - 0.62 * h,
                     cx + 0.02 * headWidth, cy - 0.60 * h);
    hairPath.cubicTo(cx + 0.40 * headWidth, cy - 0.60 * h, cx + 0.62 * headWidth, cy - 0.40 * h,
                     cx + 0.50 * headWidth, cy + 0.02 * h);
    hairPath.cubicTo(cx + 0.46 * headWidth, cy - 0.14 * h, cx + 0.42 * headWidth, cy - 0.24 * h,
                     cx + 0.36 * headWidth, cy - 0.30 * h);
    hairPath.cubicTo(cx + 0.10 * headWidth, cy - 0.30 * h, cx - 0.18 * headWidth, cy - 0.32 * h,
                     cx - 0.24 * headWidth, cy - 0.40 * h);
    hairPath.cubicTo(cx - 0.32 * headWidth, cy - 0.28 * h, cx - 0.44 * headWidth, cy - 0.20 * h,
                     cx - 0.50 * headWidth, cy + 0.02 * h);
    QLinearGradient hairShade(0, cy - 0.6 * h, 0, cy);
    hairShade.setColorAt(0, hair.lighter(150));
    hairShade.setColorAt(0.4, hair);
    hairShade.setColorAt(1, hair.darker(120));
    p.setBrush(hairShade);
    p.drawPath(hairPath);

    // Brows, eyes, nose and mouth.
    const qreal eyeY = cy - 0.02 * h;
    // Brows and eyes are placed by this distance on either side of cx, and nose and mouth hang
    // from eyeY, so moving the eyes moves the features with them.
    const qreal eyeDx = 0.19 * h;
    const qreal line = qMax(0.8, 0.025 * h);
    // Brows, nose and mouth are open curves; with a brush set, QPainter would fill the area
    // between each curve and its chord.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(hair, qMax(1.0, 0.035 * h), Qt::SolidLine, Qt::RoundCap));
    // Multiplying the x offsets by -1 and 1 mirrors one brow into the other.
    for (int side : {-1, 1}) {
        QPainterPath brow;
        brow.moveTo(cx + side * (eyeDx - 0.10 * h), eyeY - 0.09 * h);
        brow.quadTo(cx + side * eyeDx, eyeY - 0.14 * h, cx + side * (eyeDx + 0.11 * h),
                    eyeY - 0.09 * h);
        p.drawPath(brow);
    }
    p.setPen(Qt::NoPen);
    // Each eye is built from back to front: white, iris, pupil, highlight. The iris is as high as
    // the white, so it touches both lids.
    for (int side : {-1, 1}) {
        const QPointF eye(cx + side * eyeDx, eyeY);
        p.setBrush(QColor(250, 250, 248));
        p.drawEllipse(eye, 0.085 * h, 0.040 * h);
        p.setBrush(QColor(60, 40, 30));
        p.drawEllipse(eye, 0.040 * h, 0.040 * h);
        p.setBrush(QColor(15, 10, 10));
        p.drawEllipse(eye, 0.020 * h, 0.020 * h);
        p.setBrush(Qt::white);
        // This offset is not multiplied by side: both highlights sit at the upper right, as from
        // one light.
        p.drawEllipse(eye + QPointF(0.012 * h, -0.012 * h), 0.008 * h, 0.008 * h);
    }
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(skinShadow.darker(115), line, Qt::SolidLine, Qt::RoundCap));
    QPainterPath nose;
    nose.moveTo(cx - 0.02 * h, eyeY + 0.05 * h);
    nose.quadTo(cx - 0.05 * h, eyeY + 0.17 * h, cx - 0.06 * h, eyeY + 0.20 * h);
    nose.quadTo(cx, eyeY + 0.24 * h, cx + 0.06 * h, eyeY + 0.20 * h);
    p.drawPath(nose);
    p.setPen(QPen(QColor(180, 90, 90), qMax(1.0, 0.03 * h), Qt::SolidLine, Qt::RoundCap));
    QPainterPath mouth;
    mouth.moveTo(cx - 0.11 * h, eyeY + 0.31 * h);
    // The control point lies below both ends, which bends the mouth into a slight smile.
    mouth.quadTo(cx, eyeY + 0.37 * h, cx + 0.11 * h, eyeY + 0.31 * h);
    p.drawPath(mouth);
    // The painter's state is not saved and restored: callers get it back with no pen and no brush
    // and must set their own.
    p.setPen(Qt::NoPen);
}

// A sample camera frame: a person in front of a wall, and the part that becomes the photo
// marked with a dashed rectangle.
QImage cameraFrame()
{
    // A new QImage holds undefined pixels, so the wall has to fill the whole picture before
    // anything else is drawn.
    QImage image(400, 300, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient wall(0, 0, 400, 300);
    wall.setColorAt(0, QColor(196, 206, 214));
    wall.setColorAt(1, QColor(150, 164, 176));
    p.fillRect(image.rect(), wall);
    // A door frame and a picture on the wall, to make it a room.
    p.fillRect(QRectF(22, 20, 62, 280), QColor(176, 150, 120));
    // Both door rectangles reach to the bottom of the picture; the floor, painted later, covers
    // them from 262 down, so the door seems to end there.
    p.fillRect(QRectF(30, 28, 46, 272), QColor(204, 184, 156));
    p.fillRect(QRectF(318, 46, 56, 42), QColor(120, 96, 70));
    p.fillRect(QRectF(322, 50, 48, 34), QColor(120, 170, 200));
    // The lower part of the same picture on the wall, painted over its blue.
    p.fillRect(QRectF(322, 70, 48, 14), QColor(90, 140, 90));
    // Floor line behind the person.
    p.fillRect(QRectF(0, 262, 400, 38), QColor(128, 118, 108));

    // The head is centred on the photo area below, which spans 138 to 262, and its face reaches
    // from 72 to 164, inside the frame's 50 to 216.
    drawPerson(p, QPointF(200, 118), 92, {QColor(52, 70, 110), QColor(240, 240, 236), {}}, 300);

    // Everything outside the photo a little dimmer; then the dashed frame of the photo.
    const QRectF photo(138, 50, 124, 166);
    // With the default odd-even fill, the photo rectangle lies inside both shapes and stays clear,
    // so only the surroundings are dimmed, by about a fifth.
    QPainterPath outside;
    outside.addRect(image.rect());
    outside.addRect(photo);
    p.fillPath(outside, QColor(0, 0, 0, 50));
    p.setBrush(Qt::NoBrush);
    // The solid white line goes first, so it shows through the gaps of the red dashes drawn on
    // top.
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine));
    p.drawRect(photo);
    QPen dashes(QColor(230, 40, 40), 3, Qt::CustomDashLine);
    // Dash lengths count in pen widths: at width 3, 4 and 3 mean 12 and 9 pixels.
    dashes.setDashPattern({4, 3});
    p.setPen(dashes);
    p.drawRect(photo);
    return image;
}

// Places everything from the centre of the circle. The caption uses the painter's current font, so
// the font must be set before the call.
void drawRadio(QPainter& p, QPointF centre, bool checked, const QString& caption)
{
    p.setPen(QPen(QColor(90, 90, 90), 1));
    p.setBrush(Qt::white);
    p.drawEllipse(centre, 5, 5);
    if (checked) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(20, 20, 20));
        p.drawEllipse(centre, 2.5, 2.5);
    }
    p.setPen(Qt::black);
    // The box is 18 high and starts 9 above the centre, which lines the text up with the circle.
    p.drawText(QRectF(centre.x() + 10, centre.y() - 9, 90, 18), Qt::AlignLeft | Qt::AlignVCenter,
               caption);
}

// A sketch of the capture program's search panel: a query box, the search button and the
// three ways to search. The three options sit where the form lays the search combo boxes.
QImage searchPanel()
{
    QImage image(165, 147, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.fillRect(image.rect(), QColor(236, 236, 232));
    p.setPen(QColor(160, 160, 156));
    // Half-pixel coordinates put a line one pixel wide exactly on a pixel row or column; on whole
    // numbers antialiasing would blur it over two.
    p.drawRect(QRectF(0.5, 0.5, 164, 146));

    QFont font(kCjkFamily);
    // A size in pixels keeps the text the same whatever the screen resolution.
    font.setPixelSize(12);
    p.setFont(font);

    // The one-line query box, with a typed number and the caret.
    const QRectF query(8.5, 4.5, 148, 19);
    p.setPen(QColor(120, 120, 120));
    p.setBrush(Qt::white);
    p.drawRect(query);
    const QString typed = u"20230105"_s;
    p.setPen(QColor(60, 60, 60));
    p.drawText(query.adjusted(5, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, typed);
    // The text starts 5 inside the box, so 6.5 plus its width puts the caret 1.5 pixels after the
    // last digit. The font must already be set for the width to match.
    const qreal caret = query.left() + 6.5 + p.fontMetrics().horizontalAdvance(typed);
    p.drawLine(QPointF(caret, query.top() + 4), QPointF(caret, query.bottom() - 4));

    // The search button.
    const QRectF button(43.5, 29.5, 78, 21);
    QLinearGradient face(0, button.top(), 0, button.bottom());
    face.setColorAt(0, QColor(252, 252, 250));
    face.setColorAt(1, QColor(214, 214, 208));
    p.setPen(QColor(110, 110, 110));
    p.setBrush(face);
    p.drawRoundedRect(button, 3, 3);
    p.setPen(Qt::black);
    p.drawText(button, Qt::AlignCenter, u"开始查询"_s);

    // The three search options.
    drawRadio(p, QPointF(27, 62), true, u"按序号查"_s);
    drawRadio(p, QPointF(27, 87), false, u"按班级查"_s);
    drawRadio(p, QPointF(27, 113), false, u"按姓名查"_s);
    return image;
}

// The sample mark: the digits 1 to 9 and 0 in orange on white.
QImage markDigits()
{
    QImage image(91, 12, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont font(u"DejaVu Sans"_s);
    font.setPixelSize(12);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(255, 128, 0));
    const QString digits = u"1234567890"_s;
    // Ten digits share 91 pixels, so each cell is 9.1 wide and the 4, at index 3, starts at 27.3.
    // Fixed cells space the digits evenly whatever their glyph widths.
    const qreal cell = 91.0 / static_cast<qreal>(digits.size());
    for (int i = 0; i < digits.size(); ++i)
        p.drawText(QRectF(i * cell, -1, cell, 14), Qt::AlignCenter, digits.mid(i, 1));
    return image;
}

// A sample head-and-shoulders portrait on the plain blue of a passport photo.
QImage portrait()
{
    QImage image(150, 200, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The radius just about reaches the lower corners, about 150 pixels from the centre, so the
    // backdrop darkens all the way out to them.
    QRadialGradient backdrop(QPointF(75, 70), 150);
    backdrop.setColorAt(0, QColor(96, 160, 226));
    backdrop.setColorAt(1, QColor(52, 118, 196));
    p.fillRect(image.rect(), backdrop);
    // At this head height the shoulders are wider than the picture, and both sides are cut off by
    // its edges.
    drawPerson(p, QPointF(75, 78), 84, {QColor(34, 38, 52), Qt::white, QColor(150, 30, 40)}, 200);
    return image;
}

// Prints each written path to standard output and a failure to standard error. The folder must
// exist; it is not created here.
bool save(const QImage& image, const QDir& folder, const QString& name)
{
    const QString path = folder.filePath(name);
    if (!image.save(path, "JPG", 95)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    // Has to exist before anything is painted, because fonts and text drawing depend on it.
    QGuiApplication app(argc, argv);
    const QDir folder(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());
    // The first failure stops the chain: later pictures are neither drawn nor written, while files
    // already saved stay.
    const bool ok = save(cameraFrame(), folder, u"camera_frame.jpg"_s) &&
                    save(searchPanel(), folder, u"search_panel.jpg"_s) &&
                    save(markDigits(), folder, u"mark_digits.jpg"_s) &&
                    save(portrait(), folder, u"portrait.jpg"_s);
    return ok ? 0 : 1;
}
