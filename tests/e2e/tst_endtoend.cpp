// The whole road in the real program: lumacard-settings runs in a program folder of its own
// on a virtual X display (Xvfb) and is driven from outside with xdotool, by mouse and
// keyboard, as a person would; then the bytes of the lumacard.ini it wrote are checked.
// Where on the window to click is taken from the window's own form, built here offscreen.

#include "app/controlnames.h"
#include "app/fieldboxes.h"
#include "app/mainwindow.h"
#include "mapping/tablechoices.h"
#include "settings/gbk.h"

#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <functional>
#include <optional>

using namespace Qt::StringLiterals;
namespace names = lumacard::names;

namespace {

// Each single wait gets this limit afresh, so a row with many steps can run much longer than 30
// seconds in total before it fails.
constexpr int kWaitMs = 30000;
// Both titles are compared for equality with what xdotool reports, so a changed window title in
// the program has to be changed here too.
const QString kMainTitle = u"lumacard.ini设置程序"_s;
const QString kPasswordTitle = u"有密码吗？"_s;
const QString kTestData = QStringLiteral(LUMACARD_TEST_DATA);

// A field chosen in a combo box: 组合框<box>, the item at <item> of its list.
struct Pick
{
    // Counts from 1, and pick() subtracts 1 to index kFieldBoxes; box 14 is kFieldBoxes[13].
    int box = 0;
    // Counts from 0: the number of Down presses needed after Home.
    int item = 0;
};

// The id is kept as the text xdotool printed, to be handed back to it unchanged. The geometry is
// in screen coordinates.
struct XWindow
{
    QString id;
    QString name;
    QRect geometry;
};

QString describe(const QList<XWindow>& windows)
{
    QStringList parts;
    for (const XWindow& w : windows)
        parts << u"\"%1\" at %2,%3 %4x%5"_s.arg(w.name)
                     .arg(w.geometry.x())
                     .arg(w.geometry.y())
                     .arg(w.geometry.width())
                     .arg(w.geometry.height());
    return parts.isEmpty() ? u"no window"_s : parts.join(u", "_s);
}

// The file as the program writes it over no file, with the given database and fields.
QString expectedIni(const QString& dbName, const QHash<QString, QString>& fields)
{
    // A field missing from the hash gives an empty string, so its key is still written, with
    // nothing after the equals sign. The order of the keys matters because the whole file is
    // compared byte for byte.
    QString text = u"[reg]\r\nlogo=\r\n[database]\r\ndbname="_s + dbName +
                   u"\r\n[photo]\r\nphoto_width=300\r\nphoto_height=400\r\n"
                   u"video_width=320\r\nvideo_height=240\r\n标记字段="_s +
                   fields.value(u"标记字段"_s) +
                   u"\r\n照片标记距底端距离=20\r\n照片标记距左边距离=20\r\n照片字体大小=20\r\n"
                   u"照片字体颜色=0\r\n照片字体名称=宋体\r\n照片文本背景颜色=-16777216\r\n"
                   u"插值算法=14\r\n[search]\r\n"_s;
    // With only searchname2 given as Data, the three lines are "searchname1=", "searchname2=Data"
    // and "searchname3=".
    for (int i = 1; i <= 3; ++i)
        text += u"searchname%1=%2\r\n"_s.arg(i).arg(fields.value(u"searchname%1"_s.arg(i)));
    text += u"[display]\r\n"_s;
    for (int i = 1; i <= 10; ++i)
        text += u"display%1=%2\r\n"_s.arg(i).arg(fields.value(u"display%1"_s.arg(i)));
    return text;
}

// An X server of this test alone, reachable only with its cookie.
class VirtualDisplay
{
public:
    // The body runs before the members are destroyed, so the server is down before m_dir removes
    // the folder with its cookie file and frame buffer.
    ~VirtualDisplay() { stop(); }

    // Empty when it runs; otherwise why it could not start.
    QString start()
    {
#ifdef Q_OS_WIN
        return u"Xvfb and xdotool are X11 programs; on Windows the package test drives the "
               "window (scripts/test-windows-package.sh)"_s;
#endif
        const QString server = QStandardPaths::findExecutable(u"Xvfb"_s);
        if (server.isEmpty())
            return u"Xvfb is not installed (scripts/setup.sh installs it)"_s;
        const QString xauth = QStandardPaths::findExecutable(u"xauth"_s);
        if (xauth.isEmpty())
            return u"xauth is not installed (scripts/setup.sh installs it)"_s;
        if (!m_dir.isValid())
            return u"no temporary folder"_s;

        // Sixteen random bytes, passed to xauth as 32 hex digits. The same value is stored under
        // two display names: :0 for the server now, the real name for the clients later.
        QByteArray cookie(16, Qt::Uninitialized);
        QRandomGenerator::system()->generate(cookie.begin(), cookie.end());
        // The cookie file must be written before the server starts, since -auth names it. The
        // display's number is not known at that point, because the server picks a free one itself.
        m_auth = m_dir.filePath(u"auth"_s);
        // The server takes every cookie of the file, whatever display it is written for.
        if (!addCookie(xauth, u":0"_s, cookie))
            return u"xauth could not write a cookie"_s;

        m_server.setProgram(server);
        // -noreset: a program that starts just as the one before has ended would otherwise
        // meet the server resetting itself and could not connect.
        m_server.setArguments({u"-displayfd"_s, u"1"_s, u"-noreset"_s, u"-auth"_s, m_auth,
                               u"-nolisten"_s, u"tcp"_s, u"-screen"_s, u"0"_s, u"1024x768x24"_s,
                               u"-fbdir"_s, m_dir.path()});
        // With -displayfd 1 the server writes the number of the display it took to its standard
        // output, as one line, once it is ready for clients.
        m_server.start(QIODevice::ReadOnly);
        // Waits in slices of 100 ms, so that a server that has died or a passed deadline is
        // noticed soon. Only a whole line ends the wait, so a number is not read half written.
        QDeadlineTimer deadline(kWaitMs);
        while (!m_server.canReadLine() && m_server.state() != QProcess::NotRunning &&
               !deadline.hasExpired())
            m_server.waitForReadyRead(100);
        bool isNumber = false;
        // If the loop ended without a line, the text is empty and toInt() fails; the server's
        // error output then serves as the reason. A line "7" gives the display name ":7".
        const int number = QString::fromLatin1(m_server.readLine()).trimmed().toInt(&isNumber);
        if (!isNumber) {
            const QString why = QString::fromLocal8Bit(m_server.readAllStandardError()).trimmed();
            stop();
            return u"Xvfb did not start: %1"_s.arg(why.isEmpty() ? u"no display"_s : why);
        }
        m_name = u":%1"_s.arg(number);
        // Clients look up their cookie by display name. Without this second entry a program on :7
        // would find only the one for :0 and be refused.
        if (!addCookie(xauth, m_name, cookie)) {
            stop();
            return u"xauth could not write a cookie"_s;
        }
        return {};
    }

    void stop()
    {
        // Makes a second call harmless: start() calls stop() when it fails, and the destructor
        // calls it again.
        if (m_server.state() == QProcess::NotRunning)
            return;
        // Asked politely first, so that the server can remove its own lock and socket files; it is
        // killed only if it hasn't ended after five seconds.
        m_server.terminate();
        if (!m_server.waitForFinished(5000)) {
            m_server.kill();
            m_server.waitForFinished(5000);
        }
    }

    // The environment of a program on this display, from this process's environment.
    QProcessEnvironment environment() const
    {
        // insert() replaces values already set, so neither the desktop's own display nor a
        // platform chosen for this test process reaches the started programs. m_name and m_auth
        // are filled in by start(), which must have succeeded before.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"DISPLAY"_s, m_name);
        env.insert(u"XAUTHORITY"_s, m_auth);
        env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        return env;
    }

    // The screen as it is now, read from the server's frame buffer (an XWD image).
    QImage screenshot() const
    {
        // The server keeps this file up to date because start() passed the folder as -fbdir; the
        // name ends in the screen number, 0.
        QFile file(m_dir.filePath(u"Xvfb_screen0"_s));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QByteArray bytes = file.readAll();
        // Covers every header field read below: the highest, field(19), takes up bytes 76 to 79.
        if (bytes.size() < 100)
            return {};
        // The header is a row of 4-byte big-endian numbers, so field(4) starts at byte 16.
        const auto field = [&](qsizetype i) {
            return qFromBigEndian<quint32>(bytes.constData() + 4 * i);
        };
        const quint32 headerSize = field(0), width = field(4), height = field(5);
        const quint32 bitsPerPixel = field(11), bytesPerLine = field(12), colours = field(19);
        // The pixels follow the header and a colour table of 12 bytes an entry. A header of 160
        // bytes and 256 colours, for example, put them at 160 + 3072 = 3232. The sum is done in 64
        // bits so that odd header values cannot wrap it round.
        const qint64 offset = qint64(headerSize) + qint64(colours) * 12;
        // Keeps QImage from reading past the end of the data. A 1024x768 screen at 4 bytes a pixel
        // needs 4096 * 768 = 3145728 bytes after the offset.
        if (bitsPerPixel != 32 || offset + qint64(bytesPerLine) * height > bytes.size())
            return {};
        // This QImage only points into bytes, which is gone on return; copy() gives the caller an
        // image with pixels of its own.
        return QImage(reinterpret_cast<const uchar*>(bytes.constData() + offset), int(width),
                      int(height), int(bytesPerLine), QImage::Format_RGB32)
            .copy();
    }

private:
    bool addCookie(const QString& xauth, const QString& display, const QByteArray& cookie) const
    {
        QProcess p;
        p.start(xauth, {u"-q"_s, u"-f"_s, m_auth, u"add"_s, display, u"MIT-MAGIC-COOKIE-1"_s,
                        QString::fromLatin1(cookie.toHex())});
        // An xauth that cannot be started also ends up here as false, since waitForFinished()
        // fails for it.
        return p.waitForFinished(kWaitMs) && p.exitStatus() == QProcess::NormalExit &&
               p.exitCode() == 0;
    }

    QTemporaryDir m_dir;
    QString m_auth;
    QString m_name;
    QProcess m_server;
};

} // namespace

// Lets a list of picks be a column of the data table, which wholeRoad_data() fills and QFETCH
// reads back by its type.
Q_DECLARE_METATYPE(QList<Pick>)

class EndToEndTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before all rows, while cleanup() runs after each. The display and the measured
    // places therefore serve every row, but the program, its folder and m_main belong to one row.
    void initTestCase();
    void cleanup();
    void wholeRoad_data();
    void wholeRoad();

private:
    void measureTheForm();
    // xdotool's standard output; nullopt when it fails.
    std::optional<QString> xdotool(const QStringList& arguments);
    QList<XWindow> windows(); // the program's visible windows
    bool waitFor(const std::function<bool()>& done);
    std::optional<XWindow> waitForNewWindow(const std::function<bool(const XWindow&)>& wanted);
    bool click(QPoint inWindow);
    bool key(const QString& keys);
    bool type(const QString& text);
    void pick(const Pick& choice);
    QString state(); // the windows on the screen, for a failure message

    VirtualDisplay m_display;
    QString m_xdotool;
    QHash<QString, QRect> m_places; // control name -> place inside the window
    QPoint m_secondChoice;          // the centre of the second table choice
    std::unique_ptr<QTemporaryDir> m_programDir;
    std::unique_ptr<QProcess> m_program;
    // Set again each time the main window is found alone. click() and waitForNewWindow() depend on
    // it, so they can be used only after that.
    XWindow m_main;
};

void EndToEndTest::initTestCase()
{
    // Without a display the whole test is skipped, whereas a missing xdotool fails it.
    if (const QString why = m_display.start(); !why.isEmpty())
        QSKIP(qPrintable(u"needs a virtual X display: "_s + why));
    m_xdotool = QStandardPaths::findExecutable(u"xdotool"_s);
    QVERIFY2(!m_xdotool.isEmpty(), "xdotool is not installed (scripts/setup.sh installs it)");
    measureTheForm();
}

void EndToEndTest::measureTheForm()
{
    // The clicks land only as long as the program lays out its window as this one is laid out, at
    // the same size.
    lumacard::MainWindow window;
    window.buildSearchPage(); // otherwise built when it is first shown
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* tabs = window.findChild<QTabWidget*>(names::kTabs.toString());
    QVERIFY(tabs);
    QStringList measured{names::kDatabaseBox.toString(), names::kNextButton.toString(),
                         names::kFirstTableChoice.toString(), names::kOkButton.toString()};
    for (const lumacard::FieldBox& box : lumacard::kFieldBoxes)
        measured << box.name.toString();
    // A control on a tab page that is not in front counts as invisible, so each page is brought
    // forward in turn and whatever shows is measured. The events are processed first so that the
    // layout is settled. A control seen with several pages keeps the place from the last one.
    for (int page = 0; page < tabs->count(); ++page) {
        tabs->setCurrentIndex(page);
        QCoreApplication::processEvents();
        for (const QString& name : measured) {
            auto* control = window.findChild<QWidget*>(name);
            QVERIFY2(control, qPrintable(name));
            if (control->isVisible())
                m_places.insert(name,
                                QRect(control->mapTo(&window, QPoint(0, 0)), control->size()));
        }
    }
    // A control that showed on no page is missing from m_places and makes the counts differ.
    QCOMPARE(m_places.size(), measured.size());
    auto* first = window.findChild<QRadioButton*>(names::kFirstTableChoice.toString());
    // The place of the second choice is worked out, not measured. Both positions are relative to
    // the buttons' parent, so their difference is a plain shift that also holds in window
    // coordinates: a first centre at 60,100 and a shift of 0,25 would give 60,125.
    m_secondChoice = m_places[names::kFirstTableChoice.toString()].center() +
                     (lumacard::mapping::tableChoicePosition(2, first->pos()) - first->pos());
}

void EndToEndTest::cleanup()
{
    // The picture has to be taken before the program is killed below, or its windows would be
    // gone. The row "xls second sheet" gives e2e-failure-xls-second-sheet.png.
    if (QTest::currentTestFailed()) {
        const QString shot = QCoreApplication::applicationDirPath() +
                             u"/e2e-failure-%1.png"_s.arg(
                                 QString::fromUtf8(QTest::currentDataTag()).replace(u' ', u'-'));
        // screenshot() returns a null image when it fails, and save() refuses that, so one test
        // covers both.
        if (m_display.screenshot().save(shot))
            qWarning("screenshot of the failure: %s", qPrintable(shot));
        else
            qWarning("no screenshot could be taken");
    }
    if (m_program && m_program->state() != QProcess::NotRunning) {
        m_program->kill();
        m_program->waitForFinished(kWaitMs);
    }
    // The process goes before the folder, which holds its executable and the database it had open.
    m_program.reset();
    m_programDir.reset();
}

std::optional<QString> EndToEndTest::xdotool(const QStringList& arguments)
{
    QProcess p;
    p.setProcessEnvironment(m_display.environment());
    p.start(m_xdotool, arguments, QIODevice::ReadOnly);
    // A timeout, a crash and a non-zero exit code all count as failure; a program that never
    // started shows up as the first.
    if (!p.waitForFinished(kWaitMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(p.readAllStandardOutput());
}

QList<XWindow> EndToEndTest::windows()
{
    QList<XWindow> found;
    // An ended program simply has no windows, so callers need no check of their own.
    if (!m_program || m_program->state() != QProcess::Running)
        return found;
    // --all asks for windows that meet both conditions, process and name, where xdotool would
    // otherwise take either.
    const QString pid = QString::number(m_program->processId());
    // No match is a failure for xdotool.
    const QString ids = xdotool({u"search"_s, u"--all"_s, u"--onlyvisible"_s, u"--pid"_s, pid,
                                 u"--name"_s, QString()})
                            .value_or(QString());
    for (const QString& id : ids.split(u'\n', Qt::SkipEmptyParts)) {
        const auto name = xdotool({u"getwindowname"_s, id});
        const auto shape = xdotool({u"getwindowgeometry"_s, u"--shell"_s, id});
        if (!name || !shape)
            continue; // gone meanwhile
        // With --shell the answer comes as lines such as WIDTH=640, split here at the equals sign.
        // A key that is absent reads as 0.
        QHash<QString, int> values;
        for (const QString& line : shape->split(u'\n', Qt::SkipEmptyParts))
            values.insert(line.section(u'=', 0, 0), line.section(u'=', 1).toInt());
        // Trimming removes the line end after the name, which would spoil the comparison with the
        // titles.
        found.append(
            {id, name->trimmed(),
             QRect(values[u"X"_s], values[u"Y"_s], values[u"WIDTH"_s], values[u"HEIGHT"_s])});
    }
    return found;
}

QString EndToEndTest::state()
{
    QString text = u"windows on the screen: "_s + describe(windows());
    if (m_program && m_program->state() == QProcess::NotRunning)
        text += u"; the program has ended (exit code %1)"_s.arg(m_program->exitCode());
    return text;
}

// Gives up early when the program has ended.
bool EndToEndTest::waitFor(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(kWaitMs);
    // The condition is tried before the deadline and the program's state, so a wait for the
    // program's own end, as after OK, succeeds rather than being given up.
    while (!done()) {
        if (deadline.hasExpired() || !m_program || m_program->state() == QProcess::NotRunning)
            return false;
        QTest::qWait(50); // also lets QProcess see the program end
    }
    return true;
}

std::optional<XWindow>
EndToEndTest::waitForNewWindow(const std::function<bool(const XWindow&)>& wanted)
{
    std::optional<XWindow> found;
    // The result of waitFor() can be ignored, because found stays empty when the wait fails.
    waitFor([&] {
        for (const XWindow& w : windows()) {
            if (w.id != m_main.id && wanted(w)) {
                found = w;
                return true;
            }
        }
        return false;
    });
    return found;
}

bool EndToEndTest::click(QPoint inWindow)
{
    // A window at 100,80 and a point at 40,30 in it give a click at 140,110. The window must not
    // have moved since m_main was set.
    const QPoint at = m_main.geometry.topLeft() + inWindow;
    // The button is pressed only if the pointer got there: the second call is not made when the
    // first fails.
    return xdotool(
               {u"mousemove"_s, u"--sync"_s, QString::number(at.x()), QString::number(at.y())}) &&
           xdotool({u"click"_s, u"1"_s});
}

bool EndToEndTest::key(const QString& keys)
{
    // The keys are separated by spaces, each becoming an argument of its own; "ctrl+a" is one key
    // press. They go to whatever window has the focus.
    return bool(xdotool(QStringList{u"key"_s, u"--delay"_s, u"30"_s} +
                        keys.split(u' ', Qt::SkipEmptyParts)));
}

bool EndToEndTest::type(const QString& text)
{
    return bool(xdotool({u"type"_s, u"--delay"_s, u"20"_s, text}));
}

// Opens the combo box's list with its arrow and picks the item with the keyboard.
void EndToEndTest::pick(const Pick& choice)
{
    const QString name = lumacard::kFieldBoxes[std::size_t(choice.box - 1)].name.toString();
    const QRect box = m_places.value(name);
    // Six pixels in from the right edge and half way down is on the arrow.
    QVERIFY(click(QPoint(box.right() - 6, box.center().y())));
    // The list opens as a window of its own at the box's left edge.
    const int left = m_main.geometry.left() + box.left();
    // A few pixels of slack allow for the frame. The width has only a lower limit, since a list
    // may be wider than its box.
    const auto list = waitForNewWindow([&](const XWindow& w) {
        return qAbs(w.geometry.left() - left) <= 4 && w.geometry.width() >= box.width() - 4;
    });
    if (!list)
        QFAIL(qPrintable(u"the list of %1 did not open; "_s.arg(name) + state()));
    // Home first, so that counting starts at the top whatever was selected before; item 2 becomes
    // "Home Down Down Return".
    QVERIFY(key(u"Home"_s + u" Down"_s.repeated(choice.item) + u" Return"_s));
    // Wait until this very window is gone, or the next click could go to the open list instead of
    // the form.
    const auto closed = [&] {
        const QList<XWindow> now = windows();
        return std::none_of(now.begin(), now.end(),
                            [&](const XWindow& w) { return w.id == list->id; });
    };
    if (!waitFor(closed))
        QFAIL(qPrintable(u"the list of %1 did not close; "_s.arg(name) + state()));
}

void EndToEndTest::wholeRoad_data()
{
    QTest::addColumn<QString>("fixture");  // under tests/data
    QTest::addColumn<QString>("fileName"); // in the program folder
    QTest::addColumn<QString>("password"); // null: no password prompt
    QTest::addColumn<int>("table");        // the table choice clicked; 1: the first, as chosen
    // The picks and the expected text must be kept in step by hand: boxes 1 and 2 fill searchname1
    // and searchname2, box 4 fills display1, box 5 display2, box 7 display4, box 8 display5, and
    // box 14 fills 标记字段.
    QTest::addColumn<QList<Pick>>("picks");
    QTest::addColumn<QString>("expected");

    // Photo names (组合框4 and 5) come from fields whose values are filled and unique, in
    // tables with rows, so that OK has nothing to warn about.
    QTest::newRow("csv") << u"text/gen_people_gbk.csv"_s << u"people.csv"_s << QString() << 1
                         << QList<Pick>{{1, 1}, {4, 0}, {7, 2}, {8, 3}, {14, 0}}
                         << expectedIni(u"people.csv"_s, {{u"searchname1"_s, u"姓名"_s},
                                                          {u"display1"_s, u"编号"_s},
                                                          {u"display4"_s, u"部门"_s},
                                                          {u"display5"_s, u"备注, 说明"_s},
                                                          {u"标记字段"_s, u"编号"_s}});
    QTest::newRow("xls second sheet")
        << u"xls/gen_workbook_order.xls"_s << u"sheets.xls"_s << QString() << 2
        << QList<Pick>{{1, 0}, {14, 0}}
        << expectedIni(u"sheets.xls"_s,
                       {{u"searchname1"_s, u"Year"_s}, {u"标记字段"_s, u"Year"_s}});
    // Both photo name boxes are used here: box 4 with item 0 gives display1=ID, and box 5 with
    // item 1 gives display2=Data.
    QTest::newRow("mdb with password")
        << u"mdb/V2003_with-password.mdb"_s << u"people.mdb"_s << u"password"_s << 1
        << QList<Pick>{{2, 1}, {4, 0}, {5, 1}, {14, 0}}
        << expectedIni(u"people.mdb"_s, {{u"searchname2"_s, u"Data"_s},
                                         {u"display1"_s, u"ID"_s},
                                         {u"display2"_s, u"Data"_s},
                                         {u"标记字段"_s, u"ID"_s}});
}

void EndToEndTest::wholeRoad()
{
    QFETCH(QString, fixture);
    QFETCH(QString, fileName);
    QFETCH(QString, password);
    QFETCH(int, table);
    QFETCH(QList<Pick>, picks);
    QFETCH(QString, expected);

    // The program and its probe in a folder of their own, where lumacard.ini will land.
    m_programDir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_programDir->isValid());
    const QString build = QCoreApplication::applicationDirPath();
    const QDir folder(m_programDir->path());
    for (const QString& program : {u"lumacard-settings"_s, u"lumacard-probe"_s})
        QVERIFY2(QFile::copy(build + u'/' + program, folder.filePath(program)),
                 qPrintable(program));
    const QString database = folder.filePath(fileName);
    QVERIFY(QFile::copy(kTestData + u'/' + fixture, database));
    // QFile::copy takes over the fixture's permissions, so a read-only fixture would otherwise
    // give a read-only database.
    QVERIFY(QFile::setPermissions(database, QFile::ReadOwner | QFile::WriteOwner));

    m_program = std::make_unique<QProcess>();
    m_program->setProcessEnvironment(m_display.environment());
    // Started from another directory than its own, so that an ini file found in the program folder
    // cannot have got there merely by being written to the current one.
    m_program->setWorkingDirectory(QDir::rootPath());
    m_program->setProcessChannelMode(QProcess::ForwardedChannels);
    m_program->start(folder.filePath(u"lumacard-settings"_s), QStringList());
    QVERIFY2(m_program->waitForStarted(kWaitMs), qPrintable(m_program->errorString()));

    // Besides testing, this stores the window in m_main. It asks for exactly one window, so it
    // stays false while a prompt or message is still open.
    const auto mainAlone = [&] {
        const QList<XWindow> now = windows();
        if (now.size() != 1 || now[0].name != kMainTitle)
            return false;
        m_main = now[0];
        return true;
    };
    if (!waitFor(mainAlone))
        QFAIL(qPrintable(u"the window did not show alone; "_s + state()));
    // No window manager is started on this display to hand out the focus, so it is set explicitly
    // before any typing.
    QVERIFY(xdotool({u"windowfocus"_s, u"--sync"_s, m_main.id}));

    // Basic page: the database's name typed into the file name box and confirmed.
    const QRect nameBox = m_places[names::kDatabaseBox.toString()];
    QVERIFY(click(QPoint(nameBox.left() + nameBox.width() / 3, nameBox.center().y())));
    // Selects what the box already holds, so that the typed text replaces it.
    QVERIFY(key(u"ctrl+a"_s));
    // The full path is typed, while the expected dbname is the bare file name.
    QVERIFY(type(database));
    QVERIFY(key(u"Return"_s));
    // Only a null password means that no prompt is expected; an empty one would still wait for it.
    if (!password.isNull()) {
        const auto prompt =
            waitForNewWindow([](const XWindow& w) { return w.name == kPasswordTitle; });
        if (!prompt)
            QFAIL(qPrintable(u"no password prompt; "_s + state()));
        QVERIFY(xdotool({u"windowfocus"_s, u"--sync"_s, prompt->id}));
        QVERIFY(type(password));
        QVERIFY(key(u"Return"_s));
        // Finding the main window alone shows that the prompt has closed, and renews m_main for
        // the clicks that follow.
        if (!waitFor(mainAlone))
            QFAIL(qPrintable(u"the password prompt did not close; "_s + state()));
    }

    // Next, the table, the fields, OK.
    QVERIFY(click(m_places[names::kNextButton.toString()].center()));
    if (table == 2)
        QVERIFY(click(m_secondChoice));
    for (const Pick& choice : picks) {
        pick(choice);
        // QVERIFY and QFAIL inside pick() leave only pick(), so without this check the row would
        // go on after a failure.
        if (QTest::currentTestFailed())
            return;
    }
    QVERIFY(click(m_places[names::kOkButton.toString()].center()));
    std::optional<XWindow> dialog;
    // Either the program ends or some other window appears, such as a warning. Watching for both
    // reports a dialog by its title instead of waiting until the deadline.
    const auto endedOrDialog = [&] {
        if (m_program->state() == QProcess::NotRunning)
            return true;
        for (const XWindow& w : windows())
            if (w.id != m_main.id)
                dialog = w;
        return dialog.has_value();
    };
    if (!waitFor(endedOrDialog))
        QFAIL(qPrintable(u"the window did not close after OK; "_s + state()));
    if (dialog)
        QFAIL(qPrintable(u"a dialog \"%1\" came up after OK; "_s.arg(dialog->name) + state()));
    // Checked before the exit code, which means something only after a normal exit.
    QCOMPARE(m_program->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_program->exitCode(), 0);

    QFile ini(folder.filePath(u"lumacard.ini"_s));
    QVERIFY2(ini.open(QIODevice::ReadOnly), "no lumacard.ini in the program folder");
    const QByteArray bytes = ini.readAll();
    // The decoded text is compared first because a difference is readable there; the bytes are
    // compared after it because different bytes might decode to the same text.
    QCOMPARE(lumacard::gbk::decode(bytes), expected);
    QCOMPARE(bytes, lumacard::gbk::encode(expected).value());
}

QTEST_MAIN(EndToEndTest)
#include "tst_endtoend.moc"
