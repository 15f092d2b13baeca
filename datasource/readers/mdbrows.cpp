#include "datasource/readers/littleendian.h"
#include "datasource/readers/mdbdatabase.h"
#include "datasource/readers/rowreader.h"
#include "datasource/readers/valuetext.h"

#include <QSet>
#include <QUuid>
#include <QtEndian>

using namespace Qt::StringLiterals;

namespace lumacard::readers {

namespace {

// A memo or OLE field in a row: length and flags, the long value's page and row, 4 more.
constexpr qsizetype kMemoHeader = 12;
constexpr quint32 kMemoInline = 0x80000000u;
constexpr quint32 kMemoOnePage = 0x40000000u;
constexpr quint32 kMemoLengthMask = 0x3FFFFFFFu;
// Enough stored bytes for kMaxValueLength characters in every text encoding of Jet.
constexpr qsizetype kMaxMemoBytes = 2 * kMaxValueLength + 2;

// One row of a long value page: the bytes libmdb finds for a page-and-row number.
std::optional<QByteArrayView> longValueRow(const Database& db, quint32 pageRow)
{
    if (qint64(pageRow >> 8) >= db.pageCount || (pageRow >> 8) == 0)
        return std::nullopt;
    void* buffer = nullptr;
    int offset = 0;
    size_t length = 0;
    if (mdb_find_pg_row(db.handle.get(), int(pageRow), &buffer, &offset, &length) != 0)
        return std::nullopt;
    if (offset < 0 || qint64(offset) + qint64(length) > db.header.pageSize)
        return std::nullopt;
    return QByteArrayView(static_cast<const char*>(buffer) + offset, qsizetype(length));
}

// The stored bytes of a memo, at most kMaxMemoBytes of them; nullopt for a broken chain.
std::optional<QByteArray> memoBytes(const Database& db, QByteArrayView field)
{
    if (field.size() < kMemoHeader)
        return QByteArray();
    const quint32 word = qFromLittleEndian<quint32>(field.data());
    const qsizetype wanted = std::min<qsizetype>(word & kMemoLengthMask, kMaxMemoBytes);
    if (word & kMemoInline)
        return field.sliced(kMemoHeader)
            .first(std::min(wanted, field.size() - kMemoHeader))
            .toByteArray();

    quint32 pageRow = qFromLittleEndian<quint32>(field.data() + 4);
    if (word & kMemoOnePage) {
        const std::optional<QByteArrayView> row = longValueRow(db, pageRow);
        if (!row)
            return std::nullopt;
        return row->first(std::min(wanted, row->size())).toByteArray();
    }
    // A chain of rows, each starting with the page-and-row number of the next.
    QByteArray bytes;
    QSet<quint32> visited;
    while (pageRow != 0 && bytes.size() < wanted) {
        if (visited.contains(pageRow) || visited.size() >= db.pageCount)
            return std::nullopt;
        visited.insert(pageRow);
        const std::optional<QByteArrayView> row = longValueRow(db, pageRow);
        if (!row || row->size() < 4)
            return std::nullopt;
        bytes.append(row->sliced(4).first(std::min(row->size() - 4, wanted - bytes.size())));
        pageRow = qFromLittleEndian<quint32>(row->data());
    }
    return bytes;
}

qsizetype fixedSize(int type)
{
    switch (type) {
    case MDB_BYTE:
        return 1;
    case MDB_INT:
        return 2;
    case MDB_LONGINT:
    case MDB_COMPLEX:
    case MDB_FLOAT:
        return 4;
    case MDB_MONEY:
    case MDB_DOUBLE:
    case MDB_DATETIME:
        return 8;
    case MDB_REPID:
        return 16;
    case MDB_NUMERIC:
        return 17;
    default:
        return 0;
    }
}

QString guidText(QByteArrayView b)
{
    const auto byte = [&b](int n) { return uchar(b[n]); };
    const QUuid id(littleEndianAt<quint32>(b), littleEndianAt<quint16>(b.sliced(4)),
                   littleEndianAt<quint16>(b.sliced(6)), byte(8), byte(9), byte(10), byte(11),
                   byte(12), byte(13), byte(14), byte(15));
    return id.toString(QUuid::WithBraces).toUpper();
}

// The text of the column's value in the row libmdb has just fetched; nullopt when the
// row is damaged. Binary and OLE object values have no text and read as "".
std::optional<QString> valueText(const Database& db, const MdbColumn& column)
{
    if (column.col_type == MDB_BOOL) // kept in the null mask: a set bit (no NULL) is Yes
        return valuetext::booleanText(column.cur_value_len == 0);
    const qint64 start = column.cur_value_start;
    const qint64 length = column.cur_value_len;
    if (length == 0)
        return QString(); // NULL, or an empty text
    if (start < 0 || length < 0 || start + length > db.header.pageSize)
        return std::nullopt;
    const QByteArrayView bytes(reinterpret_cast<const char*>(db.handle->pg_buf) + start,
                               qsizetype(length));
    if (bytes.size() < fixedSize(column.col_type))
        return std::nullopt;

    switch (column.col_type) {
    case MDB_BYTE:
        return QString::number(uchar(bytes[0]));
    case MDB_INT:
        return QString::number(littleEndianAt<qint16>(bytes));
    case MDB_LONGINT:
    case MDB_COMPLEX:
        return QString::number(littleEndianAt<qint32>(bytes));
    case MDB_MONEY:
        return valuetext::currencyText(littleEndianAt<qint64>(bytes));
    case MDB_FLOAT:
        return valuetext::singleText(littleEndianAt<float>(bytes));
    case MDB_DOUBLE:
        return valuetext::doubleText(littleEndianAt<double>(bytes));
    case MDB_DATETIME:
        return valuetext::oleDateText(littleEndianAt<double>(bytes));
    case MDB_REPID:
        return guidText(bytes);
    case MDB_NUMERIC: {
        char* text =
            mdb_numeric_to_string(db.handle.get(), int(start), column.col_scale, column.col_prec);
        const QString decimal = QString::fromLatin1(text);
        g_free(text);
        return valuetext::trimDecimalText(decimal);
    }
    case MDB_TEXT:
        return valuetext::cutToMaxLength(mdb::decodeJetName(db.header, bytes));
    case MDB_MEMO: {
        const std::optional<QByteArray> stored = memoBytes(db, bytes);
        if (!stored)
            return std::nullopt;
        return valuetext::cutToMaxLength(mdb::decodeJetName(db.header, *stored));
    }
    default:
        return QString();
    }
}

// libmdb's columns (data order) for the requested positions of the design order.
std::optional<QList<const MdbColumn*>> requestedColumns(const Database& db,
                                                        const MdbTableDef& table,
                                                        const QStringList& design,
                                                        const QList<int>& positions, QString* error)
{
    QList<const MdbColumn*> byDesign(design.size(), nullptr);
    if (table.columns) {
        for (guint n = 0; n < table.columns->len; ++n) {
            const auto* column = static_cast<const MdbColumn*>(g_ptr_array_index(table.columns, n));
            const qsizetype at =
                column ? design.indexOf(libmdbName(db, column->name, sizeof column->name)) : -1;
            if (at >= 0)
                byDesign[at] = column;
        }
    }
    QList<const MdbColumn*> columns;
    for (const int position : positions) {
        if (position < 0 || position >= design.size()) {
            *error = u"表中没有这个字段。"_s;
            return std::nullopt;
        }
        if (!byDesign[position]) {
            *error = u"文件已损坏：无法读出表中的一个字段。"_s;
            return std::nullopt;
        }
        columns.append(byDesign[position]);
    }
    return columns;
}

} // namespace

RowsResult mdbRows(const QString& path, const QString& table, const QString& password,
                   const QList<int>& columns, const RowSink& sink)
{
    RowsResult result;
    const std::optional<OpenedTable> opened = openTable(path, table, password, &result.error);
    if (!opened)
        return result;
    const Database* db = &opened->db;
    const TableDefinition definition(mdb_read_table(opened->entry));
    if (!definition || !mdb_read_columns(definition.get())) {
        result.error = u"文件已损坏：无法读出表的定义。"_s;
        return result;
    }
    const std::optional<QList<const MdbColumn*>> requested =
        requestedColumns(*db, *definition, opened->columns, columns, &result.error);
    if (!requested)
        return result;
    if (!pageMapInFile(*db, *definition)) {
        result.error = u"文件已损坏：表的数据页位于文件末尾之后，文件可能不完整。"_s;
        return result;
    }

    // A sound table holds exactly the rows its definition counts; more would mean libmdb
    // is going round in circles, fewer that it passed over rows it could not read.
    const qint64 rowCount = definition->num_rows;
    mdb_rewind_table(definition.get());
    result.opened = true;
    QStringList values;
    while (mdb_fetch_row(definition.get())) {
        if (result.rowsRead >= rowCount) {
            result.error = u"文件已损坏：表中的行比表定义记下的行数多。"_s;
            return result;
        }
        values.clear();
        for (const MdbColumn* column : *requested) {
            std::optional<QString> text = valueText(*db, *column);
            if (!text) {
                result.error = u"文件已损坏：无法读出第 %1 行。"_s.arg(result.rowsRead + 1);
                return result;
            }
            values.append(std::move(*text));
        }
        ++result.rowsRead;
        if (!sink(result.rowsRead, values)) {
            result.stopped = true;
            return result;
        }
    }
    if (result.rowsRead != rowCount)
        result.error =
            u"文件已损坏：表中共有 %2 行，只能读出 %1 行。"_s.arg(result.rowsRead).arg(rowCount);
    return result;
}

} // namespace lumacard::readers
