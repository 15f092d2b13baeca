// Feeds arbitrary files and writes to IniDocument and checks what must hold
// for any input: unedited documents come back byte for byte, a written value
// reads back, and no write changes another key.
#include "settings/blanks.h"
#include "settings/inifile.h"

#include <QString>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>

using namespace Qt::StringLiterals;
using lumacard::IniDocument;

namespace {

QString fuzzedText(FuzzedDataProvider& data)
{
    // A small alphabet makes names collide with the file's and hits the special characters.
    static const char16_t alphabet[] = u"ab AB=[];#\"'\t\r\n\0\u5b8b\u4f53\u00e9\U0001F600";
    const std::string picks = data.ConsumeRandomLengthString(12);
    QString text;
    for (unsigned char c : picks)
        text += QChar(alphabet[c % (std::size(alphabet) - 1)]);
    return text;
}

// What a read gives back for a value that write accepted: line breaks become
// blanks; blanks at the ends and outer quotes survive in the writer's quote pair.
QString expectedRead(QString value)
{
    const qsizetype nul = value.indexOf(QChar(u'\0'));
    if (nul >= 0)
        value.truncate(nul);
    value.replace(u'\r', u' ').replace(u'\n', u' ');
    return value;
}

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    FuzzedDataProvider data(bytes, size);
    const int writes = data.ConsumeIntegralInRange(0, 4);
    const std::string fileText = data.ConsumeRandomLengthString(4096);
    const QByteArray file(fileText.data(), qsizetype(fileText.size()));

    IniDocument doc = IniDocument::fromBytes(file);
    check(doc.toBytes() == file);

    const QString otherSection = fuzzedText(data);
    const QString otherKey = fuzzedText(data);
    for (int i = 0; i < writes; ++i) {
        const QString section = fuzzedText(data);
        const QString key = fuzzedText(data);
        const QString value = fuzzedText(data);
        const QString otherBefore = doc.read(otherSection, otherKey, u"<none>"_s);
        const QByteArray before = doc.toBytes();
        if (!doc.write(section, key, value)) {
            check(doc.toBytes() == before);
            continue;
        }
        const IniDocument reread = IniDocument::fromBytes(doc.toBytes());
        check(reread.read(section, key, u"<none>"_s) == expectedRead(value));
        const auto sameName = [](const QString& a, const QString& b) {
            using namespace lumacard::blanks;
            return trimmed(QStringView(a), kIniFile)
                       .compare(trimmed(QStringView(b), kIniFile), Qt::CaseInsensitive) == 0;
        };
        const bool sameKey = sameName(section, otherSection) && sameName(key, otherKey);
        if (!sameKey)
            check(reread.read(otherSection, otherKey, u"<none>"_s) == otherBefore);
        doc = reread;
    }
    return 0;
}
