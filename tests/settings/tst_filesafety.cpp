/*
 * Checks how a settings file is replaced through a temporary file beside it, and which leftover
 * temporary files are cleared away. Every test starts in an empty folder of its own and judges the
 * outcome by listing that folder and reading the files back. The replacement tests go through
 * open, write and commit, and look at the target before and after the commit. The clearing tests
 * put one entry beside the settings file and shift the time passed in, so nothing has to wait for
 * a file to age.
 */
#include "settings/filesafety.h"

#include "testfiles.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace lumacard;
using namespace lumacard::testing;

namespace {

enum class Entry { File, Folder, SymbolicLink };

// The form of a temporary name: the target's file name, a dot, eight lower-case hexadecimal digits
// and the ending. Most names in the clearing test differ from this in one point.
const QString kOurs = u"lumacard.ini.0123abcd.lumacard-tmp"_s;

} // namespace

// Lets Entry be a column type of the test data.
Q_DECLARE_METATYPE(Entry)

class FileSafetyTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void onlyOurStaleTemporaryFilesGo_data();
    void onlyOurStaleTemporaryFilesGo();
    void replacementTakesThePlaceWhole();
    void replacementOfALinkReplacesWhatItLeadsTo();
    void otherFailureGivesTheSystemsText();

private:
    // Owns the folder of the current test. Replacing or destroying it deletes the folder with all
    // that is in it.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_ini;
};

// Qt Test calls this before each test function and again before each data row, so no entry is left
// over from an earlier case. The settings file is only named here; tests that need it write it.
void FileSafetyTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_ini = m_dir->filePath(u"lumacard.ini"_s);
}

// The age limit lies between the two ages used, 50 and 120 seconds. Apart from the 50-second case,
// everything that must stay is given 120 seconds, so its name or kind has to save it and not its
// age.
void FileSafetyTest::onlyOurStaleTemporaryFilesGo_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Entry>("entry");
    QTest::addColumn<int>("ageSeconds");
    QTest::addColumn<bool>("removed");
    QTest::newRow("ours, two minutes old") << kOurs << Entry::File << 120 << true;
    QTest::newRow("ours, 50 seconds old") << kOurs << Entry::File << 50 << false;
    QTest::newRow("a folder of our name") << kOurs << Entry::Folder << 120 << false;
#ifndef Q_OS_WIN
    QTest::newRow("a link of our name") << kOurs << Entry::SymbolicLink << 120 << false;
#endif
    QTest::newRow("another file's")
        << u"other.ini.0123abcd.lumacard-tmp"_s << Entry::File << 120 << false;
    QTest::newRow("a longer name ending in ours")
        << u"old-lumacard.ini.0123abcd.lumacard-tmp"_s << Entry::File << 120 << false;
    QTest::newRow("the name in other letter case")
        << u"LUMACARD.INI.0123abcd.lumacard-tmp"_s << Entry::File << 120 << false;
    QTest::newRow("Qt's temporary name") << u"lumacard.ini.AbC123"_s << Entry::File << 120 << false;
    QTest::newRow("a user's copy") << u"lumacard.ini.backup"_s << Entry::File << 120 << false;
    QTest::newRow("upper-case digits")
        << u"lumacard.ini.0123ABCD.lumacard-tmp"_s << Entry::File << 120 << false;
    QTest::newRow("seven digits") << u"lumacard.ini.0123abc.lumacard-tmp"_s << Entry::File << 120
                                  << false;
    QTest::newRow("nine digits") << u"lumacard.ini.0123abcde.lumacard-tmp"_s << Entry::File << 120
                                 << false;
    QTest::newRow("no dot before the digits")
        << u"lumacard.ini-0123abcd.lumacard-tmp"_s << Entry::File << 120 << false;
    QTest::newRow("a table's extension after ours")
        << kOurs + u".csv"_s << Entry::File << 120 << false;
    QTest::newRow("another ending")
        << u"lumacard.ini.0123abcd.tmp"_s << Entry::File << 120 << false;
}

void FileSafetyTest::onlyOurStaleTemporaryFilesGo()
{
    QFETCH(QString, name);
    QFETCH(Entry, entry);
    QFETCH(int, ageSeconds);
    QFETCH(bool, removed);
    QVERIFY(writeFile(m_ini, "[reg]\r\n"_ba));
    const QString path = m_dir->filePath(name);
    switch (entry) {
    case Entry::File:
        QVERIFY(writeFile(path, "new text"_ba));
        break;
    case Entry::Folder:
        QVERIFY(QDir(m_dir->path()).mkdir(name));
        break;
    // The link leads to an existing file, so both the link and that file are in the listing and
    // must still be there afterwards.
    case Entry::SymbolicLink:
        QVERIFY(writeFile(m_dir->filePath(u"elsewhere"_s), "a user's file"_ba));
        QVERIFY(QFile::link(m_dir->filePath(u"elsewhere"_s), path));
        break;
    }
    const QStringList before = entries(m_dir->path());

    // The file has just been written; passing a current time that lies ageSeconds ahead makes it
    // look that old.
    removeStaleTemporaryFiles(m_ini, QDateTime::currentDateTime().addSecs(ageSeconds));
    // Comparing the whole listing also shows that nothing else was removed or added.
    QStringList expected = before;
    if (removed)
        expected.removeOne(name);
    QCOMPARE(entries(m_dir->path()), expected);
    QCOMPARE(readFile(m_ini), "[reg]\r\n"_ba);
}

void FileSafetyTest::replacementTakesThePlaceWhole()
{
    QVERIFY(writeFile(m_ini, "old"_ba));
    {
        ReplacementFile out(m_ini);
        QVERIFY(out.open());
        const QStringList during = entries(m_dir->path());
        // The old file and the temporary one. The check of the last entry relies on the listing
        // being sorted: "lumacard.ini" comes before any longer name that starts with it.
        QCOMPARE(during.size(), 2);
        QVERIFY2(isTemporaryNameOf(during.constLast(), u"lumacard.ini"), qPrintable(during.last()));
        QVERIFY(out.write("new "_ba));
        QVERIFY(out.write("text"_ba));
        // Until the commit a reader of the settings still sees the complete old text.
        QCOMPARE(readFile(m_ini), "old"_ba);
        QVERIFY(out.commit());
    }
    QCOMPARE(readFile(m_ini), "new text"_ba);
    QCOMPARE(entries(m_dir->path()), QStringList{u"lumacard.ini"_s});

    // Not committed: the temporary file goes with the object.
    {
        ReplacementFile out(m_ini);
        QVERIFY(out.open());
        QVERIFY(out.write("lost"_ba));
    }
    QCOMPARE(readFile(m_ini), "new text"_ba);
    QCOMPARE(entries(m_dir->path()), QStringList{u"lumacard.ini"_s});
}

void FileSafetyTest::replacementOfALinkReplacesWhatItLeadsTo()
{
#ifdef Q_OS_WIN
    QSKIP("QFile::link makes a shortcut on Windows, not a symbolic link");
#endif
    // After the commit the link must still be a link to this file, and the new text must be in the
    // file. Renaming the temporary file over the link would leave "old" here and turn lumacard.ini
    // into a plain file.
    const QString real = m_dir->filePath(u"real.ini"_s);
    QVERIFY(writeFile(real, "old"_ba));
    QVERIFY(QFile::link(real, m_ini));
    ReplacementFile out(m_ini);
    QVERIFY(out.open() && out.write("new"_ba) && out.commit());
    QCOMPARE(QFileInfo(m_ini).symLinkTarget(), real);
    QCOMPARE(readFile(real), "new"_ba);
    QCOMPARE(entries(m_dir->path()), QStringList({u"lumacard.ini"_s, u"real.ini"_s}));
}

// The folder "missing" does not exist, so no temporary file can be made and open fails. Later
// calls of write and commit return false and keep the kind of the first failure.
void FileSafetyTest::otherFailureGivesTheSystemsText()
{
    ReplacementFile out(m_dir->filePath(u"missing/lumacard.ini"_s));
    QVERIFY(!out.open());
    QCOMPARE(out.failure().kind, FileFailure::Kind::Other);
    QVERIFY(!out.failure().systemText.isEmpty());
    QVERIFY2(!out.failure().systemText.contains(u"Unknown error"_s, Qt::CaseInsensitive),
             qPrintable(out.failure().systemText));
    QVERIFY(!out.write("text"_ba));
    QVERIFY(!out.commit());
    QCOMPARE(out.failure().kind, FileFailure::Kind::Other);
    // The failed attempt leaves nothing behind and does not create the missing folder.
    QCOMPARE(entries(m_dir->path()), QStringList());
}

QTEST_GUILESS_MAIN(FileSafetyTest)
#include "tst_filesafety.moc"
