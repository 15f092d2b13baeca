#pragma once

#include "datasource/readingcontrol.h"

#include <QByteArrayView>
#include <QIODevice>
#include <QString>

#include <functional>

namespace lumacard {

enum class CorrectionOutcome { Corrected, StillReadOnly, Failed, Cancelled };

// Turns every tab byte of the file into a comma. A read-only file is made
// writable first; when that fails nothing else happens (no callbacks run).
// Otherwise beforeWork runs, the file is streamed into a replacement that
// takes its place atomically, and afterWork runs, whatever the outcome.
// On failure or cancel the file keeps its content byte for byte.
CorrectionOutcome correctTextFile(const QString& path, const std::function<void()>& beforeWork = {},
                                  const std::function<void()>& afterWork = {});

// Writes one corrected chunk to the replacement; false abandons the correction.
using ChunkWriter = std::function<bool(QIODevice& out, QByteArrayView chunk)>;

struct CorrectionIo
{
    qint64 chunkSize = qint64(1) << 20;
    ChunkWriter writeChunk; // empty: write the chunk whole
    // Looked at before every chunk; hears of the bytes done of the file's size after each,
    // once for the look for a tab and once more for the rewriting.
    ReadingControl control;
};

CorrectionOutcome correctTextFile(const QString& path, const std::function<void()>& beforeWork,
                                  const std::function<void()>& afterWork, const CorrectionIo& io);

} // namespace lumacard
