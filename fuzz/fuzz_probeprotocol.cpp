// Feeds arbitrary bytes to the readers of the probe's answers (datasource/probeprotocol.h)
// and checks what must hold for any answer: nothing crashes; an answer of any shape gives
// the same parts, rows and end however it is split into pieces; an accepted answer
// re-encodes to one that decodes the same; accepted positions re-encode to the same list.
// The last byte of an input chooses the shape (FuzzedDataProvider takes numbers from the
// end); fuzz/make_seeds.py writes the seeds.
#include "datasource/probeprotocol.h"
#include "fuzzcheck.h"

#include <fuzzer/FuzzedDataProvider.h>

using namespace lumacard;
using probeprotocol::AnswerDecoder;
using probeprotocol::AnswerShape;
using probeprotocol::Names;

namespace {

// The names are compared only when a holds a value; the first test has then shown that b holds one
// too, so neither optional is dereferenced empty.
bool sameNames(const std::optional<Names>& a, const std::optional<Names>& b)
{
    return a.has_value() == b.has_value() &&
           (!a || (a->opened == b->opened && a->error == b->error && a->names == b->names));
}

bool sameRows(const RowsResult& a, const RowsResult& b)
{
    return a.opened == b.opened && a.error == b.error && a.rowsRead == b.rowsRead &&
           a.stopped == b.stopped;
}

// The rows and the end a decoder gave.
struct Decoded
{
    QList<std::pair<qint64, QStringList>> rows;
    AnswerDecoder::State state = AnswerDecoder::State::Reading;
    probeprotocol::AnswerParts parts;
    RowsResult result;
    std::optional<probeprotocol::Limit> limit;

    // Two decodings are equal only if every row, part, the end state and the limit agree.
    // checkAnswer relies on this, so a member added to Decoded must be compared here as well.
    bool operator==(const Decoded& other) const
    {
        return rows == other.rows && state == other.state && sameRows(result, other.result) &&
               sameNames(parts.tables, other.parts.tables) &&
               sameNames(parts.fields, other.parts.fields) &&
               parts.rows.has_value() == other.parts.rows.has_value() &&
               (!parts.rows || sameRows(*parts.rows, *other.parts.rows)) && limit == other.limit;
    }
};

// Feeds the answer in pieces ending at the cuts, then the rest. A stopAfter of 0 takes every row.
// With 10 bytes and cuts 3, 3 and 4096, the pieces are bytes 0 to 2, an empty one, bytes 3 to 9,
// and a last empty one.
Decoded decode(const AnswerShape& shape, const QByteArray& answer, const QList<qsizetype>& cuts,
               qint64 stopAfter)
{
    Decoded decoded;
    AnswerDecoder decoder(shape);
    const RowSink sink = [&](qint64 row, const QStringList& values) {
        decoded.rows.append({row, values});
        // The row is kept before the sink answers, so the row that stops the reading counts: with
        // stopAfter 2, the second row is stored and returns false.
        return stopAfter == 0 || decoded.rows.size() < stopAfter;
    };
    qsizetype at = 0;
    for (const qsizetype cut : cuts) {
        // The lower bound keeps the length from going negative, the upper one keeps the slice
        // within the answer.
        const qsizetype end = std::clamp(cut, at, answer.size());
        decoder.feed(QByteArrayView(answer).sliced(at, end - at), sink);
        at = end;
    }
    decoder.feed(QByteArrayView(answer).sliced(at), sink);
    // Input that ends while more is expected still has to be settled; a state already reached is
    // left as it is.
    if (decoder.state() == AnswerDecoder::State::Reading)
        decoder.finish();
    decoded.state = decoder.state();
    decoded.parts = decoder.parts();
    decoded.result = decoder.rows();
    decoded.limit = decoder.limit();
    return decoded;
}

QByteArray encodeNames(probeprotocol::Answer which, const Names& names)
{
    return probeprotocol::encodeAnswer(which, names.opened, names.error, names.names);
}

// The answer the probe would write for what was decoded. A part that a limit frame failed
// was not written: the limit came in its place.
QByteArray encode(const AnswerShape& shape, const Decoded& decoded)
{
    // The parts go out in the order tables, fields, rows, end, and a limit takes the place of the
    // end.
    QByteArray again;
    const auto written = [&](const std::optional<Names>& names) {
        return names && (names->opened || !decoded.limit);
    };
    if (written(decoded.parts.tables))
        again += encodeNames(probeprotocol::Answer::Tables, *decoded.parts.tables);
    if (written(decoded.parts.fields))
        again += encodeNames(*shape.fields, *decoded.parts.fields);
    for (const auto& [row, values] : decoded.rows)
        again += probeprotocol::encodeRow(row, values);
    if (decoded.limit)
        return again + probeprotocol::encodeLimit(*decoded.limit);
    if (decoded.parts.rows)
        again += probeprotocol::encodeRowsEnd(*decoded.parts.rows);
    return again;
}

// Kinds 0 to 3 are the plain answers. Kinds 4 and 5 put rows behind names in one answer: 4 has
// fields before the rows, 5 has tables and then a header row.
AnswerShape shapeOf(int kind, qsizetype columns)
{
    switch (kind) {
    case 0:
        return probeprotocol::namesShape(probeprotocol::Answer::Tables);
    case 1:
        return probeprotocol::namesShape(probeprotocol::Answer::Fields);
    case 2:
        return probeprotocol::namesShape(probeprotocol::Answer::HeaderRow);
    case 3:
        return probeprotocol::rowsShape(columns);
    default:
        break;
    }
    AnswerShape shape;
    shape.tables = kind == 5;
    shape.fields = kind == 5 ? probeprotocol::Answer::HeaderRow : probeprotocol::Answer::Fields;
    shape.rows = true;
    // The column count is captured by value because the shape outlives this call. The smaller
    // number wins: 3 names with columns 4 give 3, with columns 2 give 2.
    shape.columnsOf = [columns](const QStringList& names) {
        return std::min(names.size(), columns);
    };
    return shape;
}

void checkAnswer(FuzzedDataProvider& data, int kind)
{
    // These numbers come off the end of the input, so they must be taken before the remaining
    // bytes become the answer. Another order or range gives existing seeds a different meaning.
    const qsizetype columns = data.ConsumeIntegralInRange(0, 4);
    const qint64 stopAfter = data.ConsumeIntegralInRange(0, 3);
    QList<qsizetype> cuts;
    for (int n = data.ConsumeIntegralInRange(0, 12); n > 0; --n)
        cuts.append(data.ConsumeIntegralInRange<qsizetype>(0, 4096));
    // In ascending order each cut can end a piece of its own; one lying behind an earlier cut
    // would be clamped to an empty piece.
    std::sort(cuts.begin(), cuts.end());
    const std::string bytes = data.ConsumeRemainingBytesAsString();
    const QByteArray answer(bytes.data(), qsizetype(bytes.size()));

    const AnswerShape shape = shapeOf(kind, columns);
    const Decoded whole = decode(shape, answer, {}, stopAfter);
    check(decode(shape, answer, cuts, stopAfter) == whole);
    check(whole.result.rowsRead == whole.rows.size());
    for (const std::optional<Names>& names : {whole.parts.tables, whole.parts.fields})
        check(!names || names->opened || names->names.isEmpty());
    // Only a finished answer is complete enough to be encoded again.
    if (whole.state != AnswerDecoder::State::Finished)
        return;
    // The same stopAfter is needed here, since it decides how many rows a decoding keeps.
    check(decode(shape, encode(shape, whole), {}, stopAfter) == whole);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    FuzzedDataProvider data(bytes, size);
    // The value is the last byte modulo 7, so 13 gives 6, the positions; 0 to 5 choose an answer
    // shape.
    const int kind = data.ConsumeIntegralInRange(0, 6);
    if (kind < 6) {
        checkAnswer(data, kind);
        return 0;
    }
    const std::string text = data.ConsumeRemainingBytesAsString();
    if (const auto positions = probeprotocol::decodePositions(QString::fromUtf8(text))) {
        check(!positions->isEmpty() && positions->size() <= probeprotocol::maxRowPositions);
        for (const int position : *positions)
            check(position >= 0 && position <= 0xFFFF);
        // Both sides are optionals, so a list that fails to decode the second time fails the check
        // too.
        check(probeprotocol::decodePositions(probeprotocol::encodePositions(*positions)) ==
              positions);
    }
    return 0;
}
