/*
 * Checks the arithmetic behind a photo preview, its size presets, the height of a video picture
 * and the way back from a dragged marker to distances. Each function under test is called directly
 * with plain numbers, so no widget is involved. Qt Test pairs a slot with the slot of the same
 * name ending in _data and runs it once per row. computePreview() turns photo units into panel
 * pixels, and distancesForMarker() turns panel pixels back into photo units, so their rows use the
 * same scale of 0.5 for a photo of 300 x 400.
 */
#include "photo/markposition.h"
#include "photo/preview.h"
#include "photo/videoratio.h"

#include <QTest>
#include <limits>

using namespace lumacard::photo;

class TestPhoto : public QObject
{
    Q_OBJECT

private slots:
    void preview_data();
    void preview();
    void previewSkipsZeroAndNegativeSizes_data();
    void previewSkipsZeroAndNegativeSizes();
    void previewFollowsFontAndDistances_data();
    void previewFollowsFontAndDistances();
    void presets();
    void videoHeight_data();
    void videoHeight();
    void markerDrop_data();
    void markerDrop();
    void markerDropWithoutScale();
};

void TestPhoto::preview_data()
{
    QTest::addColumn<double>("w");
    QTest::addColumn<double>("h");
    QTest::addColumn<int>("panelW");
    QTest::addColumn<int>("panelH");
    QTest::addColumn<double>("scale");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("markerW");
    QTest::addColumn<int>("markerH");

    // Font size 20, both distances 20.
    QTest::newRow("300x400") << 300.0 << 400.0 << 150 << 200 << 0.5 << 10 << 180 << 100 << 10;
    // The scale is 200 / 378 = 0.529, so the width 137.57 becomes 137 and a distance or font of 20
    // becomes 10.58. The top is 200 - 10.58 - 10.58 = 178.84, cut to 178: fractions are dropped at
    // the end, not for each term. The marker is ten times as wide as its height of 10.
    QTest::newRow("260x378") << 260.0 << 378.0 << 137 << 200 << 200.0 / 378 << 10 << 178 << 100
                             << 10;
    QTest::newRow("295x413") << 295.0 << 413.0 << 142 << 200 << 200.0 / 413 << 9 << 180 << 90 << 9;
    QTest::newRow("260x390") << 260.0 << 390.0 << 133 << 200 << 200.0 / 390 << 10 << 179 << 100
                             << 10;
    QTest::newRow("413x626") << 413.0 << 626.0 << 131 << 200 << 200.0 / 626 << 6 << 187 << 60 << 6;
    QTest::newRow("390x567") << 390.0 << 567.0 << 137 << 200 << 200.0 / 567 << 7 << 185 << 70 << 7;
    // Here the width limit of 150 decides. The height 112.5 is cut to 112 first, and the scale
    // comes from that whole number, 112 / 300.
    QTest::newRow("landscape") << 400.0 << 300.0 << 150 << 112 << 112.0 / 300 << 7 << 97 << 70 << 7;
    QTest::newRow("square") << 100.0 << 100.0 << 150 << 150 << 1.5 << 30 << 90 << 300 << 30;
    // The height for a width of 150 is 200.00000005, which counts as 200 and leaves the width
    // alone. Taking the width from the height instead would give 149.99999996, cut to 149. The
    // scale just under 0.5 makes the marker 9 high.
    QTest::newRow("exactly 200 high")
        << 300.0 << 400.0000001 << 150 << 200 << 200 / 400.0000001 << 9 << 180 << 90 << 9;
}

void TestPhoto::preview()
{
    QFETCH(double, w);
    QFETCH(double, h);
    const auto g = computePreview(w, h, 20, 20, 20);
    QVERIFY(g);
    QTEST(g->panelWidth, "panelW");
    QTEST(g->panelHeight, "panelH");
    QTEST(g->scale, "scale");
    QTEST(g->markerLeft, "left");
    QTEST(g->markerTop, "top");
    QTEST(g->markerWidth, "markerW");
    QTEST(g->markerHeight, "markerH");
}

// A size that cannot give a usable scale must yield an empty result instead of a geometry. The
// 1e-8 row shows that a tiny positive size is refused like zero.
void TestPhoto::previewSkipsZeroAndNegativeSizes_data()
{
    QTest::addColumn<double>("w");
    QTest::addColumn<double>("h");
    QTest::newRow("zero width") << 0.0 << 400.0;
    QTest::newRow("zero height") << 300.0 << 0.0;
    QTest::newRow("below 1e-7") << 1e-8 << 400.0;
    QTest::newRow("negative width") << -300.0 << 400.0;
    QTest::newRow("negative height") << 300.0 << -400.0;
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << 400.0;
}

void TestPhoto::previewSkipsZeroAndNegativeSizes()
{
    QFETCH(double, w);
    QFETCH(double, h);
    QVERIFY(!computePreview(w, h, 20, 20, 20));
}

void TestPhoto::previewFollowsFontAndDistances_data()
{
    QTest::addColumn<double>("left");
    QTest::addColumn<double>("bottom");
    QTest::addColumn<int>("font");
    QTest::addColumn<QRect>("marker");
    QTest::newRow("font 40") << 20.0 << 20.0 << 40 << QRect(10, 170, 200, 20);
    // 21 * 0.5 = 10.5: the height drops to 10, but the top still uses the fraction, 200 - 10 -
    // 10.5 = 179.5, cut to 179.
    QTest::newRow("font 21") << 20.0 << 20.0 << 21 << QRect(10, 179, 100, 10);
    QTest::newRow("left 100") << 100.0 << 20.0 << 20 << QRect(50, 180, 100, 10);
    QTest::newRow("left 21") << 21.0 << 20.0 << 20 << QRect(10, 180, 100, 10);
    // Negative distances are not clamped. The marker starts at -15 and its top is 200 + 15 - 10 =
    // 205, below the panel.
    QTest::newRow("past the edges") << -30.0 << -30.0 << 20 << QRect(-15, 205, 100, 10);
}

void TestPhoto::previewFollowsFontAndDistances()
{
    QFETCH(double, left);
    QFETCH(double, bottom);
    QFETCH(int, font);
    const auto g = computePreview(300, 400, left, bottom, font);
    QVERIFY(g);
    QTEST(QRect(g->markerLeft, g->markerTop, g->markerWidth, g->markerHeight), "marker");
}

void TestPhoto::presets()
{
    // The caller's own size takes index 0 as unchanged text. The two lists are parallel, so equal
    // indexes must stay one photo size, such as 260 x 378 at index 1.
    const PhotoPresets p = buildPresets(QStringLiteral("0"), QStringLiteral("400.5"));
    QCOMPARE(p.widths,
             (QStringList{QStringLiteral("0"), QStringLiteral("260"), QStringLiteral("295"),
                          QStringLiteral("260"), QStringLiteral("413"), QStringLiteral("390")}));
    QCOMPARE(p.heights,
             (QStringList{QStringLiteral("400.5"), QStringLiteral("378"), QStringLiteral("413"),
                          QStringLiteral("390"), QStringLiteral("626"), QStringLiteral("567")}));
}

void TestPhoto::videoHeight_data()
{
    QTest::addColumn<int>("ratio");
    QTest::addColumn<double>("width");
    QTest::addColumn<int>("height");
    const int r43 = int(AspectRatio::FourThree), r32 = int(AspectRatio::AboutThreeTwo),
              r169 = int(AspectRatio::SixteenNine);
    QTest::newRow("640 4:3") << r43 << 640.0 << 480;
    // An exact 3:2 would give 426.67, so this ratio must not be replaced by 2.0 / 3.
    QTest::newRow("640 3:2") << r32 << 640.0 << 425;
    QTest::newRow("640 16:9") << r169 << 640.0 << 360;
    QTest::newRow("560 4:3") << r43 << 560.0 << 420;
    QTest::newRow("560 16:9") << r169 << 560.0 << 315;
    // 321 * 3 / 4 = 240.75, cut to 240. The negative row below mirrors it with -240.
    QTest::newRow("321 4:3 drops the fraction") << r43 << 321.0 << 240;
    QTest::newRow("800 is accepted") << r43 << 800.0 << 600;
    QTest::newRow("empty width") << r169 << 0.0 << 0;
    QTest::newRow("negative truncates toward zero") << r43 << -321.0 << -240;
    // Converting a double beyond the range of int is undefined in C++, so the result has to be
    // limited before the cast.
    QTest::newRow("huge saturates") << r43 << 1e300 << std::numeric_limits<int>::max();
}

void TestPhoto::videoHeight()
{
    QFETCH(int, ratio);
    QFETCH(double, width);
    const auto h = videoHeightFor(AspectRatio(ratio), width);
    QVERIFY(h);
    QTEST(*h, "height");
    // A custom ratio fixes no height, whatever the width, so the result is empty.
    QVERIFY(!videoHeightFor(AspectRatio::Custom, width));
}

void TestPhoto::markerDrop_data()
{
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("fromLeft");
    QTest::addColumn<int>("fromBottom");
    // Photo 300 x 400: panel 200 high, scale 0.5, marker 10 high.
    QTest::newRow("to 40,150") << 40 << 150 << 10 << 80 << 80;
    QTest::newRow("past the left edge") << -10 << 180 << 10 << -20 << 20;
    QTest::newRow("10 below the bottom") << 10 << 200 << 10 << 20 << -20;
    QTest::newRow("click in place") << 10 << 180 << 10 << 20 << 20;
    // The bottom distance is (200 - 179 - 10) / 0.5 = 22. The preview puts font 21 with distance
    // 20 at this top, so its dropped half pixel comes back as 2 units.
    QTest::newRow("font 21 placed at 179") << 10 << 179 << 10 << 20 << 22;
    QTest::newRow("odd pixels truncate toward zero") << -3 << 191 << 10 << -6 << -2;
}

void TestPhoto::markerDrop()
{
    QFETCH(int, left);
    QFETCH(int, top);
    QFETCH(int, height);
    const auto d = distancesForMarker(left, top, height, 200, 0.5);
    QVERIFY(d);
    QTEST(d->fromLeft, "fromLeft");
    QTEST(d->fromBottom, "fromBottom");
}

void TestPhoto::markerDropWithoutScale()
{
    // A scale of 0 would be a division by zero, so no distances are returned.
    QVERIFY(!distancesForMarker(40, 150, 10, 200, 0));
}

QTEST_APPLESS_MAIN(TestPhoto)
#include "tst_photo.moc"
