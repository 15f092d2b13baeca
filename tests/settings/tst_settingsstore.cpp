/*
 * Runs loadSettings and saveSettings against real files and compares raw bytes as well as reloaded
 * values, so a reader and a writer that share a mistake still fail. Each test starts with an empty
 * temporary folder and the path m_ini inside it, puts there the file it needs, if any, and then
 * loads or saves. Most saves write sampleValues, and a reload has to give the same values back.
 * The tests of failed saves check the reported error and that the old file kept its bytes.
 */
#include "settings/filesafety.h"
#include "settings/gbk.h"
#include "settings/settingsstore.h"

#include "testfiles.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace lumacard;
using namespace lumacard::testing;

// addColumn and QFETCH carry values through Qt's metatype system, and this enum is the type of the
// error column in saveFailuresLeaveTheFileAlone. The macro has to stand outside any namespace,
// hence the full name.
Q_DECLARE_METATYPE(lumacard::SaveResult::Error)

namespace {

// Takes only text that GBK can hold: a refused encode has no value to return, and there is no
// fallback here.
QByteArray gb(const QString& text)
{
    return gbk::encode(text).value();
}

// Starts from the defaults, so keys not set here are saved with their default text. The changed
// values differ from those defaults, as 300.5 does from 300 and 16 from 14; a save that dropped
// one would show on reload.
SettingsValues sampleValues()
{
    SettingsValues values = defaultSettings();
    value(values, SettingKey::Logo) = u"考场 A"_s;
    value(values, SettingKey::DbName) = u"people.mdb"_s;
    value(values, SettingKey::PhotoWidth) = u"300.5"_s;
    value(values, SettingKey::SearchName1) = u"姓名"_s;
    value(values, SettingKey::Display1) = u"学号"_s;
    value(values, SettingKey::MarkField) = u"学号"_s;
    value(values, SettingKey::Algorithm) = u"16"_s;
    return values;
}

} // namespace

class SettingsStoreTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void noFileGivesDefaults();
    void pathThatIsAFolderGivesDefaults();
    void presentKeysAreRead();
    void newFileHasFixedOrderAndBytes();
    void otherProgramsLinesSurvive();
    void damagedFilesLoseNothing_data();
    void damagedFilesLoseNothing();
    void largeFileSurvives();
    void saveFailuresLeaveTheFileAlone_data();
    void saveFailuresLeaveTheFileAlone();
    void unencodableValueNamesItsKey();
    void unwritableFolderIsReported();
    void saveRemovesStaleTemporaryFiles();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_ini;
};

// QTest calls this slot before each test function and again before each data row. Assigning m_dir
// destroys the previous QTemporaryDir, which removes its folder, so no row sees files left by
// another. m_ini is only a path at this point.
void SettingsStoreTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_ini = m_dir->filePath(u"lumacard.ini"_s);
}

void SettingsStoreTest::noFileGivesDefaults()
{
    const SettingsValues values = loadSettings(m_ini);
    // A null and an empty QString compare equal, so this check asks for no text and does not tell
    // the two apart.
    QCOMPARE(value(values, SettingKey::Logo), QString());
    QCOMPARE(value(values, SettingKey::DbName), QString());
    QCOMPARE(value(values, SettingKey::PhotoWidth), u"300"_s);
    QCOMPARE(value(values, SettingKey::PhotoHeight), u"400"_s);
    QCOMPARE(value(values, SettingKey::VideoWidth), u"320"_s);
    QCOMPARE(value(values, SettingKey::VideoHeight), u"240"_s);
    QCOMPARE(value(values, SettingKey::MarkFromBottom), u"20"_s);
    QCOMPARE(value(values, SettingKey::MarkFromLeft), u"20"_s);
    QCOMPARE(value(values, SettingKey::MarkFontSize), u"20"_s);
    QCOMPARE(value(values, SettingKey::MarkFontColour), u"0"_s);
    QCOMPARE(value(values, SettingKey::MarkFontName), u"宋体"_s);
    QCOMPARE(value(values, SettingKey::MarkBackground), u"-16777216"_s);
    QCOMPARE(value(values, SettingKey::Algorithm), u"14"_s);
    QCOMPARE(value(values, SettingKey::Display10), QString());
    // Loading only reads: it must not create the missing file.
    QVERIFY(!QFile::exists(m_ini));
}

void SettingsStoreTest::pathThatIsAFolderGivesDefaults()
{
    // A folder takes the name of the settings file, so the path exists but cannot be read as a
    // file.
    QVERIFY(QDir(m_dir->path()).mkdir(u"lumacard.ini"_s));
    QCOMPARE(loadSettings(m_ini), defaultSettings());
}

void SettingsStoreTest::presentKeysAreRead()
{
    // One file mixes two encodings and two kinds of line end: the first part is GBK, the last two
    // lines are UTF-8, and the [search] lines end in a bare LF.
    QVERIFY(writeFile(m_ini, gb(u"[photo]\r\nphoto_width=\r\n照片字体大小=20.9\r\n标记字段=学号\r\n"
                                u"[search]\nsearchname2=姓名\n"_s) +
                                 u"[photo]\r\n照片字体名称=黑体\r\n"_s.toUtf8()));
    const SettingsValues values = loadSettings(m_ini);
    // A key that is present with nothing after the = reads as empty text. Only an absent key, such
    // as photo_height below, falls back to its default.
    QCOMPARE(value(values, SettingKey::PhotoWidth), QString());
    QCOMPARE(value(values, SettingKey::PhotoHeight), u"400"_s);
    QCOMPARE(value(values, SettingKey::MarkFontSize), u"20.9"_s);
    QCOMPARE(value(values, SettingKey::MarkField), u"学号"_s);
    QCOMPARE(value(values, SettingKey::SearchName2), u"姓名"_s);
    // UTF-8 names are other bytes than the GBK ones, and the section is a duplicate.
    QCOMPARE(value(values, SettingKey::MarkFontName), u"宋体"_s);
}

// With no old file to respect, the layout is fixed: sections and keys in this order, CRLF after
// each line, and empty values written out as in "searchname2=". A new key or a changed default
// therefore changes the expected bytes.
void SettingsStoreTest::newFileHasFixedOrderAndBytes()
{
    const SaveResult result = saveSettings(m_ini, sampleValues());
    QVERIFY2(result.ok(), qPrintable(result.detail));
    const QByteArray expected =
        gb(u"[reg]\r\nlogo=考场 A\r\n"
           u"[database]\r\ndbname=people.mdb\r\n"
           u"[photo]\r\nphoto_width=300.5\r\nphoto_height=400\r\n"
           u"video_width=320\r\nvideo_height=240\r\n标记字段=学号\r\n"
           u"照片标记距底端距离=20\r\n照片标记距左边距离=20\r\n照片字体大小=20\r\n"
           u"照片字体颜色=0\r\n照片字体名称=宋体\r\n照片文本背景颜色=-16777216\r\n"
           u"插值算法=16\r\n"
           u"[search]\r\nsearchname1=姓名\r\nsearchname2=\r\nsearchname3=\r\n"
           u"[display]\r\ndisplay1=学号\r\ndisplay2=\r\ndisplay3=\r\ndisplay4=\r\n"
           u"display5=\r\ndisplay6=\r\ndisplay7=\r\ndisplay8=\r\ndisplay9=\r\n"
           u"display10=\r\n"_s);
    QCOMPARE(readFile(m_ini), expected);
    QCOMPARE(loadSettings(m_ini), sampleValues());
}

void SettingsStoreTest::otherProgramsLinesSurvive()
{
    // The value of x is not valid GBK, so it survives only if untouched lines are copied as bytes
    // and not decoded and encoded again.
    const QByteArray before = "; written by hand\r\n[camera]\r\nport=3\r\n\r\n"
                              "[photo]\nPHOTO_WIDTH=1\nlens=wide\n\n[other]\r\nx=\xff\x81\r\n"_ba;
    QVERIFY(writeFile(m_ini, before));
    QVERIFY(saveSettings(m_ini, sampleValues()).ok());
    const QByteArray after = readFile(m_ini);
    // PHOTO_WIDTH=1 is found despite its capitals and only its value changes: the spelling and the
    // bare LF stay. Keys the section lacks, beginning with photo_height, go after lens=wide with
    // CRLF.
    QVERIFY2(after.startsWith("; written by hand\r\n[camera]\r\nport=3\r\n\r\n"
                              "[photo]\nPHOTO_WIDTH=300.5\nlens=wide\nphoto_height=400\r\n"_ba),
             after.constData());
    // The first CRLF ends the last key added to [photo], and the bare LF after it is the old blank
    // line, so additions go in before the blank line that closes a section. [reg] was not in the
    // file and follows its last line.
    QVERIFY(after.contains("\r\n\n[other]\r\nx=\xff\x81\r\n[reg]\r\n"_ba));
    QCOMPARE(loadSettings(m_ini), sampleValues());
}

void SettingsStoreTest::damagedFilesLoseNothing_data()
{
    QTest::addColumn<QByteArray>("file");
    // Each file holds the marker line "keep=\xfe\x01" somewhere that must survive.
    QTest::newRow("0 bytes") << QByteArray();
    QTest::newRow("BOM") << "\xef\xbb\xbf[reg]\r\nlogo=old\r\nkeep=\xfe\x01\r\n"_ba;
    // The _ba literal keeps its full length, so the zero bytes are part of the file. A QByteArray
    // built from a plain char pointer would end at the first one.
    QTest::newRow("NUL bytes")
        << "[photo]\r\nphoto_width=1\0junk\r\n\0\0\0\r\nkeep=\xfe\x01\r\n"_ba;
    // 0x81 opens a two-byte character but here stands right before a CR and before an =. A reader
    // that always took two bytes would swallow the line end or the sign.
    QTest::newRow("invalid GBK")
        << "[photo]\r\n\xff\xff=\x81\r\nphoto\x81=2\r\nkeep=\xfe\x01\r\n"_ba;
    QTest::newRow("CR only") << "[photo]\rphoto_width=1\rkeep=\xfe\x01\r"_ba;
    QTest::newRow("mixed line ends") << "[reg]\nlogo=1\r[photo]\r\nkeep=\xfe\x01\n\r"_ba;
    // Keys added after the marker need a line end first. Glued to it, they would leave the marker
    // findable, but the reload would miss the first of them.
    QTest::newRow("no final line end") << "[photo]\r\nkeep=\xfe\x01"_ba;
    QTest::newRow("lines without =") << "[photo]\r\njust text\r\nkeep=\xfe\x01\r\nmore text"_ba;
    QTest::newRow("[broken") << "[photo\r\nphoto_width=1\r\nkeep=\xfe\x01\r\n"_ba;
    // The test sets no rule for which duplicate counts, only that a load after the save returns
    // the saved values and not a leftover 1, 2 or 3.
    QTest::newRow("duplicate sections and keys")
        << "[photo]\r\nphoto_width=1\r\nphoto_width=2\r\n"
           "[photo]\r\nphoto_width=3\r\nkeep=\xfe\x01\r\n"_ba;
    QTest::newRow("keys without section") << "keep=\xfe\x01\r\nlogo=x\r\n"_ba;
}

void SettingsStoreTest::damagedFilesLoseNothing()
{
    QFETCH(QByteArray, file);
    QVERIFY(writeFile(m_ini, file));
    // The result is dropped on purpose: damaged input only has to be read without a crash, and
    // what it yields is left open.
    loadSettings(m_ini);
    QVERIFY(saveSettings(m_ini, sampleValues()).ok());
    const QByteArray after = readFile(m_ini);
    // The row with 0 bytes has no marker to look for.
    if (!file.isEmpty())
        QVERIFY(after.contains("keep=\xfe\x01"_ba));
    QCOMPARE(loadSettings(m_ini), sampleValues());
    // A second save finds every key it wrote: nothing is added twice.
    QVERIFY(saveSettings(m_ini, sampleValues()).ok());
    QCOMPARE(readFile(m_ini), after);
}

void SettingsStoreTest::largeFileSurvives()
{
    QByteArray file = "[camera]\r\n"_ba;
    // Each line is 38 bytes in GBK, so the loop adds about 1.38 million lines to reach 50 MiB. The
    // tab, semicolons and extra = signs are there to be carried through unchanged.
    const QByteArray filler = gb(u"记录=0123456789 abcdefghij 照片\t;;==\r\n"_s);
    while (file.size() < qsizetype(50) * 1024 * 1024)
        file += filler;
    file += "[photo]\r\nphoto_width=640\r\n"_ba;
    QVERIFY(writeFile(m_ini, file));
    // The key stands behind all the filler, so it is found only if the whole file is read.
    QCOMPARE(value(loadSettings(m_ini), SettingKey::PhotoWidth), u"640"_s);

    QVERIFY(saveSettings(m_ini, sampleValues()).ok());
    const QByteArray after = readFile(m_ini);
    // The last 5 bytes are "640" and CRLF. Everything before them, up to and including
    // "photo_width=", must be the same after the save.
    QVERIFY(after.startsWith(file.first(file.size() - 5)));
    QCOMPARE(loadSettings(m_ini), sampleValues());
}

void SettingsStoreTest::saveFailuresLeaveTheFileAlone_data()
{
    QTest::addColumn<QString>("relativePath");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<SaveResult::Error>("error");
    QTest::newRow("read-only file") << u"lumacard.ini"_s << true << SaveResult::Error::ReadOnlyFile;
    QTest::newRow("folder missing")
        << u"missing/lumacard.ini"_s << false << SaveResult::Error::FolderMissing;
    QTest::newRow("path is a folder") << u"folder.ini"_s << false << SaveResult::Error::NotAFile;
}

void SettingsStoreTest::saveFailuresLeaveTheFileAlone()
{
    QFETCH(QString, relativePath);
    QFETCH(bool, readOnly);
    QFETCH(SaveResult::Error, error);
    // Made for each row, not just the one that saves to it, so that the folder listing at the end
    // is the same for all rows.
    QVERIFY(QDir(m_dir->path()).mkdir(u"folder.ini"_s));
    const QByteArray before = "[reg]\r\nlogo=old\r\n"_ba;
    QVERIFY(writeFile(m_ini, before));
    if (readOnly)
        QVERIFY(QFile::setPermissions(m_ini, QFileDevice::ReadOwner | QFileDevice::ReadGroup));

    const QString path = m_dir->filePath(relativePath);
    const SaveResult result = saveSettings(path, sampleValues());
    QCOMPARE(result.error, error);
    QVERIFY(!result.ok());
    QCOMPARE(readFile(m_ini), before);
    // A failed save must not lift the write protection either.
    if (readOnly)
        QVERIFY(isReadOnly(m_ini));
    // The exact listing shows that no temporary file stayed behind and that the missing folder was
    // not created.
    QCOMPARE(entries(m_dir->path()), QStringList({u"folder.ini"_s, u"lumacard.ini"_s}));
}

void SettingsStoreTest::unencodableValueNamesItsKey()
{
    const QByteArray before = "[reg]\r\nlogo=old\r\n"_ba;
    QVERIFY(writeFile(m_ini, before));
    SettingsValues values = sampleValues();
    // GBK has no Hangul. Display4 is in the last section, so a save that wrote keys as it went
    // would already have changed the file when it met this value.
    value(values, SettingKey::Display4) = u"이름"_s;
    const SaveResult result = saveSettings(m_ini, values);
    QCOMPARE(result.error, SaveResult::Error::Unencodable);
    QCOMPARE(result.key, SettingKey::Display4);
    QCOMPARE(readFile(m_ini), before);

    // Second case: with no file to begin with, the refused save must not leave a new one.
    QVERIFY(QFile::remove(m_ini));
    QCOMPARE(saveSettings(m_ini, values).error, SaveResult::Error::Unencodable);
    QVERIFY(!QFile::exists(m_ini));
}

void SettingsStoreTest::unwritableFolderIsReported()
{
#ifndef Q_OS_UNIX
    QSKIP("folder permissions are POSIX modes here");
#endif
    const QByteArray before = "[reg]\r\nlogo=old\r\n"_ba;
    QVERIFY(writeFile(m_ini, before));
    // Opens the file itself to other users, so that the folder is the only thing that can stop the
    // save, also when it runs as another user.
    QVERIFY(QFile::setPermissions(m_ini, QFile::permissions(m_ini) | QFileDevice::WriteOther |
                                             QFileDevice::ReadOther));
    const auto readOnlyFolder = QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                QFileDevice::ReadOther | QFileDevice::ExeOther;
    QVERIFY(QFile::setPermissions(m_dir->path(), readOnlyFolder));

    const auto save = [&] { return int(saveSettings(m_ini, sampleValues()).error); };
    // Root is not held back by permission bits and the save would succeed, so under root it is run
    // as another user.
    const int error = runningAsRoot() ? runAsNobody(save) : save();
    // Write permission comes back before the first check, because a failing QCOMPARE returns at
    // once and QTemporaryDir could not delete the file from a read-only folder.
    QVERIFY(QFile::setPermissions(m_dir->path(), readOnlyFolder | QFileDevice::WriteOwner));
    QCOMPARE(error, int(SaveResult::Error::FolderNotWritable));
    QCOMPARE(readFile(m_ini), before);
}

void SettingsStoreTest::saveRemovesStaleTemporaryFiles()
{
    const QString stale = m_ini + u".0123abcd.lumacard-tmp"_s;
    const QString young = m_ini + u".4567cdef.lumacard-tmp"_s;
    QVERIFY(writeFile(stale, "[reg]\r\nlogo=left by a killed save\r\n"_ba));
    // Age decides between the two leftovers: this one is made older and has to go, while the fresh
    // one may belong to a save still running and has to stay.
    QVERIFY(makeOlder(stale, 120));
    QVERIFY(writeFile(young, "[reg]\r\nlogo=another save at work\r\n"_ba));
    QVERIFY(saveSettings(m_ini, sampleValues()).ok());
    QCOMPARE(loadSettings(m_ini), sampleValues());
    QCOMPARE(entries(m_dir->path()),
             QStringList({u"lumacard.ini"_s, u"lumacard.ini.4567cdef.lumacard-tmp"_s}));
}

// Starts a QCoreApplication only, so no display is needed. The .moc include that follows is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(SettingsStoreTest)
#include "tst_settingsstore.moc"
