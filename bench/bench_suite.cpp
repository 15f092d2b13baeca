// Runs every benchmark case against its floor and prints one Markdown table.
//
//   bench_suite [--quick] [--runs N] [--dir FOLDER] [--fixtures FOLDER] [--only TEXT]
//
// The inputs are made at run time in a temporary folder (under FOLDER, default the
// system's). Each case runs its tool and its floor in turn, one untimed pair first, then
// N timed pairs (default 7, 3 with --quick); the table gives the medians. Times are wall
// times of a whole process (start included) unless the case says otherwise; peak memory
// is the process's peak resident set from wait4(). Window cases need an X server in
// DISPLAY (scripts/bench starts Xvfb) and are left out without one.
#include "bench/biffwriter.h"
#include "settings/gbk.h"
#include "settings/settingsstore.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Compares tools with simpler reference programs, called floors, and prints the results as a
// table. main turns the options into Settings and calls the methods of Suite, which write their
// inputs and queue Case entries; measuring for the table starts only in runAll, once the inputs
// are on disk. There runCase has the Launcher run tool and floor in turn, through one helper
// process that answers each command with status, time and peak memory. Suite::prepare has to come
// first, because it sets the work folder and the log path and starts that helper.
extern char** environ;

using namespace Qt::StringLiterals;

namespace {

// The result of one run, or in runCase the summary of several: the median time together with the
// highest peak.
struct Sample
{
    double seconds = 0;
    long peakKiB = 0;
};

// One process to run. A self-timed one prints "time_ns N" (and may print "peak_kib N"),
// which then replace the wall time (and wait4's peak).
struct Command
{
    // The program and its arguments. Launcher::run sends them as one line with tabs between the
    // fields, so no argument may contain a tab or a line break. A bare name such as "head" is
    // looked up in PATH by posix_spawnp in bench_spawn.
    QStringList argv;
    QString input; // standard input; empty: /dev/null
    bool selfTimed = false;
    // When this returns false, the run counts as failed and the program is not started.
    std::function<bool()> prepare; // untimed, before each run
};

// A process timed from outside, and one that times itself.
Command process(const QStringList& argv)
{
    Command c;
    c.argv = argv;
    return c;
}

Command selfTimed(const QStringList& argv)
{
    Command c = process(argv);
    // The flag makes Launcher::run send standard output to a file and take the time from it;
    // otherwise the output goes to /dev/null.
    c.selfTimed = true;
    return c;
}

// A comparison waiting to be run. The methods of Suite mostly fill it by position in brace lists,
// so the order of the fields matters: the start-up case ends its list with 0, 1.7 and so sets runs
// and mostPerPair.
struct Case
{
    QString name;
    QString size;
    Command tool;
    Command floor;
    // The goal as text, and whether the medians meet it (nullopt: no goal of its own).
    QString goal;
    // Gets the median times and the highest peaks, not the values of a single run. An empty
    // function counts as no goal, just as a returned nullopt does.
    std::function<std::optional<bool>(const Sample& tool, const Sample& floor)> met;
    int runs = 0; // timed pairs without the untimed one first; 0: the suite's, with it
    // Where set, the goal also asks that no pair's ratio (tool over floor) be above it.
    double mostPerPair = 0;
};

struct Settings
{
    // Chooses smaller inputs in main, which also lowers runs to 3 unless a number was given with
    // --runs.
    bool quick = false;
    int runs = 7;
    QString parent;
    QString fixtures;
    QString only;
    QString buildDir;
};

// The file that takes the standard error of bench_spawn and, by inheritance, of the programs it
// starts. Launcher::start reads this path, so Suite::prepare sets it before starting the helper.
QString stderrLog;

// The small process that starts every measured one (bench_spawn), so that each peak is
// the measured process's own.
class Launcher
{
public:
    // Connects the helper by two pipes, one for requests and one for answers. It returns false
    // when a pipe, the process or a stream cannot be made; run uses both streams without checking
    // them, so it may be called only after a true result.
    bool start(const QString& program, const QString& workFolder)
    {
        m_output = workFolder + u"/stdout.txt"_s;
        int toChild[2], fromChild[2];
        // With O_CLOEXEC the helper gets the pipes only as its descriptors 0 and 1, where dup2
        // clears the flag. If it also inherited the writing end of its own input, it would never
        // see end of file, and the wait in the destructor would not return.
        if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0)
            return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
        const QByteArray log = QFile::encodeName(stderrLog);
        posix_spawn_file_actions_addopen(&actions, 2, log.constData(),
                                         O_WRONLY | O_APPEND | O_CREAT, 0644);
        const QByteArray path = QFile::encodeName(program);
        char* argv[] = {const_cast<char*>(path.constData()), nullptr};
        const int spawned = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(toChild[0]);
        // The parent gives up its copy of the answers' writing end, so that fscanf in run meets
        // end of file if the helper dies, instead of waiting for ever.
        close(fromChild[1]);
        if (spawned != 0)
            return false;
        m_requests = fdopen(toChild[1], "w");
        m_answers = fdopen(fromChild[0], "r");
        return m_requests && m_answers;
    }

    // Runs one command to its end and returns its time and peak, or nullopt when the preparation,
    // the exchange with the helper or the program itself fails. One request is answered before the
    // next is sent, so the answers need no identification.
    std::optional<Sample> run(const Command& c)
    {
        if (c.prepare && !c.prepare())
            return std::nullopt;
        // The request starts with the files for standard input and output, then the program and
        // its arguments, as bench_spawn splits them. The helper truncates the output file at each
        // start, so lines of an earlier run cannot be read again.
        QStringList fields = {c.input.isEmpty() ? u"/dev/null"_s : c.input,
                              c.selfTimed ? m_output : u"/dev/null"_s};
        fields += c.argv;
        const QByteArray request = QFile::encodeName(fields.join(u'\t')) + '\n';
        // The flush is needed because the stream is buffered: without it the request could stay in
        // this process while fscanf waits for its answer.
        if (std::fputs(request.constData(), m_requests) < 0 || std::fflush(m_requests) != 0)
            return std::nullopt;
        int status = -1;
        long long ns = 0;
        long peak = 0;
        // A status other than 0 discards the measurement, including the -1 that the helper reports
        // for a program that did not start or did not exit normally. The leading %d also skips the
        // line break left over from the previous answer.
        if (std::fscanf(m_answers, "%d %lld %ld", &status, &ns, &peak) != 3 || status != 0)
            return std::nullopt;
        // The helper reports nanoseconds, so 2500000 becomes 0.0025 s. The peak is ru_maxrss,
        // which Linux gives in KiB.
        Sample s{double(ns) * 1e-9, peak};
        if (!c.selfTimed)
            return s;
        QFile printed(m_output);
        if (!printed.open(QIODevice::ReadOnly))
            return std::nullopt;
        std::optional<double> seconds;
        // Only lines of exactly two words are considered, and other output is passed over. A
        // printed peak_kib replaces the peak from the helper; without one, that peak stays.
        for (const QByteArray& line : printed.readAll().split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() == 2 && parts[0] == "time_ns")
                seconds = parts[1].toDouble() * 1e-9;
            if (parts.size() == 2 && parts[0] == "peak_kib")
                s.peakKiB = parts[1].toLong();
        }
        // A self-timed program that exits with 0 but prints no time is a failed run: the wall time
        // from outside must not stand in for it, as it would include the start.
        if (!seconds)
            return std::nullopt;
        s.seconds = *seconds;
        return s;
    }

    ~Launcher()
    {
        // Closing the requests comes before the wait, because the helper ends when it reads end of
        // file on its standard input. With the order reversed, waitpid would block for ever.
        if (m_requests)
            std::fclose(m_requests);
        if (m_answers)
            std::fclose(m_answers);
        if (m_pid > 0)
            waitpid(m_pid, nullptr, 0);
    }

private:
    pid_t m_pid = 0;
    FILE* m_requests = nullptr;
    FILE* m_answers = nullptr;
    QString m_output;
};

// Takes a copy, so the caller's list keeps its order. The list must not be empty. With an even
// count the two middle values are averaged: 1, 2, 4, 9 gives 3.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

QString timeText(double seconds)
{
    if (seconds >= 1)
        return QString::number(seconds, 'f', 2) + u" s"_s;
    const double ms = seconds * 1000;
    // The decimals shrink as the number grows, for about three significant digits: 0.25 s prints
    // as "250 ms", 0.0123 s as "12.3 ms" and 0.0042 s as "4.20 ms".
    return QString::number(ms, 'f', ms >= 100 ? 0 : ms >= 10 ? 1 : 2) + u" ms"_s;
}

QString memoryText(long kib)
{
    // Zero stands for an unknown peak and is shown as a dash rather than as 0.0 MiB.
    if (kib <= 0)
        return u"—"_s;
    return QString::number(double(kib) / 1024.0, 'f', 1) + u" MiB"_s;
}

// Picks the largest of three units that the size reaches, with three significant digits: 1572864
// bytes gives "1.5 MiB".
QString sizeText(qint64 bytes)
{
    if (bytes >= qint64(1) << 30)
        return QString::number(double(bytes) / double(qint64(1) << 30), 'g', 3) + u" GiB"_s;
    if (bytes >= 1 << 20)
        return QString::number(double(bytes) / double(1 << 20), 'g', 3) + u" MiB"_s;
    return QString::number(double(bytes) / 1024.0, 'g', 3) + u" KiB"_s;
}

// ---- inputs ------------------------------------------------------------------------------

const QByteArray kGbkHeader = QByteArray(
    "\xd1\xa7\xba\xc5,\xd0\xd5\xc3\xfb,\xb0\xe0\xbc\xb6,\xb3\xf6\xc9\xfa\xc8\xd5\xc6\xda,"
    "\xd0\xd4\xb1\xf0,\xd5\xd5\xc6\xac\r\n"); // 学号,姓名,班级,出生日期,性别,照片

// A class list of about size bytes with the GBK header line above; the separator is
// ',' or '\t'.
bool writeClassList(const QString& path, qint64 size, char separator)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray header = kGbkHeader;
    // Replacing single bytes in GBK text is harmless here, because the second byte of a two-byte
    // character is 0x40 or higher and so is never a comma or a tab.
    header.replace(',', separator);
    file.write(header);
    QByteArray block;
    // About 1 MiB of lines is built once and written repeatedly, which makes files of a gigabyte
    // cheap to produce. The student numbers therefore start again with every block.
    for (int i = 0; block.size() < (1 << 20); ++i) {
        QByteArray line = QByteArray::number(20230000 + i) +
                          ",\xd5\xc5\xc8\xfd,\xb8\xdf\xd2\xbb(3)\xb0\xe0,2007-09-01,\xc4\xd0," +
                          QByteArray::number(20230000 + i) + ".jpg\r\n";
        line.replace(',', separator);
        block += line;
    }
    // The last part is cut to what is left, so a file larger than its header has exactly the size
    // asked for and its last line may be incomplete.
    for (qint64 written = header.size(); written < size; written += block.size()) {
        const QByteArray part =
            block.left(qsizetype(std::min<qint64>(block.size(), size - written)));
        if (file.write(part) != part.size())
            return false;
    }
    return file.flush();
}

// Builds sheets of 24 columns: 14 written out and 10 marks from the loop, matching the 24 header
// names. Cells are produced row by row through a callback, so the list itself stays small.
QList<lumacard::bench::GeneratedSheet> classSheets(int sheets, int rowsEach)
{
    static const QStringList header = {
        u"学号"_s,   u"姓名"_s,     u"性别"_s,     u"班级"_s,     u"出生日期"_s, u"民族"_s,
        u"籍贯"_s,   u"身份证号"_s, u"家庭住址"_s, u"联系电话"_s, u"监护人"_s,   u"入学年份"_s,
        u"备注一"_s, u"备注二"_s,   u"语文"_s,     u"数学"_s,     u"英语"_s,     u"物理"_s,
        u"化学"_s,   u"生物"_s,     u"历史"_s,     u"地理"_s,     u"政治"_s,     u"体育"_s};
    QList<lumacard::bench::GeneratedSheet> list;
    for (int s = 1; s <= sheets; ++s) {
        lumacard::bench::GeneratedSheet sheet;
        sheet.name = sheets == 1 ? u"学生名单"_s : u"高%1年级"_s.arg(s);
        sheet.header = header;
        sheet.rowCount = rowsEach;
        sheet.row = [s](int r) {
            // The sheet number is placed above the row number, so sheets do not share student
            // numbers as long as they have fewer than a million rows: sheet 2, row 5 gives
            // 2000005.
            const int id = s * 1000000 + r;
            QStringList cells = {QString::number(id),
                                 u"学生%1"_s.arg(id),
                                 r % 2 ? u"男"_s : u"女"_s,
                                 u"%1班"_s.arg(r % 20 + 1),
                                 u"2007-%1-%2"_s.arg(r % 12 + 1).arg(r % 28 + 1),
                                 u"汉族"_s,
                                 u"省%1市"_s.arg(r % 50),
                                 u"ID%1"_s.arg(110000000000LL + id),
                                 u"街道%1号"_s.arg(r % 997),
                                 u"T%1"_s.arg(13800000000LL + r),
                                 u"家长%1"_s.arg(r % 5000),
                                 u"2023年"_s,
                                 u"无"_s,
                                 u"—"_s};
            for (int subject = 0; subject < 10; ++subject)
                cells.append(QString::number((r * 7 + subject * 13) % 100));
            return cells;
        };
        list.append(sheet);
    }
    return list;
}

// The list of a photo day, rows rows below its header: each row uses new strings (number,
// photo file, ID and telephone texts), which lie at the shared-string table's end, and
// names and addresses that rows long before it used first, far back in the table.
lumacard::bench::GeneratedSheet photoDaySheet(int rows)
{
    const QStringList header = {u"学号"_s,     u"姓名"_s,     u"性别"_s,     u"班级"_s,
                                u"身份证号"_s, u"家庭住址"_s, u"联系电话"_s, u"照片"_s};
    return {u"Sheet1"_s, header, rows, [rows](int r) {
                // Student number, photo file, ID and telephone depend on r directly and are new in
                // each row, while name and address are taken modulo a limit and come back.
                const int number = 20230000 + r;
                return QStringList{QString::number(number),
                                   u"学生%1"_s.arg(qint64(r) * 7919 % (rows / 2 + 1)),
                                   r % 2 ? u"男"_s : u"女"_s,
                                   u"初一%1班"_s.arg(r / 3000),
                                   u"ID%1"_s.arg(110000000000LL + r),
                                   u"街道%1号"_s.arg(qint64(r) * 104729 % 20000),
                                   u"T%1"_s.arg(13800000000LL + r),
                                   u"%1.jpg"_s.arg(number)};
            }};
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

// The settings file of the window cases and of the saving case: the 27 keys with the
// database file, and lines of other programs before and after them.
bool writeSettingsFile(const QString& path, const QString& database, int otherLines)
{
    QByteArray other;
    for (int i = 0; i < otherLines; ++i) {
        // Every fiftieth line opens a new section, so 5000 lines make sections 0 to 99.
        if (i % 50 == 0)
            other += "[other_program_" + QByteArray::number(i / 50) + "]\r\n";
        else
            other += "setting" + QByteArray::number(i) + "=value of another program " +
                     QByteArray::number(i * 37) + "\r\n";
    }
    const qsizetype half = other.indexOf("[other_program_" + QByteArray::number(otherLines / 100));
    if (!writeBytes(path, half > 0 ? other.left(half) : other))
        return false;
    lumacard::SettingsValues values = lumacard::defaultSettings();
    using K = lumacard::SettingKey;
    value(values, K::Logo) = u"第一中学证件照"_s;
    value(values, K::DbName) = database;
    const QStringList fields = {u"学号"_s, u"姓名"_s, u"班级"_s, u"学号"_s,
                                u"姓名"_s, u"性别"_s, u"班级"_s, u"出生日期"_s};
    // Fills eight consecutive values from SearchName1 on, which relies on those keys following one
    // another in the SettingKey enumeration.
    for (qsizetype i = 0; i < fields.size(); ++i)
        values[std::size_t(K::SearchName1) + std::size_t(i)] = fields[i];
    value(values, K::MarkField) = u"姓名"_s;
    if (!lumacard::saveSettings(path, values).ok())
        return false;
    QFile file(path);
    // Appending must wait until saveSettings is done, since these lines are to follow the keys.
    // When the text was not split, there is nothing left to append.
    return half <= 0 || (file.open(QIODevice::Append) && file.write(other.mid(half)) > 0);
}

// Row i of a class roster with fields XH (number), XM (name) and BJ (class): distinct
// names, of which one in a thousand repeats in its class; from row `distinct` on, the
// names and classes of the rows before come again.
QStringList rosterRow(int i, int distinct)
{
    const int n = i % distinct;
    // Row 999 takes the name of row 998. Both are in class 998 / 3000 = 0, and since 3000 is a
    // multiple of 1000, such a pair never falls into two classes.
    const int name = n % 1000 == 999 ? n - 1 : n;
    // The number uses i and not n, so it stays different in rows whose name and class repeat.
    return {QString::number(20230000 + i), u"学生%1"_s.arg(name), u"初一%1班"_s.arg(n / 3000)};
}

const QStringList kRosterFields{u"XH"_s, u"XM"_s, u"BJ"_s};

bool writeRosterCsv(const QString& path, int rows, int distinct)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QString text = kRosterFields.join(u',') + u"\r\n"_s;
    for (int i = 0; i < rows; ++i)
        text += rosterRow(i, distinct).join(u',') + u"\r\n"_s;
    // The optional is dereferenced unchecked. That holds as long as the generated text has only
    // characters that GBK can encode, so a change to the texts in rosterRow has to keep to them.
    const QByteArray bytes = *lumacard::gbk::encode(text);
    return file.write(bytes) == bytes.size() && file.flush();
}

// dBASE III with the GBK language driver; character fields of 10, 20 and 12 bytes.
bool writeRosterDbf(const QString& path, int rows)
{
    const int lengths[] = {10, 20, 12};
    // The leading 1 is the deletion mark before the fields, which makes 43 bytes. The sum must
    // agree with the lengths above, because readers find record n by multiplying.
    const int recordLength = 1 + 10 + 20 + 12;
    QByteArray bytes(32, '\0');
    bytes[0] = 0x03;
    qToLittleEndian<quint32>(quint32(rows), bytes.data() + 4);
    // The offset of the first record: 32 bytes of file header, three descriptors of 32 bytes and
    // the end mark, 129 in all.
    qToLittleEndian<quint16>(quint16(32 + 32 * 3 + 1), bytes.data() + 8);
    qToLittleEndian<quint16>(quint16(recordLength), bytes.data() + 10);
    bytes[29] = 0x4D;
    for (int f = 0; f < 3; ++f) {
        QByteArray descriptor(32, '\0');
        // The name replaces exactly two bytes, which keeps the descriptor at 32. A longer field
        // name would need a larger count here, or the descriptor would grow and shift what
        // follows.
        descriptor.replace(0, 2, kRosterFields[f].toLatin1());
        descriptor[11] = 'C';
        descriptor[16] = char(lengths[f]);
        bytes += descriptor;
    }
    bytes += '\r';
    for (int i = 0; i < rows; ++i) {
        // A space marks the record as not deleted; an asterisk would mark it as deleted.
        bytes += ' ';
        const QStringList row = rosterRow(i, rows);
        // Padding comes after the encoding because field lengths are in bytes: a Chinese character
        // takes two in GBK. The last argument also cuts values that are too long, so a record
        // keeps its 43 bytes.
        for (int f = 0; f < 3; ++f)
            bytes += lumacard::gbk::encode(row[f])->leftJustified(lengths[f], ' ', true);
    }
    return writeBytes(path, bytes + '\x1A');
}

// A class list of rows rows (学号,姓名,班级,出生日期,性别,照片), GBK, written as it goes.
bool writeClassRows(const QString& path, qint64 rows)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(kGbkHeader) != kGbkHeader.size())
        return false;
    QByteArray block;
    for (qint64 i = 0; i < rows; ++i) {
        block += QByteArray::number(20230000 + i) +
                 ",\xd5\xc5\xc8\xfd,\xb8\xdf\xd2\xbb(3)\xb0\xe0,2007-09-01,\xc4\xd0," +
                 QByteArray::number(20230000 + i) + ".jpg\r\n";
        // Writes whenever about 1 MiB has gathered, and once more at the last row so that the
        // remainder is not lost.
        if (block.size() >= (1 << 20) || i + 1 == rows) {
            if (file.write(block) != block.size())
                return false;
            block.clear();
        }
    }
    return file.flush();
}

// A roster (XH, XM, BJ) of about size bytes, GBK, written as it goes; the rows written.
qint64 writeLargeRoster(const QString& path, qint64 size, int distinct)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return -1;
    QString block = kRosterFields.join(u',') + u"\r\n"_s;
    qint64 written = 0;
    qint64 rows = 0;
    while (written < size) {
        for (int i = 0; i < 20000; ++i, ++rows)
            block += rosterRow(int(rows % 100000000), distinct).join(u',') + u"\r\n"_s;
        const QByteArray bytes = *lumacard::gbk::encode(block);
        if (file.write(bytes) != bytes.size())
            return -1;
        written += bytes.size();
        block.clear();
    }
    return file.flush() ? rows : -1;
}

// ---- the cases -----------------------------------------------------------------------------

std::function<std::optional<bool>(const Sample&, const Sample&)> ratioAtMost(double limit)
{
    return [limit](const Sample& t, const Sample& f) -> std::optional<bool> {
        return t.seconds <= limit * f.seconds;
    };
}

// Holds the work folder, the queued cases and the notes. The public methods prepare inputs and add
// cases; a method that cannot write its input records a failure and returns, and the remaining
// ones still run.
class Suite
{
public:
    explicit Suite(const Settings& settings) : m_s(settings) {}

    bool prepare(const QString& root)
    {
        m_root = root;
        QDir(m_root).mkpath(u"text"_s);
        QDir(m_root).mkpath(u"app"_s);
        // Has to be set before the next line, as the launcher opens this file for the helper's
        // standard error.
        stderrLog = m_root + u"/stderr.log"_s;
        return m_launcher.start(build(u"bench_spawn"_s), m_root);
    }

    QString build(const QString& name) const { return m_s.buildDir + u'/' + name; }
    QString at(const QString& name) const { return m_root + u'/' + name; }

    // Sets the probe's reading of the field names beside head, which also needs only the first
    // line. Growing sizes show whether the time depends on the length of the file.
    void fieldNames(const QList<qint64>& sizes)
    {
        for (qint64 size : sizes) {
            const QString file = u"class-%1.csv"_s.arg(size);
            if (!writeClassList(at(u"text/"_s + file), size, ','))
                return fail(u"cannot write "_s + file);
            add({u"Field names of a .csv (probe)"_s, sizeText(size),
                 process({build(u"lumacard-probe"_s), u"text-fields"_s, at(u"text/"_s), file}),
                 process({u"head"_s, u"-n"_s, u"1"_s, at(u"text/"_s + file)}), u"≤ 2 × floor"_s,
                 ratioAtMost(2.0)});
        }
    }

    void correction(const QList<qint64>& sizes)
    {
        for (qint64 size : sizes) {
            const QString master = at(u"tabs-%1.txt"_s.arg(size));
            const QString work = at(u"tabs-%1-work.txt"_s.arg(size));
            const QString out = at(u"tabs-%1-tr.txt"_s.arg(size));
            if (!writeClassList(master, size, '\t'))
                return fail(u"cannot write "_s + master);
            Command tool = process({build(u"bench_correct"_s), work});
            // The copy is synced before the run, so that writing it back does not fall
            // into the measured correction.
            tool.prepare = [master, work] {
                // QFile::copy does not overwrite, so the work file of the previous run has to go
                // first. Starting from a fresh copy gives the tool a file that still has its tabs.
                QFile::remove(work);
                if (!QFile::copy(master, work))
                    return false;
                // A descriptor opened for reading is enough for fsync on Linux, which writes out
                // the file's dirty pages whoever wrote them.
                const int fd = open(QFile::encodeName(work).constData(), O_RDONLY | O_CLOEXEC);
                const bool synced = fd >= 0 && fsync(fd) == 0;
                if (fd >= 0)
                    close(fd);
                return synced;
            };
            // The word "sh" after the script becomes $0, so master is $1 and out is $2. The sync
            // makes the floor pay for bringing its result to disk as well.
            const Command floor =
                process({u"sh"_s, u"-c"_s, u"tr '\\t' ',' < \"$1\" > \"$2\" && exec sync \"$2\""_s,
                         u"sh"_s, master, out});
            // The memory limit is applied from 1 GiB on, which only the full run reaches; with
            // --quick the goal is about time alone.
            const bool big = size >= (qint64(1) << 30);
            add({u"Text correction (tabs to commas)"_s, sizeText(size), tool, floor,
                 big ? u"≤ 1 × floor, peak < 32 MiB"_s : u"≤ 1 × floor"_s,
                 [big](const Sample& t, const Sample& f) -> std::optional<bool> {
                     return t.seconds <= f.seconds && (!big || t.peakKiB < 32L * 1024);
                 }});
        }
    }

    void workbooks(int rows)
    {
        struct Book
        {
            QString file;
            int sheets;
        };
        for (const Book& b : {Book{u"one-sheet.xls"_s, 1}, Book{u"three-sheets.xls"_s, 3}}) {
            // The single sheet gets all rows and the three sheets a third each, so both books hold
            // about the same amount: 60000 rows, or 3 × 20000.
            const QByteArray bytes = lumacard::bench::writeWorkbook(
                classSheets(b.sheets, b.sheets == 1 ? rows : rows / 3));
            if (!writeBytes(at(b.file), bytes))
                return fail(u"cannot write "_s + b.file);
            const QString size = b.sheets == 1
                                     ? u"%1, %2 rows"_s.arg(sizeText(bytes.size())).arg(rows)
                                     : u"%1, %2 sheets × %3 rows"_s.arg(sizeText(bytes.size()))
                                           .arg(b.sheets)
                                           .arg(rows / b.sheets);
            // The limit in KiB is 1.2 times the file's size: a workbook of 10 MiB allows 12288
            // KiB.
            const long limitKiB = long(double(bytes.size()) * 1.2 / 1024.0);
            const auto within = [limitKiB](const Sample& t,
                                           const Sample& f) -> std::optional<bool> {
                return t.seconds <= f.seconds && t.peakKiB < limitKiB;
            };
            add({u"Sheet listing"_s, size,
                 process({build(u"lumacard-probe"_s), u"xls-tables"_s, at(b.file)}),
                 process({build(u"bench_freexl"_s), u"list"_s, at(b.file)}),
                 u"≤ 1 × floor, peak < 1.2 × file"_s, within});
            // Sheets are numbered from 1, so the count is also the number of the last one.
            const QString last = QString::number(b.sheets);
            add({u"Header of the last sheet"_s, size,
                 process({build(u"lumacard-probe"_s), u"xls-header-row"_s, at(b.file), last}),
                 process({build(u"bench_freexl"_s), u"header"_s, at(b.file), last}),
                 u"≤ 1 × floor, peak < 1.2 × file"_s, within});
        }
    }

    // Every cell below the header of one sheet through the probe, as the check on OK reads
    // it, against a FreeXL program reading every cell. The memory goal's constant is the
    // probe's peak on a workbook of one row.
    void workbookRows(const QList<int>& sizes)
    {
        using lumacard::bench::SheetLayout;
        QDir(m_root).mkpath(u"rows"_s);
        const QString tiny = at(u"rows/one-row.xls"_s);
        if (!writeBytes(tiny, lumacard::bench::writeWorkbook({photoDaySheet(1)})))
            return fail(u"cannot write "_s + tiny);
        const QString allColumns = u"0,1,2,3,4,5,6,7"_s;
        // This measurement happens during preparation, before the table begins, because the limits
        // and goal texts below contain its result. It runs once, without a warm-up.
        const std::optional<Sample> base = m_launcher.run(
            process({build(u"lumacard-probe"_s), u"xls-rows"_s, tiny, u"1"_s, allColumns}));
        if (!base)
            return fail(u"cannot read "_s + tiny);
        const long baseKiB = base->peakKiB;
        struct Book
        {
            SheetLayout layout;
            QString name;
            int rows;
        };
        QList<Book> books;
        for (int rows : sizes)
            books.append({SheetLayout::LibreOffice, u"LibreOffice"_s, rows});
        // The second layout is tried at one size only. last() needs a list that is not empty, and
        // it is the largest size only if the caller passes them in ascending order.
        books.append({SheetLayout::Excel, u"Excel"_s, sizes.last()});
        for (const Book& b : books) {
            const QString file = at(u"rows/%1-%2.xls"_s.arg(b.name).arg(b.rows));
            const QByteArray bytes =
                lumacard::bench::writeWorkbook({photoDaySheet(b.rows)}, b.layout);
            if (!writeBytes(file, bytes))
                return fail(u"cannot write "_s + file);
            // The tiny workbook's peak stands for what the probe uses whatever the input; only the
            // part above it may grow with the file.
            const long limitKiB = long(double(bytes.size()) * 1.2 / 1024.0) + baseKiB;
            add({u"All rows of a .xls (%1 layout)"_s.arg(b.name),
                 u"%1 rows × 8 columns, %2"_s.arg(QLocale(QLocale::English).toString(b.rows),
                                                  sizeText(bytes.size())),
                 process({build(u"lumacard-probe"_s), u"xls-rows"_s, file, u"1"_s, allColumns}),
                 process({build(u"bench_freexl"_s), u"rows"_s, file, u"1"_s}),
                 u"≤ 1.5 × floor, peak ≤ 1.2 × file + %1"_s.arg(memoryText(baseKiB)),
                 [limitKiB](const Sample& t, const Sample& f) -> std::optional<bool> {
                     return t.seconds <= 1.5 * f.seconds && t.peakKiB <= limitKiB;
                 }});
        }
    }

    // Returns an empty string when the folder has no .mdb file, which the callers turn into a note
    // instead of a failure. The search starts from -1, so even an empty file would be found.
    QString largestAccessFixture() const
    {
        QString largest;
        qint64 largestSize = -1;
        QDirIterator it(m_s.fixtures, {u"*.mdb"_s}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            if (info.size() > largestSize) {
                largest = info.absoluteFilePath();
                largestSize = info.size();
            }
        }
        return largest;
    }

    void access()
    {
        const QString largest = largestAccessFixture();
        if (largest.isEmpty())
            return note(u"Access cases left out: no .mdb under "_s + m_s.fixtures);
        const QString size =
            QFileInfo(largest).fileName() + u", "_s + sizeText(QFileInfo(largest).size());
        add({u"Access table listing"_s, size,
             process({build(u"lumacard-probe"_s), u"mdb-tables"_s, largest}),
             process({u"mdb-tables"_s, u"-1"_s, largest}), u"≤ 1.5 × floor"_s, ratioAtMost(1.5)});
        const QString table = firstAccessTable(largest);
        add({u"Access field names"_s, size + u", table "_s + table,
             process({build(u"lumacard-probe"_s), u"mdb-fields"_s, largest, table}),
             process({u"mdb-schema"_s, u"-T"_s, table, largest}), u"≤ 1.5 × floor"_s,
             ratioAtMost(1.5)});
    }

    // Adds the cases that need a display. They are left out with a note, and not counted as
    // failures, when there is no X server or when bench_window was not built.
    void window(qint64 csvSize)
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            return note(
                u"Window cases left out: no X server in DISPLAY (scripts/bench starts Xvfb)"_s);
        if (!QFileInfo(build(u"bench_window"_s)).isExecutable())
            return note(u"Window cases left out: bench_window was not built (no X headers)"_s);
        const QString app = at(u"app/lumacard-settings"_s);
        // Program and probe are copied into one folder with the settings file that is written
        // below, so the measured window works on generated settings.
        for (const QString& name : {u"lumacard-settings"_s, u"lumacard-probe"_s}) {
            QFile::remove(at(u"app/"_s + name));
            if (!QFile::copy(build(name), at(u"app/"_s + name)))
                return fail(u"cannot copy "_s + name);
        }
        const QString csv = at(u"text/class-%1.csv"_s.arg(csvSize));
        // fieldNames uses the same file name, so if it has already written this size, the file is
        // taken as it is. The order of calls in main thus saves writing a large list twice.
        if (!QFileInfo::exists(csv) && !writeClassList(csv, csvSize, ','))
            return fail(u"cannot write "_s + csv);
        if (!writeSettingsFile(at(u"app/lumacard.ini"_s), csv, 40))
            return fail(u"cannot write the settings file"_s);

        const QString watch = build(u"bench_window"_s);
        // The floor is a separate program with an empty window, watched in the same way. The last
        // two values keep the suite's number of runs and allow no single pair a ratio above 1.7.
        add({u"Start-up to the window painted"_s, u"27 keys loaded"_s,
             selfTimed({watch, u"--ref"_s, at(u"start.ref"_s), u"--"_s, app}),
             selfTimed(
                 {watch, u"--ref"_s, at(u"empty.ref"_s), u"--"_s, build(u"bench_emptywindow"_s)}),
             u"≤ 1.5 × floor, no run above 1.7 ×"_s, ratioAtMost(1.5), 0, 1.7});

        // Places in the window: the Next button, the correction box.
        const QString next = u"334,494"_s;
        const QString box = u"446,67"_s;
        // Tool and floor are the same program and the same click; the floor also clicks the
        // correction box during set-up. The ratio therefore shows what the correction adds, and no
        // goal is judged.
        add({u"Choosing the .csv, correction ticked, to page 2"_s,
             sizeText(csvSize),
             selfTimed({watch, u"--ref"_s, at(u"ticked.ref"_s), u"--click"_s, next, u"--"_s, app}),
             selfTimed({watch, u"--ref"_s, at(u"unticked.ref"_s), u"--setup"_s, box, u"--click"_s,
                        next, u"--"_s, app}),
             u"(window threading)"_s,
             {}});
        // countProbeStarts uses these two members later. If this method returned early, the path
        // stays empty and the count is skipped.
        m_startsApp = countingCopy(app);
        m_chooseArguments = {watch,        u"--ref"_s, at(u"counted.ref"_s),
                             u"--setup"_s, box,        u"--click"_s,
                             next,         u"--"_s,    m_startsApp};
    }

    // A copy of the program whose probe is a wrapper that counts its starts in starts.txt.
    QString countingCopy(const QString& app)
    {
        const QString folder = at(u"counted/"_s);
        QDir(m_root).mkpath(u"counted"_s);
        for (const QString& name : {u"lumacard-settings"_s, u"lumacard.ini"_s})
            QFile::copy(QFileInfo(app).absolutePath() + u'/' + name, folder + name);
        QFile::copy(build(u"lumacard-probe"_s), folder + u"lumacard-probe.real"_s);
        const QByteArray script = "#!/bin/sh\necho \"$1\" >> '" + QFile::encodeName(folder) +
                                  "starts.txt'\nexec '" + QFile::encodeName(folder) +
                                  "lumacard-probe.real\" \"$@\"\n";
        QFile wrapper(folder + u"lumacard-probe"_s);
        if (!wrapper.open(QIODevice::WriteOnly) || wrapper.write(script) != script.size())
            return {};
        wrapper.setPermissions(wrapper.permissions() | QFileDevice::ExeOwner);
        return folder + u"lumacard-settings"_s;
    }

    // How many probes choosing the file starts: Next with the list named in the settings,
    // once after a run that is not counted.
    void countProbeStarts()
    {
        // The count is not a Case and does not pass through add, so it applies the --only filter
        // itself, against the words "probe starts".
        if (m_startsApp.isEmpty() ||
            !(m_s.only.isEmpty() ||
              QStringLiteral("probe starts").contains(m_s.only, Qt::CaseInsensitive)))
            return;
        const QString count = QFileInfo(m_startsApp).absolutePath() + u"/starts.txt"_s;
        QStringList commands;
        for (int run = 0; run < 2; ++run) {
            // Removing the file before each run makes the printed list belong to the second run
            // alone.
            QFile::remove(count);
            QProcess watch;
            watch.start(m_chooseArguments.front(), m_chooseArguments.mid(1));
            if (!watch.waitForFinished(60000) || watch.exitCode() != 0)
                return fail(u"cannot count the probe starts"_s);
            QFile file(count);
            commands.clear();
            if (file.open(QIODevice::ReadOnly))
                commands = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
        }
        std::printf("\nProbe starts, choosing the .csv (Next to page 2 with the list named in "
                    "the settings): %lld (%s; goal 1)\n",
                    static_cast<long long>(commands.size()), qPrintable(commands.join(u", "_s)));
    }

    // The check on OK: every row of the table read once through the probe and checked,
    // against the same reader called in the process and the same check.
    void photoNameCheck(int rows)
    {
        const QString bench = build(u"bench_photonamecheck"_s);
        const auto check = [&](const QString& size, const QStringList& arguments,
                               const QString& goal, bool timed) {
            add({u"Photo name check"_s, size, process(QStringList{bench, u"probe"_s} + arguments),
                 process(QStringList{bench, u"inprocess"_s} + arguments), goal,
                 [timed](const Sample& t, const Sample&) -> std::optional<bool> {
                     // An untimed check returns no verdict and shows a dash; its goal is about the
                     // peak and is read by comparing two rows of the table.
                     if (!timed)
                         return std::nullopt;
                     return t.seconds < 1.0;
                 }});
        };
        const QStringList roster{u"-"_s, u"XM"_s, u"BJ"_s, u"XH"_s};
        const QString rowsText = QLocale(QLocale::English).toString(rows);

        const QString csv = at(u"check/roster.csv"_s);
        const QString dbf = at(u"check/roster.dbf"_s);
        const QString xls = at(u"check/roster.xls"_s);
        const QString large = at(u"check/large.csv"_s);
        QDir(m_root).mkpath(u"check"_s);
        // A worksheet has 65,536 rows at most, the header row among them.
        const int sheetRows = std::min(rows, 65535);
        lumacard::bench::GeneratedSheet sheet{
            u"Sheet1"_s, kRosterFields, sheetRows,
            [sheetRows](int r) { return rosterRow(r - 1, sheetRows); }};
        if (!writeRosterCsv(csv, rows, rows) || !writeRosterDbf(dbf, rows) ||
            !writeBytes(xls, lumacard::bench::writeWorkbook({sheet})) ||
            !writeRosterCsv(large, 4 * rows, rows))
            return fail(u"cannot write the tables of the photo name check"_s);
        check(u"%1 rows, .csv, %2"_s.arg(rowsText, sizeText(QFileInfo(csv).size())),
              QStringList{u"text"_s, csv} + roster, u"< 1 s"_s, true);
        check(u"%1 rows, .dbf, %2"_s.arg(rowsText, sizeText(QFileInfo(dbf).size())),
              QStringList{u"dbf"_s, dbf} + roster, u"< 1 s"_s, true);
        check(u"%1 rows, .xls, %2"_s.arg(QLocale(QLocale::English).toString(sheetRows),
                                         sizeText(QFileInfo(xls).size())),
              QStringList{u"xls"_s, xls, u"1"_s} + roster.mid(1), u"< 1 s"_s, true);
        check(u"%1 rows, %2 names, .csv"_s.arg(QLocale(QLocale::English).toString(4 * rows),
                                               rowsText),
              QStringList{u"text"_s, large} + roster, u"peak as with %1 rows"_s.arg(rowsText),
              false);

        const QString mdb = largestAccessFixture();
        if (mdb.isEmpty())
            return note(u"Access photo name check left out: no .mdb under "_s + m_s.fixtures);
        const QString table = firstAccessTable(mdb);
        const QStringList columns = accessColumns(mdb, table);
        if (columns.isEmpty())
            return fail(u"cannot read the columns of "_s + table);
        // Takes the second column as the name, or the first when the table has only one. The first
        // column also serves as the search field, and no folder field is given.
        const QString name = columns.value(1, columns[0]);
        const QStringList arguments{u"mdb"_s, mdb, table, name, u"-"_s, columns[0]};
        check(u"%1, table %2, %3 rows"_s.arg(QFileInfo(mdb).fileName(), table,
                                             rowsOfAccessTable(bench, arguments)),
              arguments, u"< 1 s"_s, true);
    }

    // Every row of a table through the probe, decoded as the program takes them, against
    // Python's csv module and wc -l.
    void allRows(qint64 rows)
    {
        const QString file = u"rows-%1.csv"_s.arg(rows);
        if (!writeClassRows(at(u"text/"_s + file), rows))
            return fail(u"cannot write "_s + file);
        const QString size =
            u"%1 rows, %2"_s.arg(QLocale(QLocale::English).toString(rows),
                                 sizeText(QFileInfo(at(u"text/"_s + file)).size()));
        // One command is shared by the comparisons with Python and with wc. It asks for all six
        // columns and so includes the cost of decoding every value.
        const Command tool =
            process({build(u"bench_rows"_s), u"probe"_s, at(u"text/"_s), file, u"0,1,2,3,4,5"_s});
        // One line: the launcher takes a command as one line.
        const QString python = u"import csv, sys; rows = sum(1 for row in csv.reader("
                               "open(sys.argv[1], encoding='gbk', newline='')))"_s;
        add({u"All rows of a .csv (probe) vs Python csv"_s, size, tool,
             process({u"python3"_s, u"-c"_s, python, at(u"text/"_s + file)}), u"≤ 1/3 × floor"_s,
             ratioAtMost(1.0 / 3.0)});
        add({u"All rows of a .csv (probe) vs wc -l"_s,
             size,
             tool,
             process({u"wc"_s, u"-l"_s, at(u"text/"_s + file)}),
             u"—"_s,
             {}});
        add({u"All rows of a .csv (reader in process) vs Python csv"_s,
             size,
             process(
                 {build(u"bench_rows"_s), u"inprocess"_s, at(u"text/"_s), file, u"0,1,2,3,4,5"_s}),
             process({u"python3"_s, u"-c"_s, python, at(u"text/"_s + file)}),
             u"—"_s,
             {}});
    }

    // The check on OK of a list of about size bytes: it must finish, at 1 s per million rows
    // or better. One timed pair: a run takes tens of seconds.
    void largeCheck(qint64 size)
    {
        QDir(m_root).mkpath(u"check"_s);
        const QString csv = at(u"check/huge.csv"_s);
        const qint64 rows = writeLargeRoster(csv, size, 1000000);
        if (rows < 0)
            return fail(u"cannot write "_s + csv);
        const QStringList arguments{u"text"_s, csv, u"-"_s, u"XM"_s, u"BJ"_s, u"XH"_s};
        const QString bench = build(u"bench_photonamecheck"_s);
        // The limit follows from the rows really written: 40 million rows would allow 40 s.
        // Setting runs to 1 also drops the warm-up pair.
        Case c{u"Photo name check on OK"_s,
               u"%1 rows, .csv, %2"_s.arg(QLocale(QLocale::English).toString(rows),
                                          sizeText(QFileInfo(csv).size())),
               process(QStringList{bench, u"probe"_s} + arguments),
               process(QStringList{bench, u"inprocess"_s} + arguments),
               u"finishes, ≤ 1 s per million rows"_s,
               [rows](const Sample& t, const Sample&) -> std::optional<bool> {
                   return t.seconds <= double(rows) / 1e6;
               }};
        c.runs = 1;
        add(c);
    }

    void probeCost()
    {
        // This is the name fieldNames gives to its 1 MiB file, which is reused when it exists.
        const QString file = u"class-%1.csv"_s.arg(1 << 20);
        if (!QFileInfo::exists(at(u"text/"_s + file)) &&
            !writeClassList(at(u"text/"_s + file), 1 << 20, ','))
            return fail(u"cannot write "_s + file);
        add({u"One reading: probe vs in-process"_s, u"field names, 1 MiB .csv"_s,
             selfTimed({build(u"bench_reading"_s), u"probe"_s, at(u"text/"_s), file}),
             selfTimed({build(u"bench_reading"_s), u"inprocess"_s, at(u"text/"_s), file}),
             u"probe − in-process < 10 ms"_s,
             [](const Sample& t, const Sample& f) -> std::optional<bool> {
                 // A difference is judged instead of a ratio, since starting a process adds a
                 // fixed cost that would look enormous beside a very short reading.
                 return t.seconds - f.seconds < 0.010;
             }});
    }

    void saving()
    {
        const QString ini = at(u"saving/lumacard.ini"_s);
        QDir(m_root).mkpath(u"saving"_s);
        if (!writeSettingsFile(ini, at(u"text/class.csv"_s), 5000))
            return fail(u"cannot write the settings file"_s);
        // Both sides leave the content as it was: the tool saves the values that the file already
        // holds, and the floor writes the same bytes back. The runs can therefore share one file
        // without preparation.
        add({u"Saving the 27 keys"_s,
             u"file with 5,000 other lines, "_s + sizeText(QFileInfo(ini).size()),
             selfTimed({build(u"bench_save"_s), u"tool"_s, ini}),
             selfTimed({build(u"bench_save"_s), u"floor"_s, ini}),
             u"—"_s,
             {}});
    }

    // Runs the queued cases in the order in which they were added. Notes come last so that they do
    // not break the table and so that a failure in countProbeStarts still appears among them.
    void runAll()
    {
        std::printf("| Case | Size | Tool (median) | Floor (median) | Ratio | Tool peak | "
                    "Floor peak | Goal | Met |\n");
        std::printf("|---|---|---:|---:|---:|---:|---:|---|---|\n");
        // The output is flushed here and after each row, so that progress can be seen when it goes
        // to a file or a pipe.
        std::fflush(stdout);
        for (const Case& c : m_cases)
            runCase(c);
        countProbeStarts();
        for (const QString& n : m_notes)
            std::printf("\n%s\n", qPrintable(n));
    }

    bool failed() const { return m_failed; }

private:
    void add(const Case& c)
    {
        // The filter leaves out measurements, not preparation: the inputs of a case that does not
        // match have been written by then.
        if (m_s.only.isEmpty() || c.name.contains(m_s.only, Qt::CaseInsensitive))
            m_cases.append(c);
    }
    void note(const QString& text) { m_notes.append(text); }
    void fail(const QString& text)
    {
        m_notes.append(u"FAILED: "_s + text);
        m_failed = true;
    }

    // The first line that the command prints, without its end.
    static QString firstLineOf(const QStringList& argv)
    {
        QProcess process;
        process.start(argv.front(), argv.mid(1));
        // Closing its standard input gives a command that reads from there an end of file instead
        // of a long wait.
        process.closeWriteChannel();
        // A command that does not start or takes more than a minute gives an empty string. The
        // exit status is not looked at.
        if (!process.waitForFinished(60000))
            return {};
        return QString::fromUtf8(process.readAllStandardOutput()).section(u'\n', 0, 0).trimmed();
    }

    static QString firstAccessTable(const QString& file)
    {
        return firstLineOf({u"mdb-tables"_s, u"-1"_s, file});
    }

    // The column names of the table, from mdb-export's header line.
    static QStringList accessColumns(const QString& file, const QString& table)
    {
        QStringList columns;
        // An empty header line gives an empty list, which photoNameCheck reports as a failure.
        // Quotes around the names are removed, so the names can be passed on as plain arguments.
        for (const QString& column :
             firstLineOf({u"mdb-export"_s, file, table}).split(u',', Qt::SkipEmptyParts))
            columns.append(column.trimmed().remove(u'"'));
        return columns;
    }

    // "rows N collisions N" of one untimed check, for the size column.
    static QString rowsOfAccessTable(const QString& bench, const QStringList& arguments)
    {
        // The second word of the line is the number: "rows 1200 collisions 3" gives "1200".
        return firstLineOf(QStringList{bench, u"inprocess"_s} + arguments).section(u' ', 1, 1);
    }

    // Runs tool and floor alternately, so that a slow spell of the machine tends to touch both,
    // and prints one row. The first failed run ends the case with a "failed" row and makes the
    // suite's exit status 1; a missed goal does not.
    void runCase(const Case& c)
    {
        QList<double> tool, floor;
        double highestRatio = 0;
        long toolPeak = 0, floorPeak = 0;
        // Pair 0 is the warm-up. A case with its own count starts at 1, so runs = 1 gives exactly
        // one pair, which is counted.
        const int first = c.runs > 0 ? 1 : 0;
        for (int i = first; i <= (c.runs > 0 ? c.runs : m_s.runs); ++i) {
            const std::optional<Sample> t = m_launcher.run(c.tool);
            const std::optional<Sample> f = m_launcher.run(c.floor);
            if (!t || !f) {
                std::printf("| %s | %s | %s | %s | | | | %s | failed |\n", qPrintable(c.name),
                            qPrintable(c.size), t ? "" : "failed", f ? "" : "failed",
                            qPrintable(c.goal));
                std::fflush(stdout);
                m_failed = true;
                return;
            }
            if (i == 0)
                continue; // warm-up
            tool.append(t->seconds);
            floor.append(f->seconds);
            highestRatio = std::max(highestRatio, t->seconds / f->seconds);
            // Peaks are not medians: the highest of the counted runs is kept, so a memory goal has
            // to hold for the worst one.
            toolPeak = std::max(toolPeak, t->peakKiB);
            floorPeak = std::max(floorPeak, f->peakKiB);
        }
        const Sample t{median(tool), toolPeak};
        const Sample f{median(floor), floorPeak};
        const std::optional<bool> met = c.met ? c.met(t, f) : std::nullopt;
        const bool pairsWithin = c.mostPerPair <= 0 || highestRatio <= c.mostPerPair;
        // This is the ratio of the medians, not the median of the ratios. Tool times 1, 2, 9 and
        // floor times 1, 4, 3 give 2 / 3 = 0.67, while the highest ratio of a pair is 9 / 3 = 3.
        QString ratio = QString::number(t.seconds / f.seconds, 'f', 2);
        if (c.mostPerPair > 0)
            ratio += u" (highest %1)"_s.arg(highestRatio, 0, 'f', 2);
        // Without a goal a dash is shown, whatever the ratios of the pairs. Otherwise both the
        // medians and, where a limit is set, each pair must be within it.
        const char* metText = !met ? "—" : *met && pairsWithin ? "yes" : "**no**";
        std::printf("| %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", qPrintable(c.name),
                    qPrintable(c.size), qPrintable(timeText(t.seconds)),
                    qPrintable(timeText(f.seconds)), qPrintable(ratio),
                    qPrintable(memoryText(toolPeak)), qPrintable(memoryText(floorPeak)),
                    qPrintable(c.goal), metText);
        std::fflush(stdout);
    }

    Settings m_s;
    Launcher m_launcher;
    QString m_startsApp;
    QStringList m_chooseArguments;
    QString m_root;
    QList<Case> m_cases;
    QStringList m_notes;
    bool m_failed = false;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Settings s;
    s.buildDir = QCoreApplication::applicationDirPath();
    s.fixtures = QDir::cleanPath(s.buildDir + u"/../../shared/fixtures"_s);
    bool runsGiven = false;
    const QStringList args = app.arguments();
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == u"--quick") {
            s.quick = true;
        } else if (a == u"--runs" && hasValue) {
            // Text that is not a number becomes 0 and is raised to 1, which also guarantees that
            // median gets at least one value.
            s.runs = std::max(1, args[++i].toInt());
            runsGiven = true;
        } else if (a == u"--dir" && hasValue) {
            s.parent = args[++i];
        } else if (a == u"--fixtures" && hasValue) {
            s.fixtures = args[++i];
        } else if (a == u"--only" && hasValue) {
            s.only = args[++i];
        } else {
            // An option that lacks its value ends up here as well, because hasValue is false for
            // the last argument.
            std::fprintf(stderr, "usage: bench_suite [--quick] [--runs N] [--dir FOLDER] "
                                 "[--fixtures FOLDER] [--only TEXT]\n");
            return 2;
        }
    }
    // Decided after the loop so that the order of the options does not matter: "--runs 5 --quick"
    // keeps 5 runs.
    if (s.quick && !runsGiven)
        s.runs = 3;

    // The folder and the inputs in it are deleted when dir is destroyed. It is declared before
    // suite, so the helper process has ended by the time its folder goes.
    QTemporaryDir dir(s.parent.isEmpty() ? QDir::tempPath() + u"/lumacard-bench-XXXXXX"_s
                                         : s.parent + u"/lumacard-bench-XXXXXX"_s);
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        return 1;
    }
    Suite suite(s);
    if (!suite.prepare(dir.path())) {
        std::fprintf(stderr, "cannot start bench_spawn\n");
        return 1;
    }

    constexpr qint64 MiB = qint64(1) << 20;
    // The same value is the last size given to fieldNames in both modes, and this is why window
    // finds its list already written.
    const qint64 big = s.quick ? 100 * MiB : 1024 * MiB;
    suite.fieldNames(s.quick ? QList<qint64>{MiB, 10 * MiB, 100 * MiB}
                             : QList<qint64>{MiB, 100 * MiB, 1024 * MiB});
    suite.window(big);
    suite.correction(s.quick ? QList<qint64>{10 * MiB, 100 * MiB}
                             : QList<qint64>{100 * MiB, 1024 * MiB});
    suite.workbooks(s.quick ? 12000 : 60000);
    suite.workbookRows({10000, 65535});
    suite.access();
    suite.photoNameCheck(100000);
    suite.allRows(s.quick ? 200000 : 1000000);
    suite.largeCheck(s.quick ? 100 * MiB : 1024 * MiB);
    // The heading printed below calls the last two cases timed inside the process, so this one and
    // saving have to stay at the end, or that sentence must change with them.
    suite.probeCost();
    suite.saving();

    std::printf("Medians of %d runs%s; times are whole processes, start included, except the "
                "window cases (measured from outside the program) and the last two (inside the "
                "process).\n\n",
                s.runs, s.quick ? " (--quick: smaller inputs, fewer runs)" : "");
    suite.runAll();
    return suite.failed() ? 1 : 0;
}
