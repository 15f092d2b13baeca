#pragma once

#include <QHash>
#include <QIODevice>
#include <QString>

#include <memory>

// The zip archive of an .xlsx workbook, read through minizip from any device. Every size
// an entry states is checked before it is believed: the central directory's against the
// limit the caller gives, the local header's against the central directory's (minizip),
// and what inflating gives against both and the checksum.
namespace lumacard::readers::xlsx {

// The largest entries a workbook's parts may inflate to: the small parts (workbook,
// relationships, styles) and the large ones (sheets and shared strings, which are
// streamed and never held whole).
inline constexpr qint64 kMaxSmallPartBytes = qint64(64) << 20;
inline constexpr qint64 kMaxLargePartBytes = qint64(1) << 30;

class ZipArchive
{
public:
    explicit ZipArchive(QIODevice& device);
    ~ZipArchive();
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // Reads the central directory; false with the reason when the device holds no
    // readable zip archive.
    bool open(QString* error);

    // Entry names compare as OPC part names do: without letter case.
    bool contains(const QString& name) const;

    // The inflated bytes of entry `name` as a sequential device, or nullptr with the
    // reason. An entry declared larger than maxBytes is refused before it is read. Only
    // one entry is open at a time: opening another ends the one before. Reading stops
    // with an error (errorString(), read() giving -1) as soon as the bytes go past the
    // declared size; at the end of the entry its size and checksum are checked. The
    // entry must end before the archive does.
    std::unique_ptr<QIODevice> openEntry(const QString& name, qint64 maxBytes, QString* error);

    class Entry;

private:
    struct Place
    {
        quint64 directoryOffset;
        quint64 fileNumber;
    };
    QIODevice& m_device;
    void* m_zip = nullptr; // unzFile
    QHash<QString, Place> m_entries;
    Entry* m_open = nullptr;
};

} // namespace lumacard::readers::xlsx
