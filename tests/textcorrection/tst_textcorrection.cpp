/*
 * Checks correctTextFile() and encodingToConvert() on real files: tabs turned into commas, Unicode
 * text turned into GBK, and the original kept when the work is cancelled or fails. Each test
 * writes people.csv or a file like it into a fresh folder, runs the correction and compares the
 * outcome, the bytes and often the folder's listing, where a leftover temporary file would show.
 * CorrectionIo is the way in for the tests: it sets the chunk size, replaces the writing, cancels
 * and listens to the progress. Functions ending in _data supply the rows for the test of the same
 * name.
 */
#include "datasource/textcorrection.h"
#include "settings/filesafety.h"
#include "settings/gbk.h"

#include "testfiles.h"

#include <QScopeGuard>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace lumacard;
using namespace lumacard::testing;
using readers::TextEncoding;

namespace {

QByteArray fixture(const QString& name)
{
    // A fixture that cannot be read comes back as "<unreadable>" and shows up as a failed
    // comparison later, not here.
    return readFile(QStringLiteral(LUMACARD_TEST_DATA "/text/") + name);
}

QByteArray gbkOf(const QString& text)
{
    // The text must fit into GBK, since value() is taken without a check.
    return gbk::encode(text).value();
}

QByteArray utf16(const QString& text, bool bigEndian)
{
    // The encoder writes no byte order mark by itself, so rows that want one put U+FEFF at the
    // start of their text.
    QStringEncoder encoder(bigEndian ? QStringConverter::Utf16BE : QStringConverter::Utf16LE);
    return encoder.encode(text);
}

// The tabs of GBK text as bytes: no GBK character holds a 0x09 byte.
QByteArray withCommas(QByteArray gbkBytes)
{
    return gbkBytes.replace('\t', ',');
}

// "character row field" of each.
QStringList described(const QList<readers::UnencodableCharacter>& characters)
{
    QStringList lines;
    // The header counts as row 1, so a character in the first line under it is given as "😀 2 姓名".
    for (const readers::UnencodableCharacter& c : characters)
        lines << u"%1 %2 %3"_s.arg(c.character).arg(c.row).arg(c.field);
    return lines;
}

// Small chunks cut characters, surrogate pairs and UTF-16 code units at every place.
QList<qint64> chunkSizesFor(const QByteArray& bytes)
{
    // Larger inputs run at the default size alone, as going through megabytes in steps of a few
    // bytes would take too long.
    if (bytes.size() > 4096)
        return {CorrectionIo{}.chunkSize};
    return {1, 2, 3, 5, CorrectionIo{}.chunkSize};
}

} // namespace

// Qt Test finds the private slots by name and runs init() before every test function, and again
// before each data row. No row sees the files of the one before.
class TextCorrectionTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void tabsBecomeCommas_data();
    void tabsBecomeCommas();
    void callbacksSurroundTheWork();
    void readOnlyFileIsClearedAndCorrected();
    void unclearableReadOnlyFileIsLeftAlone();
    void writeFailureHalfwayKeepsTheOriginal();
    void nearlyFullDiskFailsAsFull();
    void staleTemporaryFilesGoFirst();
    void cancelHalfwayKeepsTheOriginal_data();
    void cancelHalfwayKeepsTheOriginal();
    void progressCountsTheBytesOfEachPass();
    void permissionsAreKept();
    void missingOrFolderPathFails();
    void unicodeTextBecomesGbk_data();
    void unicodeTextBecomesGbk();
    void tabsOfUnicodeText_data();
    void tabsOfUnicodeText();
    void nothingToConvert_data();
    void nothingToConvert();
    void unencodableCharactersKeepTheFile_data();
    void unencodableCharactersKeepTheFile();
    void conversionKeepsTheOriginalOnCancelOrFailure_data();
    void conversionKeepsTheOriginalOnCancelOrFailure();

private:
    // Replacing the pointer destroys the previous QTemporaryDir, which removes its folder with all
    // files in it.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_file;
};

void TextCorrectionTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Only the path is set here. The file does not exist until a test writes it, which
    // missingOrFolderPathFails() relies on.
    m_file = m_dir->filePath(u"people.csv"_s);
}

void TextCorrectionTest::tabsBecomeCommas_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("one tab") << "a\tb\r\n"_ba
                             << "a,b\r\n"_ba;
    QTest::newRow("two tabs") << "a\t\tb"_ba
                              << "a,,b"_ba;
    QTest::newRow("no tab") << "a b;c\r\n\"x\"\n"_ba
                            << "a b;c\r\n\"x\"\n"_ba;
    QTest::newRow("empty") << QByteArray() << QByteArray();
    // The replacement knows nothing of fields: the two fields "a,1" and "b" become three, and no
    // quotes are put around the first.
    QTest::newRow("commas stay, no quoting") << "a,1\tb\r\n"_ba
                                             << "a,1,b\r\n"_ba;
    // In chunks of 3 bytes these seven tabs are cut into 3, 3 and 1, so tabs stand at the start
    // and at the end of a chunk.
    QTest::newRow("only tabs") << "\t\t\t\t\t\t\t"_ba
                               << ",,,,,,,"_ba;
    // The literal keeps its length, so the NUL is content and not an end. The last tab follows
    // 0x81, which could begin a GBK character, and is replaced all the same.
    QTest::newRow("NUL and high bytes") << "\0\t\xff\t\x81\x09"_ba
                                        << "\0,\xff,\x81,"_ba;
    QTest::newRow("GBK text") << gbk::encode(u"姓名\t学号\t备注\r\n张三\t001\t\r\n"_s).value()
                              << gbk::encode(u"姓名,学号,备注\r\n张三,001,\r\n"_s).value();
}

void TextCorrectionTest::tabsBecomeCommas()
{
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    // Small chunks put tabs on chunk borders.
    for (qint64 chunkSize : {qint64(1), qint64(3), CorrectionIo{}.chunkSize}) {
        // Written anew for each chunk size, because the pass before has already replaced the tabs.
        QVERIFY(writeFile(m_file, before));
        CorrectionIo io;
        io.chunkSize = chunkSize;
        QCOMPARE(correctTextFile(m_file, {}, {}, io), CorrectionOutcome::Corrected);
        QCOMPARE(readFile(m_file), after);
        // The listing includes hidden files, so it also proves that no temporary file is left
        // behind.
        QCOMPARE(entries(m_dir->path()), QStringList{u"people.csv"_s});
    }
}

void TextCorrectionTest::callbacksSurroundTheWork()
{
    QVERIFY(writeFile(m_file, "a\tb"_ba));
    QStringList events;
    // Each callback reads the file itself. The first must still find the tab, the second the
    // comma, so the new content is in place under the file's own name before the second one runs.
    const auto outcome = correctTextFile(
        m_file, [&] { events << u"before:"_s + QString::fromLatin1(readFile(m_file)); },
        [&] { events << u"after:"_s + QString::fromLatin1(readFile(m_file)); });
    QCOMPARE(outcome, CorrectionOutcome::Corrected);
    QCOMPARE(events, QStringList({u"before:a\tb"_s, u"after:a,b"_s}));
}

void TextCorrectionTest::readOnlyFileIsClearedAndCorrected()
{
    QVERIFY(writeFile(m_file, "a\tb\r\n"_ba));
    QVERIFY(QFile::setPermissions(m_file, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    QVERIFY(isReadOnly(m_file));
    QCOMPARE(correctTextFile(m_file), CorrectionOutcome::Corrected);
    QCOMPARE(readFile(m_file), "a,b\r\n"_ba);
    // The read-only state is cleared for good: it is not put back after the correction.
    QVERIFY(!isReadOnly(m_file));
}

void TextCorrectionTest::unclearableReadOnlyFileIsLeftAlone()
{
#ifdef Q_OS_WIN
    QSKIP("needs a file whose attributes this user may not change, which takes an access "
          "control list that Wine does not enforce");
#endif
    // The test needs root to make a file that another user then cannot change. Any other user
    // skips it.
    if (!runningAsRoot())
        QSKIP("needs a read-only file owned by another user");
    // As root, make the file root's and try as an unprivileged user, who may not change its mode.
    const QByteArray before = "a\tb\r\n"_ba;
    QVERIFY(writeFile(m_file, before));
    QVERIFY(QFile::setPermissions(m_file, QFileDevice::ReadOwner | QFileDevice::ReadOther));
    // Others may now enter the folder and create files in it, so a refusal can only come from the
    // file's own mode and not from the folder.
    QVERIFY(QFile::setPermissions(m_dir->path(),
                                  QFile::permissions(m_dir->path()) | QFileDevice::ExeOther |
                                      QFileDevice::ReadOther | QFileDevice::WriteOther));
    // The work runs in a forked child, whose variables are copies. The exit status is the only way
    // back, so a callback that ran is told as 100 in place of the outcome.
    const int result = runAsNobody([&] {
        bool ranCallback = false;
        const auto outcome = correctTextFile(
            m_file, [&] { ranCallback = true; }, [&] { ranCallback = true; });
        return ranCallback ? 100 : int(outcome);
    });
    QCOMPARE(result, int(CorrectionOutcome::StillReadOnly));
    QCOMPARE(readFile(m_file), before);
    QVERIFY(isReadOnly(m_file));
}

void TextCorrectionTest::writeFailureHalfwayKeepsTheOriginal()
{
    QByteArray before;
    for (int i = 0; i < 100; ++i)
        before += "field\tvalue\r\n"_ba;
    QVERIFY(writeFile(m_file, before));
    qint64 written = 0;
    CorrectionIo io;
    io.chunkSize = 64;
    io.writeChunk = [&](ReplacementFile& out, QByteArrayView chunk) {
        // The file has 100 rows of 13 bytes, 1300 in all, and the limit is 650. Ten chunks of 64
        // bytes go through, 640 in total; the eleventh would make 704, so half of it is written
        // and the write then fails.
        if (written + chunk.size() > before.size() / 2) {
            out.write(chunk.first(chunk.size() / 2));
            return false;
        }
        if (!out.write(chunk))
            return false;
        written += chunk.size();
        return true;
    };
    bool afterRan = false;
    QCOMPARE(correctTextFile(
                 m_file, {}, [&] { afterRan = true; }, io),
             CorrectionOutcome::Failed);
    // The second callback runs after a failure too, so a caller can undo there what the first one
    // did.
    QVERIFY(afterRan);
    // Proves that the failure came in the middle of the writing and not before it.
    QVERIFY(written > 0);
    QCOMPARE(readFile(m_file), before);
    QCOMPARE(entries(m_dir->path()), QStringList{u"people.csv"_s});
}

void TextCorrectionTest::nearlyFullDiskFailsAsFull()
{
    const QByteArray before = "a\tb\r\n"_ba.repeated(4000); // 20,000 bytes in one chunk
    QVERIFY(writeFile(m_file, before));
    FileFailure failure;
    CorrectionIo io;
    io.failure = &failure;
    setDiskSpaceForTesting(8192); // the write is cut short there, the next one fails
    // A failing QCOMPARE returns from the function at once. The guard lifts the limit on that way
    // out as well, or the tests that follow would run into it.
    const auto unlimited = qScopeGuard([] { setDiskSpaceForTesting(-1); });
    QCOMPARE(correctTextFile(m_file, {}, {}, io), CorrectionOutcome::Failed);
    QCOMPARE(failure.kind, FileFailure::Kind::DiskFull);
    QVERIFY(!failure.systemText.isEmpty());
    QCOMPARE(readFile(m_file), before);
    QCOMPARE(entries(m_dir->path()), QStringList{u"people.csv"_s});
}

void TextCorrectionTest::staleTemporaryFilesGoFirst()
{
    QVERIFY(writeFile(m_file, "a,b\r\n"_ba)); // no tab: nothing is written
    const QString stale = m_file + u".0123abcd.lumacard-tmp"_s;
    const QString young = m_file + u".4567cdef.lumacard-tmp"_s;
    const QString anotherFiles = m_dir->filePath(u"other.csv.0123abcd.lumacard-tmp"_s);
    for (const QString& path : {stale, young, anotherFiles})
        QVERIFY(writeFile(path, "a,b\r\n"_ba));
    // The age decides: 120 seconds is old enough to be removed, while the file written just now
    // stays, as another run might still be using it. The third file is just as old but belongs to
    // other.csv, so correcting people.csv must not touch it.
    QVERIFY(makeOlder(stale, 120));
    QVERIFY(makeOlder(anotherFiles, 120));
    QCOMPARE(correctTextFile(m_file), CorrectionOutcome::Corrected);
    QCOMPARE(entries(m_dir->path()),
             QStringList({u"other.csv.0123abcd.lumacard-tmp"_s, u"people.csv"_s,
                          u"people.csv.4567cdef.lumacard-tmp"_s}));
}

void TextCorrectionTest::cancelHalfwayKeepsTheOriginal_data()
{
    QTest::addColumn<bool>("tabAtTheEnd"); // the look for a tab then reads the whole file
    QTest::newRow("while rewriting") << false;
    QTest::newRow("while looking for a tab") << true;
}

void TextCorrectionTest::cancelHalfwayKeepsTheOriginal()
{
    QFETCH(bool, tabAtTheEnd);
    // 32 MiB of rows in 1 MiB chunks, every byte value but the tab in it.
    QByteArray row;
    // Without tabAtTheEnd each 256-byte row holds a tab, so the first chunk already ends the
    // search. With it the tab's place is taken by a semicolon, and the only tab is the one added
    // after the last row.
    for (int b = 0; b < 256; ++b)
        row += b == '\t' ? (tabAtTheEnd ? ';' : '\t') : char(b);
    QByteArray before;
    before.reserve(32 << 20);
    while (before.size() < (32 << 20))
        before += row;
    if (tabAtTheEnd)
        before += '\t';
    QVERIFY(writeFile(m_file, before));

    CancelFlag cancel;
    qint64 cancelledAt = 0;
    qint64 written = 0;
    CorrectionIo io;
    io.writeChunk = [&](ReplacementFile& out, QByteArrayView chunk) {
        if (!out.write(chunk))
            return false;
        written += chunk.size();
        return true;
    };
    io.control.cancel = &cancel;
    io.control.progress = [&](const ReadingProgress& step) {
        // Keeps the first step at or past the middle, 16 MiB with chunks of 1 MiB. Without the
        // second condition a later step could overwrite cancelledAt.
        if (step.done >= step.total / 2 && !cancel.isCancelled()) {
            cancelledAt = step.done;
            cancel.cancel();
        }
    };
    bool afterRan = false;
    QCOMPARE(correctTextFile(
                 m_file, {}, [&] { afterRan = true; }, io),
             CorrectionOutcome::Cancelled);
    QVERIFY(afterRan);
    QVERIFY(cancelledAt >= before.size() / 2 && cancelledAt < before.size());
    // While rewriting, the replacement was half written when the cancel came.
    QCOMPARE(written, tabAtTheEnd ? 0 : cancelledAt);
    QVERIFY(readFile(m_file) == before);
    QCOMPARE(entries(m_dir->path()), QStringList{u"people.csv"_s});
}

void TextCorrectionTest::progressCountsTheBytesOfEachPass()
{
    const QByteArray before = "a\tb\r\n"_ba.repeated(1000); // 5000 bytes, a tab at once
    QVERIFY(writeFile(m_file, before));
    QList<ReadingProgress> steps;
    CorrectionIo io;
    io.chunkSize = 2048;
    io.control.progress = [&](const ReadingProgress& step) { steps << step; };
    QCOMPARE(correctTextFile(m_file, {}, {}, io), CorrectionOutcome::Corrected);
    QList<qint64> done;
    for (const ReadingProgress& step : steps) {
        // Each pass counts against the size of the file, so done starts again with the second pass
        // and does not add up over both.
        QCOMPARE(step.total, before.size());
        done << step.done;
    }
    // The look for a tab stops at the first chunk; the rewriting goes through the file.
    QCOMPARE(done, (QList<qint64>{2048, 2048, 4096, 5000}));
}

void TextCorrectionTest::permissionsAreKept()
{
    QVERIFY(writeFile(m_file, "a\tb"_ba));
    const auto mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    QVERIFY(QFile::setPermissions(m_file, mode));
    // Read back from the file and not taken from mode, because Qt also reports the flags for the
    // current user, which mode does not name.
    const auto expected = QFile::permissions(m_file);
    QCOMPARE(correctTextFile(m_file), CorrectionOutcome::Corrected);
    QCOMPARE(readFile(m_file), "a,b"_ba);
    QCOMPARE(QFile::permissions(m_file), expected);
}

void TextCorrectionTest::missingOrFolderPathFails()
{
    int afterRuns = 0;
    const auto countAfter = [&] { ++afterRuns; };
    // Nothing has been written at m_file yet, so this is the missing file.
    QCOMPARE(correctTextFile(m_file, {}, countAfter), CorrectionOutcome::Failed);
    QVERIFY(QDir(m_dir->path()).mkdir(u"folder.csv"_s));
    QCOMPARE(correctTextFile(m_dir->filePath(u"folder.csv"_s), {}, countAfter),
             CorrectionOutcome::Failed);
    // The second callback runs even when there was no file to correct. The listing below shows
    // that the attempt did not create one.
    QCOMPARE(afterRuns, 2);
    QCOMPARE(entries(m_dir->path()), QStringList{u"folder.csv"_s});
}

void TextCorrectionTest::unicodeTextBecomesGbk_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<bool>("tabsToCommas");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<TextEncoding>("encoding");
    const QByteArray pupils = fixture(u"gen_class_gbk.csv"_s);
    const QByteArray marks = fixture(u"gen_marks_gbk.txt"_s);
    // The rows for pupils expect the same GBK bytes with and without a mark in the source, so the
    // mark must be dropped and not converted.
    QTest::newRow("UTF-8 with a mark, as Excel saves it")
        << fixture(u"gen_class_utf8bom.csv"_s) << true << pupils << TextEncoding::Utf8;
    QTest::newRow("UTF-8 without a mark")
        << fixture(u"gen_class_utf8.csv"_s) << true << pupils << TextEncoding::Utf8;
    QTest::newRow("UTF-16 LE, tabs kept")
        << fixture(u"gen_marks_utf16le.txt"_s) << false << marks << TextEncoding::Utf16LE;
    // The expected bytes come from the GBK fixture with its tabs replaced, so converting and
    // replacing in one pass must give the same as one after the other.
    QTest::newRow("UTF-16 LE, tabs to commas in the same pass")
        << fixture(u"gen_marks_utf16le.txt"_s) << true << withCommas(marks)
        << TextEncoding::Utf16LE;
    QTest::newRow("UTF-16 BE, tabs to commas in the same pass")
        << fixture(u"gen_marks_utf16be.txt"_s) << true << withCommas(marks)
        << TextEncoding::Utf16BE;
    // Past the readers' cut at a byte below 0x30, held back at most 1 MiB.
    const QString longLine = u"学号,姓名\r\n1,"_s + QString(3 << 20, u'中') + u"\r\n"_s;
    // 中 takes three bytes in UTF-8 and two in GBK, so about 9 MiB become about 6 MiB. The input is
    // far over 4096 bytes and runs at the default chunk size only.
    QTest::newRow("a line of 3 Mi characters")
        << longLine.toUtf8() << true << gbkOf(longLine) << TextEncoding::Utf8;
}

void TextCorrectionTest::unicodeTextBecomesGbk()
{
    QFETCH(QByteArray, before);
    QFETCH(bool, tabsToCommas);
    QFETCH(QByteArray, after);
    QFETCH(TextEncoding, encoding);
    for (const qint64 chunkSize : chunkSizesFor(before)) {
        // The pass before left GBK behind, so the Unicode text has to be written again.
        QVERIFY(writeFile(m_file, before));
        QCOMPARE(encodingToConvert(m_file), encoding);
        CorrectionIo io;
        io.chunkSize = chunkSize;
        // The first option turns tabs into commas, the second converts to GBK.
        const CorrectionResult result = correctTextFile(m_file, {tabsToCommas, true}, {}, {}, io);
        QCOMPARE(result.outcome, CorrectionOutcome::Corrected);
        QCOMPARE(result.encoding, encoding);
        QVERIFY(result.convertedToGbk);
        // The flag tells what was done and not what was asked for: it stays false when the text
        // has no tab.
        QCOMPARE(result.tabsReplaced, tabsToCommas && before.contains('\t'));
        QVERIFY(result.unencodable.isEmpty());
        QVERIFY(readFile(m_file) == after);
        QCOMPARE(entries(m_dir->path()), QStringList{u"people.csv"_s});
        QCOMPARE(encodingToConvert(m_file), TextEncoding::Ansi); // never offered again
    }
}

void TextCorrectionTest::tabsOfUnicodeText_data()
{
    QTest::addColumn<QByteArray>("schema"); // for people.csv
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<bool>("replaced");
    // 三 is U+4E09 and 吉 U+5409: a 0x09 byte in UTF-16 that is no tab (once they became
    // 丬 and 听). U+0900 is 09 00 in big-endian and 00 09 in little-endian order.
    const QString marks = gbk::decode(fixture(u"gen_marks_gbk.txt"_s));
    const QString corrected = QString(marks).replace(u'\t', u',');
    const QString tricky = u"ऀ\t三\tऀ吉\r\n"_s;
    const QString trickyCorrected = u"ऀ,三,ऀ吉\r\n"_s;
    for (const bool bigEndian : {false, true}) {
        const char* order = bigEndian ? "BE" : "LE";
        QTest::addRow("UTF-16 %s from a spreadsheet", order)
            << QByteArray() << utf16(u"\uFEFF"_s + marks, bigEndian)
            << utf16(u"\uFEFF"_s + corrected, bigEndian) << true;
        // In big-endian order the text starts 09 00 00 09: first U+0900, then the tab. A search in
        // the wrong byte order would change the first and leave the second, and a search for
        // single bytes would spoil 三 and 吉 as well.
        QTest::addRow("UTF-16 %s, U+0900 beside tabs", order)
            << QByteArray() << utf16(u"\uFEFF"_s + tricky, bigEndian)
            << utf16(u"\uFEFF"_s + trickyCorrected, bigEndian) << true;
        QTest::addRow("UTF-16 %s without a tab is left alone", order)
            << QByteArray() << utf16(u"\uFEFF三吉ऀ"_s, bigEndian)
            << utf16(u"\uFEFF三吉ऀ"_s, bigEndian) << false;
    }
    // With no mark in the file, the CharacterSet line of schema.ini is what tells that this is
    // UTF-16.
    QTest::newRow("UTF-16 LE without a mark, named Unicode")
        << QByteArray("[people.csv]\r\nCharacterSet=Unicode\r\n") << utf16(tricky, false)
        << utf16(trickyCorrected, false) << true;
    // The last byte is half a code unit. It has to be copied as it is, so the result keeps its odd
    // length.
    QTest::newRow("UTF-16 LE, a last odd byte 0x09 is no tab")
        << QByteArray() << utf16(u"\uFEFF三\t"_s, false) + '\t'
        << utf16(u"\uFEFF三,"_s, false) + '\t' << true;
    QTest::newRow("UTF-8 keeps its mark") << QByteArray() << "\xEF\xBB\xBF" + u"三\t吉"_s.toUtf8()
                                          << "\xEF\xBB\xBF" + u"三,吉"_s.toUtf8() << true;
}

void TextCorrectionTest::tabsOfUnicodeText()
{
    QFETCH(QByteArray, schema);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(bool, replaced);
    if (!schema.isEmpty())
        QVERIFY(writeFile(m_dir->filePath(u"schema.ini"_s), schema));
    for (const qint64 chunkSize : chunkSizesFor(before)) {
        QVERIFY(writeFile(m_file, before));
        CorrectionIo io;
        io.chunkSize = chunkSize;
        // Tabs only, without conversion: the text keeps its encoding and its mark.
        const CorrectionResult result = correctTextFile(m_file, {true, false}, {}, {}, io);
        QCOMPARE(result.outcome, CorrectionOutcome::Corrected);
        QCOMPARE(result.tabsReplaced, replaced);
        QVERIFY(!result.convertedToGbk);
        QCOMPARE(readFile(m_file), after);
    }
}

void TextCorrectionTest::nothingToConvert_data()
{
    QTest::addColumn<QString>("fileName"); // of the fixtures, or of their "named/"
    QTest::newRow("GBK") << u"gen_class_gbk.csv"_s;
    QTest::newRow("ASCII") << u"gen_class_ascii.csv"_s;
    // What schema.ini names counts for more than the bytes: text that is UTF-8 is left as it is
    // when it is named ANSI.
    QTest::newRow("UTF-8 that schema.ini names ANSI") << u"named/gen_class_utf8.csv"_s;
    QTest::newRow("UTF-16 that schema.ini names Unicode") << u"named/gen_marks_unicode.txt"_s;
}

void TextCorrectionTest::nothingToConvert()
{
    QFETCH(QString, fileName);
    // The "named/" part is dropped, so that the file lies in the same folder as schema.ini.
    const QString path = m_dir->filePath(QFileInfo(fileName).fileName());
    QVERIFY(writeFile(path, fixture(fileName)));
    if (fileName.startsWith(u"named/"_s))
        QVERIFY(writeFile(m_dir->filePath(u"schema.ini"_s), fixture(u"named/schema.ini"_s)));
    // Ansi means that there is nothing to convert. It is also the answer for the UTF-16 file that
    // schema.ini names Unicode.
    QCOMPARE(encodingToConvert(path), TextEncoding::Ansi);
    const CorrectionResult result = correctTextFile(path, {false, true}, {}, {});
    QCOMPARE(result.outcome, CorrectionOutcome::Corrected);
    QCOMPARE(result.encoding, TextEncoding::Ansi);
    QVERIFY(!result.convertedToGbk && !result.tabsReplaced);
    QCOMPARE(readFile(path), fixture(fileName));
}

void TextCorrectionTest::unencodableCharactersKeepTheFile_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<bool>("tabsToCommas");
    QTest::addColumn<QStringList>("named");
    // Rows as a spreadsheet shows the file: the cell across two lines is one row, the blank
    // line another; the sixth character is left out.
    QTest::newRow("five of six, with rows and fields")
        << fixture(u"gen_outside_gbk.csv"_s) << true
        << QStringList{u"😀 3 姓名"_s, u"𠀀 3 备注"_s, u"🎉 5 备注"_s, u"䶮 6 姓名"_s, u"😀 7 备注"_s};
    QTest::newRow("in the header")
        << u"学号,姓名😀\r\n1,王\r\n"_s.toUtf8() << true << QStringList{u"😀 1 姓名😀"_s};
    // The header has one field, so the second field of row 2 has no name of its own and is given
    // as F2.
    QTest::newRow("past the header's fields")
        << u"号\n1,😀\n"_s.toUtf8() << true << QStringList{u"😀 2 F2"_s};
    QTest::newRow("UTF-16, fields split at the tabs it turns into commas")
        << utf16(u"\uFEFF学号\t姓名\r\n1\t王😀\r\n"_s, false) << true << QStringList{u"😀 2 姓名"_s};
    // Fields are split at commas. With the tabs kept the whole header is a single field, and its
    // name contains the tab.
    QTest::newRow("UTF-16, tabs kept") << utf16(u"\uFEFF学号\t姓名\r\n1\t王😀\r\n"_s, false) << false
                                       << QStringList{u"😀 2 学号\t姓名"_s};
    // The bytes 00 D8 are a high surrogate and the y after it is no low one, so it is named as
    // U+FFFD. The length is given because the literal contains NUL bytes.
    QTest::newRow("UTF-16, a lone surrogate")
        << utf16(u"\uFEFFa,b\r\n1,x"_s, false) + QByteArray("\x00\xD8y\x00", 4) << true
        << QStringList{u"\uFFFD 2 b"_s};
    // Half a code unit cannot be converted and is named as U+FFFD. Replacing tabs alone would keep
    // such a byte.
    QTest::newRow("UTF-16, a last odd byte")
        << utf16(u"\uFEFFa,b\r\n1,x"_s, false) + 'y' << true << QStringList{u"\uFFFD 2 b"_s};
    // The first MiB says UTF-8; a byte further on that is no UTF-8 stops the conversion.
    QByteArray late = u"学号,姓名\r\n"_s.toUtf8();
    // Starts at 1 for the header and grows with each row added, so the row with the bad byte,
    // which comes next, is rows + 1.
    int rows = 1;
    while (late.size() <= readers::kEncodingSampleBytes) {
        late += u"1,张三\r\n"_s.toUtf8();
        ++rows;
    }
    QTest::newRow("a byte that is no UTF-8 past the first MiB")
        << late + "2,\xFF\r\n"
        << true << QStringList{u"\uFFFD %1 姓名"_s.arg(rows + 1)};
}

void TextCorrectionTest::unencodableCharactersKeepTheFile()
{
    QFETCH(QByteArray, before);
    QFETCH(bool, tabsToCommas);
    QFETCH(QStringList, named);
    // Written once, before the loop: every pass must leave the file as it was, and the next one
    // starts from it.
    QVERIFY(writeFile(m_file, before));
    for (const qint64 chunkSize : chunkSizesFor(before)) {
        CorrectionIo io;
        io.chunkSize = chunkSize;
        const CorrectionResult result = correctTextFile(m_file, {tabsToCommas, true}, {}, {}, io);
        QCOMPARE(result.outcome, CorrectionOutcome::Unencodable);
        // Although tabs may have been asked for too, nothing is reported as done, since the file
        // was not replaced.
        QVERIFY(!result.convertedToGbk && !result.tabsReplaced);
        QCOMPARE(described(result.unencodable), named);
        QVERIFY(readFile(m_file) == before);
        QCOMPARE(entries(m_dir->path()), QStringList{u"people.csv"_s});
    }
}

void TextCorrectionTest::conversionKeepsTheOriginalOnCancelOrFailure_data()
{
    QTest::addColumn<QString>("stop");
    QTest::newRow("cancel while converting") << u"cancel"_s;
    QTest::newRow("cancel while looking for the characters GBK cannot hold") << u"cancel search"_s;
    QTest::newRow("write failure") << u"write"_s;
    QTest::newRow("full disk") << u"disk"_s;
}

void TextCorrectionTest::conversionKeepsTheOriginalOnCancelOrFailure()
{
    QFETCH(QString, stop);
    // 8 MiB of UTF-8 rows; for the search, a character GBK cannot hold at the very end.
    QByteArray before = "\xEF\xBB\xBF" + u"学号,姓名,备注\r\n"_s.toUtf8();
    const QByteArray row = u"20230101,张三,初一1班 \"说明\"\r\n"_s.toUtf8();
    while (before.size() < (8 << 20))
        before += row;
    // With this last character the conversion gets to the end of the file before it fails, and
    // only then does the search for such characters start from the beginning.
    if (stop == u"cancel search"_s)
        before += u"😀"_s.toUtf8();
    QVERIFY(writeFile(m_file, before));

    CancelFlag cancel;
    CorrectionIo io;
    io.control.cancel = &cancel;
    qint64 lastDone = 0;
    bool searching = false;
    io.control.progress = [&](const ReadingProgress& step) {
        // Compared before lastDone is updated. A step smaller than the one before can only mean
        // that a new pass has begun.
        searching = searching || step.done < lastDone; // the second pass starts again
        lastDone = step.done;
        const bool now = stop == u"cancel"_s || (stop == u"cancel search"_s && searching);
        if (now && step.done >= step.total / 2)
            cancel.cancel();
    };
    qint64 written = 0;
    if (stop == u"write"_s) {
        io.writeChunk = [&](ReplacementFile& out, QByteArrayView chunk) {
            // A row shrinks from 37 bytes in UTF-8 to 30 in GBK, so the output is about four
            // fifths of the input and surely gets past a third of it. The failure therefore comes
            // with part of the file written.
            if (written > before.size() / 3)
                return false;
            written += chunk.size();
            return out.write(chunk);
        };
    }
    if (stop == u"disk"_s)
        testing::setDiskSpaceForTesting(before.size() / 3);
    const CorrectionResult result = correctTextFile(m_file, {true, true}, {}, {}, io);
    // Lifted before the first check, because a failing check returns from the function and would
    // leave the limit set for later tests.
    testing::setDiskSpaceForTesting(-1);
    const bool cancelled = stop.startsWith(u"cancel"_s);
    QCOMPARE(result.outcome, cancelled ? CorrectionOutcome::Cancelled : CorrectionOutcome::Failed);
    QVERIFY(cancel.isCancelled() == cancelled);
    // Shows that each case stopped in the pass it is meant for: only the search case may see the
    // progress start again.
    QCOMPARE(searching, stop == u"cancel search"_s);
    QVERIFY(!result.convertedToGbk);
    QVERIFY(readFile(m_file) == before);
    QCOMPARE(entries(m_dir->path()), QStringList{u"people.csv"_s});
}

// No window is needed, so a core application is enough. The moc file is included below because the
// class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TextCorrectionTest)
#include "tst_textcorrection.moc"
