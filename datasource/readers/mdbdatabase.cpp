#include "datasource/readers/mdbdatabase.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QtEndian>

#if defined(_WIN32) && !defined(MDBTOOLS_H_UTF8_FILE_NAMES)
#error "On Windows, libmdb is built by windows/libmdb, whose mdb_open takes UTF-8 file names"
#endif

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace lumacard::readers {

namespace {

using mdb::JetHeader;
using mdb::JetVersion;

// Sets an environment variable for the lifetime of the object. libmdb reads
// its character set options when a file is opened.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char* name, const QByteArray& value)
        : m_name(name), m_wasSet(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        qputenv(m_name, value);
    }
    ~ScopedEnvironment()
    {
        if (m_wasSet)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* m_name;
    bool m_wasSet;
    QByteArray m_old;
};

// The narrow name mdb_open takes: UTF-8 on Windows (where libmdb opens it with
// the wide calls), so that any name Windows can hold is reached.
QByteArray fileNameForLibmdb(const QString& path)
{
#ifdef _WIN32
    return path.toUtf8();
#else
    return QFile::encodeName(path);
#endif
}

// The catalog table MSysObjects: its definition is always on page 2.
constexpr quint32 kCatalogPage = 2;

// The catalog's entries of tables, as libmdb's mdb_read_catalog(MDB_TABLE) makes them but
// without the properties, and only after the catalog's page map has been checked.
std::optional<std::vector<std::unique_ptr<MdbCatalogEntry>>> readCatalog(const Database& db,
                                                                         QString* error)
{
    auto fail = [error]() -> std::optional<std::vector<std::unique_ptr<MdbCatalogEntry>>> {
        *error = u"文件已损坏：无法读出数据库的目录。"_s;
        return std::nullopt;
    };
    MdbHandle* handle = db.handle.get();
    MdbCatalogEntry catalogTable{};
    catalogTable.mdb = handle;
    catalogTable.object_type = MDB_TABLE;
    catalogTable.table_pg = kCatalogPage;
    qstrncpy(catalogTable.object_name, "MSysObjects", sizeof catalogTable.object_name);
    const TableDefinition table(mdb_read_table(&catalogTable));
    // Pages past the end of the file that the map names do no harm here: libmdb comes to
    // them last and takes them for the end of the table.
    if (!table || !mdb_read_columns(table.get()) || !pageMapWhole(*table))
        return fail();

    const std::size_t bindSize = std::max<std::size_t>(handle->bind_size, 1);
    std::vector<char> id(bindSize), name(bindSize), type(bindSize), flags(bindSize);
    const std::pair<const char*, char*> bindings[] = {
        {"Id", id.data()}, {"Name", name.data()}, {"Type", type.data()}, {"Flags", flags.data()}};
    for (const auto& [column, buffer] : bindings) {
        if (mdb_bind_column_by_name(table.get(), const_cast<char*>(column), buffer, nullptr) == -1)
            return fail();
    }

    std::vector<std::unique_ptr<MdbCatalogEntry>> entries;
    qint64 rows = 0;
    mdb_rewind_table(table.get());
    while (mdb_fetch_row(table.get())) {
        ++rows;
        if (std::atoi(type.data()) != MDB_TABLE)
            continue;
        auto entry = std::make_unique<MdbCatalogEntry>();
        entry->mdb = handle;
        qstrncpy(entry->object_name, name.data(), sizeof entry->object_name);
        entry->object_type = MDB_TABLE;
        entry->table_pg = std::strtol(id.data(), nullptr, 10) & 0x00FFFFFF;
        entry->flags = int(std::strtol(flags.data(), nullptr, 10));
        entries.push_back(std::move(entry));
    }
    // Every database lists its own system objects: a catalog without rows is damaged, not
    // a database without tables.
    if (rows == 0)
        return fail();
    return entries;
}

// Local user tables: MSysObjects Type 1 without the system (0x80000000) and
// Access (0x00000002) flags. Links and queries have other types.
std::optional<QList<UserTable>> userTables(const Database& db, QString* error)
{
    QList<UserTable> tables;
    for (const std::unique_ptr<MdbCatalogEntry>& owned : db.catalog) {
        MdbCatalogEntry* entry = owned.get();
        if ((quint32(entry->flags) & 0x80000002u) != 0)
            continue;
        if (entry->table_pg == 0 || qint64(entry->table_pg) >= db.pageCount) {
            *error = u"文件已损坏：有一个表位于文件末尾之后，文件可能不完整。"_s;
            return std::nullopt;
        }
        tables.append({libmdbName(db, entry->object_name, sizeof entry->object_name), entry});
    }
    return tables;
}

struct TdefLayout
{
    qsizetype columnCountOffset;
    qsizetype realIndexCountOffset;
    qsizetype realIndexesOffset;
    qsizetype realIndexEntrySize;
    qsizetype columnEntrySize;
    qsizetype nameLengthSize;
};

constexpr TdefLayout jet3Tdef{25, 31, 43, 8, 18, 1};
constexpr TdefLayout jet4Tdef{45, 51, 63, 12, 25, 2};
constexpr qsizetype tdefNextPageOffset = 4;
constexpr qsizetype tdefContinuationData = 8;
constexpr quint8 tdefPageType = 0x02;

// The table definition as one buffer: its first page whole, then the data
// of each continuation page (after its 8-byte page header). Pages are read
// through libmdb, which decodes encoded databases.
std::optional<QByteArray> readTableDefinition(const Database& db, quint32 firstPage, QString* error)
{
    auto fail = [error](const QString& message) -> std::optional<QByteArray> {
        *error = message;
        return std::nullopt;
    };

    const int pageSize = db.header.pageSize;
    QByteArray definition;
    QSet<quint32> visited;
    quint32 page = firstPage;
    while (page != 0) {
        if (qint64(page) >= db.pageCount || visited.contains(page))
            return fail(u"文件已损坏：表定义的页链有误。"_s);
        visited.insert(page);
        // The alternate buffer: libmdb's current page stays as it is, and its
        // page cache cannot hand back a stale page.
        if (mdb_read_alt_pg(db.handle.get(), page) != pageSize)
            return fail(u"文件已损坏：无法读出表定义页。"_s);
        const auto* bytes = reinterpret_cast<const char*>(db.handle->alt_pg_buf);
        if (quint8(bytes[0]) != tdefPageType)
            return fail(u"文件已损坏：表定义指向的页不是表定义页。"_s);
        if (definition.isEmpty())
            definition.append(bytes, pageSize);
        else
            definition.append(bytes + tdefContinuationData, pageSize - tdefContinuationData);
        page = qFromLittleEndian<quint32>(bytes + tdefNextPageOffset);
    }
    return definition;
}

} // namespace

QString libmdbName(const Database& db, const char* name, qsizetype capacity)
{
    QString text = QString::fromUtf8(name, qsizetype(qstrnlen(name, size_t(capacity))));
    if (db.header.version == JetVersion::Jet3)
        return mdb::decodeJetName(db.header, text.toLatin1());
    return text;
}

std::optional<Database> openDatabase(const QString& path, const QString& password, QString* error)
{
    auto fail = [error](const QString& message) -> std::optional<Database> {
        *error = message;
        return std::nullopt;
    };

    if (path.isEmpty())
        return fail(u"没有指定数据库文件。"_s);
    const QFileInfo info(path);
    if (!info.isFile())
        return fail(u"找不到数据库文件。"_s);
    const QString absolutePath = info.absoluteFilePath();

    QFile file(absolutePath);
    if (!file.open(QIODevice::ReadOnly))
        return fail(u"无法打开数据库文件，请检查是否有读取它的权限。"_s);
    const qint64 fileSize = file.size();
    const QByteArray start = file.read(mdb::maxPageSize);
    file.close();

    QString headerError;
    std::optional<JetHeader> header = mdb::parseJetHeader(start, &headerError);
    if (!header)
        return fail(headerError);
    if (fileSize % header->pageSize != 0)
        return fail(u"文件已损坏：文件大小不是数据页的整数倍，可能没有复制完整。"_s);
    if (!mdb::passwordAccepted(*header, password))
        return fail(password.isEmpty()
                        ? u"数据库有密码。请重新选择数据库文件，输入它的密码。"_s
                        : u"数据库的密码不对。请重新选择数据库文件，输入正确的密码。"_s);

    Database db;
    db.header = *header;
    db.pageCount = fileSize / header->pageSize;
    {
        // Jet 3 names come through as Latin-1, one character per byte, and
        // are decoded here with the same code page as everything else.
        const ScopedEnvironment targetCharset("MDBICONV", "UTF-8");
        const ScopedEnvironment jet3Charset("MDB_JET3_CHARSET", "ISO-8859-1");
        db.handle.reset(mdb_open(fileNameForLibmdb(absolutePath).constData(), MDB_NOFLAGS));
    }
    if (!db.handle)
        return fail(u"无法打开数据库，文件可能已损坏。"_s);
    if (!db.handle->f || db.handle->f->jet_version != header->versionByte)
        return fail(u"文件已损坏：文件头中的版本信息前后不一致。"_s);
    std::optional<std::vector<std::unique_ptr<MdbCatalogEntry>>> catalog = readCatalog(db, error);
    if (!catalog)
        return std::nullopt;
    db.catalog = std::move(*catalog);
    std::optional<QList<UserTable>> tables = userTables(db, error);
    if (!tables)
        return std::nullopt;
    db.tables = std::move(*tables);
    return db;
}

bool pageMapWhole(const MdbTableDef& table)
{
    const unsigned char* map = table.usage_map;
    const qint64 size = qint64(table.map_sz);
    if (!map || size < 1)
        return false;
    // Type 0: a first page number and a bitmap of the pages that follow it; type 1: the
    // numbers of the pages that hold the bitmaps. Other types make libmdb read the file
    // page by page.
    return (map[0] != 0 && map[0] != 1) || size >= 5;
}

bool pageMapInFile(const Database& db, const MdbTableDef& table)
{
    if (!pageMapWhole(table))
        return false;
    const unsigned char* map = table.usage_map;
    const qint64 size = qint64(table.map_sz);
    if (map[0] == 0) {
        const qint64 first = qFromLittleEndian<quint32>(map + 1);
        for (qint64 bit = 0; bit < (size - 5) * 8; ++bit) {
            if ((map[5 + bit / 8] & (1 << (bit % 8))) && first + bit >= db.pageCount)
                return false;
        }
    } else if (map[0] == 1) {
        for (qint64 at = 1; at + 4 <= size; at += 4) {
            const qint64 page = qFromLittleEndian<quint32>(map + at);
            if (page >= db.pageCount)
                return false;
        }
    }
    return true;
}

const UserTable* findTable(const QList<UserTable>& tables, const QString& name)
{
    for (const UserTable& table : tables)
        if (table.name == name)
            return &table;
    for (const UserTable& table : tables)
        if (table.name.compare(name, Qt::CaseInsensitive) == 0)
            return &table;
    return nullptr;
}

std::optional<QStringList> designOrderColumns(const Database& db, quint32 firstPage, QString* error)
{
    const std::optional<QByteArray> definition = readTableDefinition(db, firstPage, error);
    if (!definition)
        return std::nullopt;
    const QByteArray& tdef = *definition;
    const TdefLayout& layout = db.header.version == JetVersion::Jet3 ? jet3Tdef : jet4Tdef;
    auto fits = [&tdef](qint64 offset, qint64 length) {
        return offset >= 0 && length >= 0 && offset <= tdef.size() &&
               length <= tdef.size() - offset;
    };
    auto damaged = [error]() -> std::optional<QStringList> {
        *error = u"文件已损坏：表定义超出了它的页。"_s;
        return std::nullopt;
    };

    if (!fits(layout.realIndexCountOffset, 4) || !fits(layout.columnCountOffset, 2))
        return damaged();
    const quint16 columnCount =
        qFromLittleEndian<quint16>(tdef.constData() + layout.columnCountOffset);
    const quint32 realIndexCount =
        qFromLittleEndian<quint32>(tdef.constData() + layout.realIndexCountOffset);

    qint64 offset = layout.realIndexesOffset + qint64(realIndexCount) * layout.realIndexEntrySize;
    const qint64 descriptorsLength = qint64(columnCount) * layout.columnEntrySize;
    if (!fits(offset, descriptorsLength))
        return damaged();
    offset += descriptorsLength;

    QStringList names;
    names.reserve(columnCount);
    for (int n = 0; n < columnCount; ++n) {
        if (!fits(offset, layout.nameLengthSize))
            return damaged();
        const qint64 length = layout.nameLengthSize == 1
                                  ? qint64(quint8(tdef[offset]))
                                  : qint64(qFromLittleEndian<quint16>(tdef.constData() + offset));
        offset += layout.nameLengthSize;
        if (!fits(offset, length))
            return damaged();
        names.append(mdb::decodeJetName(db.header, QByteArrayView(tdef).sliced(offset, length)));
        offset += length;
    }
    return names;
}

std::optional<OpenedTable> openTable(const QString& path, const QString& table,
                                     const QString& password, QString* error)
{
    std::optional<Database> db = openDatabase(path, password, error);
    if (!db)
        return std::nullopt;
    const UserTable* found = findTable(db->tables, table);
    if (!found) {
        *error = u"数据库中没有这个表。"_s;
        return std::nullopt;
    }
    std::optional<QStringList> columns =
        designOrderColumns(*db, quint32(found->entry->table_pg), error);
    if (!columns)
        return std::nullopt;
    return OpenedTable{std::move(*db), found->entry, std::move(*columns)};
}

} // namespace lumacard::readers
