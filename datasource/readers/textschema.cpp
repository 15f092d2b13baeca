#include "datasource/readers/textschema.h"

#include "datasource/readers/textcodepage.h"
#include "datasource/readers/textfolder.h"

#include <QFile>
#include <QMap>
#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace lumacard::readers {

namespace {

// Limits both the read from disk and the decoding; settings beyond the first 1 MiB are ignored.
constexpr qsizetype kMaxSchemaBytes = 1 << 20;

// "Col2=Name Text Width 20", "Col1=\"First Name\" Char": the name part.
QString columnDefinitionName(const QString& value)
{
    const QString v = value.trimmed();
    if (v.startsWith(u'"')) {
        const qsizetype end = v.indexOf(u'"', 1);
        // The closing quote is at index end and the name starts at 1, hence end - 1 characters: in
        // "First Name" with its quotes, end is 11 and the name has 10. When the closing quote is
        // missing, -1 takes the rest of the value.
        return v.mid(1, end < 0 ? -1 : end - 1);
    }
    if (v.startsWith(u'[')) {
        const qsizetype end = v.indexOf(u']', 1);
        return v.mid(1, end < 0 ? -1 : end - 1);
    }
    const qsizetype blank = v.indexOf(QRegularExpression(u"\\s"_s));
    return blank < 0 ? v : v.left(blank);
}

std::optional<int> codePageSetting(const QString& value)
{
    const QString v = value.trimmed();
    if (v.compare(u"ANSI"_s, Qt::CaseInsensitive) == 0 ||
        v.compare(u"OEM"_s, Qt::CaseInsensitive) == 0)
        return kAnsiCodePage; // both are 936 on Simplified Chinese Windows
    if (v.compare(u"Unicode"_s, Qt::CaseInsensitive) == 0)
        return kUtf16LECodePage;
    if (v.compare(u"UTF-8"_s, Qt::CaseInsensitive) == 0 ||
        v.compare(u"UTF8"_s, Qt::CaseInsensitive) == 0)
        return kUtf8CodePage;
    bool ok = false;
    const int number = v.toInt(&ok);
    if (ok && number > 0)
        return number;
    return std::nullopt;
}

void applyFormat(const QString& value, TextFormat& format)
{
    const QString v = value.trimmed();
    if (v.compare(u"TabDelimited"_s, Qt::CaseInsensitive) == 0) {
        format.delimiter = u'\t';
    } else if (v.compare(u"CSVDelimited"_s, Qt::CaseInsensitive) == 0) {
        format.delimiter = u',';
    } else if (v.compare(u"FixedLength"_s, Qt::CaseInsensitive) == 0) {
        format.fixedLength = true;
    } else if (v.startsWith(u"Delimited("_s, Qt::CaseInsensitive) && v.endsWith(u')') &&
               v.size() == 12) {
        // "Delimited(" is 10 characters long, so in "Delimited(;)", 12 in all, the delimiter is at
        // index 10. The size test admits exactly one character between the brackets; any other
        // value leaves the format as it was.
        format.delimiter = v.at(10);
    }
}

} // namespace

TextFormat textFormatFor(const QString& folder, const QString& fileName)
{
    const QString schemaPath = findInFolder(folder, u"schema.ini"_s);
    if (schemaPath.isEmpty())
        return {};
    QFile file(schemaPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return textFormatFromSchema(file.read(kMaxSchemaBytes), fileName);
}

TextFormat textFormatFromSchema(QByteArrayView schemaIni, const QString& fileName)
{
    TextFormat format;
    const QString text =
        decodeCodePage(schemaIni.first(std::min(schemaIni.size(), kMaxSchemaBytes)), kAnsiCodePage);

    bool inSection = false;
    bool sectionSeen = false;
    QMap<int, QString> columns;
    for (QString line : text.split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[')) {
            if (sectionSeen)
                break; // only the first section of that name counts
            const qsizetype end = line.indexOf(u']');
            const QString name = line.mid(1, end < 0 ? -1 : end - 1).trimmed();
            inSection = name.compare(fileName, Qt::CaseInsensitive) == 0;
            sectionSeen = inSection;
            continue;
        }
        if (!inSection)
            continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1);
        if (key.compare(u"ColNameHeader"_s, Qt::CaseInsensitive) == 0) {
            format.firstRowHasNames = value.trimmed().compare(u"False"_s, Qt::CaseInsensitive) != 0;
        } else if (key.compare(u"Format"_s, Qt::CaseInsensitive) == 0) {
            applyFormat(value, format);
        } else if (key.compare(u"CharacterSet"_s, Qt::CaseInsensitive) == 0) {
            if (const auto cp = codePageSetting(value)) {
                format.codePage = *cp;
                format.codePageNamed = true;
            }
        } else if (key.compare(u"TextDelimiter"_s, Qt::CaseInsensitive) == 0) {
            const QString v = value.trimmed();
            if (v.compare(u"none"_s, Qt::CaseInsensitive) == 0)
                format.qualifier.reset();
            else if (!v.isEmpty())
                format.qualifier = v.front();
        } else if (key.size() > 3 && key.startsWith(u"Col"_s, Qt::CaseInsensitive)) {
            bool ok = false;
            const int number = key.mid(3).toInt(&ok);
            if (ok && number >= 1 && !columns.contains(number))
                columns.insert(number, columnDefinitionName(value));
        }
    }
    for (int number = 1; columns.contains(number); ++number)
        format.columnNames.append(columns.value(number));
    return format;
}

} // namespace lumacard::readers
