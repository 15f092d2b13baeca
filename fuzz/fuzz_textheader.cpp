// The text header reader with schema.ini: the input is a schema.ini and the
// start of the text file "data.csv". Its first two bytes give the length of
// the schema.ini that follows (0xFFFF: there is none); the rest is the file.
// Any input gives at most 255 names of 1 to 64 characters; the encoding found
// agrees with Qt's UTF-8 decoder (which is less strict with a sequence cut by
// the end); the search for characters that GBK cannot hold finds one exactly
// when the file's text has no GBK form.
#include "datasource/readers/textencoding.h"
#include "datasource/readers/textgbk.h"
#include "datasource/readers/textreader.h"
#include "datasource/readers/textschema.h"
#include "fuzzcheck.h"
#include "settings/gbk.h"

#include <QBuffer>
#include <QStringDecoder>

#include <algorithm>
#include <cstdint>

using namespace Qt::StringLiterals;
using namespace lumacard;
using namespace lumacard::readers;

namespace {

void checkEncoding(QByteArrayView bytes, TextEncoding found)
{
    if (found != TextEncoding::Ansi && found != TextEncoding::Utf8)
        return;
    const QByteArrayView start = bytes.first(std::min(bytes.size(), kEncodingSampleBytes));
    if (start.startsWith("\xEF\xBB\xBF"))
        return;
    // A stateful decoder keeps a sequence cut by the end without counting it as an error.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    const QString text = decoder.decode(start);
    const bool multiByte =
        std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x80; });
    const bool utf8 = !decoder.hasError() && multiByte;
    // Qt judges a sequence cut by the end only once it is complete.
    if (found == TextEncoding::Utf8)
        check(utf8);
    else if (start.isEmpty() || quint8(start.back()) < 0x80)
        check(!utf8);
}

void checkUnencodable(QBuffer& buffer, const TextFormat& format, bool replaceTabs)
{
    QString text;
    buffer.seek(format.markBytes);
    const RecordsRead read = readText(buffer, format.codePage, -1, 7, [&](QStringView piece, bool) {
        text += piece;
        return true;
    });
    check(read == RecordsRead::ToTheEnd);
    if (replaceTabs)
        tabsToCommas(text);
    buffer.seek(format.markBytes);
    const UnencodableSearch search =
        findUnencodable(buffer, format, replaceTabs, 5, [] { return true; });
    check(search.read != RecordsRead::Unreadable);
    check(search.found.isEmpty() == lumacard::gbk::encode(text).has_value());
    check(search.found.size() <= 5);
    for (const UnencodableCharacter& character : search.found) {
        check(character.row >= 1);
        check(!lumacard::gbk::encode(character.character).has_value());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const char* bytes = reinterpret_cast<const char*>(data);
    const size_t declared = size_t(data[0]) | (size_t(data[1]) << 8);
    const bool hasSchema = declared != 0xFFFF;
    const size_t schemaSize = hasSchema ? std::min(declared, size - 2) : 0;
    TextFormat format =
        hasSchema
            ? textFormatFromSchema(QByteArrayView(bytes + 2, qsizetype(schemaSize)), u"data.csv"_s)
            : TextFormat{};
    QByteArray file =
        QByteArray::fromRawData(bytes + 2 + schemaSize, qsizetype(size - 2 - schemaSize));
    QBuffer buffer(&file);
    buffer.open(QIODevice::ReadOnly);
    const TextEncoding found = settleEncoding(format, buffer);
    if (!format.codePageNamed)
        checkEncoding(file, found);
    const FieldsResult result = textFields(format, &buffer);
    check(result.opened || !result.error.isEmpty());
    check(result.fields.size() <= 255);
    for (const QString& name : result.fields)
        check(!name.isEmpty() && name.size() <= 64);
    checkUnencodable(buffer, format, (data[0] & 1) != 0);
    return 0;
}
