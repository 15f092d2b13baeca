#include "app/windowscale.h"

#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace lumacard {

namespace {

constexpr char kScaleFactorVariable[] = "QT_SCALE_FACTOR";

// A window's frame as Windows 10 draws it at 100 % (borders and title bar). It stands for the
// frame where the platform tells a window's frame only once the window is shown (on X11 the
// window manager draws it); twice it is more than any frame, so that a window that fits with
// that needs no look at the real one.
constexpr QMargins kUsualFrame{8, 31, 8, 8};

QMargins toDevicePixels(const QMargins& margins, double scale)
{
    const auto up = [scale](int pixels) { return int(std::ceil(pixels * scale)); };
    return {up(margins.left()), up(margins.top()), up(margins.right()), up(margins.bottom())};
}

// The frame that a top-level window gets on the screen, in device pixels.
QMargins frameOn(QScreen* screen)
{
    QWindow probe;
    probe.setScreen(screen);
    probe.create();
    const QMargins frame = probe.frameMargins();
    return toDevicePixels(frame.isNull() ? kUsualFrame : frame, screen->devicePixelRatio());
}

// Where a stretch of `length` starting at `start` goes inside [areaStart, areaEnd): where it
// is if it lies inside, else the least way inside; in form pixels, rounded inwards.
int placedInside(double start, double length, double areaStart, double areaEnd, double scale,
                 int position)
{
    if (start >= areaStart && start + length <= areaEnd)
        return position;
    if (start < areaStart)
        return int(std::ceil(areaStart / scale));
    return std::max(int(std::floor((areaEnd - length) / scale)), int(std::ceil(areaStart / scale)));
}

} // namespace

WindowFit fitWindow(QSize clientSize, QPoint position, QMargins frame, QRect workArea,
                    double screenScale)
{
    // Room for placing the window on whole pixels of the form and for Qt's rounding to device
    // pixels: a pixel of the form and one device pixel more.
    const double room = std::ceil(screenScale) + 1;
    const double width = workArea.width() - frame.left() - frame.right() - room;
    const double height = workArea.height() - frame.top() - frame.bottom() - room;
    double scale = screenScale;
    if (clientSize.width() * scale > width || clientSize.height() * scale > height) {
        const double fits = std::min(width / clientSize.width(), height / clientSize.height());
        if (fits > 0)
            scale = std::floor(fits * 100) / 100;
    }

    const double outerWidth = clientSize.width() * scale + frame.left() + frame.right();
    const double outerHeight = clientSize.height() * scale + frame.top() + frame.bottom();
    return {scale,
            {placedInside(position.x() * scale, outerWidth, workArea.left(),
                          workArea.left() + workArea.width(), scale, position.x()),
             placedInside(position.y() * scale, outerHeight, workArea.top(),
                          workArea.top() + workArea.height(), scale, position.y())}};
}

ScaledApplication::ScaledApplication(int& argc, char** argv, QSize clientSize, QPoint position)
    : m_argc(argc), m_argv(argv, argv + argc + 1)
{
    m_application.emplace(argc, argv);
    QScreen* screen = QGuiApplication::screenAt(position);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen) {
        m_fit.position = position;
        m_windowPosition = position;
        return;
    }

    // Screens keep their top left in device pixels; the rest is measured from there.
    m_screenScale = screen->devicePixelRatio();
    const QPoint origin = screen->geometry().topLeft();
    const QRect available = screen->availableGeometry();
    const QRect workArea(
        (available.topLeft() - origin) * m_screenScale,
        QSize(int(available.width() * m_screenScale), int(available.height() * m_screenScale)));
    const QPoint from = position - origin;
    m_fit = fitWindow(clientSize, from, toDevicePixels(kUsualFrame * 2, m_screenScale), workArea,
                      m_screenScale);
    if (m_fit.scale != m_screenScale || m_fit.position != from)
        m_fit = fitWindow(clientSize, from, frameOn(screen), workArea, m_screenScale);

    if (m_fit.scale < m_screenScale) {
        const bool given = qEnvironmentVariableIsSet(kScaleFactorVariable);
        const QByteArray factorText = qgetenv(kScaleFactorVariable);
        bool isNumber = false;
        const double factor = factorText.toDouble(&isNumber);
        const double current = isNumber && factor > 0 ? factor : 1.0;
        m_application.reset();
        qputenv(kScaleFactorVariable,
                QByteArray::number(current * m_fit.scale / m_screenScale, 'g', 12));
        m_application.emplace(m_argc, m_argv.data());
        // The factor is this window's; programs started from here find it as it was.
        if (given)
            qputenv(kScaleFactorVariable, factorText);
        else
            qunsetenv(kScaleFactorVariable);
    }
    m_windowPosition = origin + m_fit.position;
}

ScaledApplication::~ScaledApplication() = default;

} // namespace lumacard
