#include "datasource/readers/biffcompound.h"

#include <QList>
#include <QtEndian>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace lumacard::readers::biff {

namespace {

constexpr quint32 kMaxRegular = 0xFFFFFFFA;
constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kNoStream = 0xFFFFFFFF;
constexpr int kHeaderSize = 512;
constexpr int kDirEntrySize = 128;
constexpr int kHeaderDifatEntries = 109;

quint16 u16(const QByteArray& b, qsizetype at)
{
    return qFromLittleEndian<quint16>(b.constData() + at);
}

quint32 u32(const QByteArray& b, qsizetype at)
{
    return qFromLittleEndian<quint32>(b.constData() + at);
}

class Compound
{
public:
    explicit Compound(const QByteArray& file) : m_file(file) {}

    CompoundStream read(const QStringList& wantedNames);

private:
    bool readHeader();
    bool readFat();
    // Follows a chain of regular sectors; nullopt when it is broken or loops.
    std::optional<QList<quint32>> chain(quint32 start) const;
    std::optional<QByteArray> readChain(quint32 start, quint64 size) const;
    std::optional<QByteArray> readMiniStream(quint32 start, quint64 size);
    QString entryName(const QByteArray& dir, qsizetype at) const;
    CompoundStream fail(CompoundStatus status, const QString& error) const
    {
        CompoundStream s;
        s.status = status;
        s.error = error;
        return s;
    }

    const QByteArray& m_file;
    int m_sectorShift = 9;
    qsizetype m_sectorSize = 512;
    quint32 m_sectorCount = 0; // sectors the file really holds
    quint32 m_firstDirSector = kEndOfChain;
    quint32 m_miniCutoff = 4096;
    quint32 m_firstMiniFatSector = kEndOfChain;
    int m_majorVersion = 3;
    QList<quint32> m_fat;
    QList<quint32> m_miniFat;
    QByteArray m_miniContainer;
    bool m_miniLoaded = false;
    quint32 m_rootStart = kEndOfChain;
    quint64 m_rootSize = 0;
};

bool Compound::readHeader()
{
    m_majorVersion = u16(m_file, 0x1A);
    m_sectorShift = u16(m_file, 0x1E);
    if (m_sectorShift != 9 && m_sectorShift != 12)
        return false;
    if (u16(m_file, 0x20) != 6)
        return false;
    m_sectorSize = qsizetype(1) << m_sectorShift;
    const qsizetype body = m_file.size() - m_sectorSize;
    // A last sector cut short still counts; its missing bytes read as zero.
    m_sectorCount = body <= 0 ? 0 : quint32((body + m_sectorSize - 1) / m_sectorSize);
    m_firstDirSector = u32(m_file, 0x30);
    m_miniCutoff = u32(m_file, 0x38);
    m_firstMiniFatSector = u32(m_file, 0x3C);
    return true;
}

bool Compound::readFat()
{
    const quint32 fatSectors = u32(m_file, 0x2C);
    if (fatSectors > m_sectorCount)
        return false;
    QList<quint32> fatSectorIds;
    for (int i = 0; i < kHeaderDifatEntries && quint32(fatSectorIds.size()) < fatSectors; ++i)
        fatSectorIds.append(u32(m_file, 0x4C + 4 * i));
    // Further FAT sector numbers sit in a chain of DIFAT sectors.
    quint32 difat = u32(m_file, 0x44);
    const qsizetype perDifat = m_sectorSize / 4 - 1;
    quint32 guard = 0;
    while (quint32(fatSectorIds.size()) < fatSectors) {
        if (difat > kMaxRegular || difat >= m_sectorCount || ++guard > m_sectorCount)
            return false;
        const qsizetype base = (qsizetype(difat) + 1) << m_sectorShift;
        for (qsizetype i = 0; i < perDifat && quint32(fatSectorIds.size()) < fatSectors; ++i) {
            const qsizetype at = base + 4 * i;
            if (at + 4 > m_file.size())
                return false;
            fatSectorIds.append(u32(m_file, at));
        }
        const qsizetype nextAt = base + 4 * perDifat;
        if (nextAt + 4 > m_file.size())
            break;
        difat = u32(m_file, nextAt);
    }
    const qsizetype perSector = m_sectorSize / 4;
    m_fat.reserve(fatSectorIds.size() * perSector);
    for (quint32 id : fatSectorIds) {
        if (id > kMaxRegular || id >= m_sectorCount)
            return false;
        const qsizetype base = (qsizetype(id) + 1) << m_sectorShift;
        for (qsizetype i = 0; i < perSector; ++i) {
            const qsizetype at = base + 4 * i;
            m_fat.append(at + 4 <= m_file.size() ? u32(m_file, at) : kNoStream);
        }
    }
    return true;
}

std::optional<QList<quint32>> Compound::chain(quint32 start) const
{
    QList<quint32> sectors;
    quint32 current = start;
    while (current != kEndOfChain) {
        if (current > kMaxRegular || current >= m_sectorCount || current >= quint32(m_fat.size()))
            return std::nullopt;
        if (quint32(sectors.size()) >= m_sectorCount)
            return std::nullopt; // longer than the file: a loop
        sectors.append(current);
        current = m_fat.at(current);
    }
    return sectors;
}

std::optional<QByteArray> Compound::readChain(quint32 start, quint64 size) const
{
    const auto sectors = chain(start);
    if (!sectors)
        return std::nullopt;
    if (quint64(sectors->size()) * quint64(m_sectorSize) < size)
        return std::nullopt;
    QByteArray data;
    data.reserve(qsizetype(size));
    for (quint32 id : *sectors) {
        if (quint64(data.size()) >= size)
            break;
        const qsizetype base = (qsizetype(id) + 1) << m_sectorShift;
        const qsizetype want =
            qsizetype(std::min<quint64>(quint64(m_sectorSize), size - quint64(data.size())));
        const qsizetype have = std::clamp<qsizetype>(m_file.size() - base, 0, want);
        data.append(m_file.constData() + base, have);
        data.append(want - have, '\0');
    }
    return data;
}

std::optional<QByteArray> Compound::readMiniStream(quint32 start, quint64 size)
{
    if (!m_miniLoaded) {
        m_miniLoaded = true;
        if (m_rootStart != kEndOfChain) {
            const auto container = readChain(m_rootStart, m_rootSize);
            if (!container)
                return std::nullopt;
            m_miniContainer = *container;
        }
        if (m_firstMiniFatSector != kEndOfChain) {
            const auto miniFatSectors = chain(m_firstMiniFatSector);
            if (!miniFatSectors)
                return std::nullopt;
            for (quint32 id : *miniFatSectors) {
                const qsizetype base = (qsizetype(id) + 1) << m_sectorShift;
                for (qsizetype i = 0; i < m_sectorSize / 4; ++i) {
                    const qsizetype at = base + 4 * i;
                    m_miniFat.append(at + 4 <= m_file.size() ? u32(m_file, at) : kNoStream);
                }
            }
        }
    }
    constexpr qsizetype miniSize = 64;
    const quint32 miniCount = quint32(m_miniContainer.size() / miniSize);
    QByteArray data;
    data.reserve(qsizetype(size));
    quint32 current = start;
    quint32 steps = 0;
    while (quint64(data.size()) < size) {
        if (current > kMaxRegular || current >= miniCount || current >= quint32(m_miniFat.size()))
            return std::nullopt;
        if (++steps > miniCount)
            return std::nullopt;
        const qsizetype want =
            qsizetype(std::min<quint64>(quint64(miniSize), size - quint64(data.size())));
        data.append(m_miniContainer.constData() + qsizetype(current) * miniSize, want);
        current = m_miniFat.at(current);
    }
    return data;
}

QString Compound::entryName(const QByteArray& dir, qsizetype at) const
{
    const int bytes = std::clamp<int>(u16(dir, at + 0x40), 0, 64);
    QString name;
    for (int i = 0; i + 1 < bytes; i += 2) {
        const char16_t c = u16(dir, at + i);
        if (c == 0)
            break;
        name.append(QChar(c));
    }
    return name;
}

CompoundStream Compound::read(const QStringList& wantedNames)
{
    static constexpr unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    if (m_file.size() < kHeaderSize ||
        !std::equal(std::begin(kSignature), std::end(kSignature),
                    reinterpret_cast<const unsigned char*>(m_file.constData())))
        return fail(CompoundStatus::NotCompound, u"not a compound file"_s);
    if (!readHeader())
        return fail(CompoundStatus::Damaged, u"unsupported compound file sector size"_s);
    if (!readFat())
        return fail(CompoundStatus::Damaged, u"damaged compound file allocation table"_s);

    const auto dirSectors = chain(m_firstDirSector);
    if (!dirSectors || dirSectors->isEmpty())
        return fail(CompoundStatus::Damaged, u"damaged compound file directory"_s);
    const auto dir =
        readChain(m_firstDirSector, quint64(dirSectors->size()) * quint64(m_sectorSize));
    if (!dir)
        return fail(CompoundStatus::Damaged, u"damaged compound file directory"_s);
    const quint32 entries = quint32(dir->size() / kDirEntrySize);
    auto entrySize = [&](qsizetype at) -> quint64 {
        const quint64 low = u32(*dir, at + 0x78);
        return m_majorVersion >= 4 ? low | (quint64(u32(*dir, at + 0x7C)) << 32) : low;
    };
    if (entries == 0 || quint8(dir->at(0x42)) != 5)
        return fail(CompoundStatus::Damaged, u"compound file without a root storage"_s);
    m_rootStart = u32(*dir, 0x74);
    m_rootSize = entrySize(0);

    // The root's direct children form a tree of siblings through their left
    // and right links; storages below them are not searched.
    struct Found
    {
        qsizetype at;
        int rank;
    };
    std::optional<Found> best;
    QList<bool> seen(entries, false);
    QList<quint32> pending{u32(*dir, 0x4C)};
    while (!pending.isEmpty()) {
        const quint32 id = pending.takeLast();
        if (id >= entries || seen[id])
            continue;
        seen[id] = true;
        const qsizetype at = qsizetype(id) * kDirEntrySize;
        pending.append(u32(*dir, at + 0x44));
        pending.append(u32(*dir, at + 0x48));
        if (quint8(dir->at(at + 0x42)) != 2)
            continue;
        const QString name = entryName(*dir, at);
        int rank = -1;
        for (int i = 0; i < wantedNames.size() && rank < 0; ++i) {
            if (wantedNames.at(i).compare(name, Qt::CaseInsensitive) == 0)
                rank = i;
        }
        if (rank >= 0 && (!best || rank < best->rank))
            best = Found{at, rank};
    }
    if (!best)
        return fail(CompoundStatus::NoStream, u"no workbook stream in the compound file"_s);

    const quint32 start = u32(*dir, best->at + 0x74);
    const quint64 size = entrySize(best->at);
    if (size > quint64(m_file.size()))
        return fail(CompoundStatus::Damaged, u"stream larger than the file"_s);
    const auto data = size < m_miniCutoff ? readMiniStream(start, size) : readChain(start, size);
    if (!data)
        return fail(CompoundStatus::Damaged, u"damaged sector chain of the workbook stream"_s);
    CompoundStream s;
    s.status = CompoundStatus::Ok;
    s.name = entryName(*dir, best->at);
    s.data = *data;
    return s;
}

} // namespace

CompoundStream readCompoundStream(const QByteArray& file, const QStringList& wantedNames)
{
    return Compound(file).read(wantedNames);
}

} // namespace lumacard::readers::biff
