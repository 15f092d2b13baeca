// The program's start at a display scaling: the application object made as the program makes
// it, on a screen of the offscreen platform that the test's registration sets up (its size,
// its DPI, QT_SCALE_FACTOR). The window, OK and Cancel included, and the dialogs lie inside
// the screen's work area with their frames, at the largest scale that fits, and where the form
// fits nothing changes; dragging the mark writes photo pixels as at 100 %.
//
// The registration tells what to expect: LUMACARD_TEST_SCREEN_SCALE, the screen's scale as the
// system and QT_SCALE_FACTOR set it, and LUMACARD_TEST_SHRINKS, 1 where the form does not fit
// at that scale, 0 where it does; unset, on a screen of any size, either may be.

#include "apptest.h"

#include "app/qtdialogs.h"
#include "app/windowscale.h"

#include <QDialog>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QWindow>

using namespace Qt::StringLiterals;
using namespace lumacard;

namespace {

ScaledApplication* scaled = nullptr;
QByteArray scaleFactorAtStart;

std::optional<bool> expectedToShrink()
{
    if (!qEnvironmentVariableIsSet("LUMACARD_TEST_SHRINKS"))
        return std::nullopt;
    return qEnvironmentVariableIntValue("LUMACARD_TEST_SHRINKS") == 1;
}

bool shrinks()
{
    return scaled->scale() < scaled->screenScale();
}

QRect workArea(const QWidget& widget)
{
    return widget.screen()->availableGeometry();
}

QString rectText(const QRect& r)
{
    return u"%1,%2 %3x%4"_s.arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Runs `act` on the next modal dialog once it is open; the caller then opens it.
void whenDialogOpens(const std::function<void(QDialog*)>& act)
{
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            poll->deleteLater();
            poll->stop();
            act(dialog);
        }
    });
    poll->start();
}

} // namespace

class TestScaledStart : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void scaleOfTheScreen();
    void windowInsideTheWorkArea();
    void dialogsInsideTheWorkArea();
    void dragWritesPhotoPixels();

private:
    std::unique_ptr<AppUnderTest> m_app;
};

void TestScaledStart::init()
{
    m_app = std::make_unique<AppUnderTest>();
    auto window = std::make_unique<MainWindow>();
    window->move(scaled->windowPosition());
    m_app->start({}, std::move(window));
}

void TestScaledStart::cleanup()
{
    m_app.reset();
}

void TestScaledStart::scaleOfTheScreen()
{
    qInfo("screen scale %g, window drawn at %g, work area %s", scaled->screenScale(),
          scaled->scale(), qPrintable(rectText(workArea(*m_app->window))));
    QVERIFY(qFuzzyCompare(scaled->screenScale(),
                          qEnvironmentVariable("LUMACARD_TEST_SCREEN_SCALE").toDouble()));
    QVERIFY(scaled->scale() <= scaled->screenScale());
    if (const auto expected = expectedToShrink())
        QVERIFY2(shrinks() == *expected, qPrintable(QString::number(scaled->scale())));
    // Qt draws at that scale (it keeps the factor as a float); the factor it was told is not
    // left to programs started from here.
    QVERIFY2(qAbs(m_app->window->devicePixelRatio() - scaled->scale()) < 1e-4,
             qPrintable(QString::number(m_app->window->devicePixelRatio())));
    QCOMPARE(qgetenv("QT_SCALE_FACTOR"), scaleFactorAtStart);
}

void TestScaledStart::windowInsideTheWorkArea()
{
    MainWindow& window = *m_app->window;
    const QRect area = workArea(window);
    QCOMPARE(window.size(), MainWindow::kClientSize);
    QVERIFY2(area.contains(window.frameGeometry()),
             qPrintable(rectText(window.frameGeometry()) + u" in "_s + rectText(area)));
    QCOMPARE(window.frameGeometry().topLeft(), scaled->windowPosition());
    // Where the form fits where it starts, it stays there.
    if (expectedToShrink() == false)
        QCOMPARE(scaled->windowPosition(), MainWindow::kPosition);

    window.control<QTabWidget>(names::kTabs)->setCurrentIndex(1);
    for (QStringView name : {names::kOkButton, names::kCancelButton}) {
        auto* button = window.control<QWidget>(name);
        QVERIFY(button->isVisible());
        QVERIFY(area.contains(QRect(button->mapToGlobal(QPoint()), button->size())));
    }

    if (shrinks()) {
        // The largest scale that fits: a hundredth more would not, in one direction at least,
        // but for a few device pixels kept for placing the window on whole pixels.
        const double scale = scaled->scale();
        const QMargins frame = window.windowHandle()->frameMargins();
        const auto spare = [scale](int areaLength, int clientLength, int frameLength) {
            return (areaLength - frameLength) * scale - clientLength * (scale + 0.01);
        };
        const double across = spare(area.width(), window.width(), frame.left() + frame.right());
        const double down = spare(area.height(), window.height(), frame.top() + frame.bottom());
        QVERIFY2(std::min(across, down) < 6,
                 qPrintable(u"%1 and %2 device pixels to spare"_s.arg(across).arg(down)));
    }
}

// The message box, the long text of the photo name check, the input box, the font chooser and
// the progress dialog, each over the window as it starts.
void TestScaledStart::dialogsInsideTheWorkArea()
{
    MainWindow& window = *m_app->window;
    const QRect area = workArea(window);
    QtDialogs dialogs(&window);
    QStringList outside;
    const auto check = [&](QWidget* dialog) {
        if (!area.contains(dialog->frameGeometry()))
            outside << QString::fromLatin1(dialog->metaObject()->className()) + u' ' +
                           rectText(dialog->frameGeometry());
    };
    const auto checkAndClose = [&](QDialog* dialog) {
        check(dialog);
        dialog->reject();
    };

    QStringList lines;
    for (int i = 1; i <= 200; ++i)
        lines << u"第%1行：照片名“学生%1.jpg”出现了两次。"_s.arg(i);
    whenDialogOpens(checkAndClose);
    dialogs.message(lines.mid(0, 8).join(u'\n'), u"保存失败"_s);
    whenDialogOpens(checkAndClose);
    dialogs.ask(lines.join(u'\n'), u"照片名检查"_s, {u"返回修改"_s, u"仍然保存(&S)"_s}, 0, 0);
    whenDialogOpens(checkAndClose);
    dialogs.input(u"请输入数据库的密码："_s, u"密码"_s, {}, true);
    whenDialogOpens(checkAndClose);
    dialogs.chooseFont({u"宋体"_s, 24, 0});
    {
        const auto progress = dialogs.showProgress(u"读取"_s, lines.mid(0, 3).join(u'\n'), [] {});
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top != &window && top->isVisible() && qobject_cast<QDialog*>(top)) {
                QVERIFY(QTest::qWaitForWindowExposed(top));
                check(top);
            }
        }
    }
    QVERIFY2(outside.isEmpty(), qPrintable(outside.join(u"; "_s) + u" in "_s + rectText(area)));
}

// The marker follows the mouse in the form's pixels, and the distances written on the drop are
// in the photo's pixels: the same as at 100 % (tests/app/tst_markui.cpp).
void TestScaledStart::dragWritesPhotoPixels()
{
    auto* marker = m_app->control<QWidget>(names::kMarkMarker);
    QCOMPARE(marker->geometry(), QRect(10, 180, 100, 10));
    const QPoint grip(5, 5);
    QTest::mousePress(marker, Qt::LeftButton, {}, grip);
    // Each move is from where the marker is by then.
    QTest::mouseMove(marker, grip + QPoint(15, -15));
    QTest::mouseMove(marker, grip + QPoint(15, -15));
    QTest::mouseRelease(marker, Qt::LeftButton, {},
                        marker->mapFromGlobal(marker->mapToGlobal(grip)));
    QCOMPARE(marker->geometry(), QRect(40, 150, 100, 10));
    QCOMPARE(m_app->text(names::kFromLeftBox), u"80"_s);
    QCOMPARE(m_app->text(names::kFromBottomBox), u"80"_s);
}

int main(int argc, char* argv[])
{
    scaleFactorAtStart = qgetenv("QT_SCALE_FACTOR");
    ScaledApplication application(argc, argv, MainWindow::kClientSize, MainWindow::kPosition);
    scaled = &application;
    TestScaledStart test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_scaledstart.moc"
