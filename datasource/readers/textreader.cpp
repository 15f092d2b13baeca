/*
 * Finds a text table's file and works out its column names, reading no further than the first
 * record for them. The folder version of textFields locates and opens the file, takes its format
 * and settles the encoding, which also moves the file past a byte-order mark; the other version
 * then chooses between the schema's names and the first line. findUnencodable shares
 * textFieldNames, so both name columns alike.
 */
#include "datasource/readers/textreader.h"

#include "datasource/readers/textencoding.h"
#include "datasource/readers/textfolder.h"
#include "datasource/readers/textrecords.h"
#include "datasource/readers/textschema.h"
#include "datasource/readers/valuetext.h"
#include "datasource/textdrivernames.h"
#include "settings/blanks.h"
#include "settings/text.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace lumacard::readers {

namespace {

// A header line longer than this is cut here.
constexpr qint64 kMaxHeaderBytes = qint64(1024) * 1024;

QStringList columnNames(const QStringList& cells)
{
    QStringList names;
    names.reserve(cells.size());
    for (qsizetype i = 0; i < cells.size() && i < kMaxTextColumns; ++i)
        names.append(textdriver::columnName(cells.at(i), int(i) + 1));
    return names;
}

// An empty file or a blank first line gives an empty list, which is still a success; nullopt means
// that a read failed.
std::optional<QStringList> readFirstLine(QIODevice& file, const TextFormat& format)
{
    DelimitedRecords parser(format, kMaxTextColumns, kMaxHeaderCellLength);
    QStringList first;
    const auto takeFirst = [&first](const QStringList& cells) {
        first = cells;
        // Ends the reading after one record, so Stopped is the usual outcome below.
        return false;
    };
    if (readRecords(file, format, kMaxHeaderBytes, parser, takeFirst) == RecordsRead::Unreadable)
        return std::nullopt;
    return first;
}

} // namespace

TextFile findTextFile(const QString& folder, const QString& fileName)
{
    // findInFolder would turn such a name down too, but with an empty path that looks like a
    // missing file.
    if (!isPlainFileName(fileName))
        return {{}, u"数据表的文件名无效。"_s};
    const QString path = findInFolder(folder, fileName);
    if (path.isEmpty())
        return {{}, u"文本文件不存在。"_s};
    return {path, {}};
}

FieldsResult textFields(const QString& folder, const QString& fileName)
{
    const TextFile found = findTextFile(folder, fileName);
    if (found.path.isEmpty()) {
        FieldsResult result;
        result.error = found.error;
        return result;
    }
    QFile file(found.path);
    const bool readable = file.open(QIODevice::ReadOnly);
    TextFormat format = textFormatFor(folder, fileName);
    if (readable)
        settleEncoding(format, file);
    // A file that cannot be opened is still passed on, as nullptr, because names listed in the
    // schema need no file.
    return textFields(format, readable ? &file : nullptr);
}

// Listed names win over a header line; with neither, the first record only tells how many columns
// there are, so three cells give F1, F2 and F3.
QStringList textFieldNames(const TextFormat& format, const QStringList& firstRecord)
{
    if (!format.columnNames.isEmpty())
        return columnNames(format.columnNames);
    if (format.firstRowHasNames)
        return columnNames(firstRecord);
    QStringList names;
    for (qsizetype i = 0; i < firstRecord.size() && i < kMaxTextColumns; ++i)
        names.append(u"F%1"_s.arg(i + 1));
    return names;
}

FieldsResult textFields(const TextFormat& format, QIODevice* file)
{
    FieldsResult result;
    // Must come before the fixed-length check: a fixed-length table is readable exactly when its
    // columns are listed.
    if (!format.columnNames.isEmpty()) {
        result.opened = true;
        result.fields = textFieldNames(format, {});
        return result;
    }
    if (format.fixedLength) {
        result.error = u"定长格式的文本文件需要在schema.ini中列出各列。"_s;
        return result;
    }
    const std::optional<QStringList> line =
        file ? readFirstLine(*file, format) : std::optional<QStringList>();
    if (!line) {
        result.error = u"无法读取文本文件，请检查是否有读取它的权限。"_s;
        return result;
    }
    result.opened = true;
    result.fields = textFieldNames(format, *line);
    return result;
}

} // namespace lumacard::readers
