// The rows commands of lumacard-probe run as a program, and the decoder of their answer.

#include "datasource/probeprotocol.h"
#include "datasource/readers/xlsxreader.h"
#include "rowstest.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>
#include <QtEndian>

using namespace Qt::StringLiterals;
using namespace lumacard;
using probeprotocol::RowsDecoder;
using rowstest::Collector;
using rowstest::Rows;

namespace {

// The outcome of one probe run. An exitCode of -1 means the program did not start, took too long
// or crashed; out is then empty.
struct Run
{
    int exitCode = -1;
    QByteArray out;
};

// Runs the probe that lies beside the test program and waits for it to end. A run that fails to
// start, overruns 60 seconds or crashes keeps the -1 of Run, so a comparison with 0 or 2 fails
// instead of hanging.
Run runProbe(const QStringList& arguments, const QByteArray& input = {})
{
    QProcess process;
    process.start(QCoreApplication::applicationDirPath() + u"/lumacard-probe"_s, arguments);
    Run run;
    if (!process.waitForStarted())
        return run;
    process.write(input);
    // Closing the channel gives the probe end of file on its standard input, also when input is
    // empty. Without it a probe that reads to the end would wait until the timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    // QProcess collects output while waitForFinished waits, so an answer larger than the pipe's
    // buffer does not block the probe.
    run.out = process.readAllStandardOutput();
    return run;
}

// Feeds the answer in pieces of pieceSize bytes.
RowsDecoder::State decode(const QByteArray& answer, qsizetype columns, Collector& collector,
                          RowsDecoder* decoderOut = nullptr, qsizetype pieceSize = 1)
{
    // A fresh decoder with the right column count does the work. Callers can therefore hand in a
    // RowsDecoder made with 0 columns: it is overwritten below and serves to read the result.
    RowsDecoder decoder(columns);
    // The last piece may be shorter: 10 bytes in pieces of 7 go as 7 and 3. An empty answer is not
    // fed at all. What feed returns is dropped, so a malformed or stopped state has to last until
    // finish reports it.
    for (qsizetype at = 0; at < answer.size(); at += pieceSize)
        decoder.feed(QByteArrayView(answer).sliced(at, std::min(pieceSize, answer.size() - at)),
                     collector.sink());
    const RowsDecoder::State state = decoder.finish();
    if (decoderOut)
        *decoderOut = decoder;
    return state;
}

// The four values are opened, error, rowsRead and stopped. The decoder compares rowsRead with the
// rows it has seen, so kEnd2 fits after exactly two rows and kEnd0 after none.
const QByteArray kEnd2 = probeprotocol::encodeRowsEnd({true, {}, 2, false});
const QByteArray kEnd0 = probeprotocol::encodeRowsEnd({true, {}, 0, false});
// The row numbers 2 and 5 rise with a gap, which the decoder accepts; the reverse order is one of
// the malformed cases.
const QByteArray kRow1 = probeprotocol::encodeRow(2, {u"a"_s, u"b"_s});
const QByteArray kRow2 = probeprotocol::encodeRow(5, {u"c"_s, QString()});

// Little-endian numbers, texts and frames, for answers the probe would never write.
template <typename T> QByteArray le(T value)
{
    // The bytes can start uninitialized because qToLittleEndian fills all sizeof(T) of them.
    QByteArray bytes(sizeof(T), Qt::Uninitialized);
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// A text is a 32-bit count of UTF-16 units, not of bytes, followed by two bytes for each unit. "a"
// takes six bytes: 01 00 00 00 61 00.
QByteArray text(const QString& value)
{
    return le<quint32>(quint32(value.size())) +
           QByteArray(reinterpret_cast<const char*>(value.utf16()), value.size() * 2);
}

// A frame is one type byte, a 32-bit payload length and the payload. The length leaves out the
// five header bytes, which is why the malformed cases cut a payload out with sliced(5).
QByteArray frame(char type, const QByteArray& payload)
{
    return type + le<quint32>(quint32(payload.size())) + payload;
}

// The payload holds the row number in 8 bytes, the number of values in 2, then the texts. Row 1
// with "a" and "b" has 8 + 2 + 6 + 6 = 22 payload bytes. The count follows the list given, so a
// row with too few values is consistent in itself and conflicts only with the decoder's column
// count.
QByteArray rowFrame(quint64 row, const QStringList& values)
{
    QByteArray payload = le<quint64>(row) + le<quint16>(quint16(values.size()));
    for (const QString& value : values)
        payload += text(value);
    return frame('R', payload);
}

} // namespace

// Half of these tests start the real probe and decode what it prints; the others feed the decoder
// bytes built here and need no process. Qt Test runs the private slots in turn, and a slot ending
// in _data supplies the rows for the slot of the same name.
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
    void rowFramesCarryEveryText();
    void limitFrameEndsTheRowsSoFar();
    void decoderRejectsMalformedAnswers_data();
    void decoderRejectsMalformedAnswers();
    void decoderStopsWhenTheSinkDoes();
};

// Each row pairs a command line with a direct call of the reader behind it. File, table or sheet,
// and positions must be the same in both, or the comparison fails for a reason that has nothing to
// do with the probe.
void TestRowsProbe::commandsStreamWhatTheReadersRead_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QList<int>>("columns");
    // The column type has to match the one fetched in the test exactly. std::function deduces that
    // same signature from each lambda.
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
    // Positions count from 0 and are given out of order here, so the values must come in the order
    // asked for and not in that of the sheet.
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
    // The direct read gives the expected rows, so the test holds no copy of the file's contents.
    // Requiring at least one row keeps two empty results from passing as equal.
    Collector expected;
    const RowsResult read = direct(expected.sink());
    QVERIFY(read.opened && read.rowsRead > 0);

    const Run run = runProbe(arguments);
    QCOMPARE(run.exitCode, 0);
    Collector streamed;
    RowsDecoder decoder(0);
    QCOMPARE(decode(run.out, columns.size(), streamed, &decoder), RowsDecoder::State::Finished);
    QCOMPARE(streamed.rows, expected.rows);
    // The count sent in the rows end must also agree with the reader's own, besides the rows
    // themselves.
    QCOMPARE(decoder.result().rowsRead, read.rowsRead);
    QVERIFY(decoder.result().opened);
    QVERIFY(decoder.result().error.isEmpty());
    QVERIFY(!decoder.result().stopped);
}

// The password goes in through the input of runProbe and is not among the arguments. Collected
// rows start with the row number as text, followed by the values asked for.
void TestRowsProbe::passwordComesOnStandardInput()
{
    const QStringList arguments{u"mdb-rows"_s, rowstest::data(u"mdb/V2003_with-password.mdb"_s),
                                u"Table1"_s, u"1"_s};
    Collector right;
    QCOMPARE(decode(runProbe(arguments, "password").out, 1, right), RowsDecoder::State::Finished);
    QCOMPARE(right.rows, Rows({{u"1"_s, u"One"_s}, {u"2"_s, u"Two"_s}, {u"3"_s, u"Three"_s}}));

    // A wrong password still gives a complete answer: the decoder finishes, with opened false, an
    // error text and no rows. The last check makes sure that the output does not repeat the
    // password that was tried.
    const Run wrong = runProbe(arguments, "secret");
    Collector none;
    RowsDecoder decoder(0);
    QCOMPARE(decode(wrong.out, 1, none, &decoder), RowsDecoder::State::Finished);
    QVERIFY(!decoder.result().opened);
    QVERIFY(!decoder.result().error.isEmpty());
    QVERIFY(none.rows.isEmpty());
    QVERIFY(!wrong.out.contains("secret"));
}

// The operand after the positions is the most rows to send. With 2 the answer ends normally after
// two rows and has stopped set, which tells a cut list from a complete one.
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

// Sends far more than a pipe usually holds: a late row takes 5 + 8 + 2 + 4 + 22 = 41 bytes in the
// layout of rowFrame, so 50000 rows come to about 2 MB. Larger pieces of 4096 bytes keep the
// decoding quick.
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

// The operands are a folder or file, a table or sheet where the command needs one, the positions
// and an optional limit. Each case breaks one rule of these: a position is a plain decimal number
// without sign, blank or leading zero, and sheets and limits start at 1.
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
    // The <= makes one position more than the maximum. The positions are all 0, so none of them is
    // out of form and only their number is wrong.
    for (int i = 0; i <= probeprotocol::maxRowPositions; ++i)
        many.append(u"0"_s);
    QTest::newRow("too many positions")
        << QStringList{u"text-rows"_s, folder, file, many.join(u',')};
}

// Exit code 2 with nothing on standard output sets a wrong command line apart from a failed read,
// which is reported inside an answer. A probe that did not run gives -1 and cannot pass here.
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
    // Single bytes split every length and text, 7 bytes cut across frame borders, and the whole
    // answer puts several frames into one call. The result must not depend on the split.
    for (const qsizetype piece : {qsizetype(1), qsizetype(7), answer.size()}) {
        Collector collector;
        RowsDecoder decoder(0);
        QCOMPARE(decode(answer, 2, collector, &decoder, piece), RowsDecoder::State::Finished);
        QCOMPARE(collector.rows, Rows({{u"2"_s, u"a"_s, u"b"_s}, {u"5"_s, u"c"_s, QString()}}));
        QCOMPARE(decoder.result().rowsRead, 2);
    }
}

// Texts go as UTF-16 units: whatever a value holds comes back as it was; progress frames
// may come between the rows.
void TestRowsProbe::rowFramesCarryEveryText()
{
    // The list holds an empty text, control characters with a NUL among them, characters outside
    // the 16-bit range and lone surrogates. The last would not survive a conversion to UTF-8, and
    // a NUL would end a text that had no length.
    const QStringList values{QString(),
                             u"a\"b\\c/d"_s,
                             u"\r\n\t\b\f"_s + QChar(1) + QChar(0x1F) + QChar(0) + QChar(0x7F),
                             u"学生 张三"_s,
                             u"😀𠀀"_s,
                             QString(QChar(0xFFFF)) + QChar(0xFFFD) + QChar(0xD800),
                             QString(QChar(0xDC00))};
    const QByteArray answer =
        probeprotocol::encodeProgress(10) + probeprotocol::encodeRow(12, values) +
        probeprotocol::encodeProgress(20) + probeprotocol::encodeRowsEnd({true, {}, 1, false});
    // The first 13 bytes are the first progress frame: 1 for the type, 4 for the length and 8 for
    // the number. This pins the number as 64 bits, little-endian.
    QCOMPARE(answer.left(1 + 4 + 8).right(8), le<quint64>(10));
    for (const qsizetype piece : {qsizetype(1), qsizetype(3), answer.size()}) {
        Collector collector;
        RowsDecoder decoder(0);
        QCOMPARE(decode(answer, values.size(), collector, &decoder, piece),
                 RowsDecoder::State::Finished);
        QCOMPARE(collector.rows, Rows({QStringList{u"12"_s} + values}));
        // Progress replaces the earlier value and is not summed: after 10 and 20 the decoder
        // reports 20.
        QCOMPARE(decoder.bytesRead(), 20);
    }
}

// A limit frame ends an answer in place of the rows end. The decoder then makes the result itself:
// rowsRead is the number of rows received, here 2, and the error is the text of the limit.
void TestRowsProbe::limitFrameEndsTheRowsSoFar()
{
    Collector collector;
    RowsDecoder decoder(0);
    QCOMPARE(decode(kRow1 + kRow2 + probeprotocol::encodeLimit(probeprotocol::Limit::Stall), 2,
                    collector, &decoder, 5),
             RowsDecoder::State::Finished);
    QCOMPARE(collector.rows.size(), 2);
    QCOMPARE(decoder.limit(), probeprotocol::Limit::Stall);
    QVERIFY(decoder.result().opened);
    QCOMPARE(decoder.result().rowsRead, 2);
    QCOMPARE(decoder.result().error, probeprotocol::limitText(probeprotocol::Limit::Stall));

    // With no row before the limit there is no sign that the table was opened, so opened stays
    // false. No row arrives, so an empty sink is enough.
    RowsDecoder none(2);
    QCOMPARE(none.feed(probeprotocol::encodeLimit(probeprotocol::Limit::Memory), {}),
             RowsDecoder::State::Finished);
    QVERIFY(!none.result().opened);
    QCOMPARE(none.result().error, probeprotocol::limitText(probeprotocol::Limit::Memory));
}

// The decoder expects two columns in all these cases. Pieces the probe's own encoders can make
// come from them; the rest are built with frame and rowFrame.
void TestRowsProbe::decoderRejectsMalformedAnswers_data()
{
    QTest::addColumn<QByteArray>("answer");
    const QByteArray ab{rowFrame(1, {u"a"_s, u"b"_s})};
    // The payload of a rows end without its last byte, the stopped flag: 1 for opened, 4 for an
    // empty error text and 8 for rowsRead, 13 bytes in all. One case adds a flag of 2, another
    // sends it as it is.
    const QByteArray endPayload = le<quint8>(1) + text({}) + le<quint64>(0);
    QTest::newRow("nothing") << QByteArray();
    QTest::newRow("no rows end") << kRow1 + kRow2;
    QTest::newRow("rows end cut short") << kRow1 + kRow2 + kEnd2.chopped(1);
    QTest::newRow("bytes after the rows end") << kRow1 + kRow2 + kEnd2 + "x";
    QTest::newRow("a second rows end") << kEnd0 + kEnd0;
    QTest::newRow("an unknown frame") << frame('X', {}) + kEnd0;
    QTest::newRow("names in a rows answer")
        << probeprotocol::encodeFields({true, {}, {u"a"_s}}) + kEnd0;
    QTest::newRow("rowsRead other than the rows") << kRow1 + kEnd2;
    // The count of 1 agrees with the row sent, so what conflicts is the row itself with opened
    // being false.
    QTest::newRow("rows of a table not opened")
        << kRow1 + probeprotocol::encodeRowsEnd({false, u"x"_s, 1, false});
    QTest::newRow("stopped, not opened") << probeprotocol::encodeRowsEnd({false, {}, 0, true});
    // Both rows are valid and kEnd2 counts them rightly; only their order, 5 before 2, is wrong.
    QTest::newRow("row numbers not rising") << kRow2 + kRow1 + kEnd2;
    QTest::newRow("row number 0") << rowFrame(0, {u"a"_s, u"b"_s}) + kEnd0;
    QTest::newRow("row number past 2^53")
        << rowFrame((quint64(1) << 53) + 1, {u"a"_s, u"b"_s}) + kEnd0;
    QTest::newRow("too few values") << rowFrame(1, {u"a"_s}) + kEnd0;
    // frame writes a new length for the changed payload, 23 bytes instead of 22. The frame is thus
    // whole and the fault shows only when the row is taken apart; the next case does the same with
    // 21 bytes.
    QTest::newRow("a byte left in a row") << frame('R', ab.sliced(5) + "x") + kEnd0;
    QTest::newRow("a row cut in its text") << frame('R', ab.sliced(5).chopped(1)) + kEnd0;
    // The first text claims 0x7FFFFFFF units, nearly 4 GB, in a payload of 14 bytes. The length
    // has to be held against the bytes left before it is used.
    QTest::newRow("a text longer than its frame")
        << frame('R', le<quint64>(1) + le<quint16>(2) + le<quint32>(0x7FFFFFFF)) + kEnd0;
    QTest::newRow("a flag neither 0 nor 1") << frame('E', endPayload + le<quint8>(2));
    QTest::newRow("rows end without stopped") << frame('E', endPayload);
    QTest::newRow("an unknown limit") << frame('L', le<quint8>(7));
    QTest::newRow("a row after a limit")
        << probeprotocol::encodeLimit(probeprotocol::Limit::Stall) + kRow1;
    QTest::newRow("a frame too long")
        << 'R' + le<quint32>(quint32(RowsDecoder::maxFrame)) + QByteArray(1000, '\0');
}

// Pieces of 7 bytes let the fault turn up in the middle of feeding as well as at the end. finish
// must still say Malformed after a later piece has been fed.
void TestRowsProbe::decoderRejectsMalformedAnswers()
{
    QFETCH(QByteArray, answer);
    Collector collector;
    QCOMPARE(decode(answer, 2, collector, nullptr, 7), RowsDecoder::State::Malformed);
}

// The collector's sink asks to stop after one row. That row is kept, and the decoder leaves the
// rest of the same buffer alone, so the count of 2 in kEnd2 raises no complaint.
void TestRowsProbe::decoderStopsWhenTheSinkDoes()
{
    Collector collector{{}, 1};
    RowsDecoder decoder(2);
    QCOMPARE(decoder.feed(kRow1 + kRow2 + kEnd2, collector.sink()), RowsDecoder::State::Stopped);
    QCOMPARE(collector.rows.size(), 1);
    QVERIFY(decoder.result().stopped);
    // Stopped is final: a further valid row changes neither the state nor the collected rows.
    QCOMPARE(decoder.feed(kRow2, collector.sink()), RowsDecoder::State::Stopped);
    QCOMPARE(collector.rows.size(), 1);
}

QTEST_GUILESS_MAIN(TestRowsProbe)
#include "tst_rowsprobe.moc"
