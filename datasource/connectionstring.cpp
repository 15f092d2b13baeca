/*
 * Builds the connection strings for the listing and reader drivers and parses such strings back
 * into key/value pairs. The quoting helpers and the parser depend on each other: a value is quoted
 * when the parser would otherwise cut, trim or unquote it. A change to the parser's rules for
 * delimiters, blanks or quotes needs the matching change in odbcValue() and oleDbValue().
 */
#include "datasource/connectionstring.h"

using namespace Qt::StringLiterals;

namespace lumacard {

namespace {

bool hasBlankEnd(const QString& value)
{
    // The parser trims unquoted values, so blanks at either end survive only inside quotes.
    return !value.isEmpty() && (value.front().isSpace() || value.back().isSpace());
}

bool startsWithQuote(const QString& value)
{
    return value.startsWith(u'{') || value.startsWith(u'"') || value.startsWith(u'\'');
}

QChar closingQuote(QChar opening)
{
    return opening == u'{' ? u'}' : opening;
}

} // namespace

QString odbcValue(const QString& value)
{
    // An embedded brace also forces quoting here, although the parser treats a brace as special
    // only at the start of a value or inside a braced one.
    const bool plain = !value.contains(u';') && !value.contains(u'{') && !value.contains(u'}') &&
                       !startsWithQuote(value) && !hasBlankEnd(value);
    if (plain)
        return value;
    QString quoted = value;
    // Only the closing brace is doubled, as an opening one has no meaning inside the quotes: a}b;c
    // becomes {a}}b;c}.
    quoted.replace(u"}"_s, u"}}"_s);
    return u'{' + quoted + u'}';
}

QString oleDbValue(const QString& value)
{
    // A double quote in the middle needs no quoting, since the parser looks for one only at the
    // start: a"b stays as it is, while a;"b becomes "a;""b".
    const bool plain = !value.contains(u';') && !startsWithQuote(value) && !hasBlankEnd(value);
    if (plain)
        return value;
    QString quoted = value;
    quoted.replace(u"\""_s, u"\"\""_s);
    return u'"' + quoted + u'"';
}

QString accessListingConnectionString(const QString& path, const QString& password)
{
    return u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source="_s + oleDbValue(path) +
           u";Jet OLEDB:Database Password="_s + oleDbValue(password) + u";"_s;
}

QString spreadsheetListingConnectionString(const QString& path)
{
    return u"DBQ="_s + odbcValue(path) + u";Driver={Microsoft Excel Driver (*.xls)};"_s;
}

QString accessReaderConnectionString(const QString& path, const QString& password)
{
    return u"ODBC;DBQ="_s + odbcValue(path) +
           u";Driver={Microsoft Access Driver (*.mdb)}; MaxBufferSize=10240;Password="_s +
           odbcValue(password) + u";"_s;
}

QString textReaderConnectionString(const QString& folder)
{
    return u"ODBC;DBQ="_s + odbcValue(folder) +
           u";Driver={Microsoft Text Driver (*.txt; *.csv)};Extensions=asc,csv,tab,txt;"
           u"Persist Security Info=False;"_s;
}

QString dbaseReaderConnectionString(const QString& folder)
{
    return u"ODBC;DBQ="_s + odbcValue(folder) +
           u";Driver={Microsoft dBASE Driver (*.dbf)};DriverID=277;"_s;
}

bool ConnectionParts::contains(const QString& key) const
{
    // Tells a missing key from one with an empty value, which value() cannot do. The parser uses
    // it to refuse repeated keys; append() itself does not check.
    for (const auto& [k, v] : m_entries) {
        if (k.compare(key, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString ConnectionParts::value(const QString& key) const
{
    for (const auto& [k, v] : m_entries) {
        if (k.compare(key, Qt::CaseInsensitive) == 0)
            return v;
    }
    return {};
}

std::optional<ConnectionParts> parseConnectionString(const QString& text)
{
    ConnectionParts parts;
    const qsizetype n = text.size();
    qsizetype pos = 0;
    const auto skipSpace = [&] {
        while (pos < n && text[pos].isSpace())
            ++pos;
    };

    while (true) {
        // Skips empty parts too, so doubled or trailing semicolons are not errors and an empty
        // string gives an empty result.
        while (pos < n && (text[pos].isSpace() || text[pos] == u';'))
            ++pos;
        if (pos >= n)
            break;

        const qsizetype keyStart = pos;
        // Stopping at a semicolon as well lets a part without '=' through as a key with an empty
        // value.
        while (pos < n && text[pos] != u'=' && text[pos] != u';')
            ++pos;
        const QString key = text.mid(keyStart, pos - keyStart).trimmed();
        QString value;

        if (pos < n && text[pos] == u'=') {
            ++pos;
            skipSpace();
            if (pos < n && startsWithQuote(text.mid(pos, 1))) {
                const QChar close = closingQuote(text[pos]);
                ++pos;
                bool closed = false;
                while (pos < n) {
                    if (text[pos] == close) {
                        // A doubled closing character stands for one literal character; a single
                        // one ends the value. For {a}}b} this yields a}b.
                        if (pos + 1 < n && text[pos + 1] == close) {
                            value += close;
                            pos += 2;
                            continue;
                        }
                        ++pos;
                        closed = true;
                        break;
                    }
                    value += text[pos++];
                }
                if (!closed)
                    return std::nullopt;
                skipSpace();
                // After the closing quote only blanks may come before the next semicolon or the
                // end of the text.
                if (pos < n && text[pos] != u';')
                    return std::nullopt;
            } else {
                const qsizetype valueStart = pos;
                // Only a semicolon ends an unquoted value, so further '=' signs belong to it:
                // k=a=b gives k the value a=b.
                while (pos < n && text[pos] != u';')
                    ++pos;
                value = text.mid(valueStart, pos - valueStart).trimmed();
            }
        }

        // Checked after the value has been read, so a part such as =x is refused for its empty key
        // rather than skipped.
        if (key.isEmpty() || parts.contains(key))
            return std::nullopt;
        parts.append(key, value);
    }
    return parts;
}

} // namespace lumacard
