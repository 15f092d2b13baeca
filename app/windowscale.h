#pragma once

#include <QApplication>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>
#include <vector>

namespace lumacard {

// Where and how large the main window is drawn on its screen.
struct WindowFit
{
    double scale = 1; // device pixels per pixel of the form
    QPoint position;  // of the window's frame, in pixels of the form, from the screen's top left
};

// The window (a client area of clientSize form pixels, its frame in device pixels) at
// `position` (form pixels) on a screen of the given scale, whose work area is `workArea`
// (device pixels; both from the screen's top left). The window keeps the screen's scale
// where it fits the work area at it, else takes the largest scale that fits; it keeps its
// position where it lies inside the work area there, else moves the least way inside.
WindowFit fitWindow(QSize clientSize, QPoint position, QMargins frame, QRect workArea,
                    double screenScale);

// The application object, made at the scale at which the main window (a client area of
// clientSize at `position`) fits the work area of its screen. Qt takes its scale from
// QT_SCALE_FACTOR (times the system's) only while the object is made: where the window
// would not fit, the object is made once more with the factor that fits.
class ScaledApplication
{
public:
    ScaledApplication(int& argc, char** argv, QSize clientSize, QPoint position);
    ~ScaledApplication();
    ScaledApplication(const ScaledApplication&) = delete;
    ScaledApplication& operator=(const ScaledApplication&) = delete;

    QApplication& application() { return *m_application; }
    // The scale of the window's screen as the system and QT_SCALE_FACTOR set it.
    double screenScale() const { return m_screenScale; }
    // The scale the window is drawn at, and where it goes (its frame, in the form's pixels).
    double scale() const { return m_fit.scale; }
    QPoint windowPosition() const { return m_windowPosition; }

private:
    // The first object removes Qt's own options from the arguments; a second one gets a copy.
    int m_argc;
    std::vector<char*> m_argv;
    std::optional<QApplication> m_application;
    double m_screenScale = 1;
    WindowFit m_fit;
    QPoint m_windowPosition;
};

} // namespace lumacard
