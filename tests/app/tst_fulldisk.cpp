/*
 * Checks that a save of the settings and a correction of a text list, when the disk runs out, show
 * an error and leave the old bytes untouched, then succeed once space returns. Each data row names
 * a kind of full disk and the bytes left free. For every row init() prepares the disk and then
 * creates the app on it; the test calls fill(), triggers the write, compares files and messages,
 * calls free() and repeats the action. cleanup() takes both down in reverse order, and a row whose
 * disk cannot be prepared is skipped.
 */
#include "apptest.h"

#include "settings/filesafety.h"

#include <QDir>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>

#ifdef Q_OS_LINUX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;
using lumacard::MessageAnswer;

namespace {

// A full disk, either a small tmpfs filled up or ENOSPC injected into the writing code.
class FullDisk
{
public:
    enum Kind { Tmpfs, Injected };

    explicit FullDisk(Kind kind) : m_kind(kind) {}
    ~FullDisk()
    {
        // The injected limit lives outside this object, so it is lifted here even if a test
        // stopped between fill() and free(); otherwise it would carry over to the next row.
        lumacard::testing::setDiskSpaceForTesting(-1);
#ifdef Q_OS_LINUX
        // This body runs before the members are destroyed, so the tmpfs is detached before
        // QTemporaryDir removes the folder beneath it. MNT_DETACH lets the unmount go through even
        // while a file on it is still open.
        if (m_mounted)
            umount2(QFile::encodeName(m_mountPoint.path()).constData(), MNT_DETACH);
#endif
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    // Why the disk cannot be had here; empty when it can.
    QString prepare()
    {
        if (m_kind == Injected)
            return {};
#ifdef Q_OS_LINUX
        // In a mount namespace of this process alone, nothing stays mounted after it ends.
        static const int unshared =
            unshare(CLONE_NEWNS) == 0 &&
                    mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
                ? 0
                : errno;
        // The static holds 0 or the errno of whichever call failed, so the namespace is set up
        // once per process and later rows reuse the result. Marking "/" private recursively keeps
        // the tmpfs mounts from propagating back to the parent namespace.
        if (unshared)
            return u"mounting is refused here (unshare: %1)"_s.arg(
                QString::fromLocal8Bit(std::strerror(unshared)));
        if (!m_mountPoint.isValid())
            return u"no folder to mount on"_s;
        if (mount("tmpfs", QFile::encodeName(m_mountPoint.path()).constData(), "tmpfs", 0,
                  "size=1m,mode=0700") != 0)
            return u"mounting is refused here (mount -t tmpfs: %1)"_s.arg(
                QString::fromLocal8Bit(std::strerror(errno)));
        m_mounted = true;
        return {};
#else
        return u"no tmpfs on this system"_s;
#endif
    }

    // A QTemporaryDir template for the program folder.
    QString folderTemplate() const
    {
        return m_kind == Tmpfs ? m_mountPoint.filePath(u"program-XXXXXX"_s) : QString();
    }

    // From now on only `bytes` are free: a write that needs more is cut short, the next one
    // fails (tmpfs: a multiple of its 4 KiB pages).
    bool fill(qint64 bytes)
    {
        if (m_kind == Injected) {
            lumacard::testing::setDiskSpaceForTesting(bytes);
            return true;
        }
#ifdef Q_OS_LINUX
        const int fd =
            open(QFile::encodeName(fillerPath()).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0)
            return false;
        const QByteArray chunk(4096, 'x');
        // The filler takes up everything above the wanted rest: with 40960 bytes free and 8192
        // wanted, left starts at 32768 and eight chunks are written. A short write only lowers
        // left by what was really written.
        for (qint64 left = freeBytes() - bytes; left > 0;) {
            const ssize_t count =
                write(fd, chunk.constData(), size_t(std::min<qint64>(left, chunk.size())));
            if (count <= 0)
                break;
            left -= count;
        }
        close(fd);
        // Measured again rather than assumed, because space is handed out in whole pages: asking
        // for 5000 bytes could not match and would return false. A failed statvfs gives -1, which
        // matches no row either.
        return freeBytes() == bytes;
#else
        return false;
#endif
    }

    bool free()
    {
        if (m_kind == Injected) {
            lumacard::testing::setDiskSpaceForTesting(-1);
            return true;
        }
        return QFile::remove(fillerPath());
    }

private:
    QString fillerPath() const
    {
        return m_mountPoint.filePath(u"filler"_s);
    }

#ifdef Q_OS_LINUX
    qint64 freeBytes() const
    {
        struct statvfs disk;
        if (statvfs(QFile::encodeName(m_mountPoint.path()).constData(), &disk) != 0)
            return -1;
        // f_bavail counts blocks of f_frsize bytes, so the product is in bytes; both are widened
        // first to keep the multiplication in 64 bits.
        return qint64(disk.f_bavail) * qint64(disk.f_frsize);
    }
#endif

    Kind m_kind;
    QTemporaryDir m_mountPoint;
    bool m_mounted = false;
};

} // namespace

// Lets QTest store the enum in a data column and QFETCH read it back.
Q_DECLARE_METATYPE(FullDisk::Kind)

// A save or a text correction on a full disk leaves the old file and says so.
class TestFullDisk : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void saveKeepsTheOldFile_data();
    void saveKeepsTheOldFile();
    void correctionKeepsTheOriginal_data();
    void correctionKeepsTheOriginal();

private:
    static void addKinds(const QStringList& variants = {QString()});

    std::unique_ptr<FullDisk> m_disk;
    // Declared after m_disk, so it is also destroyed first if cleanup() has not run.
    std::unique_ptr<AppUnderTest> m_app; // its program folder on the disk
};

void TestFullDisk::init()
{
    // QTest calls init() for each data row, so the row's columns can already be fetched here.
    QFETCH(FullDisk::Kind, kind);
    m_disk = std::make_unique<FullDisk>(kind);
    if (const QString why = m_disk->prepare(); !why.isEmpty())
        QSKIP(qPrintable(why));
    m_app = std::make_unique<AppUnderTest>(m_disk->folderTemplate());
    QVERIFY(m_app->programDir.isValid());
}

void TestFullDisk::cleanup()
{
    // The app goes first because its program folder may lie on the tmpfs that the disk unmounts.
    // After a skipped row m_app is null and reset() does nothing.
    m_app.reset();
    m_disk.reset();
}

void TestFullDisk::addKinds(const QStringList& variants)
{
    // A few KiB free: the first write is cut short and only the next one fails.
    QTest::addColumn<FullDisk::Kind>("kind");
    QTest::addColumn<qint64>("free");
    QTest::addColumn<QString>("variant");
    for (const QString& variant : variants) {
        const QString suffix = variant.isEmpty() ? QString() : u", "_s + variant;
        // The variant is appended to keep row names unique, as in "small tmpfs, full, GBK". The
        // return type is spelled out because a lambda would otherwise return QTestData by value,
        // and it cannot be copied.
        const auto row = [&](const char* name) -> QTestData& {
            return QTest::newRow(qPrintable(QString::fromLatin1(name) + suffix));
        };
        row("small tmpfs, full") << FullDisk::Tmpfs << qint64(0) << variant;
        row("small tmpfs, 8 KiB free") << FullDisk::Tmpfs << qint64(8192) << variant;
        row("injected ENOSPC, full") << FullDisk::Injected << qint64(0) << variant;
        row("injected ENOSPC, 8 KiB free") << FullDisk::Injected << qint64(8192) << variant;
    }
}

void TestFullDisk::saveKeepsTheOldFile_data()
{
    addKinds();
}

void TestFullDisk::saveKeepsTheOldFile()
{
    QFETCH(qint64, free);
    AppUnderTest& app = *m_app;
    FullDisk& disk = *m_disk;
    // About 20 KB, more than is free.
    QByteArray before = "[reg]\r\nlogo=old\r\n[camera]\r\nport=3\r\n[capture]\r\n";
    // 20000 bytes exceed even the 8192 of the roomier rows, so the save cannot fit in any of them.
    for (int i = 0; before.size() < 20000; ++i)
        before += "line" + QByteArray::number(i) + "=kept as it is\r\n";
    app.writeIniBytes(before);
    app.start();
    app.control<lumacard::EditBox>(lumacard::names::kTitleBox)->setText(u"new"_s);
    auto* ok = app.control<QPushButton>(lumacard::names::kOkButton);

    QVERIFY(disk.fill(free));
    app.dialogs.expectMessage(MessageAnswer::Ok);
    ok->click();
    QVERIFY(app.dialogs.allAnswered());
    const auto& shown = app.dialogs.shown().constFirst();
    QCOMPARE(shown.title, u"保存失败"_s);
    QCOMPARE(shown.text, u"磁盘已满，无法保存设置文件：\n"_s + app.iniPath());
    QCOMPARE(app.iniBytes(), before);
    // The ini file must be the only entry, so a partly written temporary file left behind would
    // fail here too.
    QCOMPARE(lumacard::testing::entries(app.dir()), QStringList{u"lumacard.ini"_s});
    QVERIFY(app.window->isVisible());

    // With room again, OK saves and closes.
    QVERIFY(disk.free());
    // The title box still holds "new" from before the failed save, so the same click is enough. No
    // message is expected this time.
    ok->click();
    QVERIFY(app.iniText().startsWith(u"[reg]\r\nlogo=new\r\n[camera]\r\nport=3\r\n"_s));
    QVERIFY(!app.window->isVisible());
}

void TestFullDisk::correctionKeepsTheOriginal_data()
{
    // A UTF-8 list is converted to GBK in the same pass.
    addKinds({u"GBK"_s, u"UTF-8"_s});
}

void TestFullDisk::correctionKeepsTheOriginal()
{
    QFETCH(qint64, free);
    QFETCH(QString, variant);
    const bool utf8 = variant == u"UTF-8";
    AppUnderTest& app = *m_app;
    FullDisk& disk = *m_disk;
    app.start();
    // About 20 KB, more than is free.
    QString text = u"编号\t姓名\r\n"_s;
    // size() counts UTF-16 units, not bytes. A line such as "0\t张三\r\n" has 6 units but 8 bytes in
    // GBK and 10 in UTF-8, so either form is well above 8192 bytes.
    for (int i = 0; text.size() < 16000; ++i)
        text += QString::number(i) + u"\t张三\r\n"_s;
    const QByteArray original =
        utf8 ? "\xEF\xBB\xBF" + text.toUtf8() : *lumacard::gbk::encode(text);
    const QString list = app.programDir.filePath(u"list.csv"_s);
    {
        // The scope closes the file, which flushes it, before the disk is filled; otherwise the
        // list itself could be cut short.
        QFile file(list);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(original), original.size());
    }
    // Only the UTF-8 list brings up a question, and it comes before any error message, so its
    // answer is queued first.
    const auto answerTheQuestion = [&] {
        if (utf8)
            app.dialogs.expectAsk(ScriptedDialogs::kEnter);
    };

    QVERIFY(disk.fill(free));
    browse(app, list, [&] {
        answerTheQuestion();
        app.dialogs.expectMessage(MessageAnswer::Ok);
    });
    QVERIFY(app.dialogs.allAnswered());
    QCOMPARE(app.dialogs.messageTexts(),
             QStringList{(utf8 ? u"磁盘已满，文本文件未能转换为 GBK 编码，文件保持原样：\n"_s
                               : u"磁盘已满，文本文件未能校正，文件保持原样：\n"_s) +
                         list});
    QCOMPARE(lumacard::testing::readFile(list), original);
    QCOMPARE(lumacard::testing::entries(app.dir()), QStringList{u"list.csv"_s});

    // With room again, choosing the file corrects it.
    QVERIFY(disk.free());
    browse(app, list, answerTheQuestion);
    QVERIFY(app.dialogs.allAnswered());
    // Both variants end as the same GBK bytes, the UTF-8 one without its byte order mark, and
    // "0\t张三" becomes "0,张三". Replacing single bytes cannot split a character, since a tab is
    // never the second byte of a GBK pair.
    QCOMPARE(lumacard::testing::readFile(list), lumacard::gbk::encode(text)->replace('\t', ','));
}

QTEST_MAIN(TestFullDisk)
#include "tst_fulldisk.moc"
