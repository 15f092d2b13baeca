/*
 * Turns a text file's tabs into commas and, when asked, its Unicode text into GBK, through a
 * replacement that is committed only once it is complete. The public overloads lead to one that
 * clears the read-only attribute and runs the callbacks around rewrite, which settles the encoding
 * and picks the path: replaceTabs edits bytes in place, convertToGbk decodes and encodes again.
 * Both work chunk by chunk and ask the control for cancellation on the way. encodingToConvert
 * settles the encoding by the same helper, so it agrees with what a correction finds.
 */
#include "datasource/textcorrection.h"

#include "datasource/readers/textcodepage.h"
#include "datasource/readers/textschema.h"
#include "settings/filesafety.h"
#include "settings/gbk.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>

namespace lumacard {

namespace {

using readers::TextEncoding;
using readers::TextFormat;

constexpr char kTab = '\t';
constexpr char kComma = ',';

bool writeWhole(ReplacementFile& out, QByteArrayView chunk)
{
    return out.write(chunk);
}

// A failed replacement: why, for the caller who asked.
CorrectionOutcome failedWith(const ReplacementFile& out, const CorrectionIo& io)
{
    if (io.failure)
        *io.failure = out.failure();
    return CorrectionOutcome::Failed;
}

// The tabs of a file's bytes. In a byte-oriented code page every 0x09 byte is a tab: no
// multi-byte character holds one (GBK's trail bytes are 0x40-0xFE, UTF-8's 0x80-0xBF, and no
// other code page the driver knows has one below 0x30). In UTF-16 a tab is the code unit
// 0x0009, and a 0x09 byte may be half of another character (三 is U+4E09).
class Tabs
{
public:
    explicit Tabs(int codePage)
        : m_utf16(codePage == readers::kUtf16LECodePage || codePage == readers::kUtf16BECodePage),
          m_bigEndian(codePage == readers::kUtf16BECodePage)
    {
    }

    // Whole characters (UTF-16: whole code units) come in chunks of a multiple of this size.
    qint64 chunkSizeFor(qint64 wanted) const { return m_utf16 ? wanted + (wanted & 1) : wanted; }

    // The chunk starts at a character boundary. Returns the number of tabs; replace: they
    // become commas.
    qsizetype visit(char* chunk, qsizetype size, bool replace) const
    {
        qsizetype count = 0;
        char* const end = chunk + size;
        for (char* tab = chunk;
             (tab = static_cast<char*>(std::memchr(tab, kTab, size_t(end - tab)))); ++tab) {
            if (m_utf16) {
                const qsizetype offset = tab - chunk;
                // The offset where the code unit holding this 0x09 as its low byte would start.
                // Little-endian 09 00 has it at offset 0, so unit 0; big-endian 00 09 has it at
                // offset 1, also unit 0. A big-endian chunk that begins with 09 gives -1, an odd
                // result means the 0x09 is a high byte, and a lone last byte of an odd-sized file
                // has no partner: none of these is a tab.
                const qsizetype unit = offset - (m_bigEndian ? 1 : 0);
                if (unit < 0 || unit % 2 != 0 || unit + 1 >= size)
                    continue;
                // The high byte must be zero: little-endian 09 4E is 三 and stays as it is.
                if (chunk[m_bigEndian ? unit : unit + 1] != 0)
                    continue;
            }
            ++count;
            // The other byte of a UTF-16 tab is already zero, so changing this one byte gives a
            // whole comma and the length stays the same.
            if (replace)
                *tab = kComma;
        }
        return count;
    }

private:
    bool m_utf16;
    bool m_bigEndian;
};

// Reads until the buffer is full or the file ends.
qint64 readFull(QFile& in, QByteArray& buffer)
{
    // A single read may return fewer bytes than asked for. Filling the buffer keeps every chunk
    // but the last at full size, and so keeps the chunk starts on code unit boundaries.
    qint64 total = 0;
    while (total < buffer.size()) {
        const qint64 count = in.read(buffer.data() + total, buffer.size() - total);
        if (count < 0)
            return -1;
        if (count == 0)
            break;
        total += count;
    }
    return total;
}

// The first pass only looks for a tab, so a file without one is never rewritten.
enum class Scan { HasTab, NoTab, ReadError, Cancelled };

Scan scanForTab(QFile& in, QByteArray& buffer, const Tabs& tabs, const ReadingControl& control)
{
    const qint64 size = in.size();
    for (qint64 done = 0;;) {
        if (control.cancelled())
            return Scan::Cancelled;
        const qint64 count = readFull(in, buffer);
        if (count < 0)
            return Scan::ReadError;
        // An empty file ends here on the first round, as one without tabs.
        if (count == 0)
            return Scan::NoTab;
        done += count;
        control.report({done, size});
        if (tabs.visit(buffer.data(), count, false) > 0)
            return Scan::HasTab;
    }
}

CorrectionOutcome commitOrCancel(ReplacementFile& out, const CorrectionIo& io)
{
    // The last moment a cancel can take effect; after the commit the file has been replaced.
    if (io.control.cancelled()) {
        out.discard();
        return CorrectionOutcome::Cancelled;
    }
    return out.commit() ? CorrectionOutcome::Corrected : failedWith(out, io);
}

// replaced: the file had tabs and the replacement was written.
CorrectionOutcome replaceTabs(QFile& in, const QString& path, const Tabs& tabs,
                              const CorrectionIo& io, bool& replaced)
{
    const ReadingControl& control = io.control;
    QByteArray buffer(tabs.chunkSizeFor(io.chunkSize), Qt::Uninitialized);
    switch (scanForTab(in, buffer, tabs, control)) {
    case Scan::NoTab:
        // Success with replaced left false: nothing was opened for writing.
        return CorrectionOutcome::Corrected;
    case Scan::ReadError:
        return CorrectionOutcome::Failed;
    case Scan::Cancelled:
        return CorrectionOutcome::Cancelled;
    case Scan::HasTab:
        break;
    }
    // The scan stopped somewhere past the first tab's chunk start, and the rewriting must copy the
    // file from its first byte, mark included.
    if (!in.seek(0))
        return CorrectionOutcome::Failed;

    ReplacementFile out(path);
    if (!out.open())
        return failedWith(out, io);
    // The conditional yields a temporary writer in either case, and the reference keeps it alive
    // to the end of the function.
    const ChunkWriter& writeChunk = io.writeChunk ? io.writeChunk : ChunkWriter(writeWhole);
    const qint64 size = in.size();
    for (qint64 done = 0;;) {
        if (control.cancelled()) {
            out.discard();
            return CorrectionOutcome::Cancelled;
        }
        const qint64 count = readFull(in, buffer);
        if (count < 0) {
            out.discard();
            return CorrectionOutcome::Failed;
        }
        if (count == 0)
            break;
        tabs.visit(buffer.data(), count, true);
        if (!writeChunk(out, QByteArrayView(buffer.constData(), count))) {
            out.discard();
            return failedWith(out, io);
        }
        done += count;
        control.report({done, size});
    }
    // Closed before the commit, because Windows can refuse to replace a file that is still open.
    in.close();
    const CorrectionOutcome outcome = commitOrCancel(out, io);
    replaced = outcome == CorrectionOutcome::Corrected;
    return outcome;
}

// Reads the text once, writing it as GBK without the mark (tabs replaced when asked); at the
// first character that GBK cannot hold the replacement is dropped and the text is read again
// to tell where those characters are.
void convertToGbk(QFile& in, const QString& path, const TextFormat& format,
                  const TextChanges& changes, const CorrectionIo& io, CorrectionResult& result)
{
    const ReadingControl& control = io.control;
    ReplacementFile out(path);
    if (!out.open()) {
        result.outcome = failedWith(out, io);
        return;
    }
    const ChunkWriter& writeChunk = io.writeChunk ? io.writeChunk : ChunkWriter(writeWhole);
    const qint64 size = in.size();
    // The sink can only answer false to end the reading, so the reason is kept here for the switch
    // below.
    enum class Stop { No, Cancelled, Failed, Unencodable } stop = Stop::No;
    qsizetype tabs = 0;
    const readers::TextSink writeGbk = [&](QStringView text, bool) {
        if (control.cancelled()) {
            stop = Stop::Cancelled;
            return false;
        }
        QString piece = text.toString();
        if (changes.tabsToCommas) {
            // Counted before the replacement, as afterwards no tab is left to count.
            tabs += piece.count(u'\t');
            readers::tabsToCommas(piece);
        }
        const std::optional<QByteArray> bytes = gbk::encode(piece);
        if (!bytes) {
            stop = Stop::Unencodable;
            return false;
        }
        if (!writeChunk(out, *bytes)) {
            stop = Stop::Failed;
            return false;
        }
        control.report({in.pos(), size});
        return true;
    };
    const readers::RecordsRead read =
        readers::readText(in, format.codePage, -1, io.chunkSize, writeGbk);
    // A read error outranks whatever the sink noted, so a text read only in part is never
    // committed.
    if (read == readers::RecordsRead::Unreadable)
        stop = Stop::Failed;
    switch (stop) {
    case Stop::No:
        in.close();
        result.outcome = commitOrCancel(out, io);
        result.convertedToGbk = result.outcome == CorrectionOutcome::Corrected;
        // Reported only after a successful commit; until then the file still has its tabs.
        result.tabsReplaced = result.convertedToGbk && tabs > 0;
        return;
    case Stop::Cancelled:
        result.outcome = CorrectionOutcome::Cancelled;
        break;
    case Stop::Failed:
        result.outcome = failedWith(out, io);
        break;
    case Stop::Unencodable:
        break;
    }
    // Every outcome but a finished text drops the replacement, and only an unencodable character
    // goes on to the second reading.
    out.discard();
    if (stop != Stop::Unencodable)
        return;

    const auto goOn = [&] {
        control.report({in.pos(), size});
        return !control.cancelled();
    };
    // Starts just after the mark, which is not part of the text, and stops by itself after
    // kUnencodableNamed finds or when goOn answers false.
    const readers::UnencodableSearch search =
        in.seek(format.markBytes)
            ? readers::findUnencodable(in, format, changes.tabsToCommas, kUnencodableNamed, goOn)
            : readers::UnencodableSearch{};
    // Cancellation is asked first, since a search that goOn ended early has not seen the whole
    // text.
    if (control.cancelled())
        result.outcome = CorrectionOutcome::Cancelled;
    else if (search.read == readers::RecordsRead::Unreadable)
        result.outcome = CorrectionOutcome::Failed;
    else
        result.outcome = CorrectionOutcome::Unencodable;
    result.unencodable = search.found;
}

// The file's format as the readers take it, its encoding settled.
TextFormat formatOf(const QString& path, QFile& file, TextEncoding& found)
{
    const QFileInfo info(path);
    TextFormat format = readers::textFormatFor(info.absolutePath() + u'/', info.fileName());
    found = readers::settleEncoding(format, file);
    return format;
}

// The result starts out as Failed, so each early return below reports a failure without setting
// it.
CorrectionResult rewrite(const QString& path, const TextChanges& changes, const CorrectionIo& io)
{
    CorrectionResult result;
    // A chunk size of 0 would give an empty buffer, whose first read of 0 bytes looks like the end
    // of the file: the scan would answer NoTab and the correction would pass as done.
    if (!QFileInfo(path).isFile() || io.chunkSize <= 0)
        return result;
    removeStaleTemporaryFiles(path);
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return result;
    const TextFormat format = formatOf(path, in, result.encoding);
    // Handles the tabs too when they are asked for, so a converted file never needs replaceTabs.
    // ANSI text falls through to the tabs alone.
    if (changes.toGbk && result.encoding != TextEncoding::Ansi) {
        convertToGbk(in, path, format, changes, io, result);
        return result;
    }
    if (!changes.tabsToCommas) {
        result.outcome = CorrectionOutcome::Corrected;
        return result;
    }
    // Settling the encoding may have moved the read position, and the scan starts from wherever
    // the file stands.
    if (!in.seek(0))
        return result;
    result.outcome = replaceTabs(in, path, Tabs(format.codePage), io, result.tabsReplaced);
    return result;
}

} // namespace

// Ansi also stands for a file that is missing or cannot be opened, so the answer alone does not
// prove that the text can be read.
readers::TextEncoding encodingToConvert(const QString& path)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return TextEncoding::Ansi;
    TextEncoding found = TextEncoding::Ansi;
    formatOf(path, file, found);
    return found;
}

CorrectionOutcome correctTextFile(const QString& path, const std::function<void()>& beforeWork,
                                  const std::function<void()>& afterWork)
{
    return correctTextFile(path, beforeWork, afterWork, CorrectionIo{});
}

CorrectionOutcome correctTextFile(const QString& path, const std::function<void()>& beforeWork,
                                  const std::function<void()>& afterWork, const CorrectionIo& io)
{
    // Default changes mean tabs only, never GBK, so this overload cannot give Unencodable.
    return correctTextFile(path, TextChanges{}, beforeWork, afterWork, io).outcome;
}

CorrectionResult correctTextFile(const QString& path, const TextChanges& changes,
                                 const std::function<void()>& beforeWork,
                                 const std::function<void()>& afterWork, const CorrectionIo& io)
{
    if (isReadOnly(path) && !clearReadOnly(path)) {
        CorrectionResult result;
        result.outcome = CorrectionOutcome::StillReadOnly;
        return result;
    }
    if (beforeWork)
        beforeWork();
    // Every path through rewrite returns here, which is what lets afterWork pair with beforeWork
    // on failure and cancel as well.
    CorrectionResult result = rewrite(path, changes, io);
    if (afterWork)
        afterWork();
    return result;
}

} // namespace lumacard
