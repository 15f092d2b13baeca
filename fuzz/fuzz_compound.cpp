// The compound file reader: any bytes give a stream or a clean failure, and
// a stream found reads back exactly as long as it says it is.
#include "datasource/readers/biffcompound.h"
#include "fuzzcheck.h"

#include <QBuffer>

#include <algorithm>
#include <cstdint>

using namespace Qt::StringLiterals;
using namespace lumacard::readers::biff;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    CompoundStatus status;
    parseCompoundHeader(bytes, &status);

    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const CompoundStream found = openCompoundStream(buffer, {u"Workbook"_s, u"Book"_s});
    check((found.status == CompoundStatus::Ok) == found.error.isEmpty());
    if (found.status != CompoundStatus::Ok)
        return 0;
    const Stream& stream = found.stream;
    check(stream.size() >= 0 && stream.size() <= qint64(size));
    char chunk[3000];
    for (qint64 pos = 0; pos < stream.size(); pos += sizeof chunk) {
        const qint64 want = std::min<qint64>(sizeof chunk, stream.size() - pos);
        check(stream.read(pos, chunk, sizeof chunk) == want);
    }
    check(stream.read(stream.size(), chunk, 1) == 0);
    return 0;
}
