/*
 * Reads a zip archive through minizip, with a QIODevice in place of a file. open() walks the
 * central directory once and keeps the place of each entry under its lower-case name; openEntry()
 * goes back to that place, checks what the record states and returns an Entry that inflates as it
 * is read. The entries share one minizip handle, which has one current file, so m_open names the
 * Entry now using it. Whoever closes the current file also clears m_open.
 */
#include "datasource/readers/xlsxzip.h"

#include <minizip/unzip.h>

#include <algorithm>
#include <climits>

using namespace Qt::StringLiterals;

namespace lumacard::readers::xlsx {

namespace {

constexpr qsizetype kMaxEntries = 100000;
// unzReadCurrentFile() takes an unsigned length and returns an int, so a request is cut to 1 MB to
// fit both.
constexpr int kMaxReadChunk = 1 << 20;
constexpr quint32 kEncryptedFlag = 0x0001;
constexpr int kStored = 0;

// minizip's file functions over a QIODevice, which stays open and belongs to the caller.
voidpf openDevice(voidpf opaque, const void*, int)
{
    // The device is passed as `opaque` and returned as the stream, which the other functions then
    // get as their second argument.
    return opaque;
}

uLong readDevice(voidpf, voidpf stream, void* buffer, uLong size)
{
    const qint64 got = static_cast<QIODevice*>(stream)->read(
        static_cast<char*>(buffer), qint64(std::min<uLong>(size, INT_MAX)));
    // The return type is unsigned and cannot carry -1, so a failed read shows up to minizip as a
    // short one.
    return got < 0 ? 0 : uLong(got);
}

uLong writeDevice(voidpf, voidpf, const void*, uLong)
{
    return 0;
}

ZPOS64_T tellDevice(voidpf, voidpf stream)
{
    return ZPOS64_T(static_cast<QIODevice*>(stream)->pos());
}

long seekDevice(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto* device = static_cast<QIODevice*>(stream);
    const qint64 size = device->size();
    qint64 base = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR)
        base = device->pos();
    else if (origin == ZLIB_FILEFUNC_SEEK_END)
        base = size;
    // The offset is tested against the size first, so that its cast cannot turn negative and the
    // subtraction cannot overflow. With size 100 and base 90, an offset of 10 reaches the end and
    // is allowed; 20 fails because 90 > 80.
    if (offset > ZPOS64_T(size) || base > size - qint64(offset))
        return -1;
    return device->seek(base + qint64(offset)) ? 0 : -1;
}

int closeDevice(voidpf, voidpf)
{
    return 0;
}

int deviceError(voidpf, voidpf)
{
    return 0;
}

QString damagedEntry(const QString& name)
{
    return u"文件已损坏：无法解压工作簿中的 %1。"_s.arg(name);
}

} // namespace

// One entry being inflated; its reads stop at the first sign that the entry is not what
// the central directory says.
class ZipArchive::Entry : public QIODevice
{
public:
    Entry(ZipArchive& archive, QString name, qint64 declared)
        : m_archive(archive), m_name(std::move(name)), m_declared(declared)
    {
        QIODevice::open(QIODevice::ReadOnly);
    }
    ~Entry() override
    {
        // After end() or a complete read the current file is already closed and may belong to
        // another Entry, so it is closed here only while m_open is still this one.
        if (m_archive.m_open == this) {
            unzCloseCurrentFile(m_archive.m_zip);
            m_archive.m_open = nullptr;
        }
    }
    bool isSequential() const override { return true; }

    void end() // the archive opens another entry
    {
        // An entry that failed halfway is still m_open and is closed here too. Its later reads
        // give -1, so a reader that still holds it does not take the cut for a normal end.
        unzCloseCurrentFile(m_archive.m_zip);
        m_archive.m_open = nullptr;
        fail(u"文件已损坏：%1 没有读完。"_s.arg(m_name));
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        if (m_failed)
            return -1;
        if (m_finished || maxSize <= 0)
            return 0;
        const int got = unzReadCurrentFile(m_archive.m_zip, data,
                                           unsigned(std::min<qint64>(maxSize, kMaxReadChunk)));
        if (got < 0)
            return fail(damagedEntry(m_name));
        m_read += got;
        // Checked after each block, so inflating stops soon after the declared size. With 100
        // declared, blocks of 64 and 40 fail at 104.
        if (m_read > m_declared)
            return fail(u"文件已损坏：工作簿中的 %1 比记录的大小大。"_s.arg(m_name));
        if (got > 0)
            return got;
        // Reached when minizip has no more bytes. m_open is cleared along with the close, so the
        // destructor does not close the file a second time.
        m_finished = true;
        const int closed = unzCloseCurrentFile(m_archive.m_zip);
        m_archive.m_open = nullptr;
        // The size comes before the checksum because minizip compares the checksum only once the
        // whole declared size has been read; a short entry would close without UNZ_CRCERROR.
        if (m_read != m_declared)
            return fail(u"文件已损坏：工作簿中的 %1 比记录的大小小。"_s.arg(m_name));
        if (closed == UNZ_CRCERROR)
            return fail(u"文件已损坏：工作簿中的 %1 的校验和不对。"_s.arg(m_name));
        if (closed != UNZ_OK)
            return fail(damagedEntry(m_name));
        return 0;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    qint64 fail(const QString& reason)
    {
        m_failed = true;
        setErrorString(reason);
        return -1;
    }

    ZipArchive& m_archive;
    QString m_name;
    qint64 m_declared;
    qint64 m_read = 0;
    bool m_finished = false;
    bool m_failed = false;
};

ZipArchive::ZipArchive(QIODevice& device) : m_device(device) {}

ZipArchive::~ZipArchive()
{
    if (m_zip)
        unzClose(m_zip);
}

bool ZipArchive::open(QString* error)
{
    zlib_filefunc64_def functions{};
    functions.zopen64_file = openDevice;
    functions.zread_file = readDevice;
    functions.zwrite_file = writeDevice;
    functions.ztell64_file = tellDevice;
    functions.zseek64_file = seekDevice;
    functions.zclose_file = closeDevice;
    functions.zerror_file = deviceError;
    functions.opaque = &m_device;
    m_zip = unzOpen2_64("", &functions);
    if (!m_zip) {
        // No central directory was found. A file that still starts with a local entry's signature
        // is taken for a zip archive that was cut off, anything else for another kind of file.
        char start[4] = {};
        const bool zipStart = m_device.seek(0) && m_device.read(start, 4) == 4 &&
                              QByteArrayView(start, 4) == QByteArrayView("PK\x03\x04", 4);
        *error = zipStart ? u"文件已损坏：找不到压缩文件末尾的目录，文件可能没有复制完整。"_s
                          : u"这不是Excel工作簿（.xlsx）：文件不是zip压缩文件。"_s;
        return false;
    }
    // The zip format gives a name's length in 16 bits, so the longest name, 65535 bytes, fits with
    // its terminating zero.
    std::vector<char> name(0x10000 + 1);
    for (int status = unzGoToFirstFile(m_zip); status != UNZ_END_OF_LIST_OF_FILE;
         status = unzGoToNextFile(m_zip)) {
        unz_file_info64 info{};
        unz64_file_pos place{};
        if (status != UNZ_OK ||
            unzGetCurrentFileInfo64(m_zip, &info, name.data(), uLong(name.size()), nullptr, 0,
                                    nullptr, 0) != UNZ_OK ||
            unzGetFilePos64(m_zip, &place) != UNZ_OK) {
            *error = u"文件已损坏：压缩文件的目录不完整。"_s;
            return false;
        }
        // Tested before the insert: 100000 names are accepted, and one more entry fails.
        if (m_entries.size() >= kMaxEntries) {
            *error = u"压缩文件中的条目超过 %1 个，这不是正常的工作簿。"_s.arg(kMaxEntries);
            return false;
        }
        // Of two entries whose names differ at most in letter case, the later one replaces the
        // earlier.
        const QString entryName = QString::fromUtf8(name.data()).toLower();
        m_entries.insert(entryName, Place{place.pos_in_zip_directory, place.num_of_file});
    }
    return true;
}

bool ZipArchive::contains(const QString& name) const
{
    return m_entries.contains(name.toLower());
}

std::unique_ptr<QIODevice> ZipArchive::openEntry(const QString& name, qint64 maxBytes,
                                                 QString* error)
{
    // Done before the shared handle moves to another record. The entry before is thus ended even
    // when this call then fails.
    if (m_open)
        m_open->end();
    const auto found = m_entries.constFind(name.toLower());
    if (found == m_entries.constEnd()) {
        *error = u"文件已损坏：工作簿中缺少 %1。"_s.arg(name);
        return nullptr;
    }
    unz64_file_pos place{found->directoryOffset, found->fileNumber};
    unz_file_info64 info{};
    if (unzGoToFilePos64(m_zip, &place) != UNZ_OK ||
        unzGetCurrentFileInfo64(m_zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
        *error = u"文件已损坏：压缩文件的目录不完整。"_s;
        return nullptr;
    }
    if (info.flag & kEncryptedFlag) {
        *error = u"工作簿中的 %1 用zip密码加密了，无法读取。"_s.arg(name);
        return nullptr;
    }
    if (info.compression_method != kStored && info.compression_method != Z_DEFLATED) {
        *error =
            u"工作簿中的 %1 用了不支持的压缩方式（%2）。"_s.arg(name).arg(info.compression_method);
        return nullptr;
    }
    // Entry holds the inflated bytes to this declared size, so refusing a large one here also
    // bounds what a reader can be given.
    if (info.uncompressed_size > quint64(maxBytes)) {
        *error = u"工作簿中的 %1 解压后有 %2 MB，超过了 %3 MB，无法读取：文件可能已损坏，"
                 u"或是恶意构造的“压缩炸弹”。"_s.arg(name)
                     .arg(info.uncompressed_size >> 20)
                     .arg(maxBytes >> 20);
        return nullptr;
    }
    // Compressed data larger than the whole device cannot be all there.
    if (info.compressed_size > quint64(m_device.size())) {
        *error = u"文件已损坏：工作簿中的 %1 超出了文件末尾，文件可能没有复制完整。"_s.arg(name);
        return nullptr;
    }
    if (unzOpenCurrentFile(m_zip) != UNZ_OK) {
        *error = damagedEntry(name);
        return nullptr;
    }
    auto entry = std::make_unique<Entry>(*this, name, qint64(info.uncompressed_size));
    // m_open does not own the Entry; the caller does, and ~Entry() resets the pointer when it is
    // still set.
    m_open = entry.get();
    return entry;
}

} // namespace lumacard::readers::xlsx
