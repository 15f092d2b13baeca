// The settings file where the program is installed (app/settingsfiles.cpp): the line on
// page 1, the VirtualStore copy loaded and saved beside the program folder's file, and
// saving through the elevated writer where the user may not write the program folder.

#include "apptest.h"

#include "settings/filesafety.h"
#include "settings/settingsstore.h"
#include "settings/writeaccess.h"

#include <QLabel>
#include <QScopeGuard>

using namespace Qt::StringLiterals;
using namespace lumacard::testing;
namespace names = lumacard::names;
using lumacard::ElevatedSaveResult;
using lumacard::WriterExit;
using Outcome = lumacard::ElevatedSaveResult::Outcome;

// Both types are columns of the data tables below. QTest stores a column's values through Qt's
// meta-type system, and QFETCH asks for the same type again, so these declarations stand at global
// scope before the first table that uses them.
Q_DECLARE_METATYPE(lumacard::ElevatedSaveResult::Outcome)
Q_DECLARE_METATYPE(std::optional<lumacard::WriterExit>)

namespace {

// The expected words are spelled out here in full, so a change of wording in the program has to be
// made here too. These first four leads end in a colon and are followed by the path of the program
// folder's file.
const QString kWritable = u"按“确定”把设置保存到："_s;
const QString kProtected = u"文件夹受保护，按“确定”时会请求管理员权限来保存："_s;
const QString kNoPermission = u"没有在这个文件夹中写文件的权限，按“确定”不能保存："_s;
const QString kReadOnly = u"设置文件是只读的，请先去掉它的只读属性再按“确定”："_s;
// This lead and the three after it are whole sentences without a path; tests pass showsLine() no
// path for them, and the paths are looked for in the tooltip instead.
const QString kCopyNewer =
    u"读入的是较新的VirtualStore副本，拍照程序平常读它，以管理员身份运行时读另一份；“确定”两份都保存。"_s;
const QString kProgramFolderNewer =
    u"读入的是程序文件夹中较新的设置；拍照程序平常读的是VirtualStore中较旧的副本。"
    u"“确定”两份都保存。"_s;
const QString kSameSettings =
    u"程序文件夹和VirtualStore中的lumacard.ini设置相同，拍照程序平常读后者；“确定”两份都保存。"_s;
const QString kOnlyTheCopy =
    u"程序文件夹中没有lumacard.ini，读入的是VirtualStore中的副本，拍照程序平常读它；"
    u"“确定”两份都保存。"_s;

// The dialog's title and its two buttons as the user sees them. The button texts include the
// mnemonic mark, because they are compared whole and also name the button that a scripted answer
// presses.
const QString kAdministratorTitle = u"需要管理员权限"_s;
const QString kSaveAsAdministrator = u"以管理员身份保存(&A)"_s;
const QString kGoBack = u"返回"_s;

// Builds a settings file as GBK bytes. otherLines go in front without being encoded, so a test can
// pass bytes that are no GBK at all; they have to end in a line break, or [reg] would not begin a
// line of its own. With "[camera]\r\nport=COM3\r\n" the result is that section followed by
// "[reg]\r\nlogo=…\r\n". The title must be encodable in GBK, as the encoder's result is
// dereferenced unchecked.
QByteArray settingsWithTitle(const QString& title, const QByteArray& otherLines = {})
{
    return otherLines + *lumacard::gbk::encode(u"[reg]\r\nlogo="_s + title + u"\r\n"_s);
}

QLabel* line(const AppUnderTest& app)
{
    return app.control<QLabel>(names::kSettingsFileLine);
}

// The line is lead and path in one line: the path shortened in its middle where the whole
// would not fit, and the words at their end where they would not fit either, which a font
// with Chinese glyphs never needs (the offscreen platform under Wine has no fonts); the
// tooltip begins with the whole.
bool showsLine(const AppUnderTest& app, const QString& lead, const QString& path = {})
{
    const QLabel* label = line(app);
    const QString text = label->text();
    // Measured against the contents rectangle and not the label's width, so a frame or margin
    // cannot hide the end of a text that is counted as fitting.
    const bool fits = label->fontMetrics().horizontalAdvance(text) <= label->contentsRect().width();
    // A shortened path still has to leave the lead whole and the file name at the end. With an
    // empty path this way out is closed, since then there is nothing but words to shorten.
    const bool pathShortened = !path.isEmpty() && text.startsWith(lead) && text.contains(u'…') &&
                               text.endsWith(u"lumacard.ini"_s);
    // chopped(1) takes off the ellipsis, and what remains must be a beginning of the expected
    // text. The glyph check allows this only for a font without Chinese characters; with a proper
    // font, cut words fail the test.
    const bool wordsShortened = text.endsWith(u'…') && (lead + path).startsWith(text.chopped(1)) &&
                                !label->fontMetrics().inFont(u'确');
    if ((text != lead + path && !pathShortened && !wordsShortened) || !fits ||
        !label->toolTip().startsWith(lead + path)) {
        // The callers' QVERIFY would report only that the call returned false, so the texts that
        // were found are printed here.
        qWarning("the line: %s\nits tooltip: %s", qPrintable(text), qPrintable(label->toolTip()));
        return false;
    }
    return true;
}

// The settings OK writes, read back from bytes.
lumacard::SettingsValues settingsIn(const QByteArray& bytes)
{
    // loadSettings() takes a file, so the bytes go through a temporary one that is deleted on
    // return. If it cannot be written the result is a default-made SettingsValues, and it is left
    // to the caller's comparison to notice.
    QTemporaryDir dir;
    const QString file = dir.filePath(u"lumacard.ini"_s);
    return writeFile(file, bytes) ? lumacard::loadSettings(file) : lumacard::SettingsValues{};
}

// A folder that this user may not create files in, holding a lumacard.ini that the test
// may still rewrite in place: on Windows most users meet the capture program's folder
// under Program Files so. On Linux a folder of the test's own made read-only (root writes
// every folder: tst_settingsfiles_unprivileged runs these cases as nobody); under Wine the
// folder that tests/install/wine-unprivileged.sh makes.
class UnwritableFolder
{
public:
    // Leaves the object in one of two states: m_path set and m_skip null, or m_skip set and m_path
    // empty. Tests must ask skipReason() before they use path() or ini().
    UnwritableFolder()
    {
#ifdef Q_OS_WIN
        m_path = qEnvironmentVariable("LUMACARD_UNWRITABLE_FOLDER");
        if (m_path.isEmpty())
            m_skip = "needs a folder that this Wine user may not write: "
                     "tst_settingsfiles_unprivileged runs it so";
#else
        if (runningAsRoot()) {
            m_skip = "root writes every folder: tst_settingsfiles_unprivileged runs it as nobody";
            return;
        }
        m_path = QDir::toNativeSeparators(m_own.path());
        // The file is made first, because once the folder is read-only nothing can be created in
        // it. The file itself keeps its write permission, which is what lets tests fill it
        // afterwards. A constructor cannot fail a test through QVERIFY, hence qFatal.
        if (!writeFile(ini(), {}) || !QFile::setPermissions(m_path, kReadAndEnter))
            qFatal("cannot make %s read-only", qPrintable(m_path));
#endif
    }
    ~UnwritableFolder()
    {
#ifndef Q_OS_WIN
        // m_own deletes its folder when the members are destroyed, after this body has run.
        // Without the write permission given back here, the lumacard.ini inside could not be
        // removed. An empty path means that the constructor changed nothing.
        if (!m_path.isEmpty())
            QFile::setPermissions(m_path, kReadAndEnter | QFileDevice::WriteOwner);
#endif
    }
    UnwritableFolder(const UnwritableFolder&) = delete;
    UnwritableFolder& operator=(const UnwritableFolder&) = delete;

    // Why there is no such folder here; nullptr when there is.
    const char* skipReason() const
    {
        return m_skip;
    }
    const QString& path() const
    {
        return m_path;
    }
    // Joined with the platform's own separator, since tests compare this string literally with the
    // paths in the line, the tooltip and the dialogs.
    QString ini() const
    {
        return m_path + QDir::separator() + u"lumacard.ini"_s;
    }

private:
    // Mode 0505 on Linux: entering and listing the folder stay allowed, so a file in it can be
    // opened, but without the write bit no entry can be added, renamed or removed.
    static constexpr auto kReadAndEnter = QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                          QFileDevice::ReadOther | QFileDevice::ExeOther;
    QTemporaryDir m_own;
    QString m_path;
    const char* m_skip = nullptr;
};

} // namespace

// QTest runs the private slots in the order of declaration, and a slot with a partner ending in
// _data once for each row of that partner's table. The tests that need an UnwritableFolder skip
// themselves where there is none, so the others still run there.
class TestSettingsFiles : public QObject
{
    Q_OBJECT

private slots:
    void pageOneLine_data();
    void pageOneLine();
    void longPathIsShortenedInTheMiddle();
    void okWritesBothFiles_data();
    void okWritesBothFiles();
    void readOnlyProgramFolderFileBesideTheCopy();
    void unwritableFolderIsSaidOnPageOne();
    void readOnlyFileInAnUnwritableFolder();
    void saveAsAdministrator_data();
    void saveAsAdministrator();
    void linesTheWriterRefusesAreSaidBeforeAsking_data();
    void linesTheWriterRefusesAreSaidBeforeAsking();
    void unwritableFolderBesideTheCopy_data();
    void unwritableFolderBesideTheCopy();
};

void TestSettingsFiles::pageOneLine_data()
{
    // The ages decide which file is newer: with 600 for the file and 60 for the copy, the copy is
    // newer by 540 seconds. Gaps this large do not depend on how finely a file system keeps its
    // times.
    QTest::addColumn<int>("fileAge"); // seconds; -1: no such file
    QTest::addColumn<int>("copyAge");
    QTest::addColumn<bool>("sameSettings");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QString>("lead");
    // Whether the program folder's path follows the lead; when false, showsLine() gets an empty
    // path.
    QTest::addColumn<bool>("namesTheFile");
    // The title box after start shows which of the two files was loaded, as each is written with
    // its own title.
    QTest::addColumn<QString>("loadedTitle");
    QTest::newRow("no file yet") << -1 << -1 << false << false << kWritable << true << QString();
    QTest::newRow("a file") << 60 << -1 << false << false << kWritable << true << u"程序文件夹"_s;
    QTest::newRow("read-only file")
        << 60 << -1 << false << true << kReadOnly << true << u"程序文件夹"_s;
    QTest::newRow("copy newer") << 600 << 60 << false << false << kCopyNewer << false << u"副本"_s;
    QTest::newRow("program folder's newer")
        << 60 << 600 << false << false << kProgramFolderNewer << false << u"程序文件夹"_s;
    // Only sameSettings differs from the row above: with equal contents the line no longer speaks
    // of newer and older, although the ages still differ.
    QTest::newRow("the same settings, program folder's newer")
        << 60 << 600 << true << false << kSameSettings << false << u"相同"_s;
    QTest::newRow("only the copy")
        << -1 << 60 << false << false << kOnlyTheCopy << false << u"副本"_s;
    // The read-only file takes precedence in the line over the newer copy, but not in loading: the
    // title still comes from the copy.
    QTest::newRow("read-only file beside the copy")
        << 600 << 60 << false << true << kReadOnly << true << u"副本"_s;
}

void TestSettingsFiles::pageOneLine()
{
    QFETCH(int, fileAge);
    QFETCH(int, copyAge);
    QFETCH(bool, sameSettings);
    QFETCH(bool, readOnly);
    QFETCH(QString, lead);
    QFETCH(bool, namesTheFile);
    QFETCH(QString, loadedTitle);
    AppUnderTest app;
    QTemporaryDir store;
    if (copyAge >= 0)
        app.virtualStoreFile = QDir::toNativeSeparators(store.filePath(u"lumacard.ini"_s));
    if (fileAge >= 0) {
        app.writeIniBytes(settingsWithTitle(sameSettings ? u"相同"_s : u"程序文件夹"_s));
        // Ageing has to follow the writing, which sets the modification time to now.
        QVERIFY(makeOlder(app.iniPath(), fileAge));
    }
    if (copyAge >= 0) {
        QVERIFY(writeFile(app.virtualStoreFile,
                          settingsWithTitle(sameSettings ? u"相同"_s : u"副本"_s)));
        QVERIFY(makeOlder(app.virtualStoreFile, copyAge));
    }
    // Comes last of the preparations, because a read-only file could no longer be written by the
    // lines above.
    if (readOnly)
        QVERIFY(QFile::setPermissions(app.iniPath(), QFileDevice::ReadOwner));
    app.start();

    QVERIFY(showsLine(app, lead, namesTheFile ? app.iniPath() : QString()));
    // Only the line that says no more than where OK saves is drawn as no warning.
    const QColor drawn = line(app)->palette().color(QPalette::WindowText);
    // Compares two conditions, so it fails both when a warning is not red and when the plain line
    // is.
    QCOMPARE(drawn == QColor(Qt::red), lead != kWritable);
    const QString details = line(app)->toolTip();
    if (copyAge >= 0) {
        // The line break after each path makes sure that the path ends there and is not just the
        // beginning of a longer one.
        QVERIFY(details.contains(u"程序文件夹中的设置文件："_s + app.iniPath() + u'\n'));
        QVERIFY(details.contains(u"VirtualStore中的副本："_s + app.virtualStoreFile + u'\n'));
    }
    QCOMPARE(app.text(names::kTitleBox), loadedTitle);
    QVERIFY(app.dialogs.shown().isEmpty());
    // Windows does not delete a file that has the read-only attribute, so it is taken off before
    // the temporary folder is cleaned up.
    if (readOnly)
        QVERIFY(lumacard::clearReadOnly(app.iniPath()));
}

// The line stays one line: a path too long for it loses its middle, and the tooltip holds it
// whole.
void TestSettingsFiles::longPathIsShortenedInTheMiddle()
{
    AppUnderTest app;
    // Sixty characters make the path too wide for the line and still a valid folder name: in UTF-8
    // they take 180 bytes, below the 255 that Linux file systems usually allow for one name.
    const QString deep = app.pathOf(QString(60, u'深'));
    QVERIFY(QDir().mkpath(deep));
    app.folderInstead = deep;
    app.start();
    QVERIFY(showsLine(app, kWritable, app.iniPath()));
    // showsLine() also accepts an unshortened line, so the ellipsis is checked separately;
    // otherwise a label wide enough for the path would pass without testing anything.
    QVERIFY(line(app)->text().contains(u'…'));
    // Stricter than showsLine(), which only asks how the tooltip begins: here nothing may follow
    // the path.
    QCOMPARE(line(app)->toolTip(), kWritable + app.iniPath());
}

void TestSettingsFiles::okWritesBothFiles_data()
{
    QTest::addColumn<bool>("inTheWinePrefix");
    QTest::newRow("folders of the test's own") << false;
#ifdef Q_OS_WIN
    // C:\Program Files (x86)\… and the prefix user's AppData\Local\VirtualStore\…, where the
    // system's known folders put the copy.
    QTest::newRow("Program Files and VirtualStore of the Wine prefix") << true;
#endif
}

// OK writes the same settings into both files, each keeping its other programs' lines.
void TestSettingsFiles::okWritesBothFiles()
{
    QFETCH(bool, inTheWinePrefix);
    const QString programFiles = qEnvironmentVariable("ProgramFiles(x86)");
    // Held by pointer because the row decides which constructor runs. programFiles is empty
    // outside Windows, where no row uses it.
    auto app = inTheWinePrefix
                   ? std::make_unique<AppUnderTest>(programFiles + u"/证照拍摄-XXXXXX"_s)
                   : std::make_unique<AppUnderTest>();
    QVERIFY(app->programDir.isValid());
    QTemporaryDir store;
    QString copy = QDir::toNativeSeparators(store.filePath(u"lumacard.ini"_s));
    if (inTheWinePrefix) {
        // virtualStoreFile is not set in this case: the program has to find the copy by itself,
        // and the test asks programFolderAt() for the same place.
        copy = lumacard::programFolderAt(app->dir()).virtualStoreFile;
        QVERIFY2(copy.contains(u"\\VirtualStore\\"_s), qPrintable(copy));
        QVERIFY(QDir().mkpath(QFileInfo(copy).absolutePath()));
    } else {
        app->virtualStoreFile = copy;
    }
    // Runs on every way out, including a failed QVERIFY, so no copy stays behind in the prefix. It
    // removes just the folder that holds this copy, not the VirtualStore above it.
    const auto removeCopy = qScopeGuard([&] {
        if (inTheWinePrefix)
            QDir(QFileInfo(copy).absolutePath()).removeRecursively();
    });
    // The ports differ so that a save which carried one file's lines over into the other would be
    // noticed below.
    const QByteArray fileLines = "[camera]\r\nport=COM3\r\n";
    const QByteArray copyLines = "[camera]\r\nport=COM4\r\n";
    app->writeIniBytes(settingsWithTitle(u"旧的"_s, fileLines));
    QVERIFY(writeFile(copy, settingsWithTitle(u"副本"_s, copyLines)));
    // The copy keeps its fresh time, so it is newer by ten minutes and is the one loaded.
    QVERIFY(makeOlder(app->iniPath(), 600));
    app->start();
    QVERIFY(showsLine(*app, kCopyNewer));
    QCOMPARE(app->text(names::kTitleBox), u"副本"_s);

    app->control<lumacard::EditBox>(names::kTitleBox)->setText(u"阳光照相馆"_s);
    app->control<lumacard::EditBox>(names::kPhotoWidthBox)->setText(u"358"_s);
    // Taken before OK is pressed, as the reference for both files: each must read back as exactly
    // these values.
    const lumacard::SettingsValues values = app->handlers->startSave().collectValues();
    clickOk(*app);
    QVERIFY(!app->window->isVisible());
    QVERIFY(app->dialogs.shown().isEmpty());
    // Both places can be written directly, so the elevated writer must not be called at all.
    QVERIFY(app->elevated.handed.isEmpty());
    QCOMPARE(lumacard::loadSettings(app->iniPath()), values);
    QCOMPARE(lumacard::loadSettings(copy), values);
    QVERIFY(app->iniBytes().startsWith(fileLines));
    QVERIFY(readFile(copy).startsWith(copyLines));
    // The comparisons above would also hold if the typed title had never reached the collected
    // values; this one rules that out.
    QCOMPARE(value(values, lumacard::SettingKey::Logo), u"阳光照相馆"_s);
}

// The copy is saved; the read-only file is said, with the copy's saving.
void TestSettingsFiles::readOnlyProgramFolderFileBesideTheCopy()
{
    AppUnderTest app;
    QTemporaryDir store;
    app.virtualStoreFile = QDir::toNativeSeparators(store.filePath(u"lumacard.ini"_s));
    const QByteArray before = settingsWithTitle(u"旧的"_s);
    app.writeIniBytes(before);
    // Both files get the same bytes, so it makes no difference to the window which of them is
    // loaded.
    QVERIFY(writeFile(app.virtualStoreFile, before));
    QVERIFY(QFile::setPermissions(app.iniPath(), QFileDevice::ReadOwner));
    app.start();
    app.control<lumacard::EditBox>(names::kTitleBox)->setText(u"新的"_s);
    // Answers are scripted before the click, because the dialog opens while clickOk() is still
    // running.
    app.dialogs.expectMessage(lumacard::MessageAnswer::Ok);
    clickOk(app);
    QVERIFY(app.dialogs.allAnswered());
    QCOMPARE(app.dialogs.shown().constFirst().title, u"保存失败"_s);
    QCOMPARE(app.dialogs.shown().constFirst().text,
             u"设置文件是只读的，无法保存：\n%1\n请去掉它的只读属性，再按“确定”。\n\n"
             u"VirtualStore中的副本已经保存，拍照程序平常读它：\n%2"_s.arg(app.iniPath(),
                                                                           app.virtualStoreFile));
    // Together with the next check this shows that the two saves are independent: the copy has the
    // new title while the read-only file keeps its old bytes.
    QCOMPARE(value(lumacard::loadSettings(app.virtualStoreFile), lumacard::SettingKey::Logo),
             u"新的"_s);
    QCOMPARE(app.iniBytes(), before);
    QVERIFY(app.window->isVisible());
    QVERIFY(lumacard::clearReadOnly(app.iniPath()));
}

void TestSettingsFiles::unwritableFolderIsSaidOnPageOne()
{
    UnwritableFolder folder;
    if (folder.skipReason())
        QSKIP(folder.skipReason());
    // Confirms the premise first, by the program's own check: if the folder counted as writable
    // here, the lines expected below would be the wrong ones.
    QCOMPARE(lumacard::settingsWriteAccess(folder.ini()),
             lumacard::SettingsWriteAccess::FolderNotWritable);
    // The same folder gives two different lines: with a saver the user is told of the
    // administrator prompt, and without one that OK cannot save.
    for (const bool elevation : {true, false}) {
        AppUnderTest app;
        app.folderInstead = folder.path();
        if (!elevation)
            app.elevatedSaver = nullptr;
        app.start();
        QVERIFY(showsLine(app, elevation ? kProtected : kNoPermission, folder.ini()));
        // The probe's file is gone again.
        QCOMPARE(entries(folder.path()), QStringList{u"lumacard.ini"_s});
    }
}

// A read-only file is said as such, also where the folder takes no file: the writer would
// not replace it either.
void TestSettingsFiles::readOnlyFileInAnUnwritableFolder()
{
    UnwritableFolder folder;
    if (folder.skipReason())
        QSKIP(folder.skipReason());
    const QByteArray before = settingsWithTitle(u"旧的"_s);
    QVERIFY(writeFile(folder.ini(), before));
    QVERIFY(QFile::setPermissions(folder.ini(), QFileDevice::ReadOwner | QFileDevice::ReadOther));
    // Under Wine the folder outlives this object and later tests write the same file again, so the
    // read-only attribute must not stay on it, even when a check below fails.
    const auto writableAgain = qScopeGuard([&] { lumacard::clearReadOnly(folder.ini()); });
    AppUnderTest app;
    app.folderInstead = folder.path();
    app.start();
    QVERIFY(showsLine(app, kReadOnly, folder.ini()));
    app.dialogs.expectMessage(lumacard::MessageAnswer::Ok);
    clickOk(app);
    QVERIFY(app.dialogs.allAnswered());
    // One dialog and no more: the question whether to save as administrator is not asked for a
    // file that the writer would refuse.
    QCOMPARE(app.dialogs.shown().size(), 1);
    QCOMPARE(
        app.dialogs.shown().constFirst().text,
        u"设置文件是只读的，无法保存：\n%1\n请去掉它的只读属性，再按“确定”。"_s.arg(folder.ini()));
    QVERIFY(app.elevated.handed.isEmpty());
    QVERIFY(app.window->isVisible());
    QCOMPARE(readFile(folder.ini()), before);
}

void TestSettingsFiles::saveAsAdministrator_data()
{
    QTest::addColumn<QString>("press"); // in the question whether to save as administrator
    QTest::addColumn<Outcome>("outcome");
    // Holds a value only when the writer ran and reported why it failed; the row in which it did
    // not start has none and gives the system's reason in detail instead.
    QTest::addColumn<std::optional<WriterExit>>("exit");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<QString>("title"); // of the message afterwards; empty: none
    // %1 stands for the file's path, which is known only once the test has its folder.
    QTest::addColumn<QString>("message");
    const std::optional<WriterExit> none;
    QTest::newRow("written") << kSaveAsAdministrator << Outcome::Written << none << QString()
                             << QString() << QString();
    QTest::newRow("Enter saves as administrator") << ScriptedDialogs::kEnter << Outcome::Written
                                                  << none << QString() << QString() << QString();
    // The outcome in this row and in the Escape row is never used: the test scripts the writer
    // only for answers that go on to it.
    QTest::newRow("back") << kGoBack << Outcome::Written << none << QString() << QString()
                          << QString();
    QTest::newRow("Escape goes back") << ScriptedDialogs::kEscape << Outcome::Written << none
                                      << QString() << QString() << QString();
    QTest::newRow("the prompt declined")
        << kSaveAsAdministrator << Outcome::Declined << none << QString() << u"没有保存"_s
        << u"没有得到管理员权限，设置文件没有改变：\n%1\n\n"
           u"窗口中的设置都还在：可以再按“确定”，或请管理员来保存。"_s;
    QTest::newRow("no permission even so")
        << kSaveAsAdministrator << Outcome::Failed << std::optional(WriterExit::FolderNotWritable)
        << QString() << u"保存失败"_s
        << u"以管理员身份保存设置文件失败：\n%1\n"
           u"以管理员身份运行的程序也没有在这个文件夹中写文件的权限。"_s;
    QTest::newRow("read-only file")
        << kSaveAsAdministrator << Outcome::Failed << std::optional(WriterExit::ReadOnlyFile)
        << QString() << u"保存失败"_s
        << u"以管理员身份保存设置文件失败：\n%1\n设置文件是只读的。请去掉它的只读属性，再按“确定”。"_s;
    QTest::newRow("disk full") << kSaveAsAdministrator << Outcome::Failed
                               << std::optional(WriterExit::DiskFull) << QString() << u"保存失败"_s
                               << u"以管理员身份保存设置文件失败：\n%1\n磁盘已满。"_s;
    QTest::newRow("the writer did not start")
        << kSaveAsAdministrator << Outcome::Failed << none << u"系统找不到指定的文件。"_s
        << u"保存失败"_s << u"以管理员身份保存设置文件失败：\n%1\n原因：系统找不到指定的文件。"_s;
}

// OK in a folder the user may not write asks whether to save as administrator; the settings
// go to the elevated writer whole. Going back, a declined prompt and a failed writer keep
// the window and what it holds.
void TestSettingsFiles::saveAsAdministrator()
{
    QFETCH(QString, press);
    QFETCH(Outcome, outcome);
    QFETCH(std::optional<WriterExit>, exit);
    QFETCH(QString, detail);
    QFETCH(QString, title);
    QFETCH(QString, message);
    UnwritableFolder folder;
    if (folder.skipReason())
        QSKIP(folder.skipReason());
    const QByteArray before = settingsWithTitle(u"旧的"_s, "[camera]\r\nport=COM3\r\n");
    QVERIFY(writeFile(folder.ini(), before));
    AppUnderTest app;
    app.folderInstead = folder.path();
    app.start();
    app.control<lumacard::EditBox>(names::kTitleBox)->setText(u"阳光照相馆"_s);
    const lumacard::SettingsValues values = app.handlers->startSave().collectValues();

    // Enter counts as going on because the first button is the default; the checks of
    // defaultButton and escapeButton below state the same rule from the dialog's side.
    const bool goesOn = press == kSaveAsAdministrator || press == ScriptedDialogs::kEnter;
    // Scripted in the order in which they are met: the question, then the writer, then the message
    // about its result if the row has one.
    app.dialogs.expectAsk(press);
    if (goesOn)
        app.elevated.expect(outcome, exit, detail);
    if (!title.isEmpty())
        app.dialogs.expectMessage(lumacard::MessageAnswer::Ok);
    clickOk(app);
    QVERIFY(app.dialogs.allAnswered());

    const ScriptedDialogs::Shown& asked = app.dialogs.shown().constFirst();
    QCOMPARE(asked.kind, ScriptedDialogs::Shown::Ask);
    QCOMPARE(asked.title, kAdministratorTitle);
    QCOMPARE(
        asked.text,
        u"没有在这个文件夹中写文件的权限，不能直接保存设置文件：\n%1\n\n"
        u"这个文件夹受系统保护。选“以管理员身份保存”，系统会请求许可（可能要输入管理员的密码），"
        u"然后本程序以管理员身份只写入这一个文件。选“返回”回到窗口，设置都还在。"_s.arg(
            folder.ini()));
    QCOMPARE(asked.buttonTexts, QStringList({kSaveAsAdministrator, kGoBack}));
    QCOMPARE(asked.defaultButton, 0);
    QCOMPARE(asked.escapeButton, 1);

    if (goesOn) {
        // The file as saving would write it: the other program's lines kept, every key set.
        QCOMPARE(app.elevated.handed.size(), 1);
        const QByteArray& handed = app.elevated.handed.constFirst();
        QVERIFY(handed.startsWith("[camera]\r\nport=COM3\r\n[reg]\r\nlogo="));
        // composeSettingsFile() can be asked again after the click because the file on disk has
        // not changed, so it starts from the same old lines as the save did.
        QCOMPARE(handed, lumacard::composeSettingsFile(folder.ini(), values).bytes);
        // Reads the bytes back as a program would, so a value lost in composing is found even
        // though the comparison above would repeat the loss on both sides.
        QCOMPARE(settingsIn(handed), values);
    } else {
        QVERIFY(app.elevated.handed.isEmpty());
    }
    if (!title.isEmpty()) {
        QCOMPARE(app.dialogs.shown().size(), 2);
        QCOMPARE(app.dialogs.shown().constLast().title, title);
        QCOMPARE(app.dialogs.shown().constLast().text, message.arg(folder.ini()));
    }
    // Written by the writer, the window closes; otherwise it stays as it was.
    QCOMPARE(app.window->isVisible(), !(goesOn && outcome == Outcome::Written));
    QCOMPARE(app.text(names::kTitleBox), u"阳光照相馆"_s);
    // Holds for Outcome::Written too: app.elevated only records the bytes it is handed. Had the
    // program itself written to the file, it would show here.
    QCOMPARE(readFile(folder.ini()), before);
    QCOMPARE(entries(folder.path()), QStringList{u"lumacard.ini"_s});
}

void TestSettingsFiles::linesTheWriterRefusesAreSaidBeforeAsking_data()
{
    // Put in front of an otherwise good [reg] section, so the refusal can only come from these
    // lines.
    QTest::addColumn<QByteArray>("otherLines");
    QTest::addColumn<QString>("refusal");
    QTest::newRow("bytes that are no GBK")
        << "[camera]\r\nname=\xff\xfe\r\n"_ba << u"里有不是GBK编码的文字"_s;
    QTest::newRow("a line of text")
        << "just text\r\n"_ba << u"里有既不是“[节名]”也不是“名称=值”的行"_s;
}

// composeSettingsFile() keeps every other line byte for byte; the writer takes only a
// settings file. Such a file is said before the system's prompt, with what to do instead.
void TestSettingsFiles::linesTheWriterRefusesAreSaidBeforeAsking()
{
    QFETCH(QByteArray, otherLines);
    QFETCH(QString, refusal);
    UnwritableFolder folder;
    if (folder.skipReason())
        QSKIP(folder.skipReason());
    const QByteArray before = settingsWithTitle(u"旧的"_s, otherLines);
    // Works although the folder is protected, because the existing file is rewritten in place and
    // nothing is created beside it.
    QVERIFY(writeFile(folder.ini(), before));
    AppUnderTest app;
    app.folderInstead = folder.path();
    app.start();
    app.control<lumacard::EditBox>(names::kTitleBox)->setText(u"新的"_s);
    // Only a message is scripted and no question, since the refusal has to come before the user is
    // asked for administrator rights.
    app.dialogs.expectMessage(lumacard::MessageAnswer::Ok);
    clickOk(app);
    QVERIFY(app.dialogs.allAnswered());
    QCOMPARE(app.dialogs.shown().size(), 1);
    QCOMPARE(app.dialogs.shown().constFirst().title, u"保存失败"_s);
    // %2 stands before %1 in the text. The two-argument arg() fills places by number and in one
    // pass, so the refusal lands in the first sentence, the path after it, and a percent sign in
    // the path is not taken for a place.
    QCOMPARE(app.dialogs.shown().constFirst().text,
             u"程序文件夹中的设置文件%2，以管理员身份保存时不能写入它：\n%1\n\n"
             u"以管理员身份保存只写入纯粹的设置文件。请关闭本程序，右键单击它的程序文件，"
             u"选“以管理员身份运行”，再按“确定”保存；文件中其他程序的内容会原样保留。"_s.arg(
                 folder.ini(), refusal));
    QVERIFY(app.elevated.handed.isEmpty());
    QVERIFY(app.window->isVisible());
    QCOMPARE(readFile(folder.ini()), before);
}

void TestSettingsFiles::unwritableFolderBesideTheCopy_data()
{
    QTest::addColumn<Outcome>("outcome");
    QTest::newRow("written") << Outcome::Written;
    QTest::newRow("the prompt declined") << Outcome::Declined;
}

// The copy is always saved, directly; the program folder's file through the elevated writer.
void TestSettingsFiles::unwritableFolderBesideTheCopy()
{
    QFETCH(Outcome, outcome);
    UnwritableFolder folder;
    if (folder.skipReason())
        QSKIP(folder.skipReason());
    const QByteArray before = settingsWithTitle(u"旧的"_s, "[camera]\r\nport=COM3\r\n");
    QVERIFY(writeFile(folder.ini(), before));
    // Makes the program folder's file the older one, so the copy is loaded and the line reads
    // kCopyNewer.
    QVERIFY(makeOlder(folder.ini(), 600));
    QTemporaryDir store;
    AppUnderTest app;
    app.folderInstead = folder.path();
    app.virtualStoreFile = QDir::toNativeSeparators(store.filePath(u"lumacard.ini"_s));
    QVERIFY(
        writeFile(app.virtualStoreFile, settingsWithTitle(u"副本"_s, "[camera]\r\nport=COM4\r\n")));
    app.start();
    QVERIFY(showsLine(app, kCopyNewer));
    // The line itself says only that both files are saved; that they are saved in different ways
    // is told at the end of the tooltip.
    QVERIFY(line(app)->toolTip().endsWith(
        u"\n按“确定”时，副本直接保存；程序文件夹受保护，那里的文件要请求管理员权限来保存。"_s));
    QCOMPARE(app.text(names::kTitleBox), u"副本"_s);
    app.control<lumacard::EditBox>(names::kTitleBox)->setText(u"阳光照相馆"_s);
    const lumacard::SettingsValues values = app.handlers->startSave().collectValues();

    app.dialogs.expectAsk(kSaveAsAdministrator);
    app.elevated.expect(outcome);
    if (outcome == Outcome::Declined)
        app.dialogs.expectMessage(lumacard::MessageAnswer::Ok);
    clickOk(app);
    QVERIFY(app.dialogs.allAnswered());
    const QString copySaved =
        u"\n\nVirtualStore中的副本已经保存，拍照程序平常读它：\n"_s + app.virtualStoreFile;
    // The first dialog is the question itself. It already reports the copy as saved, so the copy
    // has to be written before the question is asked, whatever the answer will be.
    QVERIFY(app.dialogs.shown().constFirst().text.endsWith(copySaved));
    QCOMPARE(lumacard::loadSettings(app.virtualStoreFile), values);
    // The copy keeps COM4 and the bytes handed to the writer keep COM3: each file is composed from
    // its own old lines, and only the settings are shared.
    QVERIFY(readFile(app.virtualStoreFile).startsWith("[camera]\r\nport=COM4\r\n"));
    QCOMPARE(app.elevated.handed.size(), 1);
    QVERIFY(app.elevated.handed.constFirst().startsWith("[camera]\r\nport=COM3\r\n"));
    QCOMPARE(settingsIn(app.elevated.handed.constFirst()), values);
    if (outcome == Outcome::Declined) {
        // The message after a declined prompt repeats that the copy was saved, so the user does
        // not take the whole save for lost.
        QVERIFY(app.dialogs.shown().constLast().text.endsWith(copySaved));
        QVERIFY(app.window->isVisible());
    } else {
        QVERIFY(!app.window->isVisible());
    }
    QCOMPARE(readFile(folder.ini()), before);
}

// Supplies main() for this one test class. The moc output is included below it because a class
// with Q_OBJECT that is defined in a .cpp file has no header through which its meta-object code
// could see it.
QTEST_MAIN(TestSettingsFiles)
#include "tst_settingsfiles.moc"
