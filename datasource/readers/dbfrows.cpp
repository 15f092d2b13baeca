/*
 * Streams the undeleted records of a dBASE or FoxPro table to a sink, with the requested fields as
 * text. dbfRows takes the layout from dbf::openTable, checks the columns against it, opens the
 * memo file if a column needs one, and reads the records in large blocks. fieldText turns the
 * bytes of one field into text by its type letter and asks MemoFile for the text of memos. Empty
 * or unparsable values become empty strings, while an unreadable memo or a truncated table ends
 * the run with an error.
 */
#include "datasource/readers/dbfformat.h"
#include "datasource/readers/littleendian.h"
#include "datasource/readers/rowreader.h"
#include "datasource/readers/textcodepage.h"
#include "datasource/readers/textfolder.h"
#include "datasource/readers/valuetext.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

using namespace Qt::StringLiterals;

namespace lumacard::readers {

namespace {

// Upper bound for one read, unless a single record is longer.
constexpr qint64 kReadBlock = qint64(64) * 1024;
// Enough bytes of a memo for kMaxValueLength characters in any code page.
constexpr qint64 kMaxMemoBytes = 2 * kMaxValueLength;
// Value of a record's first byte when the record is marked as deleted.
constexpr char kDeleted = '*';

// Drops padding at the end, both spaces and NULs. Only the view shrinks, so the result still
// points into the caller's bytes.
QByteArrayView trimmedRight(QByteArrayView bytes)
{
    while (!bytes.isEmpty() && (bytes.back() == ' ' || bytes.back() == '\0'))
        bytes.chop(1);
    return bytes;
}

QByteArrayView trimmed(QByteArrayView bytes)
{
    bytes = trimmedRight(bytes);
    while (!bytes.isEmpty() && bytes.front() == ' ')
        bytes = bytes.sliced(1);
    return bytes;
}

// The memo file beside a table: FoxPro's .fpt (block size and, per block, type and length,
// big-endian), dBASE IV's .dbt (block size at byte 20, per block FF FF 08 00 and a length
// that counts those 8 bytes) or dBASE III's .dbt (blocks of 512 bytes, text up to 1A).
class MemoFile
{
public:
    // Opens the memo file of the table at tablePath.
    bool open(const QString& tablePath)
    {
        const QFileInfo info(tablePath);
        const QString folder = info.absolutePath();
        // .fpt is tried first and wins when both files exist. A file that is found but cannot be
        // opened ends the search.
        for (const char* suffix : {".fpt", ".dbt"}) {
            const QString path =
                findInFolder(folder, info.completeBaseName() + QLatin1StringView(suffix));
            if (path.isEmpty())
                continue;
            m_file.setFileName(path);
            if (!m_file.open(QIODevice::ReadOnly))
                return false;
            m_foxPro = suffix[1] == 'f';
            const QByteArray header = m_file.read(512);
            if (m_foxPro && header.size() >= 8)
                m_blockSize = qFromBigEndian<quint16>(header.constData() + 6);
            else if (!m_foxPro && header.size() >= 22)
                m_blockSize = qFromLittleEndian<quint16>(header.constData() + 20);
            // With a block size of 0 every block number would lead to offset 0, the header.
            if (m_blockSize == 0)
                m_blockSize = 512;
            return true;
        }
        return false;
    }

    // The stored bytes of the memo in block; nullopt when the memo lies outside the file.
    std::optional<QByteArray> read(qint64 block)
    {
        // Blocks are counted from the start of the file, header included: block 3 with 512-byte
        // blocks starts at byte 1536. Block 0 is the header itself and never a memo.
        const qint64 at = block * m_blockSize;
        if (block <= 0 || at >= m_file.size() || !m_file.seek(at))
            return std::nullopt;
        const QByteArray head = m_file.read(8);
        if (m_foxPro) {
            if (head.size() < 8)
                return std::nullopt;
            // The block type in the first four bytes is not looked at. The text follows the 8
            // bytes already read, so no seek is needed.
            const qint64 length = qFromBigEndian<quint32>(head.constData() + 4);
            return m_file.read(std::min(length, kMaxMemoBytes));
        }
        if (head.size() == 8 && head.startsWith("\xFF\xFF\x08\x00")) {
            // A stored length of 20 means 12 bytes of text. The clamp turns a length below 8 into
            // an empty memo instead of a negative read size.
            const qint64 length = qFromLittleEndian<quint32>(head.constData() + 4);
            return m_file.read(std::clamp<qint64>(length - 8, 0, kMaxMemoBytes));
        }
        // No block header here: the 8 bytes read as head already belong to the text, so go back to
        // them.
        m_file.seek(at);
        QByteArray text = m_file.read(kMaxMemoBytes);
        const qsizetype end = text.indexOf('\x1A');
        if (end >= 0)
            text.truncate(end);
        return text;
    }

private:
    QFile m_file;
    bool m_foxPro = false;
    qint64 m_blockSize = 512;
};

// Decides whether dbfRows opens the memo file, so it must cover each type for which fieldText
// calls memo.read.
bool isMemo(char type)
{
    return type == 'M';
}

// A field of one record as the dBASE driver hands it out, made text; nullopt when a memo
// cannot be read.
std::optional<QString> fieldText(const dbf::Table& table, const dbf::Field& field,
                                 QByteArrayView bytes, MemoFile& memo)
{
    switch (field.type) {
    case 'N':
    case 'F': {
        bool ok = false;
        // A blank field fails to parse and so gives an empty string, not 0.
        const double value = QString::fromLatin1(trimmed(bytes)).toDouble(&ok);
        return ok ? valuetext::doubleText(value) : QString();
    }
    case 'D': {
        const QByteArrayView digits = trimmed(bytes);
        const QDate date = QDate::fromString(QString::fromLatin1(digits), u"yyyyMMdd"_s);
        return digits.size() == 8 && date.isValid() ? valuetext::dateTimeText(date, 0) : QString();
    }
    case 'L': {
        const char mark = bytes.isEmpty() ? ' ' : bytes[0];
        if (QByteArrayView("TtYy").contains(mark))
            return valuetext::booleanText(true);
        if (QByteArrayView("FfNn").contains(mark))
            return valuetext::booleanText(false);
        return QString();
    }
    case 'I':
        return bytes.size() == 4 ? QString::number(littleEndianAt<qint32>(bytes)) : QString();
    case 'Y':
        return bytes.size() == 8 ? valuetext::currencyText(littleEndianAt<qint64>(bytes))
                                 : QString();
    case 'B': // a double in Visual FoxPro, a binary memo in dBASE
        return table.visualFoxPro && bytes.size() == 8
                   ? valuetext::doubleText(littleEndianAt<double>(bytes))
                   : QString();
    case 'T': { // Julian day and milliseconds since midnight
        if (bytes.size() != 8 || littleEndianAt<qint32>(bytes) == 0)
            return QString();
        QDate date = QDate::fromJulianDay(littleEndianAt<qint32>(bytes));
        // Rounds to whole seconds, which can reach the next day: 86399600 ms becomes 86400 s, that
        // is 0 s on the following date.
        qint64 seconds = (qint64(littleEndianAt<qint32>(bytes.sliced(4))) + 500) / 1000;
        if (seconds >= 86400) {
            date = date.addDays(seconds / 86400);
            seconds %= 86400;
        }
        return date.isValid() && seconds >= 0 ? valuetext::dateTimeText(date, int(seconds))
                                              : QString();
    }
    case 'M': {
        qint64 block = 0;
        // The block number is binary in a 4-byte field and decimal digits in a field of another
        // width. Blank digits count as block 0, meaning the record has no memo.
        if (bytes.size() == 4) {
            block = littleEndianAt<quint32>(bytes);
        } else {
            bool ok = false;
            block = QString::fromLatin1(trimmed(bytes)).toLongLong(&ok);
            if (!ok)
                block = 0;
        }
        if (block == 0)
            return QString();
        std::optional<QByteArray> stored = memo.read(block);
        if (!stored)
            return std::nullopt;
        // The byte limit allows two bytes per character, so a single-byte code page can still
        // yield twice the permitted characters; hence the cut after decoding.
        return valuetext::cutToMaxLength(decodeCodePage(*stored, table.codePage));
    }
    case 'V': { // Visual FoxPro: a shorter value keeps its length in the last byte
        // A 10-byte field holding "abc" ends in the byte 3, so its first 3 bytes are kept. A last
        // byte of 20 could not be a length within 10 bytes and is left alone.
        if (!bytes.isEmpty() && uchar(bytes.back()) < 0x20 && uchar(bytes.back()) != 0 &&
            uchar(bytes.back()) < bytes.size())
            bytes = bytes.first(uchar(bytes.back()));
        return decodeCodePage(trimmedRight(bytes), table.codePage);
    }
    case 'G':
    case 'P':
    case 'Q':
    case 'W':
    case '0':
        return QString(); // pictures, objects, binary data and FoxPro's null flags
    default:
        // Only the end is trimmed; leading spaces belong to the value.
        return decodeCodePage(trimmedRight(bytes), table.codePage);
    }
}

} // namespace

// columns holds zero-based positions in the table's field list, and the values reach sink in that
// order. Failures before the first read leave opened false; later ones set error with opened true,
// after earlier rows may already have gone to sink.
RowsResult dbfRows(const QString& folder, const QString& fileName, const QList<int>& columns,
                   const RowSink& sink)
{
    RowsResult result;
    const std::optional<dbf::Table> table = dbf::openTable(folder, fileName, &result.error);
    if (!table)
        return result;
    bool memoWanted = false;
    for (const int position : columns) {
        if (position < 0 || position >= table->fields.size()) {
            result.error = u"dBASE文件中没有这个字段。"_s;
            return result;
        }
        const dbf::Field& field = table->fields.at(position);
        // Offsets count from the deletion mark at byte 0. This check keeps the sliced() call in
        // the record loop within the record: offset 95 with length 10 does not fit a record of 100
        // bytes.
        if (field.offset + field.length > table->recordLength) {
            result.error = u"文件已损坏：有一个字段超出了记录的长度。"_s;
            return result;
        }
        memoWanted = memoWanted || isMemo(field.type);
    }
    MemoFile memo;
    // A table whose memo file is missing can still be read as long as no memo column is asked for.
    if (memoWanted) {
        if (!memo.open(table->path)) {
            result.error =
                u"找不到或无法读取dBASE表的备注文件（.dbt或.fpt），它应与.dbf文件放在一起。"_s;
            return result;
        }
    }
    QFile file(table->path);
    // The length test also protects the division by length below.
    if (table->recordLength < 1 || !file.open(QIODevice::ReadOnly) ||
        !file.seek(table->headerLength)) {
        result.error = u"无法读出dBASE文件的记录。"_s;
        return result;
    }

    result.opened = true;
    const qint64 length = table->recordLength;
    // Whole records only, so none straddles two reads: at 100 bytes a record, 655 records or 65500
    // bytes. A record longer than the block size is read singly.
    const qint64 perBlock = std::max<qint64>(1, kReadBlock / length);
    QStringList values;
    qint64 record = 0;
    while (record < table->recordCount) {
        const QByteArray block =
            file.read(std::min(perBlock, table->recordCount - record) * length);
        // The header promises more records, but not even one more could be read.
        if (block.size() < length) {
            result.error = u"文件已损坏：dBASE文件不完整，缺少后面的记录。"_s;
            return result;
        }
        for (qsizetype at = 0; at + length <= block.size(); at += length) {
            // Deleted records are counted too, so the number given to sink is the 1-based position
            // in the file, whereas rowsRead counts only the rows handed over.
            ++record;
            const QByteArrayView bytes = QByteArrayView(block).sliced(at, length);
            if (bytes[0] == kDeleted)
                continue;
            values.clear();
            for (const int position : columns) {
                const dbf::Field& field = table->fields.at(position);
                std::optional<QString> text =
                    fieldText(*table, field, bytes.sliced(field.offset, field.length), memo);
                if (!text) {
                    result.error = u"文件已损坏：无法读出第 %1 行的备注。"_s.arg(record);
                    return result;
                }
                values.append(std::move(*text));
            }
            // Counted before the call, so the row at which sink stops is included.
            ++result.rowsRead;
            if (!sink(record, values)) {
                result.stopped = true;
                return result;
            }
        }
        // A cut-off record at the end is reported only after the complete ones before it have been
        // delivered.
        if (block.size() % length != 0) {
            result.error = u"文件已损坏：dBASE文件不完整，缺少后面的记录。"_s;
            return result;
        }
    }
    return result;
}

} // namespace lumacard::readers
