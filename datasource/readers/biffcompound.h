#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QIODevice;

// Just enough of the compound file format (the container of .xls files) to
// read one stream of the root storage, piece by piece as it is needed.
namespace lumacard::readers::biff {

enum class CompoundStatus {
    Ok,
    NotCompound, // no compound file signature
    Damaged,     // a sector chain, the directory or a header field is broken
    NoStream,    // none of the wanted streams is in the root storage
};

// The bytes of one stream, read from the device when they are asked for: a
// stream of a compound file through its sector chain, or a whole file.
class Stream
{
public:
    Stream() = default;
    // The device's bytes from its start; the device must outlive the stream.
    static Stream wholeDevice(QIODevice& device);

    qint64 size() const { return m_size; }
    // Copies up to n bytes from pos into out and gives how many; fewer only
    // at the end of the stream. Sectors cut short by the end of the file
    // read as zero bytes.
    qint64 read(qint64 pos, char* out, qint64 n) const;

private:
    friend class CompoundReader;
    QIODevice* m_device = nullptr;
    qint64 m_deviceSize = 0;
    qint64 m_size = 0;
    int m_sectorShift = 0;
    enum class Kind { Device, Sectors, Memory };
    Kind m_kind = Kind::Memory;
    QList<quint32> m_sectors; // Sectors: the file's sectors in stream order
    QByteArray m_bytes;       // Memory: a small stream read whole (it lives in the mini stream)
};

// The fields of the 512-byte header that the reader uses.
struct CompoundHeader
{
    int majorVersion = 3;
    int sectorShift = 9;
    quint32 fatSectorCount = 0;
    quint32 firstDirectorySector = 0;
    quint32 miniStreamCutoff = 4096;
    quint32 firstMiniFatSector = 0;
    quint32 firstDifatSector = 0;
    QList<quint32> headerDifat; // the FAT sector numbers the header itself holds
};

inline constexpr qsizetype compoundHeaderSize = 512;

// nullopt with status NotCompound (no signature, or shorter than a header)
// or Damaged (a sector size the reader does not know).
std::optional<CompoundHeader> parseCompoundHeader(QByteArrayView header, CompoundStatus* status);

struct CompoundStream
{
    CompoundStatus status = CompoundStatus::NotCompound;
    QString name; // the stream found, as spelt in the file
    Stream stream;
    QString error;
};

// The first of wantedNames (compared case-insensitively, in the order given)
// that the root storage of the compound file on device holds. The device
// must outlive the stream.
CompoundStream openCompoundStream(QIODevice& device, const QStringList& wantedNames);

} // namespace lumacard::readers::biff
