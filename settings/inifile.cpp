/*
 * Splits INI bytes into lines, classifies each line as it is parsed, and answers lookups and edits
 * from that list. fromBytes() passes the lines to parseLine(), which sets the kind and name that
 * findSection(), sectionEnd() and findKey() compare. read() and write() reach a line through the
 * index those searches return. write() swaps or inserts whole parsed lines, and toBytes() joins
 * texts and line ends again, so untouched lines come out byte for byte.
 */
#include "settings/inifile.h"

#include "settings/blanks.h"
#include "settings/gbk.h"

using namespace Qt::StringLiterals;

namespace lumacard {

namespace {

constexpr QByteArrayView kCrLf("\r\n");

qsizetype firstNonBlank(QByteArrayView bytes)
{
    return blanks::leadingBlanks(bytes, blanks::kIniFile);
}

QByteArrayView trimmedBytes(QByteArrayView bytes)
{
    return blanks::trimmed(bytes, blanks::kIniFile);
}

// A NUL ends a name or value for reading, yet the bytes behind it stay in the stored line.
QByteArrayView untilNul(QByteArrayView bytes)
{
    const qsizetype nul = bytes.indexOf('\0');
    return nul < 0 ? bytes : bytes.first(nul);
}

QStringView trimmed(QStringView text)
{
    return blanks::trimmed(text, blanks::kIniFile);
}

QStringView untilNul(QStringView text)
{
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    return nul < 0 ? text : text.first(nul);
}

// The size test keeps a lone quote from pairing with itself.
bool hasOuterQuotes(QStringView value)
{
    return value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
           value.back() == value.front();
}

QString withoutOuterQuotes(QStringView value)
{
    if (hasOuterQuotes(value))
        value = value.sliced(1, value.size() - 2);
    return value.toString();
}

bool sameName(QStringView a, QStringView b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool hasLineBreakOrNul(QStringView text)
{
    for (QChar c : text) {
        if (c == u'\r' || c == u'\n' || c == u'\0')
            return true;
    }
    return false;
}

} // namespace

// Unedited lines point into m_source without a copy, so its buffer must stay unmodified and alive
// as long as they do.
IniDocument IniDocument::fromBytes(QByteArray bytes)
{
    IniDocument doc;
    doc.m_source = std::move(bytes);
    const char* data = doc.m_source.constData();
    const qsizetype size = doc.m_source.size();
    qsizetype begin = 0;
    // "a\r\nb" gives "a" with CrLf and "b" with None. Empty input gives no lines, and a final line
    // break adds no empty line after it.
    while (begin < size) {
        qsizetype end = begin;
        while (end < size && data[end] != '\r' && data[end] != '\n')
            ++end;
        LineEnd lineEnd = LineEnd::None;
        qsizetype next = end;
        if (end < size) {
            // CR LF is tested first; otherwise the pair would count as two line ends and add a
            // blank line.
            if (data[end] == '\r' && end + 1 < size && data[end + 1] == '\n') {
                lineEnd = LineEnd::CrLf;
                next = end + 2;
            } else {
                lineEnd = data[end] == '\r' ? LineEnd::Cr : LineEnd::Lf;
                next = end + 1;
            }
        }
        doc.m_lines.push_back(
            parseLine(QByteArray::fromRawData(data + begin, end - begin), lineEnd));
        begin = next;
    }
    return doc;
}

QByteArray IniDocument::toBytes() const
{
    // Two bytes per line cover the longest line end, so the appends below need no regrowth.
    qsizetype total = 0;
    for (const Line& line : m_lines)
        total += line.text.size() + 2;
    QByteArray bytes;
    bytes.reserve(total);
    for (const Line& line : m_lines) {
        bytes += line.text;
        switch (line.end) {
        case LineEnd::None:
            break;
        case LineEnd::CrLf:
            bytes += kCrLf;
            break;
        case LineEnd::Lf:
            bytes += '\n';
            break;
        case LineEnd::Cr:
            bytes += '\r';
            break;
        }
    }
    return bytes;
}

IniDocument::Line IniDocument::parseLine(QByteArray text, LineEnd end)
{
    // Other remains the kind of comments, headers without ']' and lines without '='.
    Line line{std::move(text), end, LineKind::Other, {}};
    const QByteArrayView bytes(line.text);
    const qsizetype start = firstNonBlank(bytes);
    if (start == bytes.size()) {
        line.kind = LineKind::Blank;
        return line;
    }
    if (bytes[start] == '[') {
        // Decoded first: a GBK trail byte can be 0x5D, which is no ']'.
        const QString decoded = gbk::decode(bytes.sliced(start));
        // The last ']' closes the name: "[a]b]" names the section "a]b". Without one the line is
        // no header, and the keys after it stay in the section above.
        const qsizetype close = decoded.lastIndexOf(u']');
        if (close > 0) {
            line.kind = LineKind::Header;
            line.name = trimmed(untilNul(QStringView(decoded).sliced(1, close - 1))).toString();
        }
        return line;
    }
    if (bytes[start] == ';')
        return line;
    // '=' (0x3D) is never part of a GBK character, so the bytes can be split.
    const qsizetype equals = bytes.indexOf('=', start);
    if (equals >= 0) {
        line.kind = LineKind::Key;
        line.name = gbk::decode(trimmedBytes(untilNul(bytes.sliced(start, equals - start))));
    }
    return line;
}

qsizetype IniDocument::findSection(QStringView name) const
{
    name = trimmed(name);
    for (qsizetype i = 0; i < qsizetype(m_lines.size()); ++i) {
        if (m_lines[i].kind == LineKind::Header && sameName(m_lines[i].name, name))
            return i;
    }
    return -1;
}

// Gives the index after the section's last line, which is m_lines.size() for the last section.
qsizetype IniDocument::sectionEnd(qsizetype header) const
{
    qsizetype i = header + 1;
    while (i < qsizetype(m_lines.size()) && m_lines[i].kind != LineKind::Header)
        ++i;
    return i;
}

// Searches the one section given. Since findSection() returns the first match, keys under a
// repeated header of the same name are not found.
qsizetype IniDocument::findKey(qsizetype header, QStringView name) const
{
    name = trimmed(name);
    const qsizetype end = sectionEnd(header);
    for (qsizetype i = header + 1; i < end; ++i) {
        if (m_lines[i].kind == LineKind::Key && sameName(m_lines[i].name, name))
            return i;
    }
    return -1;
}

QString IniDocument::read(QStringView section, QStringView key, const QString& defaultValue) const
{
    const qsizetype header = findSection(section);
    if (header < 0)
        return defaultValue;
    // A key that is present with nothing after '=' reads as empty, not as defaultValue.
    const qsizetype found = findKey(header, key);
    if (found < 0)
        return defaultValue;
    const QByteArrayView bytes(m_lines[found].text);
    // A Key line holds a '=', so indexOf() cannot return -1 here.
    const QByteArrayView value = untilNul(bytes.sliced(bytes.indexOf('=') + 1));
    // Blanks go before quotes, so blanks inside the pair survive. The decoded temporary lives
    // until the statement ends, and withoutOuterQuotes() returns a copy.
    return withoutOuterQuotes(trimmed(gbk::decode(value)));
}

bool IniDocument::write(QStringView section, QStringView key, const QString& value)
{
    section = trimmed(section);
    key = trimmed(key);
    // The isEmpty() tests must precede front(), which needs a character. A key "a=b" would read
    // back as key "a", and a leading '[' or ';' would make the line a header or a comment.
    if (section.isEmpty() || key.isEmpty() || hasLineBreakOrNul(section) ||
        hasLineBreakOrNul(key) || key.contains(u'=') || key.front() == u'[' || key.front() == u';')
        return false;

    // A value is one line: a line break in it would start a new key.
    QString written = untilNul(value).toString();
    // Done before the quoting test, because a blank that arises here at an end needs the quote
    // pair too.
    written.replace(u'\r', u' ').replace(u'\n', u' ');
    // Reading trims blanks and strips one outer quote pair: a pair around a value
    // with blanks at an end or with outer quotes of its own makes it read back whole.
    if (const QStringView readable = trimmed(written);
        readable.size() != written.size() || hasOuterQuotes(readable))
        written = u'"' + written + u'"';
    // All three are encoded before m_lines is touched, so a refusal leaves the document as it was.
    const auto valueBytes = gbk::encode(written);
    const auto keyBytes = gbk::encode(key);
    const auto sectionBytes = gbk::encode(section);
    if (!valueBytes || !keyBytes || !sectionBytes)
        return false;

    const qsizetype header = findSection(section);
    if (header < 0) {
        // Without a line end, a last line "a=1" and the new header would run together as "a=1[s]".
        if (!m_lines.empty() && m_lines.back().end == LineEnd::None)
            m_lines.back().end = LineEnd::CrLf;
        m_lines.push_back(parseLine('[' + *sectionBytes + ']', LineEnd::CrLf));
        m_lines.push_back(parseLine(*keyBytes + '=' + *valueBytes, LineEnd::CrLf));
        return true;
    }

    const qsizetype found = findKey(header, key);
    if (found >= 0) {
        Line& line = m_lines[found];
        const QByteArrayView bytes(line.text);
        // The file's own spelling of the key is kept: "  Logo = x" given the value "y" becomes
        // "Logo=y".
        const QByteArrayView fileKey = trimmedBytes(untilNul(bytes.first(bytes.indexOf('='))));
        // fileKey points into the line being replaced; the new text is complete before the
        // assignment, so the view is still valid when used.
        line = parseLine(fileKey.toByteArray() + '=' + *valueBytes, line.end);
        return true;
    }

    // The new key goes after the last non-blank line, so blank lines before the next header stay
    // there. With no such line it follows the header directly.
    qsizetype last = header;
    const qsizetype end = sectionEnd(header);
    for (qsizetype i = header + 1; i < end; ++i) {
        if (m_lines[i].kind != LineKind::Blank)
            last = i;
    }
    if (m_lines[last].end == LineEnd::None)
        m_lines[last].end = LineEnd::CrLf;
    m_lines.insert(m_lines.begin() + last + 1,
                   parseLine(*keyBytes + '=' + *valueBytes, LineEnd::CrLf));
    return true;
}

} // namespace lumacard
