// The photo name check of one table as a whole process: its rows read through lumacard-probe
// and checked as the window does it on OK (probe), or read by the same reader called in this
// process and checked (inprocess, the floor).
//
//   bench_photonamecheck probe|inprocess text|dbf|xls|mdb <file> <table> <name> <folder> <search>
//
// table: the Access table, the sheet number of a workbook, "-" for a text or dBASE file;
// name, folder, search: the fields of 组合框4, 组合框6 and 组合框1, "-" for none. Prints the
// rows read and the photo names that collide; exits 1 when the table cannot be read.
#include "datasource/probesourcereader.h"
#include "datasource/readers/dbfreader.h"
#include "datasource/readers/mdbreader.h"
#include "datasource/readers/rowreader.h"
#include "datasource/readers/textreader.h"
#include "datasource/readers/xlsreader.h"
#include "mapping/photonamereading.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cstdio>

using namespace Qt::StringLiterals;
using namespace lumacard;

namespace {

QString field(const QString& argument)
{
    return argument == u"-" ? QString() : argument;
}

// The rows read and checked in this process, with the readers the probe runs.
std::optional<mapping::PhotoNameFindings> inProcess(const QString& kind, const QString& file,
                                                    const QString& table,
                                                    const mapping::PhotoNameFields& fields)
{
    const QFileInfo info(file);
    const QString folder = info.absolutePath() + u'/';
    QStringList fieldList;
    if (kind == u"text")
        fieldList = readers::textFields(folder, info.fileName()).fields;
    else if (kind == u"dbf")
        fieldList = readers::dbfFields(folder, info.fileName()).fields;
    else if (kind == u"xls")
        fieldList = readers::xlsHeaderRow(file, table.toInt()).cells;
    else
        fieldList = readers::mdbFields(file, table, {}).fields;
    mapping::PhotoNameCheck check(fields);
    const std::optional<QList<int>> positions = check.positionsIn(fieldList);
    if (!positions)
        return std::nullopt;
    const RowSink sink = [&check](qint64 row, const QStringList& values) {
        check.addRow(row, values);
        return true;
    };
    RowsResult read;
    if (kind == u"text")
        read = readers::textRows(folder, info.fileName(), *positions, sink);
    else if (kind == u"dbf")
        read = readers::dbfRows(folder, info.fileName(), *positions, sink);
    else if (kind == u"xls")
        read = readers::xlsRows(file, table.toInt(), *positions, sink);
    else
        read = readers::mdbRows(file, table, {}, *positions, sink);
    if (!read.opened || !read.error.isEmpty())
        return std::nullopt;
    return check.findings();
}

// The rows read and checked as the window does it.
std::optional<mapping::PhotoNameFindings> throughProbe(const QString& kind, const QString& file,
                                                       const QString& table,
                                                       const mapping::PhotoNameFields& fields)
{
    mapping::CheckTarget target;
    target.source = sourceForFile(file, PathStyle::Posix);
    if (kind == u"mdb")
        target.table = TableRef{1, table};
    else if (kind == u"xls")
        target.table = TableRef{table.toInt(), {}};
    else
        target.table = TableRef{1, target.source.tableFile};
    const mapping::CheckOutcome outcome =
        mapping::checkDatabase(ProbeSourceReader(), target, {{}, fields});
    if (!outcome.readFailure.isEmpty())
        return std::nullopt;
    return outcome.findings;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QStringList kinds{u"text"_s, u"dbf"_s, u"xls"_s, u"mdb"_s};
    if (args.size() != 8 || (args[1] != u"probe" && args[1] != u"inprocess") ||
        !kinds.contains(args[2])) {
        std::fprintf(stderr, "usage: bench_photonamecheck probe|inprocess text|dbf|xls|mdb <file> "
                             "<table> <name> <folder> <search>\n");
        return 2;
    }
    const mapping::PhotoNameFields fields{field(args[5]), {}, field(args[6]), {field(args[7])}};
    const auto findings = args[1] == u"probe" ? throughProbe(args[2], args[3], args[4], fields)
                                              : inProcess(args[2], args[3], args[4], fields);
    if (!findings)
        return 1;
    std::printf("rows %lld collisions %lld\n", static_cast<long long>(findings->rowsRead),
                static_cast<long long>(findings->collisions.count));
    return 0;
}
