// Every row of some fields of a text table as a whole process: read through lumacard-probe
// and decoded as the program takes rows (probe), or by the reader called in this process
// (inprocess).
//
//   bench_rows probe|inprocess <folder> <file> <positions>
//
// positions as the rows commands take them ("0,1,2"). Prints the rows read; exits 1 when the
// table cannot be read to its end.
#include "datasource/probeprotocol.h"
#include "datasource/probesourcereader.h"
#include "datasource/readers/rowreader.h"

#include <QCoreApplication>

#include <cstdio>

using namespace Qt::StringLiterals;
using namespace lumacard;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const std::optional<QList<int>> positions =
        args.size() == 5 ? probeprotocol::decodePositions(args[4]) : std::nullopt;
    if (!positions || (args[1] != u"probe" && args[1] != u"inprocess")) {
        std::fprintf(stderr, "usage: bench_rows probe|inprocess <folder> <file> <positions>\n");
        return 2;
    }
    qint64 characters = 0;
    const RowSink sink = [&characters](qint64, const QStringList& values) {
        for (const QString& value : values)
            characters += value.size();
        return true;
    };
    qint64 rows = 0;
    if (args[1] == u"probe") {
        const auto read = ProbeSourceReader().rows({SourceKind::TextFolder, args[2], {}, args[3]},
                                                   {1, args[3]}, *positions, 0, sink, {});
        if (!read)
            return 1;
        rows = read.value().rows;
    } else {
        const RowsResult read = readers::textRows(args[2], args[3], *positions, sink);
        if (!read.opened || !read.error.isEmpty())
            return 1;
        rows = read.rowsRead;
    }
    std::printf("rows %lld characters %lld\n", static_cast<long long>(rows),
                static_cast<long long>(characters));
    return 0;
}
