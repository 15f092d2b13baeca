#include "datasource/textcorrection.h"
#include "settings/filesafety.h"
#include "settings/gbk.h"
#include "settings/settingsstore.h"
#include "writervalues.h"

#include "testfiles.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace lumacard;
using namespace lumacard::testing;

namespace {

constexpr int kRounds = 200;

QByteArray gb(const QString& text)
{
    return gbk::encode(text).value();
}

// The median time of a few runs of work, in microseconds.
qint64 medianMicroseconds(const std::function<void()>& work)
{
    QList<qint64> times;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        times << timer.nsecsElapsed() / 1000;
    }
    std::sort(times.begin(), times.end());
    return qMax<qint64>(times[2], 1000);
}

QString describe(const QString& path)
{
    if (!QFileInfo::exists(path))
        return u"missing"_s;
    return u"%1 bytes, none of the whole files"_s.arg(QFileInfo(path).size());
}

} // namespace

// The writing code is killed with SIGKILL at random moments while it replaces the file;
// afterwards the file must be one of the whole files it went between, byte for byte, and
// the next start must leave nothing else beside it.
class CrashSafetyTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void killedSaveLeavesTheOldOrTheNewFile();
    void killedCorrectionLeavesTheOriginalOrTheCorrectedFile();

private:
    // kRounds times: the file gets the bytes `start`, lumacard-writer runs the command on
    // it and is killed at a random moment up to `window` after it begins writing; then the
    // file must be one of `allowed`. Gives how often each was found.
    QList<int> killRounds(const QString& command, const QString& path, const QByteArray& start,
                          const QList<QByteArray>& allowed, qint64 windowMicroseconds);
    void runAndKill(const QStringList& arguments, qint64 windowMicroseconds);
    // Counts what the killed run left beside the file; the next start (of the program for
    // lumacard.ini, of the next correction for a text file), a minute or more later, must
    // remove all of it.
    void checkTheNextStartRemovesTheLeftovers(const QString& path);

    QRandomGenerator m_random;
    quint32 m_seed = 0;
    std::unique_ptr<QTemporaryDir> m_dir;
    int m_leftovers = 0;
};

void CrashSafetyTest::initTestCase()
{
    // LUMACARD_KILL_SEED repeats the kill moments of a run.
    bool given = false;
    m_seed = qEnvironmentVariable("LUMACARD_KILL_SEED").toUInt(&given);
    if (!given)
        m_seed = QRandomGenerator::system()->generate();
    m_random.seed(m_seed);
    qInfo("kill moments from LUMACARD_KILL_SEED=%u", m_seed);
}

void CrashSafetyTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_leftovers = 0;
}

void CrashSafetyTest::runAndKill(const QStringList& arguments, qint64 windowMicroseconds)
{
    QProcess writer;
    writer.setProgram(QCoreApplication::applicationDirPath() + u"/lumacard-writer"_s);
    writer.setArguments(arguments);
    writer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // A start the system refuses (Wine, busy with the rounds before, now and then does)
    // says nothing about the file; it is tried again.
    for (int attempt = 1;; ++attempt) {
        writer.start(QIODevice::ReadOnly | QIODevice::Text); // "\r\n" on Windows
        if (writer.waitForStarted(30000))
            break;
        QVERIFY2(attempt < 3, qPrintable(writer.errorString()));
        QThread::msleep(100);
    }
    while (!writer.canReadLine() && writer.state() == QProcess::Running)
        QVERIFY2(writer.waitForReadyRead(30000), "the writer did not start writing");
    QCOMPARE(writer.readLine(), "started\n"_ba);
    QThread::usleep(m_random.bounded(quint64(windowMicroseconds)));
    writer.kill(); // SIGKILL
    QVERIFY(writer.waitForFinished(30000));
}

QList<int> CrashSafetyTest::killRounds(const QString& command, const QString& path,
                                       const QByteArray& start, const QList<QByteArray>& allowed,
                                       qint64 windowMicroseconds)
{
    QList<int> counts(allowed.size());
    for (int round = 1; round <= kRounds; ++round) {
        if (!writeFile(path, start))
            return {};
        runAndKill({command, path}, windowMicroseconds);
        if (QTest::currentTestFailed())
            return {};
        const qsizetype match = QFileInfo(path).isFile() ? allowed.indexOf(readFile(path)) : -1;
        if (match < 0) {
            QTest::qFail(qPrintable(u"round %1 (LUMACARD_KILL_SEED=%2): the file is %3"_s.arg(round)
                                        .arg(m_seed)
                                        .arg(describe(path))),
                         __FILE__, __LINE__);
            return {};
        }
        ++counts[match];
        checkTheNextStartRemovesTheLeftovers(path);
        if (QTest::currentTestFailed())
            return {};
    }
    return counts;
}

void CrashSafetyTest::checkTheNextStartRemovesTheLeftovers(const QString& path)
{
    m_leftovers += int(entries(m_dir->path()).size()) - 1;
    removeStaleTemporaryFiles(path, QDateTime::currentDateTime().addSecs(61));
    QCOMPARE(entries(m_dir->path()), QStringList{QFileInfo(path).fileName()});
}

void CrashSafetyTest::killedSaveLeavesTheOldOrTheNewFile()
{
    // A large file of another program's lines makes each save take a while.
    QByteArray old = "; written by another program\r\n[camera]\r\n"_ba;
    const QByteArray filler = gb(u"记录=0123456789 abcdefghij 照片;;==\r\n"_s);
    while (old.size() < qsizetype(2) * 1024 * 1024)
        old += filler;
    old += gb(u"[reg]\r\nlogo=旧的\r\n[photo]\r\nlens=wide\r\n"_s);

    // The files that saving the two sets of values in turn goes between.
    const QString ini = m_dir->filePath(u"lumacard.ini"_s);
    QTemporaryDir scratchDir;
    const QString scratch = scratchDir.filePath(u"lumacard.ini"_s);
    QVERIFY(writeFile(scratch, old));
    QVERIFY(saveSettings(scratch, writerValues(0)).ok());
    const QByteArray first = readFile(scratch);
    QVERIFY(saveSettings(scratch, writerValues(1)).ok());
    const QByteArray second = readFile(scratch);
    const qint64 saveTime = medianMicroseconds([&] {
        QVERIFY(saveSettings(scratch, writerValues(0)).ok());
        QCOMPARE(readFile(scratch), first);
    });
    if (QTest::currentTestFailed())
        return;
    const QList<QByteArray> allowed{old, first, second};
    QCOMPARE(QSet<QByteArray>(allowed.begin(), allowed.end()).size(), 3);

    const QList<int> counts = killRounds(u"save"_s, ini, old, allowed, 3 * saveTime);
    if (counts.isEmpty())
        return;
    qInfo("%d rounds ended with the old file, %d with the first values saved, %d with the "
          "second; %d temporary files left behind, all removed by the next start",
          counts[0], counts[1], counts[2], m_leftovers);
    // Both sides of the first save's end were hit, so kills landed while it wrote.
    QVERIFY(counts[0] > 0);
    QVERIFY(counts[1] + counts[2] > 0);
}

void CrashSafetyTest::killedCorrectionLeavesTheOriginalOrTheCorrectedFile()
{
    QByteArray original = gb(u"学号\t姓名\t成绩\t备注\r\n"_s);
    const QByteArray row = gb(u"\t张三\t98.5\t\"一,二\"\r\n"_s);
    for (int i = 0; original.size() < qsizetype(8) * 1024 * 1024; ++i)
        original += QByteArray::number(i) + row;
    QByteArray corrected = original;
    corrected.replace('\t', ',');

    const QString list = m_dir->filePath(u"list.csv"_s);
    QTemporaryDir scratchDir;
    const QString scratch = scratchDir.filePath(u"list.csv"_s);
    const qint64 correctionTime = medianMicroseconds([&] {
        QVERIFY(writeFile(scratch, original));
        QCOMPARE(correctTextFile(scratch), CorrectionOutcome::Corrected);
        QCOMPARE(readFile(scratch), corrected);
    });
    if (QTest::currentTestFailed())
        return;
    const QList<QByteArray> allowed{original, corrected};

    const QList<int> counts = killRounds(u"correct"_s, list, original, allowed, 2 * correctionTime);
    if (counts.isEmpty())
        return;
    qInfo("%d rounds left the original, %d the corrected file; %d temporary files left behind, "
          "all removed by the next correction",
          counts[0], counts[1], m_leftovers);
    QVERIFY(counts[0] > 0);
    QVERIFY(counts[1] > 0);
}

QTEST_GUILESS_MAIN(CrashSafetyTest)
#include "tst_crashsafety.moc"
