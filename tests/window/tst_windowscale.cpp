// The main window's fit on its screen: the scale and place it is drawn at, for screens and
// scalings from 100 % to 250 %, frames of Windows' size and taskbars on either edge.

#include "app/mainwindow.h"
#include "app/windowscale.h"

#include <QTest>

#include <cmath>

using namespace lumacard;

namespace {

// The frame of a window on Windows 10 at the given scale: borders and a title bar.
QMargins windowsFrame(double scale)
{
    const auto at = [scale](int pixels) { return int(std::lround(pixels * scale)); };
    return {at(8), at(31), at(8), at(8)};
}

// The window's frame rectangle in device pixels, as Qt places it.
QRect outerRect(const WindowFit& fit, QMargins frame)
{
    const QSize client(qRound(MainWindow::kClientSize.width() * fit.scale),
                       qRound(MainWindow::kClientSize.height() * fit.scale));
    return QRect(qRound(fit.position.x() * fit.scale), qRound(fit.position.y() * fit.scale),
                 client.width() + frame.left() + frame.right(),
                 client.height() + frame.top() + frame.bottom());
}

} // namespace

class TestWindowScale : public QObject
{
    Q_OBJECT

private slots:
    void fit_data();
    void fit();
    void fitsEveryScreenAtTheLargestScale();
};

void TestWindowScale::fit_data()
{
    QTest::addColumn<QRect>("workArea");
    QTest::addColumn<double>("screenScale");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QPoint>("position");

    // Where the window fits at the screen's scale, it is drawn as it is.
    QTest::newRow("100 %, 1920 x 1080") << QRect(0, 0, 1920, 1040) << 1.0 << 1.0 << QPoint(50, 50);
    QTest::newRow("150 %, 1920 x 1080") << QRect(0, 0, 1920, 1040) << 1.5 << 1.5 << QPoint(50, 50);
    // It fits, but not where it starts: moved up.
    QTest::newRow("175 %, 1920 x 1080")
        << QRect(0, 0, 1920, 1040) << 1.75 << 1.75 << QPoint(50, 35);
    QTest::newRow("125 %, 1366 x 768") << QRect(0, 0, 1366, 728) << 1.25 << 1.25 << QPoint(50, 23);
    // Too large: the largest scale that fits, moved up as far as it has to.
    QTest::newRow("200 %, 1280 x 1024") << QRect(0, 0, 1280, 984) << 2.0 << 1.73 << QPoint(49, 3);
    QTest::newRow("200 %, 1920 x 1080") << QRect(0, 0, 1920, 1040) << 2.0 << 1.84 << QPoint(50, 2);
    QTest::newRow("250 %, 1920 x 1080") << QRect(0, 0, 1920, 1040) << 2.5 << 1.8 << QPoint(50, 3);
    QTest::newRow("150 %, 1366 x 768") << QRect(0, 0, 1366, 728) << 1.5 << 1.28 << QPoint(50, 2);
    // A taskbar at the top or the left: the window stays below it, or beside it.
    QTest::newRow("200 %, 1280 x 1024, taskbar on top")
        << QRect(0, 40, 1280, 984) << 2.0 << 1.73 << QPoint(49, 26);
    QTest::newRow("150 %, 1366 x 768, taskbar at the left")
        << QRect(62, 0, 1304, 768) << 1.5 << 1.35 << QPoint(50, 5);
    // A screen smaller than the form at 100 %.
    QTest::newRow("100 %, 640 x 480") << QRect(0, 0, 640, 480) << 1.0 << 0.84 << QPoint(50, 4);
}

void TestWindowScale::fit()
{
    QFETCH(QRect, workArea);
    QFETCH(double, screenScale);
    const QMargins frame = windowsFrame(screenScale);
    const WindowFit fit =
        fitWindow(MainWindow::kClientSize, MainWindow::kPosition, frame, workArea, screenScale);
    QTEST(fit.scale, "scale");
    QTEST(fit.position, "position");
    QVERIFY(workArea.contains(outerRect(fit, frame)));
}

// Every screen from 800 x 600 to 3840 x 2160 at every scale from 100 % to 250 %: the window
// with its frame lies inside the work area, and a hundredth more would leave less than a few
// pixels (kept for placing the window on whole pixels) to spare.
void TestWindowScale::fitsEveryScreenAtTheLargestScale()
{
    constexpr int kSpare = 6;
    const QSize screens[] = {{800, 600},  {1024, 768},  {1280, 1024}, {1366, 768},  {1440, 900},
                             {1600, 900}, {1920, 1080}, {1920, 1200}, {2560, 1440}, {3840, 2160}};
    for (const QSize& screen : screens) {
        for (int percent = 100; percent <= 250; percent += 25) {
            const double screenScale = percent / 100.0;
            const QMargins frame = windowsFrame(screenScale);
            const QRect workArea(0, 0, screen.width(), screen.height() - int(40 * screenScale));
            const WindowFit fit = fitWindow(MainWindow::kClientSize, MainWindow::kPosition, frame,
                                            workArea, screenScale);
            const QString where = QStringLiteral("%1 x %2 at %3 %")
                                      .arg(screen.width())
                                      .arg(screen.height())
                                      .arg(percent);
            QVERIFY2(workArea.contains(outerRect(fit, frame)), qPrintable(where));
            QVERIFY2(fit.scale <= screenScale, qPrintable(where));
            if (fit.scale < screenScale) {
                WindowFit larger = fit;
                larger.scale += 0.01;
                const QRect outer = outerRect(larger, frame);
                QVERIFY2(outer.width() > workArea.width() - kSpare ||
                             outer.height() > workArea.height() - kSpare,
                         qPrintable(where));
            }
        }
    }
}

QTEST_MAIN(TestWindowScale)
#include "tst_windowscale.moc"
