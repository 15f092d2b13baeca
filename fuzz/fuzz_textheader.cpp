// The text header reader with schema.ini: the input is a schema.ini and the
// start of the text file "data.csv". Its first two bytes give the length of
// the schema.ini that follows (0xFFFF: there is none); the rest is the file.
// Any input gives at most 255 names of 1 to 64 characters.
#include "datasource/readers/textreader.h"
#include "datasource/readers/textschema.h"
#include "fuzzcheck.h"

#include <QBuffer>

#include <algorithm>
#include <cstdint>

using namespace Qt::StringLiterals;
using namespace lumacard;
using namespace lumacard::readers;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const char* bytes = reinterpret_cast<const char*>(data);
    const size_t declared = size_t(data[0]) | (size_t(data[1]) << 8);
    const bool hasSchema = declared != 0xFFFF;
    const size_t schemaSize = hasSchema ? std::min(declared, size - 2) : 0;
    const TextFormat format =
        hasSchema
            ? textFormatFromSchema(QByteArrayView(bytes + 2, qsizetype(schemaSize)), u"data.csv"_s)
            : TextFormat{};
    QByteArray file =
        QByteArray::fromRawData(bytes + 2 + schemaSize, qsizetype(size - 2 - schemaSize));
    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadOnly);
    const FieldsResult result = textFields(format, &buffer);
    check(result.opened || !result.error.isEmpty());
    check(result.fields.size() <= 255);
    for (const QString& name : result.fields)
        check(!name.isEmpty() && name.size() <= 64);
    return 0;
}
