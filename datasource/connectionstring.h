#pragma once

#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace lumacard {

// Connection strings. Paths and passwords go in as they are; a value that would
// change what the string says (a ';', a brace or quote, blanks at either end) is
// quoted: {...} with '}' doubled in ODBC strings, "..." with '"' doubled in OLE DB
// strings. parseConnectionString() reads both forms back.

QString accessListingConnectionString(const QString& path, const QString& password);
QString spreadsheetListingConnectionString(const QString& path);
QString accessReaderConnectionString(const QString& path, const QString& password);
QString textReaderConnectionString(const QString& folder);
QString dbaseReaderConnectionString(const QString& folder);

// The key/value pairs of a connection string in their order. Keys are trimmed and
// compared without regard to letter case; a part without '=' (the "ODBC" prefix) is a
// key with an empty value.
class ConnectionParts
{
public:
    void append(const QString& key, const QString& value) { m_entries.append({key, value}); }
    bool contains(const QString& key) const;
    // "" for a missing key.
    QString value(const QString& key) const;
    const QList<std::pair<QString, QString>>& entries() const { return m_entries; }

private:
    QList<std::pair<QString, QString>> m_entries;
};

// nullopt for a malformed string: an unterminated quote, text after a closing quote,
// an empty key, or a key given twice.
std::optional<ConnectionParts> parseConnectionString(const QString& text);

// One value in the form that parses back to exactly that value.
QString odbcValue(const QString& value);
QString oleDbValue(const QString& value);

} // namespace lumacard
