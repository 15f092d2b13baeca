// Times a window program from outside, on an X server (Xvfb): nothing in the program
// knows that it is measured.
//
//   bench_window --ref FILE [--setup X,Y]... [--click X,Y] -- program [arguments...]
//
// Without --click it times the start: from starting the program to the moment its
// window first looks as it does when it has settled. With --click it waits until the
// window has settled, clicks each --setup place, waits again, then times the --click
// up to the moment the window first looks as it finally settles. Places are relative
// to the window. The look to wait for is FILE; when FILE does not exist yet, this run
// makes it, after one untimed run of the program to warm its files: the window's picture
// once nothing has been drawn for a second, with the pixels that still change afterwards
// (a blinking text cursor) left out of the match.
//
// Prints "time_ns N" and "peak_kib N" (the program's peak resident memory); the program
// is ended with SIGTERM afterwards.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Place
{
    int x = 0, y = 0;
};

// Pixels run row by row, so place x,y is at index y * width + x, and both vectors have width *
// height entries. Only the low 24 bits of a pixel are kept.
struct Picture
{
    int width = 0, height = 0;
    std::vector<unsigned int> pixels;
    std::vector<unsigned char> ignored; // 1: not compared
};

// The entries of program point into main's argv and end with a null pointer, the form posix_spawn
// takes.
struct Options
{
    std::string reference;
    std::vector<Place> setup;
    std::optional<Place> click;
    std::vector<char*> program;
};

// Does not return, so callers go on to use the checked value without testing it again.
[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "bench_window: %s\n", what);
    std::exit(1);
}

std::optional<Place> parsePlace(const char* text)
{
    Place p;
    // Both numbers must be read: "12,34" gives 2, while "12" gives 1 and is refused.
    if (std::sscanf(text, "%d,%d", &p.x, &p.y) != 2)
        return std::nullopt;
    return p;
}

// Options come in pairs of name and value up to "--". Repeated --setup places add up in the order
// given, while a repeated --click replaces the one before.
Options parse(int argc, char** argv)
{
    Options o;
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            fail("an option lacks its value");
        const char* value = argv[++i];
        if (arg == "--ref") {
            o.reference = value;
        } else if (arg == "--setup" || arg == "--click") {
            const auto place = parsePlace(value);
            if (!place)
                fail("a place is X,Y");
            if (arg == "--setup")
                o.setup.push_back(*place);
            else
                o.click = place;
        } else {
            fail("unknown option");
        }
    }
    // Steps over the "--" itself. Without one, i already equals argc, the program stays empty and
    // the usage message follows.
    for (++i; i < argc; ++i)
        o.program.push_back(argv[i]);
    if (o.reference.empty() || o.program.empty())
        fail("usage: bench_window --ref FILE [--setup X,Y]... [--click X,Y] -- program ...");
    // Added only after the check for an empty program, which the terminator would otherwise
    // satisfy.
    o.program.push_back(nullptr);
    return o;
}

// Reads what save wrote: width and height, then all pixels, then one ignore byte for each pixel,
// in the machine's own byte order. An 800 by 600 picture takes 8 + 1,920,000 + 480,000 bytes. A
// missing or short file gives no picture, and main then records a new one at that path.
std::optional<Picture> load(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    Picture p;
    if (!in.read(reinterpret_cast<char*>(&p.width), sizeof p.width) ||
        !in.read(reinterpret_cast<char*>(&p.height), sizeof p.height) || p.width <= 0 ||
        p.height <= 0)
        return std::nullopt;
    const std::size_t n = std::size_t(p.width) * std::size_t(p.height);
    p.pixels.resize(n);
    p.ignored.resize(n);
    in.read(reinterpret_cast<char*>(p.pixels.data()), std::streamsize(n * sizeof(unsigned int)));
    in.read(reinterpret_cast<char*>(p.ignored.data()), std::streamsize(n));
    if (!in)
        return std::nullopt;
    return p;
}

void save(const std::string& path, const Picture& p)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(&p.width), sizeof p.width);
    out.write(reinterpret_cast<const char*>(&p.height), sizeof p.height);
    out.write(reinterpret_cast<const char*>(p.pixels.data()),
              std::streamsize(p.pixels.size() * sizeof(unsigned int)));
    out.write(reinterpret_cast<const char*>(p.ignored.data()), std::streamsize(p.ignored.size()));
    if (!out)
        fail("cannot write the reference picture");
}

// Owns the X connection and follows one window through its damage events. Make it before the
// program starts, then call waitForWindow before any other public method, since they all work on
// the window it finds. Events are read only inside the wait methods, which leave "something was
// drawn" in m_dirty.
class Watch
{
public:
    Watch()
    {
        m_display = XOpenDisplay(nullptr);
        if (!m_display)
            fail("no X display (DISPLAY)");
        int error = 0;
        // The server chooses the extension's first event number at run time; nextEvent needs it to
        // recognise damage events.
        if (!XDamageQueryExtension(m_display, &m_damageEvent, &error))
            fail("the X server has no DAMAGE extension");
        int testEvent = 0, major = 0, minor = 0;
        if (!XTestQueryExtension(m_display, &testEvent, &error, &major, &minor))
            fail("the X server has no XTEST extension");
        m_root = DefaultRootWindow(m_display);
        // Map events of top-level windows are reported to whoever selects this mask on the root
        // window. The XSync below makes sure that the server has the request before the program is
        // started, so its first window cannot be missed.
        XSelectInput(m_display, m_root, SubstructureNotifyMask);
        // The pointer away from where any window of the program appears.
        const int w = DisplayWidth(m_display, DefaultScreen(m_display));
        const int h = DisplayHeight(m_display, DefaultScreen(m_display));
        // A pointer resting over the window could bring up a hover look and spoil the comparison.
        // On a 1280 by 1024 screen it goes to 1279,1023.
        XTestFakeMotionEvent(m_display, -1, w - 1, h - 1, 0);
        XSync(m_display, False);
    }
    ~Watch() { XCloseDisplay(m_display); }
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

    // The first top-level window mapped after this object was made.
    void waitForWindow(Clock::time_point deadline)
    {
        while (!m_window) {
            nextEvent(deadline);
        }
        m_damage = XDamageCreate(m_display, m_window, XDamageReportNonEmpty);
        XSync(m_display, False);
        // The window may have drawn before the damage object existed, and that is not reported.
        // Starting as dirty makes the first waitForDrawing return at once, so the picture is
        // looked at even if no more drawing comes.
        m_dirty = true;
    }

    // Waits for drawing; false when nothing was drawn until the deadline.
    bool waitForDrawing(Clock::time_point deadline)
    {
        while (!m_dirty) {
            if (!nextEvent(deadline))
                return false;
        }
        // Takes in all events already queued, so a burst of drawing leads to one grab instead of
        // one for each event.
        while (XPending(m_display))
            nextEvent(deadline);
        // Cleared before the caller grabs: drawing that happens during or after the grab raises a
        // new event and so another look.
        m_dirty = false;
        return true;
    }

    // Waits until nothing has been drawn for quietMs.
    void waitForQuiet(int quietMs, Clock::time_point deadline)
    {
        while (
            waitForDrawing(std::min(deadline, Clock::now() + std::chrono::milliseconds(quietMs))))
            if (Clock::now() > deadline)
                fail("the window never stopped drawing");
    }

    Picture grab()
    {
        // The size is asked for at each grab, so a resized window yields a picture of its new
        // size, which matches then rejects.
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(m_display, m_window, &attributes))
            fail("the window went away");
        XImage* image = XGetImage(m_display, m_window, 0, 0, unsigned(attributes.width),
                                  unsigned(attributes.height), AllPlanes, ZPixmap);
        if (!image)
            fail("cannot read the window's picture");
        Picture p;
        p.width = attributes.width;
        p.height = attributes.height;
        p.pixels.resize(std::size_t(p.width) * std::size_t(p.height));
        p.ignored.assign(p.pixels.size(), 0);
        // Words of 32 bits in this order can be copied a row at a time; other layouts go through
        // XGetPixel, one call for each pixel.
        const bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst;
        for (int y = 0; y < p.height; ++y) {
            unsigned int* row = p.pixels.data() + std::size_t(y) * std::size_t(p.width);
            if (direct) {
                // Rows in the image start bytes_per_line apart, which may be more than the pixels
                // of a row need, so the rows cannot be copied as one block.
                std::memcpy(row, image->data + std::ptrdiff_t(y) * image->bytes_per_line,
                            std::size_t(p.width) * sizeof(unsigned int));
                for (int x = 0; x < p.width; ++x)
                    row[x] &= 0xFFFFFFu;
            } else {
                for (int x = 0; x < p.width; ++x)
                    row[x] = static_cast<unsigned int>(XGetPixel(image, x, y)) & 0xFFFFFFu;
            }
        }
        XDestroyImage(image);
        return p;
    }

    void click(Place place)
    {
        int rootX = 0, rootY = 0;
        Window child = 0;
        // XTEST moves the pointer in root coordinates. With the window at 100,50 a place of 20,30
        // becomes 120,80; this is worked out for each click, so a moved window is still hit.
        XTranslateCoordinates(m_display, m_window, m_root, place.x, place.y, &rootX, &rootY,
                              &child);
        XTestFakeMotionEvent(m_display, -1, rootX, rootY, 0);
        XTestFakeButtonEvent(m_display, 1, True, 0);
        XTestFakeButtonEvent(m_display, 1, False, 0);
        XFlush(m_display);
    }

private:
    // One event, or false at the deadline.
    bool nextEvent(Clock::time_point deadline)
    {
        // XPending also sends buffered requests, such as the damage subtraction below, before the
        // wait begins.
        while (!XPending(m_display)) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return false;
            pollfd fd{ConnectionNumber(m_display), POLLIN, 0};
            // The cast drops fractions, so 299.6 ms left becomes 299; adding one keeps poll from
            // waking early and looping for the last fraction.
            poll(&fd, 1, int(left.count()) + 1);
        }
        XEvent event;
        XNextEvent(m_display, &event);
        // Only the first window counts. Override-redirect windows, such as menus and tooltips, are
        // passed over.
        if (event.type == MapNotify && !m_window && !event.xmap.override_redirect &&
            event.xmap.event == m_root)
            m_window = event.xmap.window;
        if (event.type == m_damageEvent + XDamageNotify) {
            // With XDamageReportNonEmpty the server reports only the change from undamaged to
            // damaged. Without emptying the region here, no further drawing would be reported.
            XDamageSubtract(m_display, m_damage, None, None);
            m_dirty = true;
        }
        return true;
    }

    Display* m_display = nullptr;
    Window m_root = 0;
    Window m_window = 0;
    Damage m_damage = 0;
    int m_damageEvent = 0;
    bool m_dirty = false;
};

// Sizes are compared first, which also keeps the index within the reference. Only the reference's
// ignore marks count; those of a fresh grab are all 0.
bool matches(const Picture& now, const Picture& reference)
{
    if (now.width != reference.width || now.height != reference.height)
        return false;
    for (std::size_t i = 0; i < now.pixels.size(); ++i)
        if (!reference.ignored[i] && now.pixels[i] != reference.pixels[i])
            return false;
    return true;
}

struct Outcome
{
    Clock::duration elapsed{};
    long peakKiB = 0;
};

// One run of the program: timed up to the reference picture, or, without one, up to the
// picture it settles to, which it then gives in `settled`.
Outcome run(const Options& options, const std::optional<Picture>& reference, Picture* settled,
            Clock::time_point deadline)
{
    Watch screen;
    const auto started = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, options.program[0], nullptr, nullptr, options.program.data(), environ) !=
        0)
        fail("cannot start the program");
    screen.waitForWindow(deadline);

    auto from = started;
    if (options.click) {
        screen.waitForQuiet(500, deadline);
        for (const Place& place : options.setup) {
            screen.click(place);
            screen.waitForQuiet(300, deadline);
        }
        from = Clock::now();
        screen.click(*options.click);
    }

    Outcome outcome;
    if (reference) {
        for (;;) {
            if (!screen.waitForDrawing(deadline))
                fail("the window never reached the reference picture");
            if (matches(screen.grab(), *reference)) {
                outcome.elapsed = Clock::now() - from;
                break;
            }
        }
    } else {
        screen.waitForQuiet(1000, deadline);
        outcome.elapsed = Clock::now() - from - std::chrono::milliseconds(1000);
        Picture made = screen.grab();
        const auto watchUntil = Clock::now() + std::chrono::milliseconds(1500);
        while (screen.waitForDrawing(watchUntil)) {
            const Picture later = screen.grab();
            if (later.width != made.width || later.height != made.height)
                fail("the window changed its size while settling");
            for (std::size_t i = 0; i < made.pixels.size(); ++i)
                if (later.pixels[i] != made.pixels[i])
                    made.ignored[i] = 1;
        }
        *settled = std::move(made);
    }

    kill(pid, SIGTERM);
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    outcome.peakKiB = usage.ru_maxrss;
    return outcome;
}

} // namespace

int main(int argc, char** argv)
{
    const Options options = parse(argc, argv);
    const std::optional<Picture> reference = load(options.reference);
    const auto deadline = Clock::now() + std::chrono::seconds(120);

    Outcome outcome;
    if (reference) {
        outcome = run(options, reference, nullptr, deadline);
    } else {
        // A first run after a build (the program's files not yet read, caches of its libraries
        // still being written) may settle to another picture than all later runs: the reference
        // is the picture of the run after it.
        Picture settled;
        run(options, std::nullopt, &settled, deadline);
        outcome = run(options, std::nullopt, &settled, deadline);
        save(options.reference, settled);
    }
    std::printf("time_ns %lld\npeak_kib %ld\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(outcome.elapsed).count()),
                outcome.peakKiB);
    return 0;
}
