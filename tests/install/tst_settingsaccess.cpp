// Saving where the program is installed: whether the program folder takes lumacard.ini,
// the elevated writer (the program run with --write-settings) and its caller, and the
// VirtualStore copy that a virtualized capture program reads instead.

#include "settings/elevatedwriter.h"
#include "settings/filesafety.h"
#include "settings/gbk.h"
#include "settings/settingsstore.h"
#include "settings/virtualstore.h"
#include "settings/writeaccess.h"

#include "testfiles.h"

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_WIN
#include "settings/elevatedsave.h"

#include <windows.h>

#include <aclapi.h>
#endif

#ifdef Q_OS_LINUX
#include <sys/inotify.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;
using namespace lumacard;
using namespace lumacard::testing;

// QTest stores the cells of a data table by metatype, so an enum needs this before addColumn and
// QFETCH can carry it. The macro specializes a template of Qt's and has to stand outside the
// unnamed namespace below.
Q_DECLARE_METATYPE(lumacard::SettingsWriteAccess)
Q_DECLARE_METATYPE(lumacard::ContentProblem)
Q_DECLARE_METATYPE(lumacard::SettingsFileCopy)

namespace {

// Starts from the defaults, so keys not set here keep their default value. One row of
// writerTakesOnlySettingsFiles_data depends on that: it removes the text "searchname2=\r\n", which
// is found as long as SearchName2 stays empty here.
SettingsValues sampleValues()
{
    SettingsValues values = defaultSettings();
    value(values, SettingKey::Logo) = u"阳光照相馆"_s;
    value(values, SettingKey::DbName) = u"数据\\学生名单.mdb"_s;
    value(values, SettingKey::SearchName1) = u"姓名"_s;
    value(values, SettingKey::Display1) = u"学号"_s;
    return values;
}

// The bytes saving writes into a new file.
QByteArray sampleContent()
{
    // The path names a file that does not exist, so no earlier lines can enter the result.
    // writerReplacesTheFile passes the path of a real file to the same function instead.
    return composeSettingsFile(u"/nonexistent/lumacard.ini"_s, sampleValues()).bytes;
}

QString iniIn(const QString& folder)
{
    return QDir(folder).filePath(u"lumacard.ini"_s);
}

// The names of the files that work creates in folder; nullopt where that cannot be watched.
std::optional<QStringList> filesCreatedBy(const QString& folder, const std::function<void()>& work)
{
#ifdef Q_OS_LINUX
    // Non-blocking, because the events are read after work has returned: once the queue is empty,
    // read gives -1 and the loop below ends instead of waiting for ever.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    // The watch is set before work runs, and it records a creation even when the file is deleted
    // again straight away. Comparing the folder's entries before and after would miss such a file.
    if (watch < 0 || inotify_add_watch(watch, QFile::encodeName(folder).constData(), IN_CREATE) < 0)
        qFatal("cannot watch %s", qPrintable(folder));
    work();
    QStringList names;
    // The events are read in place through a cast pointer, so the buffer needs the alignment of
    // inotify_event.
    alignas(inotify_event) char buffer[4096];
    for (ssize_t size; (size = read(watch, buffer, sizeof(buffer))) > 0;) {
        // One read can return several events of different length. Each is the fixed header plus
        // len bytes of padded name, so the step to the next is the sum of both: with a 16-byte
        // header and len 32 the next event begins 48 bytes on.
        for (ssize_t at = 0; at < size;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len > 0)
                names << QFile::decodeName(event->name);
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    close(watch);
    return names;
#else
    Q_UNUSED(folder);
    // work still has to run here, since the caller takes its result from what work assigns; only
    // the list of names is given up.
    work();
    return std::nullopt;
#endif
}

// A copy of the built program in folder, with what it needs to start as the writer (on
// Windows the DLLs of its runtime assembly); the copy's path.
QString copyOfProgram(const QString& folder)
{
    // The program is looked for beside the running test, so both have to be built into the same
    // folder.
    const QDir build(QCoreApplication::applicationDirPath());
#ifdef Q_OS_WIN
    const QString runtime = QStringLiteral(LUMACARD_RUNTIME_ASSEMBLY);
    QDir(folder).mkdir(runtime);
    const QDir assembly(build.filePath(runtime));
    for (const QString& file : assembly.entryList(QDir::Files)) {
        if (!QFile::copy(assembly.filePath(file), QDir(folder).filePath(runtime + u'/' + file)))
            qFatal("cannot copy %s", qPrintable(file));
    }
    const QString program = u"lumacard-settings.exe"_s;
#else
    const QString program = u"lumacard-settings"_s;
#endif
    QString copy = QDir(folder).filePath(program);
    // QFile::copy does not overwrite, so folder must not hold a program of this name yet; an
    // existing one ends the test run through qFatal.
    if (!QFile::copy(build.filePath(program), copy))
        qFatal("cannot copy %s", qPrintable(program));
    return copy;
}

} // namespace

// QTest runs the private slots in the order declared. A slot whose name ends in _data fills the
// table for the slot of the same name, which then runs once for each row. The tests build their
// own temporary folders or are handed one, so they share no state through members.
class SettingsAccessTest : public QObject
{
    Q_OBJECT

private slots:
    void writeAccess_data();
    void writeAccess();
    void unwritableFolder();
    void writerReplacesTheFile();
    void writerTakesOnlySettingsFiles_data();
    void writerTakesOnlySettingsFiles();
    void programRunsAsWriter();
#ifdef Q_OS_WIN
    void contentFileIsPrivate();
#endif
    void virtualStoreCopy_data();
    void virtualStoreCopy();
    void writtenLast_data();
    void writtenLast();
    void virtualStoreInWinePrefix();
};

void SettingsAccessTest::writeAccess_data()
{
    // The path is taken relative to a fresh temporary folder. "missing/lumacard.ini" therefore
    // lies in a subfolder that nothing creates, which is how the last row gets its missing folder.
    QTest::addColumn<QString>("relativePath");
    QTest::addColumn<QByteArray>("existing"); // "-" for no file
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<SettingsWriteAccess>("expected");
    QTest::newRow("no file yet") << u"lumacard.ini"_s << "-"_ba << false
                                 << SettingsWriteAccess::Writable;
    QTest::newRow("a file") << u"lumacard.ini"_s << sampleContent() << false
                            << SettingsWriteAccess::Writable;
    QTest::newRow("read-only file")
        << u"lumacard.ini"_s << sampleContent() << true << SettingsWriteAccess::ReadOnlyFile;
    QTest::newRow("folder missing")
        << u"missing/lumacard.ini"_s << "-"_ba << false << SettingsWriteAccess::FolderMissing;
}

void SettingsAccessTest::writeAccess()
{
    QFETCH(QString, relativePath);
    QFETCH(QByteArray, existing);
    QFETCH(bool, readOnly);
    QFETCH(SettingsWriteAccess, expected);
    QTemporaryDir dir;
    const QString ini = dir.filePath(relativePath);
    if (existing != "-")
        QVERIFY(writeFile(ini, existing));
    // Has to come after the content is written, as the file could not be opened for writing
    // afterwards.
    if (readOnly)
        QVERIFY(QFile::setPermissions(ini, QFileDevice::ReadOwner));
    const QStringList before = entries(dir.path());

    SettingsWriteAccess access{};
    // filesCreatedBy takes work without a result, so the answer comes back through access,
    // captured by reference.
    const std::optional<QStringList> created =
        filesCreatedBy(dir.path(), [&] { access = settingsWriteAccess(ini); });
    QCOMPARE(access, expected);
    // The probe's file is gone again, and was named as saving names its temporary files, so
    // that one left behind by a killed run is removed as theirs are.
    QCOMPARE(entries(dir.path()), before);
    // Where the folder cannot be watched, created is empty and this check is skipped; the
    // comparison of entries above still holds. For a writable folder the probe must create exactly
    // one file, even if lumacard.ini already exists.
    if (created && expected == SettingsWriteAccess::Writable) {
        QCOMPARE(created->size(), 1);
        QVERIFY2(isTemporaryNameOf(created->constFirst(), u"lumacard.ini"),
                 qPrintable(created->constFirst()));
    }
    // Probing must not truncate or rewrite the settings file that is already there.
    if (existing != "-")
        QCOMPARE(readFile(ini), existing);
}

// The probe, saving and the writer all say that the folder takes no file, and leave it as
// it was.
void SettingsAccessTest::unwritableFolder()
{
    QTemporaryDir contentDir;
    const QString content = contentDir.filePath(u"content.ini"_s);
    QVERIFY(writeFile(content, sampleContent()));
#ifdef Q_OS_WIN
    // On Windows the folder comes from outside the test, since its rights have to deny the user
    // who runs it. Without the variable there is nothing to check and the test is skipped.
    const QString folder = qEnvironmentVariable("LUMACARD_UNWRITABLE_FOLDER");
    if (folder.isEmpty())
        QSKIP("needs a folder that this Wine user may not write: "
              "tst_settingsaccess_unprivileged runs it so");
    const auto asTheUser = [](const std::function<int()>& work) { return work(); };
#else
    QTemporaryDir dir;
    const QString folder = dir.path();
    // The rights for others matter when the test runs as root: root is not held back by mode bits,
    // so the work is done as another user, who is neither the owner nor able to write. The execute
    // bit lets that user enter the folder.
    const auto readAndEnter = QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                              QFileDevice::ReadOther | QFileDevice::ExeOther;
    // QTemporaryDir makes a folder that its owner alone can enter. Without these rights the other
    // user could not reach the content file, and the writer could fail on reading it rather than
    // on the folder.
    QVERIFY(QFile::setPermissions(contentDir.path(), readAndEnter));
    QVERIFY(QFile::setPermissions(content, QFileDevice::ReadOwner | QFileDevice::ReadOther));
    QVERIFY(QFile::setPermissions(folder, readAndEnter));
    // Work returns a plain int, so the three checks below cast their differing enums to int and
    // compare with the cast expectation.
    const auto asTheUser = [](const std::function<int()>& work) {
        return runningAsRoot() ? runAsNobody(work) : work();
    };
#endif
    const QString ini = iniIn(folder);
    const QStringList before = entries(folder);

    QCOMPARE(asTheUser([&] { return int(settingsWriteAccess(ini)); }),
             int(SettingsWriteAccess::FolderNotWritable));
    QCOMPARE(asTheUser([&] { return int(saveSettings(ini, sampleValues()).error); }),
             int(SaveResult::Error::FolderNotWritable));
    QCOMPARE(asTheUser([&] { return int(writeSettingsFrom(content, folder)); }),
             int(WriterExit::FolderNotWritable));
    QCOMPARE(entries(folder), before);
#ifndef Q_OS_WIN
    // The owner needs the write right back, or QTemporaryDir could not delete the content file and
    // the folders at the end.
    QVERIFY(QFile::setPermissions(folder, readAndEnter | QFileDevice::WriteOwner));
    QVERIFY(QFile::setPermissions(contentDir.path(), readAndEnter | QFileDevice::WriteOwner));
#endif
}

void SettingsAccessTest::writerReplacesTheFile()
{
    QTemporaryDir programDir;
    QTemporaryDir contentDir;
    const QString ini = iniIn(programDir.path());
    QVERIFY(writeFile(ini, "[camera]\r\nport=COM3\r\n[reg]\r\nlogo=old\r\n"_ba));
    // Composed against the file as it stands, unlike sampleContent. It must happen before the
    // writer runs, because afterwards ini holds the new content.
    const QByteArray content = composeSettingsFile(ini, sampleValues()).bytes;
    const QString contentFile = writeFile(contentDir, u"content.ini"_s, content);

    // The folder is passed with the platform's own separators here and in Qt's form in the calls
    // below, so the writer has to take both.
    QCOMPARE(writeSettingsFrom(contentFile, QDir::toNativeSeparators(programDir.path())),
             WriterExit::Written);
    QCOMPARE(readFile(ini), content);
    QCOMPARE(loadSettings(ini), sampleValues());
    // Nothing but the settings file may remain: a temporary file left behind by the replacement
    // would show up as a second entry.
    QCOMPARE(entries(programDir.path()), QStringList{u"lumacard.ini"_s});

    // A missing file and a folder given in place of a file are both reported as unreadable
    // content. After both, ini must still hold what the successful run wrote.
    QCOMPARE(writeSettingsFrom(contentDir.filePath(u"missing.ini"_s), programDir.path()),
             WriterExit::ContentUnreadable);
    QCOMPARE(writeSettingsFrom(contentDir.path(), programDir.path()),
             WriterExit::ContentUnreadable);
    QCOMPARE(readFile(ini), content);
}

void SettingsAccessTest::writerTakesOnlySettingsFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<ContentProblem>("problem");
    const QByteArray ours = sampleContent();
    QTest::newRow("as saving writes it") << ours << ContentProblem::None;
    // Puts foreign material on both sides of the settings: a comment, blanks around the equals
    // sign and a section, an empty line, and line ends of CR LF, a lone LF and a lone CR. Such
    // content still has to be accepted.
    QTest::newRow("other programs' lines, comments, blanks")
        << "; 拍照程序\r\n[camera]\r\nport = COM3\r\n\r\n"_ba + ours + "  [other] \n x=1\r"_ba
        << ContentProblem::None;
    QTest::newRow("LF line ends") << QByteArray(ours).replace("\r\n", "\n") << ContentProblem::None;

    QTest::newRow("empty") << QByteArray() << ContentProblem::KeyMissing;
    QTest::newRow("another program's settings")
        << "[camera]\r\nport=COM3\r\n"_ba << ContentProblem::KeyMissing;
    // The replaced text has to occur in the sample exactly as spelled. If it did not, the content
    // would stay whole and the row would fail with None.
    QTest::newRow("one key missing")
        << QByteArray(ours).replace("searchname2=\r\n", "") << ContentProblem::KeyMissing;
    QTest::newRow("keys in another section")
        << QByteArray(ours).replace("[display]", "[displays]") << ContentProblem::KeyMissing;
    QTest::newRow("a line of text") << ours + "just text\r\n"_ba << ContentProblem::NotAnIniLine;
    QTest::newRow("a key without a name") << ours + "=1\r\n"_ba << ContentProblem::NotAnIniLine;
    // 0xFF is no lead byte in GBK, so the value cannot be decoded, although the line has the shape
    // of a key and a value.
    QTest::newRow("bytes that are no GBK") << ours + "x=\xff\xfe\r\n"_ba << ContentProblem::NotGbk;
    // The _ba literal takes its length from the compiler, so the zero byte and what follows it are
    // kept.
    QTest::newRow("NUL byte") << ours + "x=1\0\r\n"_ba << ContentProblem::ControlCharacters;
    const QString text = gbk::decode(ours);
    // Each ASCII character becomes two bytes in UTF-16, one of them zero, so the content is full
    // of NUL bytes. size counts 16-bit units, hence the factor of two.
    QTest::newRow("UTF-16") << QByteArray(reinterpret_cast<const char*>(text.utf16()),
                                          text.size() * 2)
                            << ContentProblem::ControlCharacters;
    // All the settings follow the binary header, so no key is missing; the control bytes alone
    // must get it refused. It also holds 0xFF bytes, and the expected answer fixes that control
    // characters are reported ahead of bad GBK.
    QTest::newRow("a program file")
        << "MZ\x90\0\3\0\0\0\4\0\0\0\xff\xff\0\0"_ba + ours << ContentProblem::ControlCharacters;
    QByteArray large = ours;
    // Fills up to the limit exactly: with 400 bytes of settings and a limit of 1000, 599
    // semicolons and one line feed are added. The filling is a comment line, so the content stays
    // valid, and the one more semicolon of the next row can fail on size alone.
    large += QByteArray(kMaxSettingsFileSize - large.size() - 1, ';') + '\n';
    QTest::newRow("largest") << large << ContentProblem::None;
    QTest::newRow("too large") << large + ";"_ba << ContentProblem::TooLarge;
}

void SettingsAccessTest::writerTakesOnlySettingsFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(ContentProblem, problem);
    // The check is tested by itself first, then through the writer, which turns each kind of
    // problem into the single exit NotASettingsFile.
    QCOMPARE(settingsContentProblem(content), problem);

    QTemporaryDir programDir;
    QTemporaryDir contentDir;
    const QString ini = iniIn(programDir.path());
    const QByteArray before = "[reg]\r\nlogo=old\r\n"_ba;
    QVERIFY(writeFile(ini, before));
    const QString contentFile = writeFile(contentDir, u"content.ini"_s, content);
    const WriterExit exit = writeSettingsFrom(contentFile, programDir.path());
    if (problem == ContentProblem::None) {
        QCOMPARE(exit, WriterExit::Written);
        QVERIFY(readFile(ini) == content);
    } else {
        QCOMPARE(exit, WriterExit::NotASettingsFile);
        // Refused content must leave the old file byte for byte as it was.
        QCOMPARE(readFile(ini), before);
    }
    QCOMPARE(entries(programDir.path()), QStringList{u"lumacard.ini"_s});
}

// The program itself started as the writer: the early branch of its start, with no window
// (and no display to open one on); on Windows through the caller's elevated run.
void SettingsAccessTest::programRunsAsWriter()
{
    QTemporaryDir programDir;
    QTemporaryDir contentDir;
    // The program gets a folder of its own because the command line names just the content file:
    // lumacard.ini is expected beside the program that was started.
    const QString program = copyOfProgram(programDir.path());
    const QString ini = iniIn(programDir.path());
    const QByteArray content = sampleContent();
    // The name holds a space and Chinese characters, so it arrives whole only if quoting and
    // encoding of the command line are right.
    const QString contentFile =
        QDir::toNativeSeparators(writeFile(contentDir, u"设置 内容.ini"_s, content));
    const QString notSettings = QDir::toNativeSeparators(
        writeFile(contentDir, u"other.ini"_s, "[camera]\r\nport=COM3\r\n"_ba));

    // Returns the writer's exit code, or -1 if it could not be started, crashed or did not finish
    // within 60 seconds.
    const auto run = [&](const QStringList& arguments) {
        QProcess writer;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // With these variables gone, a start that went on to open a window would find no display,
        // and no platform chosen by the test environment could hide that.
        environment.remove(u"DISPLAY"_s);
        environment.remove(u"WAYLAND_DISPLAY"_s);
        environment.remove(u"QT_QPA_PLATFORM"_s);
        writer.setProcessEnvironment(environment);
        writer.start(program, arguments);
        if (!writer.waitForFinished(60000) || writer.exitStatus() != QProcess::NormalExit)
            return -1;
        return writer.exitCode();
    };
    const QString option = QString::fromLatin1(kWriteSettingsOption);
    // Three wrong forms: no content file, a relative path, and one argument too many. The next run
    // has a correct form but content that is refused, and none of the four may create
    // lumacard.ini.
    QCOMPARE(run({option}), int(WriterExit::BadCommandLine));
    QCOMPARE(run({option, u"content.ini"_s}), int(WriterExit::BadCommandLine));
    QCOMPARE(run({option, contentFile, contentFile}), int(WriterExit::BadCommandLine));
    QCOMPARE(run({option, notSettings}), int(WriterExit::NotASettingsFile));
    QVERIFY(!QFile::exists(ini));

#ifdef Q_OS_WIN
    // (Other suites share the temporary folder.)
    const auto contentFiles = [] {
        return QDir::temp().entryList({u"lumacard-settings-content-*"_s}, QDir::AllEntries);
    };
    // Starts from a known state: a content file left by something else would make the same check
    // further down fail for the wrong reason.
    QCOMPARE(contentFiles(), QStringList());
    ElevatedSaveResult saved = saveThroughElevatedWriter(content, program);
    QCOMPARE(saved.outcome, ElevatedSaveResult::Outcome::Written);
    QCOMPARE(readFile(ini), content);

    QByteArray other = content;
    // Renaming the section leaves its keys outside the section they belong to, so the writer
    // starts, refuses the content and hands its exit code back through the caller.
    other.replace("[photo]", "[照片]");
    saved = saveThroughElevatedWriter(other, program);
    QCOMPARE(saved.outcome, ElevatedSaveResult::Outcome::Failed);
    QCOMPARE(saved.writerExit, WriterExit::NotASettingsFile);
    QCOMPARE(readFile(ini), content);
    // The content files are gone.
    QCOMPARE(contentFiles(), QStringList());

    // No writer ever ran, so there is no exit code to report; the reason has to be given in detail
    // instead.
    saved = saveThroughElevatedWriter(content, programDir.filePath(u"missing.exe"_s));
    QCOMPARE(saved.outcome, ElevatedSaveResult::Outcome::Failed);
    QVERIFY(!saved.writerExit);
    QVERIFY(!saved.detail.isEmpty());
#else
    QCOMPARE(run({option, contentFile}), int(WriterExit::Written));
    QCOMPARE(readFile(ini), content);
#endif
    QStringList expected{QFileInfo(program).fileName(), u"lumacard.ini"_s};
#ifdef Q_OS_WIN
    expected << QStringLiteral(LUMACARD_RUNTIME_ASSEMBLY);
#endif
    // Comparing lists compares their order too, and the names were added unsorted.
    expected.sort();
    QCOMPARE(entries(programDir.path()), expected);
}

#ifdef Q_OS_WIN
// Only this user may write the content file, and only the administrators may read it too.
void SettingsAccessTest::contentFileIsPrivate()
{
    // These outlive the block below: the rights are read while the file exists, the block's end
    // destroys the object and with it the file, and the checks after it work on what was fetched.
    QString path;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    {
        PrivateTemporaryFile file;
        QCOMPARE(file.create("[reg]\r\n"_ba), QString());
        path = file.path();
        QCOMPARE(QFileInfo(path).absolutePath(), QDir::temp().absolutePath());
        QCOMPARE(readFile(path), "[reg]\r\n"_ba);
        QCOMPARE(GetNamedSecurityInfoW(reinterpret_cast<const wchar_t*>(path.utf16()),
                                       SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                       &dacl, nullptr, &descriptor),
                 DWORD(ERROR_SUCCESS));
    }
    // dacl points into the memory of descriptor, so that one block is freed, and not before the
    // test has ended. The guard also covers the early returns of QVERIFY and QSKIP.
    const auto freeDescriptor = qScopeGuard([&] { LocalFree(descriptor); });
    QVERIFY(!QFile::exists(path));

    // Wine's ntdll exports this function and that of Windows does not. Creating, reading and
    // deleting the file have been checked by now on both.
    if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version"))
        QSKIP("Wine keeps no access rights of a file: it makes them up from the Unix mode");
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    QVERIFY(GetSecurityDescriptorControl(descriptor, &control, &revision));
    QVERIFY2(control & SE_DACL_PROTECTED, "inherits the folder's rights");
    // A null DACL is not an empty one: it grants everybody full access, so it has to be ruled out
    // before the entries are counted.
    QVERIFY(dacl);
    QCOMPARE(dacl->AceCount, WORD(2));

    HANDLE token = nullptr;
    QVERIFY(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    // TOKEN_USER holds a pointer to the SID, and the SID itself is placed in the same buffer, so
    // there must be room for both.
    alignas(TOKEN_USER) BYTE user[SECURITY_MAX_SID_SIZE + sizeof(TOKEN_USER)];
    DWORD size = sizeof(user);
    QVERIFY(GetTokenInformation(token, TokenUser, user, size, &size));
    CloseHandle(token);
    BYTE administrators[SECURITY_MAX_SID_SIZE];
    // size is both input and output: the call above left the length it used, so it is set again to
    // the room in this buffer.
    size = sizeof(administrators);
    QVERIFY(CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size));

    const struct
    {
        PSID sid;
        DWORD mask;
    } expected[] = {{reinterpret_cast<TOKEN_USER*>(user)->User.Sid, FILE_ALL_ACCESS},
                    {administrators, FILE_GENERIC_READ}};
    // The order counts as well: entry 0 must be the user with full access, entry 1 the
    // administrators with read access. Masks are compared for equality, so an extra right fails
    // just as a missing one does.
    for (DWORD i = 0; i < 2; ++i) {
        void* ace = nullptr;
        QVERIFY(GetAce(dacl, i, &ace));
        const auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        QCOMPARE(allowed->Header.AceType, BYTE(ACCESS_ALLOWED_ACE_TYPE));
        // SidStart is the first DWORD of the SID stored within the entry, so its address is the
        // SID.
        QVERIFY(EqualSid(const_cast<DWORD*>(&allowed->SidStart), expected[i].sid));
        QCOMPARE(allowed->Mask, expected[i].mask);
    }
}
#endif

void SettingsAccessTest::virtualStoreCopy_data()
{
    // An empty copy means that the file is not virtualized. Otherwise the expected path is the
    // store followed by the file's path without its drive, so C:\Windows\拍照\lumacard.ini becomes
    // VirtualStore\Windows\拍照\lumacard.ini.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("copy");
    const QString store = u"C:\\Users\\张三\\AppData\\Local\\VirtualStore\\"_s;
    QTest::newRow("Program Files (x86)")
        << u"C:\\Program Files (x86)\\证照拍摄\\lumacard.ini"_s
        << store + u"Program Files (x86)\\证照拍摄\\lumacard.ini"_s;
    QTest::newRow("Program Files") << u"C:\\Program Files\\证照拍摄\\lumacard.ini"_s
                                   << store + u"Program Files\\证照拍摄\\lumacard.ini"_s;
    QTest::newRow("Windows") << u"C:\\Windows\\拍照\\lumacard.ini"_s
                             << store + u"Windows\\拍照\\lumacard.ini"_s;
    // Letter case is ignored in finding the folder, but the copy's path keeps the spelling that
    // was passed in.
    QTest::newRow("other letter case") << u"c:\\PROGRAM FILES (X86)\\A\\lumacard.ini"_s
                                       << store + u"PROGRAM FILES (X86)\\A\\lumacard.ini"_s;
    QTest::newRow("forward slashes") << u"C:/Program Files (x86)/A/lumacard.ini"_s
                                     << store + u"Program Files (x86)\\A\\lumacard.ini"_s;
    // A plain comparison of beginnings would accept this path, as it starts with C:\Program Files;
    // the match has to end at a separator.
    QTest::newRow("a folder that only begins alike")
        << u"C:\\Program Files2\\A\\lumacard.ini"_s << QString();
    QTest::newRow("another drive") << u"D:\\Program Files (x86)\\A\\lumacard.ini"_s << QString();
    QTest::newRow("the user's own folder") << u"C:\\Users\\张三\\拍照\\lumacard.ini"_s << QString();
    QTest::newRow("network folder")
        << u"\\\\server\\Program Files (x86)\\lumacard.ini"_s << QString();
    QTest::newRow("relative") << u"Program Files (x86)\\A\\lumacard.ini"_s << QString();
}

void SettingsAccessTest::virtualStoreCopy()
{
    QFETCH(QString, file);
    QFETCH(QString, copy);
    // The folders are given by hand, so these rules are tested the same way on a system without
    // such folders.
    VirtualizationFolders folders{
        {u"C:\\Program Files"_s, u"C:\\Program Files (x86)"_s, u"C:\\Windows"_s},
        u"C:\\Users\\张三\\AppData\\Local"_s};
    QCOMPARE(virtualStoreCopyOf(file, folders), copy);
    // The same with the folders written with a separator at their end.
    for (QString& folder : folders.virtualized)
        folder += u'\\';
    folders.localAppData += u"\\"_s;
    QCOMPARE(virtualStoreCopyOf(file, folders), copy);
    // Without the user's local folder there is nowhere for a copy to be, so even the virtualized
    // paths must give an empty result.
    folders.localAppData.clear();
    QCOMPARE(virtualStoreCopyOf(file, folders), QString());
}

void SettingsAccessTest::writtenLast_data()
{
    QTest::addColumn<int>("realAge"); // seconds; -1: no such file
    QTest::addColumn<int>("copyAge");
    QTest::addColumn<SettingsFileCopy>("expected");
    QTest::newRow("copy written later") << 600 << 60 << SettingsFileCopy::VirtualStore;
    QTest::newRow("real file written later") << 60 << 600 << SettingsFileCopy::ProgramFolder;
    // At equal times the copy wins, so the real file has to be strictly newer to be chosen.
    QTest::newRow("at the same moment") << 60 << 60 << SettingsFileCopy::VirtualStore;
    QTest::newRow("no copy") << 60 << -1 << SettingsFileCopy::ProgramFolder;
    QTest::newRow("only the copy") << -1 << 60 << SettingsFileCopy::VirtualStore;
    QTest::newRow("neither") << -1 << -1 << SettingsFileCopy::ProgramFolder;
}

void SettingsAccessTest::writtenLast()
{
    QFETCH(int, realAge);
    QFETCH(int, copyAge);
    QFETCH(SettingsFileCopy, expected);
    QTemporaryDir dir;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Returns the path even when the age is negative and no file is made, so that writtenLast is
    // handed the name of a missing file. Both ages count back from the same now, which makes equal
    // ages exactly equal times.
    const auto make = [&](const QString& name, int age) {
        QString path = dir.filePath(name);
        if (age >= 0) {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) ||
                !file.setFileTime(now.addSecs(-age), QFileDevice::FileModificationTime))
                qFatal("cannot make %s", qPrintable(path));
        }
        return path;
    };
    // The leading :: is needed: inside the class the plain name finds this test slot, which hides
    // the function under test.
    QCOMPARE(::writtenLast(make(u"real.ini"_s, realAge), make(u"copy.ini"_s, copyAge)), expected);
}

// The known folders as Wine names them, and a copy in the prefix user's VirtualStore of the
// file in a Chinese folder under Program Files (x86).
void SettingsAccessTest::virtualStoreInWinePrefix()
{
#ifndef Q_OS_WIN
    QSKIP("Windows' known folders");
#else
    const VirtualizationFolders folders = systemVirtualizationFolders();
    const auto sameFolder = [](const QString& a, const QString& b) {
        return QDir::cleanPath(a).compare(QDir::cleanPath(b), Qt::CaseInsensitive) == 0;
    };
    const QString programFiles = qEnvironmentVariable("ProgramFiles(x86)");
    const QString localAppData = qEnvironmentVariable("LOCALAPPDATA");
    QVERIFY(!programFiles.isEmpty() && !localAppData.isEmpty());
    QVERIFY(sameFolder(folders.localAppData, localAppData));
    // Each variable has to match one of the virtualized folders, in whatever order they are
    // listed; folders beyond these three are allowed.
    for (const char* variable : {"ProgramFiles", "ProgramFiles(x86)", "SystemRoot"}) {
        const QString expected = qEnvironmentVariable(variable);
        QVERIFY2(std::any_of(folders.virtualized.begin(), folders.virtualized.end(),
                             [&](const QString& f) { return sameFolder(f, expected); }),
                 variable);
    }

    // The random number, padded to eight hexadecimal digits (42 gives 0000002a), keeps this run's
    // folders apart from others in the same prefix. They are real folders, not temporary ones, and
    // cleanUp below deletes them whole.
    const QString name =
        u"证照拍摄-%1"_s.arg(QRandomGenerator::global()->generate(), 8, 16, QChar(u'0'));
    const QString programDir = programFiles + u'\\' + name;
    // sliced(3) drops the drive and its separator: C:\Program Files (x86) becomes Program Files
    // (x86), which is how the store names it.
    const QString storeDir =
        localAppData + u"\\VirtualStore\\"_s + programFiles.sliced(3) + u'\\' + name;
    QVERIFY(QDir().mkpath(programDir));
    QVERIFY(QDir().mkpath(storeDir));
    const auto cleanUp = qScopeGuard([&] {
        QDir(programDir).removeRecursively();
        QDir(storeDir).removeRecursively();
    });
    const QString ini = programDir + u"\\lumacard.ini"_s;
    const QString copy = storeDir + u"\\lumacard.ini"_s;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto write = [&](const QString& path, int age) {
        QFile file(path);
        // Written out before the time is set, which a later write would change.
        return file.open(QIODevice::WriteOnly) && file.write(sampleContent()) > 0 && file.flush() &&
               file.setFileTime(now.addSecs(-age), QFileDevice::FileModificationTime);
    };

    // The three steps build on each other. At first there is just the real file, 60 seconds old;
    // then a copy 30 seconds old is the newer one; then the real file is written again with an age
    // of 10 seconds and takes over.
    QVERIFY(write(ini, 60));
    SettingsFileChoice choice = chooseSettingsFile(ini, folders);
    QCOMPARE(choice.virtualStoreFile, QString());
    QCOMPARE(choice.fileToLoad(), ini);

    QVERIFY(write(copy, 30));
    choice = chooseSettingsFile(ini, folders);
    QVERIFY2(sameFolder(choice.virtualStoreFile, copy), qPrintable(choice.virtualStoreFile));
    QCOMPARE(choice.loadFrom, SettingsFileCopy::VirtualStore);
    QCOMPARE(choice.fileToLoad(), choice.virtualStoreFile);

    QVERIFY(write(ini, 10));
    choice = chooseSettingsFile(ini, folders);
    // The copy is still reported when the real file is the one to load, so virtualStoreFile tells
    // that a copy exists and loadFrom tells which file counts.
    QVERIFY(sameFolder(choice.virtualStoreFile, copy));
    QCOMPARE(choice.loadFrom, SettingsFileCopy::ProgramFolder);
    QCOMPARE(choice.fileToLoad(), ini);
#endif
}

// Gives the tests a QCoreApplication without a GUI, which applicationDirPath in copyOfProgram
// needs.
QTEST_GUILESS_MAIN(SettingsAccessTest)
#include "tst_settingsaccess.moc"
