// The rows commands of lumacard-probe run as a program, and the decoder of their answer.

#include "datasource/probeprotocol.h"
#include "datasource/readers/xlsxreader.h"
#include "rowstest.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace lumacard;
using probeprotocol::RowsDecoder;
using rowstest::Collector;
using rowstest::Rows;

namespace {

struct Run
{
    int exitCode = -1;
    QByteArray out;
};

Run runProbe(const QStringList& arguments, const QByteArray& input = {})
{
    QProcess process;
    process.start(QCoreApplication::applicationDirPath() + u"/lumacard-probe"_s, arguments);
    Run run;
    if (!process.waitForStarted())
        return run;
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    return run;
}

// Feeds the answer in pieces of pieceSize bytes.
RowsDecoder::State decode(const QByteArray& answer, qsizetype columns, Collector& collector,
                          RowsDecoder* decoderOut = nullptr, qsizetype pieceSize = 1)
{
    RowsDecoder decoder(columns);
    for (qsizetype at = 0; at < answer.size(); at += pieceSize)
        decoder.feed(QByteArrayView(answer).sliced(at, std::min(pieceSize, answer.size() - at)),
                     collector.sink());
    const RowsDecoder::State state = decoder.finish();
    if (decoderOut)
        *decoderOut = decoder;
    return state;
}

const QByteArray kEnd2 = R"({"opened":true,"error":"","rowsRead":2,"stopped":false})"
                         "\n";
const QByteArray kRow1 = R"({"row":2,"values":["a","b"]})"
                         "\n";
const QByteArray kRow2 = R"({"row":5,"values":["c",""]})"
                         "\n";

} // namespace

class TestRowsProbe : public QObject
{
    Q_OBJECT

private slots:
    void commandsStreamWhatTheReadersRead_data();
    void commandsStreamWhatTheReadersRead();
    void passwordComesOnStandardInput();
    void limitStopsAfterSomeRows();
    void manyRowsGoThroughThePipe();
    void usageErrorsGiveNoAnswer_data();
    void usageErrorsGiveNoAnswer();
    void decoderTakesAnyPieces();
    void rowLinesCarryEveryText();
    void decoderAcceptsOtherWellFormedJson();
    void decoderRejectsMalformedAnswers_data();
    void decoderRejectsMalformedAnswers();
    void decoderStopsWhenTheSinkDoes();
};

void TestRowsProbe::commandsStreamWhatTheReadersRead_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QList<int>>("columns");
    QTest::addColumn<std::function<RowsResult(const RowSink&)>>("direct");
    const QList<int> roster{1, 2, 3};
    QTest::newRow("text") << QStringList{u"text-rows"_s, rowstest::data(u"text/"_s),
                                         u"gen_roster_gbk.csv"_s, u"1,2,3"_s}
                          << roster << std::function([](const RowSink& sink) {
                                 return readers::textRows(rowstest::data(u"text/"_s),
                                                          u"gen_roster_gbk.csv"_s, {1, 2, 3}, sink);
                             });
    QTest::newRow("dBASE")
        << QStringList{u"dbf-rows"_s, rowstest::data(u"dbf/"_s), u"gen_roster"_s, u"1,2,3"_s}
        << roster << std::function([](const RowSink& sink) {
               return readers::dbfRows(rowstest::data(u"dbf/"_s), u"gen_roster"_s, {1, 2, 3}, sink);
           });
    QTest::newRow("workbook") << QStringList{u"xls-rows"_s,
                                             rowstest::data(u"xls/gen_workbook_order.xls"_s),
                                             u"3"_s, u"2,0"_s}
                              << QList<int>{2, 0} << std::function([](const RowSink& sink) {
                                     return readers::xlsRows(
                                         rowstest::data(u"xls/gen_workbook_order.xls"_s), 3, {2, 0},
                                         sink);
                                 });
    QTest::newRow("xlsx, shared strings of several blocks")
        << QStringList{u"xlsx-rows"_s, rowstest::data(u"xlsx/openpyxl_roster.xlsx"_s), u"2"_s,
                       u"1,0"_s}
        << QList<int>{1, 0} << std::function([](const RowSink& sink) {
               return readers::xlsxRows(rowstest::data(u"xlsx/openpyxl_roster.xlsx"_s), 2, {1, 0},
                                        sink);
           });
    QTest::newRow("Access 2010") << QStringList{u"mdb-rows"_s, rowstest::data(u"mdb/badDb.accdb"_s),
                                                u"Sample"_s, u"2,0,1"_s}
                                 << QList<int>{2, 0, 1} << std::function([](const RowSink& sink) {
                                        return readers::mdbRows(
                                            rowstest::data(u"mdb/badDb.accdb"_s), u"Sample"_s, {},
                                            {2, 0, 1}, sink);
                                    });
    QTest::newRow("Access") << QStringList{u"mdb-rows"_s, rowstest::data(u"mdb/test2V2000.mdb"_s),
                                           u"MSP_PROJECTS"_s, u"2,11,0"_s}
                            << QList<int>{2, 11, 0} << std::function([](const RowSink& sink) {
                                   return readers::mdbRows(rowstest::data(u"mdb/test2V2000.mdb"_s),
                                                           u"MSP_PROJECTS"_s, {}, {2, 11, 0}, sink);
                               });
}

void TestRowsProbe::commandsStreamWhatTheReadersRead()
{
    QFETCH(QStringList, arguments);
    QFETCH(QList<int>, columns);
    using Direct = std::function<RowsResult(const RowSink&)>;
    QFETCH(Direct, direct);
    Collector expected;
    const RowsResult read = direct(expected.sink());
    QVERIFY(read.opened && read.rowsRead > 0);

    const Run run = runProbe(arguments);
    QCOMPARE(run.exitCode, 0);
    Collector streamed;
    RowsDecoder decoder(0);
    QCOMPARE(decode(run.out, columns.size(), streamed, &decoder), RowsDecoder::State::Finished);
    QCOMPARE(streamed.rows, expected.rows);
    QCOMPARE(decoder.result().rowsRead, read.rowsRead);
    QVERIFY(decoder.result().opened);
    QVERIFY(decoder.result().error.isEmpty());
    QVERIFY(!decoder.result().stopped);
}

void TestRowsProbe::passwordComesOnStandardInput()
{
    const QStringList arguments{u"mdb-rows"_s, rowstest::data(u"mdb/V2003_with-password.mdb"_s),
                                u"Table1"_s, u"1"_s};
    Collector right;
    QCOMPARE(decode(runProbe(arguments, "password").out, 1, right), RowsDecoder::State::Finished);
    QCOMPARE(right.rows, Rows({{u"1"_s, u"One"_s}, {u"2"_s, u"Two"_s}, {u"3"_s, u"Three"_s}}));

    const Run wrong = runProbe(arguments, "secret");
    Collector none;
    RowsDecoder decoder(0);
    QCOMPARE(decode(wrong.out, 1, none, &decoder), RowsDecoder::State::Finished);
    QVERIFY(!decoder.result().opened);
    QVERIFY(!decoder.result().error.isEmpty());
    QVERIFY(none.rows.isEmpty());
    QVERIFY(!wrong.out.contains("secret"));
}

void TestRowsProbe::limitStopsAfterSomeRows()
{
    const Run run =
        runProbe({u"dbf-rows"_s, rowstest::data(u"dbf/"_s), u"gen_roster"_s, u"1"_s, u"2"_s});
    QCOMPARE(run.exitCode, 0);
    Collector collector;
    RowsDecoder decoder(0);
    QCOMPARE(decode(run.out, 1, collector, &decoder), RowsDecoder::State::Finished);
    QCOMPARE(collector.rows, Rows({{u"1"_s, u"张三"_s}, {u"2"_s, u"李四"_s}}));
    QVERIFY(decoder.result().stopped);
    QCOMPARE(decoder.result().rowsRead, 2);
}

void TestRowsProbe::manyRowsGoThroughThePipe()
{
    QTemporaryDir dir;
    QByteArray text = "n,v\n";
    for (int i = 0; i < 50000; ++i)
        text += QByteArray::number(i) + ",value " + QByteArray::number(i) + "\n";
    writeFile(dir, u"many.csv"_s, text);
    const Run run = runProbe({u"text-rows"_s, dir.path() + u'/', u"many.csv"_s, u"1"_s});
    Collector collector;
    QCOMPARE(decode(run.out, 1, collector, nullptr, 4096), RowsDecoder::State::Finished);
    QCOMPARE(collector.rows.size(), 50000);
    QCOMPARE(collector.rows.back(), QStringList({u"50001"_s, u"value 49999"_s}));
}

void TestRowsProbe::usageErrorsGiveNoAnswer_data()
{
    QTest::addColumn<QStringList>("arguments");
    const QString folder = rowstest::data(u"text/"_s);
    const QString file = u"gen_roster_gbk.csv"_s;
    QTest::newRow("no positions") << QStringList{u"text-rows"_s, folder, file};
    QTest::newRow("empty positions") << QStringList{u"text-rows"_s, folder, file, QString()};
    QTest::newRow("empty position") << QStringList{u"text-rows"_s, folder, file, u"1,,2"_s};
    QTest::newRow("negative position") << QStringList{u"text-rows"_s, folder, file, u"-1"_s};
    QTest::newRow("leading zero") << QStringList{u"text-rows"_s, folder, file, u"01"_s};
    QTest::newRow("blank in positions") << QStringList{u"text-rows"_s, folder, file, u"1, 2"_s};
    QTest::newRow("limit 0") << QStringList{u"text-rows"_s, folder, file, u"1"_s, u"0"_s};
    QTest::newRow("limit not a number")
        << QStringList{u"text-rows"_s, folder, file, u"1"_s, u"3x"_s};
    QTest::newRow("sheet 0") << QStringList{u"xls-rows"_s, folder + file, u"0"_s, u"1"_s};
    QTest::newRow("sheet not a number")
        << QStringList{u"xls-rows"_s, folder + file, u"Sheet1$"_s, u"1"_s};
    QTest::newRow("operand too many")
        << QStringList{u"dbf-rows"_s, folder, file, u"1"_s, u"3"_s, u"4"_s};
    QStringList many;
    for (int i = 0; i <= probeprotocol::maxRowPositions; ++i)
        many.append(u"0"_s);
    QTest::newRow("too many positions")
        << QStringList{u"text-rows"_s, folder, file, many.join(u',')};
}

void TestRowsProbe::usageErrorsGiveNoAnswer()
{
    QFETCH(QStringList, arguments);
    const Run run = runProbe(arguments);
    QCOMPARE(run.exitCode, 2);
    QVERIFY(run.out.isEmpty());
}

void TestRowsProbe::decoderTakesAnyPieces()
{
    const QByteArray answer = kRow1 + kRow2 + kEnd2;
    for (const qsizetype piece : {qsizetype(1), qsizetype(7), answer.size()}) {
        Collector collector;
        RowsDecoder decoder(0);
        QCOMPARE(decode(answer, 2, collector, &decoder, piece), RowsDecoder::State::Finished);
        QCOMPARE(collector.rows, Rows({{u"2"_s, u"a"_s, u"b"_s}, {u"5"_s, u"c"_s, QString()}}));
        QCOMPARE(decoder.result().rowsRead, 2);
    }
}

// The row line is written and read without the JSON classes; both sides must agree with them.
void TestRowsProbe::rowLinesCarryEveryText()
{
    const QStringList values{QString(),
                             u"a\"b\\c/d"_s,
                             u"\r\n\t\b\f"_s + QChar(1) + QChar(0x1F) + QChar(0) + QChar(0x7F),
                             u"学生 张三"_s,
                             u"😀𠀀"_s,
                             QString(QChar(0xFFFF)) + QChar(0xFFFD)};
    const QByteArray line = probeprotocol::encodeRow(12, values);
    QVERIFY(line.endsWith('\n') && line.count('\n') == 1);
    QJsonParseError error;
    const QJsonObject object = QJsonDocument::fromJson(line, &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(object.value(u"row"_s).toInteger(), 12);
    QCOMPARE(object.value(u"values"_s).toVariant().toStringList(), values);
    const auto plain = probeprotocol::detail::readPlainRow(line.chopped(1), values.size());
    QVERIFY(plain); // the short way takes the lines the probe writes
    QCOMPARE(plain->second, values);

    Collector collector;
    QCOMPARE(decode(line + R"({"opened":true,"error":"","rowsRead":1,"stopped":false})"
                           "\n",
                    values.size(), collector, nullptr, 3),
             RowsDecoder::State::Finished);
    QCOMPARE(collector.rows, Rows({QStringList{u"12"_s} + values}));
}

void TestRowsProbe::decoderAcceptsOtherWellFormedJson()
{
    const QByteArray answer = R"({ "values": ["\u5f20", "x\ty"], "row": 3 })"
                              "\n"
                              R"({"row":4,"values":["\ud83d\ude00","\ud800"]})"
                              "\n"
                              R"({"stopped":false,"rowsRead":2,"error":"","opened":true})"
                              "\n";
    Collector collector;
    QCOMPARE(decode(answer, 2, collector), RowsDecoder::State::Finished);
    QCOMPARE(collector.rows,
             Rows({{u"3"_s, u"张"_s, u"x\ty"_s}, {u"4"_s, u"😀"_s, QString(QChar(0xD800))}}));
}

void TestRowsProbe::decoderRejectsMalformedAnswers_data()
{
    QTest::addColumn<QByteArray>("answer");
    const QByteArray end0 = R"({"opened":true,"error":"","rowsRead":0,"stopped":false})"
                            "\n";
    QTest::newRow("nothing") << QByteArray();
    QTest::newRow("no last line") << kRow1 + kRow2;
    QTest::newRow("last line without its line end") << kRow1 + kRow2 + kEnd2.chopped(1);
    QTest::newRow("bytes after the last line") << kRow1 + kRow2 + kEnd2 + "x";
    QTest::newRow("a second last line") << end0 + end0;
    QTest::newRow("blank line") << kRow1 + "\n" + kRow2 + kEnd2;
    QTest::newRow("not JSON") << QByteArray("row 1\n") + end0;
    QTest::newRow("rowsRead other than the rows") << kRow1 + kEnd2;
    QTest::newRow("rows of a table not opened")
        << kRow1 + R"({"opened":false,"error":"x","rowsRead":1,"stopped":false})"
                   "\n";
    QTest::newRow("row numbers not rising") << kRow2 + kRow1 + kEnd2;
    QTest::newRow("row number 0") << QByteArray(R"({"row":0,"values":["a","b"]})"
                                                "\n") +
                                         end0;
    QTest::newRow("row number not whole") << QByteArray(R"({"row":1.5,"values":["a","b"]})"
                                                        "\n") +
                                                 end0;
    QTest::newRow("row number as text") << QByteArray(R"({"row":"1","values":["a","b"]})"
                                                      "\n") +
                                               end0;
    QTest::newRow("too few values") << QByteArray(R"({"row":1,"values":["a"]})"
                                                  "\n") +
                                           end0;
    QTest::newRow("a value not text") << QByteArray(R"({"row":1,"values":["a",2]})"
                                                    "\n") +
                                             end0;
    QTest::newRow("a key too many") << QByteArray(R"({"row":1,"values":["a","b"],"x":1})"
                                                  "\n") +
                                           end0;
    QTest::newRow("last line without stopped")
        << QByteArray(R"({"opened":true,"error":"","rowsRead":0})"
                      "\n");
    QTest::newRow("opened as text") << QByteArray(R"({"opened":"yes","error":"","rowsRead":0,)"
                                                  R"("stopped":false})"
                                                  "\n");
    QTest::newRow("negative rowsRead")
        << QByteArray(R"({"opened":false,"error":"","rowsRead":-1,"stopped":false})"
                      "\n");
    QTest::newRow("overlong UTF-8")
        << QByteArray("{\"row\":1,\"values\":[\"\xC0\x80\",\"b\"]}\n") + end0;
    QTest::newRow("UTF-8 surrogate")
        << QByteArray("{\"row\":1,\"values\":[\"\xED\xA0\x80\",\"b\"]}\n") + end0;
    QTest::newRow("UTF-8 cut short")
        << QByteArray("{\"row\":1,\"values\":[\"\xE5\xAD\",\"b\"]}\n") + end0;
    QTest::newRow("unknown escape") << QByteArray(R"({"row":1,"values":["\q","b"]})"
                                                  "\n") +
                                           end0;
    QTest::newRow("a line too long") << QByteArray(RowsDecoder::maxLine + 1, ' ') + "\n" + end0;
}

void TestRowsProbe::decoderRejectsMalformedAnswers()
{
    QFETCH(QByteArray, answer);
    Collector collector;
    QCOMPARE(decode(answer, 2, collector, nullptr, 1000), RowsDecoder::State::Malformed);
}

void TestRowsProbe::decoderStopsWhenTheSinkDoes()
{
    Collector collector{{}, 1};
    RowsDecoder decoder(2);
    QCOMPARE(decoder.feed(kRow1 + kRow2 + kEnd2, collector.sink()), RowsDecoder::State::Stopped);
    QCOMPARE(collector.rows.size(), 1);
    QVERIFY(decoder.result().stopped);
    QCOMPARE(decoder.feed(kRow2, collector.sink()), RowsDecoder::State::Stopped);
    QCOMPARE(collector.rows.size(), 1);
}

QTEST_GUILESS_MAIN(TestRowsProbe)
#include "tst_rowsprobe.moc"
