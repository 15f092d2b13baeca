#pragma once

#include "datasource/readingcontrol.h"
#include "settings/filesafety.h"

#include <QByteArrayView>
#include <QString>

#include <functional>

namespace lumacard {

enum class CorrectionOutcome { Corrected, StillReadOnly, Failed, Cancelled };

// Turns every tab byte of the file into a comma. A read-only file is made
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
    // once for the look for a tab and once more for the rewriting.
    ReadingControl control;
    // When given, hears why writing the replacement failed, for a Failed outcome.
    FileFailure* failure = nullptr;
};

CorrectionOutcome correctTextFile(const QString& path, const std::function<void()>& beforeWork,
                                  const std::function<void()>& afterWork, const CorrectionIo& io);

} // namespace lumacard
