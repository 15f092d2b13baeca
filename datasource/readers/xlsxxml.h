#pragma once

#include <QIODevice>
#include <QString>
#include <QXmlStreamReader>

// One XML part of an .xlsx workbook, read token by token as its entry inflates. No DTD
// is read (a part whose prolog declares one is refused before the parser sees it), so no
// entity is ever declared, let alone loaded from outside, and no token can grow past
// kMaxTokenBytes: every length held comes from bytes already checked.
namespace lumacard::readers::xlsx {

inline constexpr qint64 kMaxTokenBytes = qint64(4) << 20;

class XmlPart
{
public:
    XmlPart(QIODevice& entry, const QString& partName);

    // The next token: Invalid with error() set when the part is damaged or refused,
    // EndDocument after its root element, once the rest of the entry has been read and
    // found whole.
    QXmlStreamReader::TokenType next();
    const QXmlStreamReader& xml() const { return m_xml; }
    QString error() const { return m_error; }

    // Reads to the end of the current start element; the text of it and of its children
    // is appended to `text` (nullptr: dropped) up to maxLength characters, except that of
    // elements named `skipped` (phonetic runs). False on error.
    bool readText(QString* text, qsizetype maxLength, QStringView skipped = {});

    // The value of the current start element's attribute `name` (without a prefix), or
    // of the relationship id attribute (r:id) when `name` is "r:id".
    QString attribute(QStringView name) const;

private:
    bool feed();
    bool checkChunk(QByteArrayView chunk);
    QXmlStreamReader::TokenType fail(const QString& reason);

    QIODevice& m_entry;
    QString m_part;
    QXmlStreamReader m_xml;
    QString m_error;
    QByteArray m_prolog; // the bytes before the root element, while it has not come
    bool m_inProlog = true;
    bool m_ended = false;
    qint64 m_sinceMarkup = 0; // bytes since the last '<'
};

} // namespace lumacard::readers::xlsx
