// The dBASE header reader: any first bytes of a file give field names or a
// clean failure.
#include "datasource/readers/dbfreader.h"
#include "fuzzcheck.h"

#include <cstdint>

using namespace lumacard;
using namespace lumacard::readers;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    // The header as the whole file, and as the start of a longer file.
    for (const qint64 fileSize : {qint64(size), qint64(size) + 100000}) {
        const FieldsResult result = dbfFieldsFromHeader(bytes, fileSize);
        check(result.opened || !result.error.isEmpty());
        check(result.opened || result.fields.isEmpty());
        check(result.fields.size() <= 65535 / 16);
        for (const QString& field : result.fields)
            check(field.size() <= 11);
    }
    return 0;
}
