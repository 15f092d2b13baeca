#include "datasource/textcorrection.h"

#include "settings/filesafety.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>

namespace lumacard {

namespace {

constexpr char kTab = '\t';
constexpr char kComma = ',';

bool writeWhole(ReplacementFile& out, QByteArrayView chunk)
{
    return out.write(chunk);
}

// The first pass only looks for a tab, so a file without one is never rewritten.
enum class Scan { HasTab, NoTab, ReadError, Cancelled };

Scan scanForTab(QFile& in, QByteArray& buffer, const ReadingControl& control)
{
    const qint64 size = in.size();
    for (qint64 done = 0;;) {
        if (control.cancelled())
            return Scan::Cancelled;
        const qint64 count = in.read(buffer.data(), buffer.size());
        if (count < 0)
            return Scan::ReadError;
        if (count == 0)
            return Scan::NoTab;
        done += count;
        control.report({done, size});
        if (std::memchr(buffer.constData(), kTab, size_t(count)))
            return Scan::HasTab;
    }
}

CorrectionOutcome rewrite(const QString& path, const CorrectionIo& io)
{
    if (!QFileInfo(path).isFile() || io.chunkSize <= 0)
        return CorrectionOutcome::Failed;
    removeStaleTemporaryFiles(path);
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return CorrectionOutcome::Failed;

    const ReadingControl& control = io.control;
    QByteArray buffer(io.chunkSize, Qt::Uninitialized);
    switch (scanForTab(in, buffer, control)) {
    case Scan::NoTab:
        return CorrectionOutcome::Corrected;
    case Scan::ReadError:
        return CorrectionOutcome::Failed;
    case Scan::Cancelled:
        return CorrectionOutcome::Cancelled;
    case Scan::HasTab:
        break;
    }
    if (!in.seek(0))
        return CorrectionOutcome::Failed;

    ReplacementFile out(path);
    const auto failed = [&] {
        if (io.failure)
            *io.failure = out.failure();
        return CorrectionOutcome::Failed;
    };
    if (!out.open())
        return failed();
    const ChunkWriter& writeChunk = io.writeChunk ? io.writeChunk : ChunkWriter(writeWhole);
    const qint64 size = in.size();
    for (qint64 done = 0;;) {
        if (control.cancelled()) {
            out.discard();
            return CorrectionOutcome::Cancelled;
        }
        const qint64 count = in.read(buffer.data(), buffer.size());
        if (count < 0) {
            out.discard();
            return CorrectionOutcome::Failed;
        }
        if (count == 0)
            break;
        char* const begin = buffer.data();
        char* const end = begin + count;
        for (char* tab = begin;
             (tab = static_cast<char*>(std::memchr(tab, kTab, size_t(end - tab))));)
            *tab++ = kComma;
        if (!writeChunk(out, QByteArrayView(begin, count))) {
            out.discard();
            return failed();
        }
        done += count;
        control.report({done, size});
    }
    in.close();
    if (control.cancelled()) {
        out.discard();
        return CorrectionOutcome::Cancelled;
    }
    return out.commit() ? CorrectionOutcome::Corrected : failed();
}

} // namespace

CorrectionOutcome correctTextFile(const QString& path, const std::function<void()>& beforeWork,
                                  const std::function<void()>& afterWork)
{
    return correctTextFile(path, beforeWork, afterWork, CorrectionIo{});
}

CorrectionOutcome correctTextFile(const QString& path, const std::function<void()>& beforeWork,
                                  const std::function<void()>& afterWork, const CorrectionIo& io)
{
    if (isReadOnly(path) && !clearReadOnly(path))
        return CorrectionOutcome::StillReadOnly;
    if (beforeWork)
        beforeWork();
    const CorrectionOutcome outcome = rewrite(path, io);
    if (afterWork)
        afterWork();
    return outcome;
}

} // namespace lumacard
