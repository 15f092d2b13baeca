#include "datasource/textcorrection.h"
#include "settings/filesafety.h"
#include "settings/gbk.h"

#include "testfiles.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace lumacard;
using namespace lumacard::testing;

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

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_file;
};

void TextCorrectionTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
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
    QTest::newRow("commas stay, no quoting") << "a,1\tb\r\n"_ba
                                             << "a,1,b\r\n"_ba;
    QTest::newRow("only tabs") << "\t\t\t\t\t\t\t"_ba
                               << ",,,,,,,"_ba;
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
        QVERIFY(writeFile(m_file, before));
        CorrectionIo io;
        io.chunkSize = chunkSize;
        QCOMPARE(correctTextFile(m_file, {}, {}, io), CorrectionOutcome::Corrected);
        QCOMPARE(readFile(m_file), after);
        QCOMPARE(entries(m_dir->path()), QStringList{u"people.csv"_s});
    }
}

void TextCorrectionTest::callbacksSurroundTheWork()
{
    QVERIFY(writeFile(m_file, "a\tb"_ba));
    QStringList events;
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
    QVERIFY(!isReadOnly(m_file));
}

void TextCorrectionTest::unclearableReadOnlyFileIsLeftAlone()
{
#ifdef Q_OS_WIN
    QSKIP("needs a file whose attributes this user may not change, which takes an access "
          "control list that Wine does not enforce");
#endif
    if (!runningAsRoot())
        QSKIP("needs a read-only file owned by another user");
    // As root, make the file root's and try as an unprivileged user, who may not change its mode.
    const QByteArray before = "a\tb\r\n"_ba;
    QVERIFY(writeFile(m_file, before));
    QVERIFY(QFile::setPermissions(m_file, QFileDevice::ReadOwner | QFileDevice::ReadOther));
    QVERIFY(QFile::setPermissions(m_dir->path(),
                                  QFile::permissions(m_dir->path()) | QFileDevice::ExeOther |
                                      QFileDevice::ReadOther | QFileDevice::WriteOther));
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
    QVERIFY(afterRan);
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
    const auto expected = QFile::permissions(m_file);
    QCOMPARE(correctTextFile(m_file), CorrectionOutcome::Corrected);
    QCOMPARE(readFile(m_file), "a,b"_ba);
    QCOMPARE(QFile::permissions(m_file), expected);
}

void TextCorrectionTest::missingOrFolderPathFails()
{
    int afterRuns = 0;
    const auto countAfter = [&] { ++afterRuns; };
    QCOMPARE(correctTextFile(m_file, {}, countAfter), CorrectionOutcome::Failed);
    QVERIFY(QDir(m_dir->path()).mkdir(u"folder.csv"_s));
    QCOMPARE(correctTextFile(m_dir->filePath(u"folder.csv"_s), {}, countAfter),
             CorrectionOutcome::Failed);
    QCOMPARE(afterRuns, 2);
    QCOMPARE(entries(m_dir->path()), QStringList{u"folder.csv"_s});
}

QTEST_GUILESS_MAIN(TextCorrectionTest)
#include "tst_textcorrection.moc"
