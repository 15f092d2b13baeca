/*
 * Tests how paths are shortened for saving, resolved again and taken apart, then where the
 * settings file lies and how the read-only flag behaves. Most path functions take the style as an
 * argument, so Windows and POSIX rules are both exercised whichever system runs the tests.
 * databaseValueForSaving and resolveDatabasePath are tested separately and then as a pair that
 * must give back the original path. The last two tests use the real program folder and a real
 * temporary file.
 */
#include "settings/filesafety.h"
#include "settings/paths.h"
#include "testfiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace lumacard;

// Lets PathStyle be used as a column type. The macro has to stand outside any namespace and before
// the first use of the type.
Q_DECLARE_METATYPE(lumacard::PathStyle)

namespace {
constexpr auto Win = PathStyle::Windows;
constexpr auto Posix = PathStyle::Posix;
} // namespace

// Several slots share their name with the function they test. Their bodies therefore write
// lumacard:: in front, as a plain call would find the slot itself.
class PathsTest : public QObject
{
    Q_OBJECT

private slots:
    void databaseValueForSaving_data();
    void databaseValueForSaving();
    void savedValueResolvesBack_data();
    void savedValueResolvesBack();
    void isFullPath_data();
    void isFullPath();
    void resolveDatabasePath_data();
    void resolveDatabasePath();
    void kindOf_data();
    void kindOf();
    void splitFolderAndName_data();
    void splitFolderAndName();
    void settingsFileBesideProgram();
    void readOnlyFlagFollowsOwnerWritePermission();
};

void PathsTest::databaseValueForSaving_data()
{
    QTest::addColumn<PathStyle>("style");
    QTest::addColumn<QString>("dir");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("expected");
    QTest::newRow("in dir") << Win << u"C:\\Tools"_s << u"C:\\Tools\\people.mdb"_s
                            << u"people.mdb"_s;
    // The folder is compared without regard to case, but what remains keeps its own spelling.
    QTest::newRow("below dir, other case")
        << Win << u"C:\\Tools"_s << u"C:\\TOOLS\\Data\\people.mdb"_s << u"Data\\people.mdb"_s;
    QTest::newRow("lower case") << Win << u"C:\\Tools"_s << u"c:\\tools\\data\\people.mdb"_s
                                << u"data\\people.mdb"_s;
    // C:\Tools is a prefix of C:\Tools2 as text only. A separator must follow the folder, or the
    // cut would leave 2\people.mdb.
    QTest::newRow("dir name prefix only")
        << Win << u"C:\\Tools"_s << u"C:\\Tools2\\people.mdb"_s << u"C:\\Tools2\\people.mdb"_s;
    QTest::newRow("other drive") << Win << u"C:\\Tools"_s << u"D:\\people.xls"_s
                                 << u"D:\\people.xls"_s;
    QTest::newRow("empty") << Win << u"C:\\Tools"_s << QString() << QString();
    // U+3000, the ideographic space, is trimmed like an ordinary blank.
    QTest::newRow("blanks trimmed")
        << Win << u"C:\\Tools"_s << u"  C:\\Tools\\people.mdb \u3000"_s << u"people.mdb"_s;
    QTest::newRow("blanks trimmed, outside")
        << Win << u"C:\\Tools"_s << u" D:\\a b.xls "_s << u"D:\\a b.xls"_s;
    QTest::newRow("bare name kept") << Win << u"C:\\Tools"_s << u"people.mdb"_s << u"people.mdb"_s;
    // The folder name does occur in the path, but not at its start, so nothing is cut.
    QTest::newRow("dir further in stays whole")
        << Win << u"C:\\Tools"_s << u"\\\\?\\C:\\Tools\\x.mdb"_s << u"\\\\?\\C:\\Tools\\x.mdb"_s;
    // The cut is made once. The remainder begins with the folder again and is still left as it is.
    QTest::newRow("dir twice, only the start goes")
        << Win << u"C:\\Tools"_s << u"C:\\Tools\\C:\\Tools\\x.mdb"_s << u"C:\\Tools\\x.mdb"_s;
    // The separator at the end of dir must not be counted twice, which would keep the path from
    // matching.
    QTest::newRow("dir with trailing separator")
        << Win << u"C:\\Tools\\"_s << u"C:\\Tools\\x.mdb"_s << u"x.mdb"_s;
    // No file name follows the folder, so the path stays whole instead of shrinking to an empty
    // value.
    QTest::newRow("the dir itself") << Win << u"C:\\Tools"_s << u"C:\\Tools"_s << u"C:\\Tools"_s;
    QTest::newRow("posix in dir") << Posix << u"/opt/app"_s << u"/opt/app/x.mdb"_s << u"x.mdb"_s;
    QTest::newRow("posix case matters")
        << Posix << u"/opt/app"_s << u"/opt/App/x.mdb"_s << u"/opt/App/x.mdb"_s;
    QTest::newRow("posix dir further in")
        << Posix << u"/opt/app"_s << u"/mnt/opt/app/x.mdb"_s << u"/mnt/opt/app/x.mdb"_s;
    QTest::newRow("posix below") << Posix << u"/opt/app"_s << u"/opt/app/data/x.csv"_s
                                 << u"data/x.csv"_s;
}

void PathsTest::databaseValueForSaving()
{
    QFETCH(PathStyle, style);
    QFETCH(QString, dir);
    QFETCH(QString, box);
    QFETCH(QString, expected);
    QCOMPARE(lumacard::databaseValueForSaving(box, dir, style), expected);
}

void PathsTest::savedValueResolvesBack_data()
{
    QTest::addColumn<PathStyle>("style");
    QTest::addColumn<QString>("dir");
    QTest::addColumn<QString>("path");
    QTest::newRow("win below") << Win << u"C:\\Tools"_s << u"C:\\Tools\\Data\\people.mdb"_s;
    QTest::newRow("win outside") << Win << u"D:\\people.xls"_s << u"D:\\people.xls"_s;
    QTest::newRow("win UNC") << Win << u"C:\\Tools"_s << u"\\\\server\\share\\people.mdb"_s;
    // C: has no separator of its own, so resolving must add one: people.mdb becomes C:\people.mdb,
    // not C:people.mdb.
    QTest::newRow("win drive root") << Win << u"C:"_s << u"C:\\people.mdb"_s;
    QTest::newRow("posix below") << Posix << u"/opt/app"_s << u"/opt/app/d/p.csv"_s;
    QTest::newRow("posix outside") << Posix << u"/opt/app"_s << u"/srv/p.csv"_s;
    // An empty dir leaves the separator alone as prefix. The leading slash must be there in the
    // end, whether or not saving removed it.
    QTest::newRow("posix root") << Posix << QString() << u"/srv/p.csv"_s;
}

void PathsTest::savedValueResolvesBack()
{
    QFETCH(PathStyle, style);
    QFETCH(QString, dir);
    QFETCH(QString, path);
    // The stored form is not checked here, only that it leads back to the same path; its exact
    // text is covered by databaseValueForSaving_data.
    const QString stored = lumacard::databaseValueForSaving(path, dir, style);
    QCOMPARE(lumacard::resolveDatabasePath(stored, dir, style), path);
}

void PathsTest::isFullPath_data()
{
    QTest::addColumn<PathStyle>("style");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("full");
    QTest::newRow("drive") << Win << u"C:\\x.mdb"_s << true;
    // Under Windows rules one colon at any position is enough, so this path is not joined to the
    // program folder.
    QTest::newRow("colon anywhere") << Win << u"data\\a:b"_s << true;
    QTest::newRow("UNC") << Win << u"\\\\srv\\share\\x.mdb"_s << true;
    QTest::newRow("relative") << Win << u"data\\staff.mdb"_s << false;
    QTest::newRow("bare") << Win << u"staff.mdb"_s << false;
    QTest::newRow("posix absolute") << Posix << u"/srv/x.mdb"_s << true;
    QTest::newRow("posix relative") << Posix << u"data/x.mdb"_s << false;
    QTest::newRow("posix colon is a name") << Posix << u"a:b"_s << false;
}

void PathsTest::isFullPath()
{
    QFETCH(PathStyle, style);
    QFETCH(QString, path);
    QFETCH(bool, full);
    QCOMPARE(lumacard::isFullPath(path, style), full);
}

void PathsTest::resolveDatabasePath_data()
{
    QTest::addColumn<PathStyle>("style");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("relative") << Win << u"data\\staff.mdb"_s << u"C:\\Tools\\data\\staff.mdb"_s;
    QTest::newRow("full") << Win << u"D:\\Data\\Staff.MDB"_s << u"D:\\Data\\Staff.MDB"_s;
    // An empty name stays empty; joining it would yield the program folder as if it were a
    // database.
    QTest::newRow("empty") << Win << QString() << QString();
    QTest::newRow("posix relative") << Posix << u"staff.dbf"_s << u"/opt/app/staff.dbf"_s;
    QTest::newRow("posix full") << Posix << u"/srv/staff.dbf"_s << u"/srv/staff.dbf"_s;
}

void PathsTest::resolveDatabasePath()
{
    QFETCH(PathStyle, style);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    // Rows carry only the name, so the folder is derived from the style and must agree with the
    // expected paths above.
    const QString dir = style == Win ? u"C:\\Tools"_s : u"/opt/app"_s;
    QCOMPARE(lumacard::resolveDatabasePath(name, dir, style), expected);
}

void PathsTest::kindOf_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("kind");
    QTest::newRow("upper") << u"D:\\Data\\Staff.MDB"_s << u"mdb"_s;
    QTest::newRow("last dot counts") << u"a.b.mdb"_s << u"mdb"_s;
    // The last dot of the whole path counts, separators or not, so a dot in a folder name yields
    // data\people as the kind.
    QTest::newRow("dot in folder") << u"C:\\old.data\\people"_s << u"data\\people"_s;
    QTest::newRow("no dot") << u"C:\\people"_s << QString();
    QTest::newRow("trailing dot") << u"people."_s << QString();
    QTest::newRow("xlsx") << u"E:\\x\\book.XLSX"_s << u"xlsx"_s;
}

void PathsTest::kindOf()
{
    QFETCH(QString, path);
    QFETCH(QString, kind);
    QCOMPARE(lumacard::kindOf(path), kind);
}

void PathsTest::splitFolderAndName_data()
{
    QTest::addColumn<PathStyle>("style");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    // The folder keeps its trailing separator, which is what allows folder and name to be joined
    // again without adding one.
    QTest::newRow("csv") << Win << u"E:\\list\\people.csv"_s << u"E:\\list\\"_s << u"people.csv"_s;
    QTest::newRow("dbf") << Win << u"E:\\db\\staff.dbf"_s << u"E:\\db\\"_s << u"staff.dbf"_s;
    // Windows style accepts both slashes as separators and returns them unconverted.
    QTest::newRow("forward slash on windows")
        << Win << u"E:/db/staff.dbf"_s << u"E:/db/"_s << u"staff.dbf"_s;
    QTest::newRow("mixed, last wins") << Win << u"E:\\a/b\\c.txt"_s << u"E:\\a/b\\"_s << u"c.txt"_s;
    QTest::newRow("no separator") << Win << u"staff.dbf"_s << QString() << u"staff.dbf"_s;
    QTest::newRow("posix") << Posix << u"/srv/list/p.csv"_s << u"/srv/list/"_s << u"p.csv"_s;
    QTest::newRow("posix backslash is a name")
        << Posix << u"/srv/a\\b.csv"_s << u"/srv/"_s << u"a\\b.csv"_s;
}

void PathsTest::splitFolderAndName()
{
    QFETCH(PathStyle, style);
    QFETCH(QString, path);
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QCOMPARE(lumacard::folderOf(path, style), folder);
    QCOMPARE(lumacard::fileNameOf(path, style), name);
    // Together with the two comparisons above, this shows that splitting loses no character and
    // adds none.
    QCOMPARE(folder + name, path);
}

void PathsTest::settingsFileBesideProgram()
{
    QCOMPARE(settingsFilePath(u"C:\\Tools"_s, Win), u"C:\\Tools\\lumacard.ini"_s);
    QCOMPARE(settingsFilePath(u"/opt/app"_s, Posix), u"/opt/app/lumacard.ini"_s);
    const QString dir = programDirectory();
    QCOMPARE(dir, QDir::toNativeSeparators(QCoreApplication::applicationDirPath()));
    // settingsFilePath puts the separator in itself, so a folder that already ended in one would
    // get it doubled.
    QVERIFY(!dir.endsWith(separator(nativePathStyle())));
    QVERIFY(lumacard::isFullPath(dir, nativePathStyle()));
}

void PathsTest::readOnlyFlagFollowsOwnerWritePermission()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"f.txt"_s);
    // The file does not exist yet: a missing file is not read-only, and there is no flag to clear,
    // so both calls give false.
    QVERIFY(!isReadOnly(path));
    QVERIFY(!clearReadOnly(path));
    QVERIFY(lumacard::testing::writeFile(path, {}));
    QVERIFY(!isReadOnly(path));
    // Leaves out every write permission, which is what makes isReadOnly turn true.
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadUser));
    QVERIFY(isReadOnly(path));
    QVERIFY(clearReadOnly(path));
    QVERIFY(!isReadOnly(path));
    // Clearing the flag must add the write permission without dropping the read permission set
    // before.
    QVERIFY(QFile::permissions(path) & QFileDevice::ReadOwner);
}

// Creates a QCoreApplication before the tests run, which applicationDirPath() depends on.
QTEST_GUILESS_MAIN(PathsTest)
#include "tst_paths.moc"
