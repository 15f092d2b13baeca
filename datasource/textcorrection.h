#pragma once

#include "datasource/readers/textencoding.h"
#include "datasource/readers/textgbk.h"
#include "datasource/readingcontrol.h"
#include "settings/filesafety.h"

#include <QByteArrayView>
#include <QIODevice>
#include <QList>
#include <QString>

#include <functional>

namespace lumacard {

enum class CorrectionOutcome { Corrected, StillReadOnly, Failed, Cancelled, Unencodable };

// Turns every tab of the file into a comma. A read-only file is made
// writable first; when that fails nothing else happens (no callbacks run).
// Otherwise beforeWork runs, the temporary files that earlier corrections of it
// left when they were killed are removed (removeStaleTemporaryFiles), the file is
// streamed into a replacement that takes its place atomically (ReplacementFile),
// and afterWork runs, whatever the outcome.
// On failure or cancel the file keeps its content byte for byte.
CorrectionOutcome correctTextFile(const QString& path, const std::function<void()>& beforeWork = {},
                                  const std::function<void()>& afterWork = {});

// Writes one corrected chunk to the replacement; false abandons the correction.
using ChunkWriter = std::function<bool(ReplacementFile& out, QByteArrayView chunk)>;

struct CorrectionIo
{
    qint64 chunkSize = qint64(1) << 20;
    ChunkWriter writeChunk; // empty: write the chunk whole
    // Looked at before every chunk; hears of the bytes done of the file's size after each,
    // once for the look for a tab and once more for the rewriting (a conversion: once for
    // the rewriting, and once more for the look for the characters GBK cannot hold).
    ReadingControl control;
    // When given, hears why writing the replacement failed, for a Failed outcome.
    FileFailure* failure = nullptr;
};

CorrectionOutcome correctTextFile(const QString& path, const std::function<void()>& beforeWork,
                                  const std::function<void()>& afterWork, const CorrectionIo& io);

// The Unicode encoding of a text file, which the capture program would read as GBK and
// show garbled; Ansi when there is nothing to convert: ANSI text, a schema.ini that names the
// character set, a file that cannot be read.
readers::TextEncoding encodingToConvert(const QString& path);

// What a correction changes. Both changes are made in one pass.
struct TextChanges
{
    bool tabsToCommas = true;
    bool toGbk = false; // text in a Unicode encoding (see encodingToConvert) becomes GBK, no mark
};

// The characters an Unencodable outcome names at most.
inline constexpr int kUnencodableNamed = 5;

struct CorrectionResult
{
    CorrectionOutcome outcome = CorrectionOutcome::Failed;
    readers::TextEncoding encoding = readers::TextEncoding::Ansi; // as encodingToConvert
    bool tabsReplaced = false;   // the file had tabs; they are commas now
    bool convertedToGbk = false; // it is GBK now
    // Unencodable: the first characters of the file that GBK cannot hold (up to
    // kUnencodableNamed), which stopped the conversion before anything was written.
    QList<readers::UnencodableCharacter> unencodable;
};

// The same as above with the changes asked for. A file whose text is already as the capture
// program reads it is left untouched: no tab to replace, nothing to convert.
CorrectionResult correctTextFile(const QString& path, const TextChanges& changes,
                                 const std::function<void()>& beforeWork,
                                 const std::function<void()>& afterWork,
                                 const CorrectionIo& io = {});

} // namespace lumacard
