#pragma once

#include "datasource/readers/textencoding.h"

#include <QString>

// Whether the capture program can read the database file that the settings name.
namespace lumacard::mapping {

// Its drivers read the file's kind (by its extension).
bool captureProgramReads(const QString& path);

// That the capture program cannot read such a file, and what it reads instead.
QString captureCannotReadText(const QString& path);

// The finding of the check on OK: the capture program cannot read the database file at
// path, and what to do about it; empty when it reads it.
QString captureFileFinding(const QString& path);

// "UTF-8", "UTF-16"; empty for Ansi.
QString encodingName(readers::TextEncoding encoding);

// The finding of the check on OK: the text file at path is in a Unicode encoding, which the
// capture program reads as GBK and so garbles, and what to do about it; empty when it reads
// the file's text as it is (GBK text, a schema.ini that names the character set, no text
// file).
QString captureEncodingFinding(const QString& path);

// What the search page says of a text file in a Unicode encoding that was left as it was:
// declined by the user, or a conversion that could not be made.
QString unconvertedEncodingNote(readers::TextEncoding encoding, bool declined);

} // namespace lumacard::mapping
