// Feeds arbitrary files and writes to IniDocument and checks what must hold
// for any input: unedited documents come back byte for byte; a write changes
// one line or adds one key line (and a section header), every other line
// staying byte for byte; every value written reads back as written, however
// many writes follow, and no write changes another key.
#include "fuzzcheck.h"
#include "settings/blanks.h"
#include "settings/inifile.h"

#include <QString>

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <vector>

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

struct Line
{
    QByteArray text;
    QByteArray end; // "\r\n", "\n", "\r" or none
    bool operator==(const Line&) const = default;
};

std::vector<Line> linesOf(const QByteArray& bytes)
{
    std::vector<Line> lines;
    qsizetype begin = 0;
    while (begin < bytes.size()) {
        qsizetype end = begin;
        while (end < bytes.size() && bytes[end] != '\r' && bytes[end] != '\n')
            ++end;
        qsizetype next = end;
        if (end < bytes.size())
            next = bytes.mid(end, 2) == "\r\n" ? end + 2 : end + 1;
        lines.push_back(Line{bytes.mid(begin, end - begin), bytes.mid(end, next - end)});
        begin = next;
    }
    return lines;
}

bool isKeyLine(const Line& line)
{
    const QByteArray start = line.text.trimmed();
    return line.text.contains('=') && !start.startsWith('[') && !start.startsWith(';');
}

// What one successful write may do to the lines of a document.
void checkOneEdit(const QByteArray& beforeBytes, const QByteArray& afterBytes)
{
    const std::vector<Line> before = linesOf(beforeBytes);
    const std::vector<Line> after = linesOf(afterBytes);
    size_t same = 0;
    while (same < before.size() && same < after.size() && before[same] == after[same])
        ++same;
    size_t sameAtEnd = 0;
    while (sameAtEnd < before.size() - same && sameAtEnd < after.size() - same &&
           before[before.size() - 1 - sameAtEnd] == after[after.size() - 1 - sameAtEnd])
        ++sameAtEnd;
    const std::vector<Line> gone(before.begin() + qsizetype(same),
                                 before.end() - qsizetype(sameAtEnd));
    std::vector<Line> added(after.begin() + qsizetype(same), after.end() - qsizetype(sameAtEnd));
    check(gone.size() <= 1);
    if (gone.size() == 1 && added.size() == 1 && added[0].end == gone[0].end) {
        // A key's line rewritten with its new value.
        check(isKeyLine(gone[0]) && isKeyLine(added[0]));
        return;
    }
    if (gone.size() == 1) {
        // A last line without a line end gets one before the new lines.
        check(gone[0].end.isEmpty() && !added.empty() && added[0].text == gone[0].text &&
              added[0].end == "\r\n");
        added.erase(added.begin());
    }
    // A key line, after a new section's header when the section was missing.
    check(added.size() <= 2 && (gone.empty() || !added.empty()));
    for (size_t i = 0; i < added.size(); ++i) {
        check(added[i].end == "\r\n");
        const bool header = added.size() == 2 && i == 0;
        check(header ? added[i].text.startsWith('[') : isKeyLine(added[i]));
    }
}

struct Written
{
    QString section;
    QString key;
    QString expected;
};

bool sameName(const QString& a, const QString& b)
{
    using namespace lumacard::blanks;
    return trimmed(QStringView(a), kIniFile)
               .compare(trimmed(QStringView(b), kIniFile), Qt::CaseInsensitive) == 0;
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
    const QString otherBefore = doc.read(otherSection, otherKey, u"<none>"_s);
    std::vector<Written> written;
    for (int i = 0; i < writes; ++i) {
        const QString section = fuzzedText(data);
        const QString key = fuzzedText(data);
        const QString value = fuzzedText(data);
        const QByteArray before = doc.toBytes();
        if (!doc.write(section, key, value)) {
            check(doc.toBytes() == before);
            continue;
        }
        const QByteArray after = doc.toBytes();
        checkOneEdit(before, after);
        std::erase_if(written, [&](const Written& w) {
            return sameName(w.section, section) && sameName(w.key, key);
        });
        written.push_back(Written{section, key, expectedRead(value)});
        const IniDocument reread = IniDocument::fromBytes(after);
        for (const Written& w : written)
            check(reread.read(w.section, w.key, u"<none>"_s) == w.expected);
        const bool touched = std::any_of(written.begin(), written.end(), [&](const Written& w) {
            return sameName(w.section, otherSection) && sameName(w.key, otherKey);
        });
        if (!touched)
            check(reread.read(otherSection, otherKey, u"<none>"_s) == otherBefore);
        doc = reread;
    }
    return 0;
}
