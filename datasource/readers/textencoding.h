#pragma once

#include "datasource/readers/textschema.h"

#include <QByteArrayView>

class QIODevice;

namespace lumacard::readers {

// What a text file's bytes are written in, as far as its start tells.
enum class TextEncoding { Ansi, Utf8, Utf16LE, Utf16BE };

// How much of a file's start tells its encoding. A Unicode file is known by its byte-order
// mark; without one, a file whose start is valid UTF-8 and holds a multi-byte sequence is
// UTF-8; everything else is ANSI (GBK), as the driver reads it. A bounded start, not the whole
// file: every reading of the file (field names, samples, rows) looks, and a file of a gigabyte
// must not be read whole to show its field names. A MiB holds the header and thousands of rows,
// so the rows the window shows are decoded right. A misjudged file costs the window's text, never
// the file: the conversion reads the whole file and stops, leaving it as it was, at the first
// byte past this start that is no character (see findUnencodable).
inline constexpr qsizetype kEncodingSampleBytes = qsizetype(1) << 20;

// The encoding the first bytes of a file show (up to kEncodingSampleBytes of them; a
// multi-byte sequence cut by their end counts as valid).
TextEncoding detectEncoding(QByteArrayView start);

int codePageOf(TextEncoding encoding);

// How file's bytes are read, for every reader and for the conversion alike: reads the start
// of file (open for reading) and sets format's code page, unless its schema.ini names one, and
// the length of a byte-order mark of that code page, which the text starts after. Leaves file
// there. Returns the encoding found, Ansi when the schema.ini names the character set.
TextEncoding settleEncoding(TextFormat& format, QIODevice& file);

} // namespace lumacard::readers
