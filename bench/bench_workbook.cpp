// Sheet listing and the header of the last sheet of a 25 MB, 60,000-row
// workbook (one sheet, and three sheets with the large one last), each a
// fresh lumacard-probe run as the program makes them, against a bare
// program that opens the same file with FreeXL. Runs are interleaved; the
// table gives medians of the wall time and of the peak resident memory.
//
//   bench_workbook [runs]              (default 7)
//   bench_workbook freexl-open <path>  (the floor: used by the benchmark itself)
#include "biffbuilder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <freexl.h>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace Qt::StringLiterals;
using namespace biffbuild;

namespace {

constexpr int kRows = 60000;

enum class Layout { OneSheet, ThreeSheets, OneSheetNoIndex };

// A class list: number, name, class, sex, birth date, then pairs of a
// score and a remark; one sheet of `rows` data rows, or three sheets with
// it last. Strings come from one shared string table. Excel declares the
// row blocks of a sheet; NoIndex writes it as programs do that do not.
QByteArray studentWorkbook(int rows, Layout layout)
{
    const QStringList surnames{u"张"_s, u"王"_s, u"李"_s, u"赵"_s, u"陈"_s, u"刘"_s};
    const QStringList remarks{u"良好"_s, u"优秀"_s, u"需努力"_s, u"进步明显"_s, u"缺考"_s};
    constexpr int pairs = 9;
    QStringList strings{u"学号"_s,     u"姓名"_s, u"班级"_s, u"性别"_s,
                        u"出生日期"_s, u"男"_s,   u"女"_s};
    for (int p = 0; p < pairs; ++p)
        strings << u"科目%1"_s.arg(p + 1) << u"评语%1"_s.arg(p + 1);
    const quint32 classes = quint32(strings.size());
    for (int c = 0; c < 60; ++c)
        strings.append(u"%1年级%2班"_s.arg(c / 10 + 1).arg(c % 10 + 1));
    const quint32 remarkBase = quint32(strings.size());
    for (int r = 0; r < 2000; ++r)
        strings.append(remarks.at(r % remarks.size()) + u"（%1）"_s.arg(r));
    const quint32 names = quint32(strings.size());
    for (int row = 0; row < rows; ++row)
        strings.append(surnames.at(row % surnames.size()) +
                       u"同学%1"_s.arg(row, 5, 10, QChar(u'0')));

    const int columns = 5 + 2 * pairs;
    const QByteArray big = indexedSheet(
        rows + 1, columns,
        [&](int row) {
            QByteArray cells;
            if (row == 0) {
                for (quint32 c = 0; c < 5; ++c)
                    cells += sharedCell(0, int(c), c);
                for (int p = 0; p < 2 * pairs; ++p)
                    cells += sharedCell(0, 5 + p, quint32(7 + p));
                return cells;
            }
            cells += numberCell(row, 0, 20230000 + row);
            cells += sharedCell(row, 1, names + quint32(row - 1));
            cells += sharedCell(row, 2, classes + quint32(row % 60));
            cells += sharedCell(row, 3, 5 + quint32(row % 2));
            cells += numberCell(row, 4, 38000 + row % 2000, 1);
            for (int p = 0; p < pairs; ++p) {
                cells += numberCell(row, 5 + 2 * p, 40 + (row * 7 + p * 13) % 61 + 0.5);
                cells += sharedCell(row, 6 + 2 * p, remarkBase + quint32((row * 31 + p) % 2000));
            }
            return cells;
        },
        layout != Layout::OneSheetNoIndex);
    const QByteArray globals = xf(0) + xf(14) + record(0x0042, u16(1200));
    QList<Sheet> sheets;
    if (layout == Layout::ThreeSheets) {
        QByteArray small = dimensions(100, 2);
        for (int row = 0; row < 100; ++row)
            small += numberCell(row, 0, row) + numberCell(row, 1, row * 2);
        sheets << Sheet{u"教师"_s, 0, 0, small} << Sheet{u"课程"_s, 0, 0, small};
    }
    sheets << Sheet{u"学生"_s, 0, 0, big};
    // The shared strings follow the sheet list, where Excel writes them.
    const QByteArray stream = workbookStream(sheets, globals, 8, {}, sharedStringTable(strings));
    return compoundFile(stream);
}

std::vector<QByteArray> argvBytes(const QStringList& args)
{
    std::vector<QByteArray> bytes;
    for (const QString& a : args)
        bytes.push_back(QFile::encodeName(a));
    return bytes;
}

std::vector<char*> argvOf(std::vector<QByteArray>& bytes)
{
    std::vector<char*> argv;
    argv.reserve(bytes.size() + 1);
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    return argv;
}

// Wall time of one run, in milliseconds; negative when it failed.
double timeOf(const QStringList& args)
{
    auto bytes = argvBytes(args);
    auto argv = argvOf(bytes);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    double ms = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
            ms = double(timer.nsecsElapsed()) / 1e6;
    }
    posix_spawn_file_actions_destroy(&actions);
    return ms;
}

long highWaterKiB(pid_t pid)
{
    QFile status(u"/proc/%1/status"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').front().toLong();
    }
    return -1;
}

// Peak resident memory of one run in KiB, read when the process ends but
// before its memory is gone. (The rusage of a child would count the memory
// of this process, which it shares until its exec.)
long peakOf(const QStringList& args)
{
    auto bytes = argvBytes(args);
    auto argv = argvOf(bytes);
    const pid_t pid = fork();
    if (pid == 0) {
        ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        const int nowhere = open("/dev/null", O_WRONLY);
        dup2(nowhere, 1);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0); // stopped at its exec
    ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL);
    ptrace(PTRACE_CONT, pid, nullptr, nullptr);
    long peak = -1;
    while (waitpid(pid, &status, 0) == pid && WIFSTOPPED(status)) {
        int forward = WSTOPSIG(status);
        if (forward == SIGTRAP && (status >> 16) == PTRACE_EVENT_EXIT) {
            peak = highWaterKiB(pid);
            forward = 0;
        }
        // NOLINTNEXTLINE(performance-no-int-to-ptr): ptrace takes the signal as its data pointer
        ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void*>(qintptr(forward)));
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? peak : -1;
}

template <typename T> T median(std::vector<T> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

int freexlOpen(const char* path)
{
    const void* handle = nullptr;
    const int rc = freexl_open(path, &handle);
    unsigned int sheets = 0;
    if (rc == FREEXL_OK && handle)
        freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets);
    if (handle)
        freexl_close(handle);
    return rc == FREEXL_OK && sheets > 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && QByteArrayView(argv[1]) == "freexl-open")
        return freexlOpen(argv[2]);
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 7;
    const QString probe = QCoreApplication::applicationDirPath() + u"/lumacard-probe"_s;
    const QString self = QCoreApplication::applicationFilePath();
    QTemporaryDir dir;

    std::printf("%-42s %8s %9s %10s %7s %9s %11s\n", "case", "file MB", "tool ms", "FreeXL ms",
                "ratio", "tool MiB", "FreeXL MiB");
    const std::pair<Layout, const char*> layouts[] = {
        {Layout::OneSheet, "one sheet"},
        {Layout::ThreeSheets, "three sheets"},
        {Layout::OneSheetNoIndex, "one sheet, no row index"}};
    for (const auto& [layout, layoutName] : layouts) {
        const bool three = layout == Layout::ThreeSheets;
        const QString path = dir.filePath(QString::fromLatin1(layoutName) + u".xls"_s);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(studentWorkbook(kRows, layout)) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
        file.close();
        const double mb = double(QFileInfo(path).size()) / 1e6;
        const QString last = three ? u"3"_s : u"1"_s;
        const QList<std::pair<const char*, QStringList>> cases{
            {"sheet listing", {probe, u"xls-tables"_s, path}},
            {"header, last sheet", {probe, u"xls-header-row"_s, path, last}},
        };
        for (const auto& [name, args] : cases) {
            std::vector<double> toolMs, floorMs;
            std::vector<long> toolKiB, floorKiB;
            const QStringList floorArgs{self, u"freexl-open"_s, path};
            for (int i = 0; i < runs; ++i) {
                toolMs.push_back(timeOf(args));
                floorMs.push_back(timeOf(floorArgs));
                toolKiB.push_back(peakOf(args));
                floorKiB.push_back(peakOf(floorArgs));
            }
            const bool ok = std::min({*std::min_element(toolMs.begin(), toolMs.end()),
                                      *std::min_element(floorMs.begin(), floorMs.end())}) >= 0 &&
                            std::min(*std::min_element(toolKiB.begin(), toolKiB.end()),
                                     *std::min_element(floorKiB.begin(), floorKiB.end())) >= 0;
            const QByteArray label = QByteArray(name) + ", " + layoutName + (ok ? "" : " (failed)");
            std::printf("%-42s %8.1f %9.1f %10.1f %7.3f %9.1f %11.1f\n", label.constData(), mb,
                        median(toolMs), median(floorMs), median(toolMs) / median(floorMs),
                        static_cast<double>(median(toolKiB)) / 1024.0,
                        static_cast<double>(median(floorKiB)) / 1024.0);
        }
    }
    return 0;
}
