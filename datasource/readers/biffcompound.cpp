/*
 * Finds one named stream in the root storage of a compound file and returns it as an object that
 * reads its bytes on request. The work runs in a fixed order: header, sector table, directory,
 * then the chain of the chosen entry, because each step uses values the step before left in the
 * reader. A stream smaller than the header's cutoff is copied whole out of the mini stream. A
 * larger one keeps only its list of sectors and goes back to the device later. Bytes come through
 * one helper that fills whatever the device lacks with zeros.
 */
#include "datasource/readers/biffcompound.h"

#include "datasource/readers/littleendian.h"

#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <cstring>

using namespace Qt::StringLiterals;

namespace lumacard::readers::biff {

namespace {

// Header fields.
constexpr qsizetype signatureOffset = 0x00;
constexpr unsigned char signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr qsizetype majorVersionOffset = 0x1A;
constexpr qsizetype sectorShiftOffset = 0x1E;
constexpr qsizetype miniSectorShiftOffset = 0x20;
constexpr qsizetype fatSectorCountOffset = 0x2C;
constexpr qsizetype firstDirectorySectorOffset = 0x30;
constexpr qsizetype miniStreamCutoffOffset = 0x38;
constexpr qsizetype firstMiniFatSectorOffset = 0x3C;
constexpr qsizetype firstDifatSectorOffset = 0x44;
constexpr qsizetype headerDifatOffset = 0x4C;
// The table starts at 0x4C (76), and 109 entries of 4 bytes take 436 more, so it ends exactly at
// byte 512, the end of the header.
constexpr int headerDifatEntries = 109;
constexpr int miniSectorShift = 6;

// Directory entry fields.
constexpr qsizetype dirEntrySize = 128;
constexpr qsizetype entryNameOffset = 0x00;
// Room for 32 UTF-16 units, the terminating zero included.
constexpr int entryNameBytes = 64;
constexpr qsizetype entryNameLengthOffset = 0x40;
constexpr qsizetype entryTypeOffset = 0x42;
constexpr qsizetype entryLeftOffset = 0x44;
constexpr qsizetype entryRightOffset = 0x48;
constexpr qsizetype entryChildOffset = 0x4C;
constexpr qsizetype entryStartOffset = 0x74;
constexpr qsizetype entrySizeOffset = 0x78;
constexpr qsizetype entrySizeHighOffset = 0x7C; // version 4 files only
constexpr quint8 streamEntry = 2;
constexpr quint8 rootEntry = 5;

// Sector numbers.
constexpr quint32 maxRegularSector = 0xFFFFFFFA;
// This and freeSector lie above maxRegularSector, so chain walks must test for the end before they
// test the range. A chain that runs into a free sector fails the range test and counts as broken.
constexpr quint32 endOfChain = 0xFFFFFFFE;
constexpr quint32 freeSector = 0xFFFFFFFF;

// Reads n bytes at `at` of a device of deviceSize bytes; what the device
// does not hold reads as zero. Gives how many bytes the device really had.
qint64 readAt(QIODevice& device, qint64 deviceSize, qint64 at, char* out, qint64 n)
{
    // Stays 0 when the position is outside the device or the seek fails. A read error of -1 is
    // raised to 0 as well, so the fill below always gets a valid length.
    qint64 got = 0;
    if (at >= 0 && at < deviceSize && device.seek(at))
        got = std::max<qint64>(0, device.read(out, std::min(n, deviceSize - at)));
    std::memset(out + got, 0, size_t(n - got));
    return got;
}

} // namespace

// Both sizes are the device's size at this moment; the clamp to m_size in read() therefore also
// keeps the position inside the device.
Stream Stream::wholeDevice(QIODevice& device)
{
    Stream s;
    s.m_device = &device;
    s.m_size = device.size();
    s.m_deviceSize = s.m_size;
    s.m_kind = Kind::Device;
    return s;
}

// The count returned includes bytes filled with zeros, so it follows from the stream's size and
// not from what the device delivered.
qint64 Stream::read(qint64 pos, char* out, qint64 n) const
{
    if (pos < 0 || pos >= m_size || n <= 0)
        return 0;
    n = std::min(n, m_size - pos);
    if (m_kind == Kind::Memory) {
        std::memcpy(out, m_bytes.constData() + pos, size_t(n));
        return n;
    }
    if (m_kind == Kind::Device) {
        readAt(*m_device, m_deviceSize, pos, out, n);
        return n;
    }
    const qint64 sectorSize = qint64(1) << m_sectorShift;
    qint64 done = 0;
    while (done < n) {
        const qint64 at = pos + done;
        // For pos 1000 and 512-byte sectors this is index 1, with 488 bytes of that sector already
        // passed and 24 left. The index stays inside m_sectors because chainFor() accepts only
        // chains that cover the stream's size.
        qsizetype index = qsizetype(at >> m_sectorShift);
        const qint64 within = at & (sectorSize - 1);
        // Taken before the loop below moves index on, since the device position depends on the
        // run's first sector.
        const quint32 first = m_sectors.at(index);
        // Sectors that follow each other in the file are read in one go.
        qint64 run = sectorSize - within;
        // With sectors 5, 6, 9 and a read of 1536 bytes from 0, the first pass takes 1024 bytes
        // from 5 and 6 and the second takes 512 from 9.
        while (done + run < n && index + 1 < m_sectors.size() &&
               m_sectors.at(index + 1) == m_sectors.at(index) + 1) {
            ++index;
            run += sectorSize;
        }
        const qint64 take = std::min(run, n - done);
        // The header fills the slot before sector 0, hence the +1: sector 0 of a file with
        // 512-byte sectors starts at byte 512.
        readAt(*m_device, m_deviceSize, ((qint64(first) + 1) << m_sectorShift) + within, out + done,
               take);
        done += take;
    }
    return n;
}

// status is set to the failure that the next group of checks would mean, so the early returns need
// not touch it, and it becomes Ok only at the end.
std::optional<CompoundHeader> parseCompoundHeader(QByteArrayView header, CompoundStatus* status)
{
    *status = CompoundStatus::NotCompound;
    // The length test has to come first, as the signature and every field below are read without
    // further bounds checks.
    if (header.size() < compoundHeaderSize ||
        !std::equal(std::begin(signature), std::end(signature),
                    reinterpret_cast<const unsigned char*>(header.data()) + signatureOffset))
        return std::nullopt;
    *status = CompoundStatus::Damaged;
    CompoundHeader h;
    h.majorVersion = u16(header, majorVersionOffset);
    h.sectorShift = u16(header, sectorShiftOffset);
    // Only 512-byte (shift 9) and 4096-byte (shift 12) sectors are accepted, which also bounds
    // every later shift by this value.
    if (h.sectorShift != 9 && h.sectorShift != 12)
        return std::nullopt;
    // The mini stream code works with the constant 64-byte size, so a file that states another one
    // cannot be read.
    if (u16(header, miniSectorShiftOffset) != miniSectorShift)
        return std::nullopt;
    h.fatSectorCount = u32(header, fatSectorCountOffset);
    h.firstDirectorySector = u32(header, firstDirectorySectorOffset);
    h.miniStreamCutoff = u32(header, miniStreamCutoffOffset);
    h.firstMiniFatSector = u32(header, firstMiniFatSectorOffset);
    h.firstDifatSector = u32(header, firstDifatSectorOffset);
    h.headerDifat.reserve(headerDifatEntries);
    // All 109 entries are copied, used or not; readFat() takes only as many as fatSectorCount asks
    // for.
    for (int i = 0; i < headerDifatEntries; ++i)
        h.headerDifat.append(u32(header, headerDifatOffset + qint64(4) * i));
    *status = CompoundStatus::Ok;
    return h;
}

// Holds the state of one lookup. read() fills m_header, m_sectorSize and m_sectorCount, then
// m_fat, then the root fields, and the private helpers rely on those being set in that order.
class CompoundReader
{
public:
    explicit CompoundReader(QIODevice& device) : m_device(device), m_fileSize(device.size()) {}

    CompoundStream read(const QStringList& wantedNames);

private:
    bool readFat();
    // Follows a chain of regular sectors; nullopt when it is broken or loops.
    std::optional<QList<quint32>> chain(quint32 start) const;
    // A chain that must hold at least `size` bytes.
    std::optional<QList<quint32>> chainFor(quint32 start, quint64 size) const;
    // Always gives m_sectorSize bytes; got receives how many of them the file really holds.
    QByteArray sector(quint32 id, qint64* got = nullptr) const;
    // Appends the sector table entries that sector id holds; entries past the end of the
    // file are free.
    void appendEntries(quint32 id, QList<quint32>& table) const;
    // A stream of size bytes in the regular sectors `sectors`, in stream order.
    Stream sectorStream(QList<quint32> sectors, quint64 size) const;
    std::optional<QByteArray> readMiniStream(quint32 start, quint64 size);
    QString entryName(QByteArrayView dir, qsizetype at) const;
    quint64 entrySize(QByteArrayView dir, qsizetype at) const;
    CompoundStream fail(CompoundStatus status, const QString& error) const
    {
        CompoundStream s;
        s.status = status;
        s.error = error;
        return s;
    }

    QIODevice& m_device;
    qint64 m_fileSize;
    CompoundHeader m_header;
    qsizetype m_sectorSize = 512;
    quint32 m_sectorCount = 0; // sectors the file really holds
    // Entry i names the sector that follows sector i in its chain.
    QList<quint32> m_fat;
    // endOfChain here means that the file has no mini stream.
    quint32 m_rootStart = endOfChain;
    quint64 m_rootSize = 0;
};

QByteArray CompoundReader::sector(quint32 id, qint64* got) const
{
    QByteArray bytes(m_sectorSize, Qt::Uninitialized);
    // The id is widened before the shift: sector 0x800000 of 512 bytes already lies beyond 4 GiB,
    // which 32 bits cannot hold.
    const qint64 have = readAt(m_device, m_fileSize, (qint64(id) + 1) << m_header.sectorShift,
                               bytes.data(), m_sectorSize);
    if (got)
        *got = have;
    return bytes;
}

// Collects the numbers of the sectors that hold the FAT, first from the header and then from the
// DIFAT chain, and joins their entries into m_fat. Any sector number outside the file makes it
// fail.
bool CompoundReader::readFat()
{
    const quint32 fatSectors = m_header.fatSectorCount;
    // A FAT cannot have more sectors than the file; this also bounds the memory reserved below.
    if (fatSectors > m_sectorCount)
        return false;
    QList<quint32> fatSectorIds;
    for (int i = 0; i < headerDifatEntries && quint32(fatSectorIds.size()) < fatSectors; ++i)
        fatSectorIds.append(m_header.headerDifat.at(i));
    // Further FAT sector numbers sit in a chain of DIFAT sectors, the last
    // entry of each naming the next.
    quint32 difat = m_header.firstDifatSector;
    // A 512-byte sector holds 128 numbers: 127 FAT sector numbers and the link to the next DIFAT
    // sector.
    const qsizetype perDifat = m_sectorSize / 4 - 1;
    // Caps the DIFAT sectors visited at the sectors in the file, so links that form a circle come
    // to an end.
    quint32 guard = 0;
    while (quint32(fatSectorIds.size()) < fatSectors) {
        if (difat > maxRegularSector || difat >= m_sectorCount || ++guard > m_sectorCount)
            return false;
        qint64 have = 0;
        const QByteArray bytes = sector(difat, &have);
        for (qsizetype i = 0; i < perDifat && quint32(fatSectorIds.size()) < fatSectors; ++i) {
            if (4 * i + 4 > have)
                return false;
            fatSectorIds.append(u32(bytes, 4 * i));
        }
        // The link itself is cut off by the end of the file. The FAT is then built from the
        // numbers gathered so far, and chain() rejects sectors beyond it.
        if (4 * perDifat + 4 > have)
            break;
        difat = u32(bytes, 4 * perDifat);
    }
    const qsizetype perSector = m_sectorSize / 4;
    m_fat.reserve(fatSectorIds.size() * perSector);
    for (quint32 id : std::as_const(fatSectorIds)) {
        if (id > maxRegularSector || id >= m_sectorCount)
            return false;
        // The order of appending matters, since a position in m_fat is a sector number.
        appendEntries(id, m_fat);
    }
    return true;
}

void CompoundReader::appendEntries(quint32 id, QList<quint32>& table) const
{
    qint64 have = 0;
    const QByteArray bytes = sector(id, &have);
    // A full sector's worth of entries is added even when the sector is cut short, which keeps
    // later positions aligned. With 10 real bytes, entries 0 and 1 are read and the rest are free.
    for (qsizetype i = 0; i < m_sectorSize / 4; ++i)
        table.append(4 * i + 4 <= have ? u32(bytes, 4 * i) : freeSector);
}

Stream CompoundReader::sectorStream(QList<quint32> sectors, quint64 size) const
{
    Stream stream;
    // The stream points at the device and owns its sector list, so it stays usable after this
    // reader is gone.
    stream.m_device = &m_device;
    stream.m_deviceSize = m_fileSize;
    stream.m_sectorShift = m_header.sectorShift;
    stream.m_size = qint64(size);
    stream.m_kind = Stream::Kind::Sectors;
    stream.m_sectors = std::move(sectors);
    return stream;
}

// A start of endOfChain gives an empty list, not a failure; callers that need a sector check for
// that themselves.
std::optional<QList<quint32>> CompoundReader::chain(quint32 start) const
{
    QList<quint32> sectors;
    quint32 current = start;
    while (current != endOfChain) {
        if (current > maxRegularSector || current >= m_sectorCount ||
            current >= quint32(m_fat.size()))
            return std::nullopt;
        if (quint32(sectors.size()) >= m_sectorCount)
            return std::nullopt; // longer than the file: a loop
        sectors.append(current);
        current = m_fat.at(current);
    }
    return sectors;
}

std::optional<QList<quint32>> CompoundReader::chainFor(quint32 start, quint64 size) const
{
    auto sectors = chain(start);
    // A chain longer than needed is accepted. 1000 bytes in 512-byte sectors need at least two.
    if (!sectors || quint64(sectors->size()) * quint64(m_sectorSize) < size)
        return std::nullopt;
    return sectors;
}

// Returns the bytes themselves instead of a sector list, as the pieces are small and scattered.
// The caller has already limited size to the file's size, so the reservation is bounded.
std::optional<QByteArray> CompoundReader::readMiniStream(quint32 start, quint64 size)
{
    // The mini stream is the root entry's stream, cut into 64-byte sectors
    // chained by the mini FAT.
    Stream container;
    // Without a root stream the container stays empty, miniCount becomes 0 and any stream that is
    // not empty fails below.
    if (m_rootStart != endOfChain) {
        auto sectors = chainFor(m_rootStart, m_rootSize);
        if (!sectors)
            return std::nullopt;
        container = sectorStream(std::move(*sectors), m_rootSize);
    }

    QList<quint32> miniFat;
    if (m_header.firstMiniFatSector != endOfChain) {
        const auto miniFatSectors = chain(m_header.firstMiniFatSector);
        if (!miniFatSectors)
            return std::nullopt;
        for (quint32 id : *miniFatSectors)
            appendEntries(id, miniFat);
    }
    constexpr qsizetype miniSize = qsizetype(1) << miniSectorShift;
    // Only whole mini sectors count: a 200-byte container has three.
    const quint32 miniCount =
        quint32(std::min<quint64>(quint64(container.size()) / miniSize, maxRegularSector));
    QByteArray data;
    data.reserve(qsizetype(size));
    quint32 current = start;
    quint32 steps = 0;
    char piece[miniSize];
    while (quint64(data.size()) < size) {
        if (current > maxRegularSector || current >= miniCount ||
            current >= quint32(miniFat.size()))
            return std::nullopt;
        // More steps than there are mini sectors means that the chain loops.
        if (++steps > miniCount)
            return std::nullopt;
        // The last piece may be shorter: 100 bytes are taken as 64 and then 36.
        const qsizetype want =
            qsizetype(std::min<quint64>(quint64(miniSize), size - quint64(data.size())));
        container.read(qint64(current) * miniSize, piece, want);
        data.append(piece, want);
        current = miniFat.at(current);
    }
    return data;
}

QString CompoundReader::entryName(QByteArrayView dir, qsizetype at) const
{
    // The stored length is clamped to the name field so that a wrong value cannot lead outside the
    // entry. "Workbook" is stored with length 18, and the loop stops at the zero unit at offset
    // 16.
    const int bytes = std::clamp<int>(u16(dir, at + entryNameLengthOffset), 0, entryNameBytes);
    QString name;
    for (int i = 0; i + 1 < bytes; i += 2) {
        const char16_t c = u16(dir, at + entryNameOffset + i);
        if (c == 0)
            break;
        name.append(QChar(c));
    }
    return name;
}

// The upper half counts only from major version 4 on; in older files it is ignored, whatever it
// holds.
quint64 CompoundReader::entrySize(QByteArrayView dir, qsizetype at) const
{
    const quint64 low = u32(dir, at + entrySizeOffset);
    return m_header.majorVersion >= 4 ? low | (quint64(u32(dir, at + entrySizeHighOffset)) << 32)
                                      : low;
}

CompoundStream CompoundReader::read(const QStringList& wantedNames)
{
    QByteArray headerBytes(compoundHeaderSize, Qt::Uninitialized);
    // A file too short for a header is reported as NotCompound and not as Damaged, since
    // openWorkbook() goes on to try the older bare formats only for NotCompound.
    if (readAt(m_device, m_fileSize, 0, headerBytes.data(), compoundHeaderSize) <
        compoundHeaderSize)
        return fail(CompoundStatus::NotCompound, u"这不是Excel工作簿（不是复合文档）。"_s);
    CompoundStatus status;
    const auto header = parseCompoundHeader(headerBytes, &status);
    if (!header) {
        return status == CompoundStatus::NotCompound
                   ? fail(status, u"这不是Excel工作簿（不是复合文档）。"_s)
                   : fail(status, u"文件已损坏：复合文档的扇区大小无效。"_s);
    }
    m_header = *header;
    m_sectorSize = qsizetype(1) << m_header.sectorShift;
    // The header takes up one whole sector slot, even where sectors are 4096 bytes. A 1600-byte
    // file with 512-byte sectors leaves 1088 bytes, which count as 3 sectors.
    const qint64 body = m_fileSize - m_sectorSize;
    // A last sector cut short still counts; its missing bytes read as zero.
    m_sectorCount = body <= 0 ? 0 : quint32((body + m_sectorSize - 1) / m_sectorSize);
    if (!readFat())
        return fail(CompoundStatus::Damaged, u"文件已损坏：无法读出复合文档的扇区分配表。"_s);

    const auto dirSectors = chain(m_header.firstDirectorySector);
    if (!dirSectors || dirSectors->isEmpty())
        return fail(CompoundStatus::Damaged, u"文件已损坏：无法读出复合文档的目录。"_s);
    QByteArray dir;
    dir.reserve(dirSectors->size() * m_sectorSize);
    for (quint32 id : *dirSectors)
        dir += sector(id);
    const quint32 entries = quint32(dir.size() / dirEntrySize);
    if (entries == 0 || quint8(dir.at(entryTypeOffset)) != rootEntry)
        return fail(CompoundStatus::Damaged, u"文件已损坏：复合文档中没有根目录。"_s);
    // Needed by readMiniStream() further down, so it must be set before any stream is loaded.
    m_rootStart = u32(dir, entryStartOffset);
    m_rootSize = entrySize(dir, 0);

    // The root's direct children form a tree of siblings through their left
    // and right links; storages below them are not searched.
    struct Found
    {
        qsizetype at;
        // The position in wantedNames; the lowest one wins.
        int rank;
    };
    std::optional<Found> best;
    // Each entry is visited once, so sibling links that form a circle cannot keep the search
    // going.
    QList<bool> seen(entries, false);
    QList<quint32> pending{u32(dir, entryChildOffset)};
    while (!pending.isEmpty()) {
        const quint32 id = pending.takeLast();
        // Links are pushed unchecked and filtered here. That also drops 0xFFFFFFFF, which marks an
        // absent link.
        if (id >= entries || seen[id])
            continue;
        seen[id] = true;
        const qsizetype at = qsizetype(id) * dirEntrySize;
        // Both links are followed before the type is tested, because a storage may have wanted
        // streams among its siblings.
        pending.append(u32(dir, at + entryLeftOffset));
        pending.append(u32(dir, at + entryRightOffset));
        if (quint8(dir.at(at + entryTypeOffset)) != streamEntry)
            continue;
        const QString name = entryName(dir, at);
        int rank = -1;
        for (int i = 0; i < wantedNames.size() && rank < 0; ++i) {
            if (wantedNames.at(i).compare(name, Qt::CaseInsensitive) == 0)
                rank = i;
        }
        // The whole tree is searched, so "Workbook" (rank 0) replaces a "Book" (rank 1) met
        // earlier. Of two entries with equal rank, the one visited first stays.
        if (rank >= 0 && (!best || rank < best->rank))
            best = Found{at, rank};
    }
    if (!best)
        return fail(CompoundStatus::NoStream,
                    u"这不是Excel工作簿：文件中没有工作簿数据，可能是别的Office文件。"_s);

    const quint32 start = u32(dir, best->at + entryStartOffset);
    const quint64 size = entrySize(dir, best->at);
    // Must precede the loading, which converts size to a signed number and reserves memory by it.
    if (size > quint64(m_fileSize))
        return fail(CompoundStatus::Damaged,
                    u"文件已损坏：工作簿数据比文件还大，文件可能不完整。"_s);
    CompoundStream s;
    // With a cutoff of 4096, a stream of 4095 bytes lies in the mini stream and one of 4096 in
    // regular sectors.
    if (size < m_header.miniStreamCutoff) {
        auto data = readMiniStream(start, size);
        if (!data)
            return fail(CompoundStatus::Damaged, u"文件已损坏：工作簿数据的扇区链有误。"_s);
        // A default Stream is of kind Memory, so size and bytes are all it needs.
        s.stream.m_size = qint64(size);
        s.stream.m_bytes = std::move(*data);
    } else {
        auto sectors = chainFor(start, size);
        if (!sectors)
            return fail(CompoundStatus::Damaged, u"文件已损坏：工作簿数据的扇区链有误。"_s);
        s.stream = sectorStream(std::move(*sectors), size);
    }
    s.status = CompoundStatus::Ok;
    s.name = entryName(dir, best->at);
    return s;
}

CompoundStream openCompoundStream(QIODevice& device, const QStringList& wantedNames)
{
    return CompoundReader(device).read(wantedNames);
}

} // namespace lumacard::readers::biff
