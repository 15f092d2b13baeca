// Feeds arbitrary bytes to the readers of the probe's answers (datasource/probeprotocol.h)
// and checks what must hold for any answer: nothing crashes; a one-object answer that is
// accepted re-encodes to one that decodes the same; a rows answer gives the same rows and
// the same end however it is split into pieces, and an accepted one re-encodes to an
// answer that decodes the same; accepted positions re-encode to the same list.
#include "datasource/probeprotocol.h"
#include "fuzzcheck.h"

#include <fuzzer/FuzzedDataProvider.h>

using namespace lumacard;
using probeprotocol::RowsDecoder;

namespace {

template <typename Result>
bool sameList(const Result& a, const Result& b, QStringList Result::*list)
{
    return a.opened == b.opened && a.error == b.error && a.*list == b.*list;
}

// The rows and the end a decoder gave.
struct Decoded
{
    QList<std::pair<qint64, QStringList>> rows;
    RowsDecoder::State state = RowsDecoder::State::Reading;
    RowsResult result;

    bool operator==(const Decoded& other) const
    {
        return rows == other.rows && state == other.state && result.opened == other.result.opened &&
               result.error == other.result.error && result.rowsRead == other.result.rowsRead &&
               result.stopped == other.result.stopped;
    }
};

Decoded decodeRows(const QByteArray& answer, const QList<qsizetype>& cuts, qsizetype columns,
                   qint64 stopAfter)
{
    Decoded decoded;
    RowsDecoder decoder(columns);
    const RowSink sink = [&](qint64 row, const QStringList& values) {
        decoded.rows.append({row, values});
        return stopAfter == 0 || decoded.rows.size() < stopAfter;
    };
    qsizetype at = 0;
    for (const qsizetype cut : cuts) {
        const qsizetype end = std::clamp(cut, at, answer.size());
        decoder.feed(QByteArrayView(answer).sliced(at, end - at), sink);
        at = end;
    }
    decoder.feed(QByteArrayView(answer).sliced(at), sink);
    if (decoder.state() == RowsDecoder::State::Reading)
        decoder.finish();
    decoded.state = decoder.state();
    decoded.result = decoder.result();
    return decoded;
}

void checkRows(FuzzedDataProvider& data)
{
    const qsizetype columns = data.ConsumeIntegralInRange(0, 4);
    const qint64 stopAfter = data.ConsumeIntegralInRange(0, 3);
    QList<qsizetype> cuts;
    for (int n = data.ConsumeIntegralInRange(0, 12); n > 0; --n)
        cuts.append(data.ConsumeIntegralInRange<qsizetype>(0, 4096));
    std::sort(cuts.begin(), cuts.end());
    const std::string bytes = data.ConsumeRemainingBytesAsString();
    const QByteArray answer(bytes.data(), qsizetype(bytes.size()));

    const Decoded whole = decodeRows(answer, {}, columns, stopAfter);
    check(decodeRows(answer, cuts, columns, stopAfter) == whole);
    check(whole.result.rowsRead == whole.rows.size());
    if (whole.state != RowsDecoder::State::Finished)
        return;
    QByteArray again;
    for (const auto& [row, values] : whole.rows)
        again += probeprotocol::encodeRow(row, values);
    again += probeprotocol::encodeRowsEnd(whole.result);
    check(decodeRows(again, {}, columns, stopAfter) == whole);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    FuzzedDataProvider data(bytes, size);
    const int kind = data.ConsumeIntegralInRange(0, 4);
    if (kind == 4) {
        checkRows(data);
        return 0;
    }
    const std::string text = data.ConsumeRemainingBytesAsString();
    const QByteArray answer(text.data(), qsizetype(text.size()));
    switch (kind) {
    case 0:
        if (const auto tables = probeprotocol::decodeTables(answer)) {
            check(tables->opened || tables->tables.isEmpty());
            const auto again = probeprotocol::decodeTables(probeprotocol::encodeTables(*tables));
            check(again && sameList(*tables, *again, &TablesResult::tables));
        }
        break;
    case 1:
        if (const auto fields = probeprotocol::decodeFields(answer)) {
            check(fields->opened || fields->fields.isEmpty());
            const auto again = probeprotocol::decodeFields(probeprotocol::encodeFields(*fields));
            check(again && sameList(*fields, *again, &FieldsResult::fields));
        }
        break;
    case 2:
        if (const auto row = probeprotocol::decodeHeaderRow(answer)) {
            check(row->opened || row->cells.isEmpty());
            const auto again = probeprotocol::decodeHeaderRow(probeprotocol::encodeHeaderRow(*row));
            check(again && sameList(*row, *again, &HeaderRowResult::cells));
        }
        break;
    default:
        if (const auto positions = probeprotocol::decodePositions(QString::fromUtf8(answer))) {
            check(!positions->isEmpty() && positions->size() <= probeprotocol::maxRowPositions);
            for (const int position : *positions)
                check(position >= 0 && position <= 0xFFFF);
            check(probeprotocol::decodePositions(probeprotocol::encodePositions(*positions)) ==
                  positions);
        }
        break;
    }
    return 0;
}
