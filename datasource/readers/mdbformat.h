#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

namespace lumacard::readers::mdb {

// Ace: an Access 2007 or later database (.accdb), laid out as Jet 4 is.
enum class JetVersion { Jet3, Jet4, Ace };

// What page 0 of a Jet 3, Jet 4 or ACE database says, after unmasking.
struct JetHeader
{
    JetVersion version = JetVersion::Jet4;
    quint8 versionByte = 1; // as libmdb reads it: 0 Jet 3, 1 Jet 4, 2 and above ACE
    int pageSize = 4096;
    quint16 codePage = 0;    // as written in the header; Jet 3 text does not follow it reliably
    QByteArray jet3Password; // Jet 3: raw bytes up to the first NUL
    QString jet4Password;    // Jet 4: UTF-16 text up to the first U+0000
};

// The largest page; reading this much from the start of a file is enough for
// parseJetHeader.
inline constexpr qsizetype maxPageSize = 4096;

// Parses page 0 (`start`: the first maxPageSize bytes of the file, or all of a
// shorter file). nullopt with `error` set when the bytes are no Jet 3, Jet 4 or
// ACE database, and for an ACE database encrypted with a password (Office
// encryption, which libmdb cannot decode).
std::optional<JetHeader> parseJetHeader(QByteArrayView start, QString* error);

// The Windows code page of Jet 3 names and passwords on this system.
int jet3CodePage(const JetHeader& header);

// An object or column name as stored: Jet 3 bytes in jet3CodePage, Jet 4
// UTF-16LE, optionally in Jet's compressed form (FF FE prefix).
QString decodeJetName(const JetHeader& header, QByteArrayView stored);

// Jet's rule: a database without a stored password opens with any password;
// otherwise the typed one must equal it, letter case included. An ACE database
// that parseJetHeader accepts is not encrypted and so has no password.
bool passwordAccepted(const JetHeader& header, const QString& typed);

// Order of two object names as Jet sorts them: case-insensitive. How Jet
// orders non-ASCII names is not known; this is the one place to change it.
int compareObjectNames(const QString& a, const QString& b);

} // namespace lumacard::readers::mdb
