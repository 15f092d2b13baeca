#include "datasource/readers/textreader.h"

#include "datasource/readers/textcodepage.h"
#include "datasource/readers/textfolder.h"
#include "datasource/readers/textschema.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace lumacard::readers {

namespace {

constexpr int kMaxColumns = 255;
constexpr int kMaxNameLength = 64;
constexpr qint64 kReadBlock = 64 * 1024;
// A header line longer than this is cut here.
constexpr qint64 kMaxHeaderBytes = 1024 * 1024;
constexpr qsizetype kMaxCellLength = 4096;

struct HeaderLine
{
    QStringList cells;
    bool complete = false; // the line end was reached
};

// Splits the first line: delimiter between cells, a qualifier at the start
// of a cell opens a quoted cell in which a doubled qualifier stands for one
// and line breaks belong to the cell.
HeaderLine splitFirstLine(const QString& text, const TextFormat& format, bool atEndOfFile)
{
    HeaderLine line;
    QString cell;
    bool quoted = false;
    bool cellStart = true;
    bool anything = false;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == *format.qualifier) {
                if (i + 1 < n && text.at(i + 1) == c) {
                    if (cell.size() < kMaxCellLength)
                        cell.append(c);
                    ++i;
                } else {
                    quoted = false;
                }
            } else if (cell.size() < kMaxCellLength) {
                cell.append(c);
            }
            continue;
        }
        if (c == u'\r' || c == u'\n') {
            line.complete = true;
            break;
        }
        anything = true;
        if (!format.fixedLength && c == format.delimiter) {
            line.cells.append(cell);
            cell.clear();
            cellStart = true;
            if (line.cells.size() >= kMaxColumns)
                return HeaderLine{line.cells, true};
            continue;
        }
        if (cellStart && format.qualifier && c == *format.qualifier) {
            quoted = true;
            cellStart = false;
            continue;
        }
        cellStart = false;
        if (cell.size() < kMaxCellLength)
            cell.append(c);
    }
    if (!line.complete && !atEndOfFile)
        return line;
    line.complete = true;
    if (anything)
        line.cells.append(cell);
    return line;
}

// The name the driver gives a column from its header cell or its schema.ini
// definition; position counts from 1. Whether Jet trims blanks, keeps
// duplicates or replaces characters other than "." is not established; this
// is the one place that decides it.
QString columnName(const QString& cell, int position)
{
    QString name = cell;
    qsizetype start = 0;
    qsizetype end = name.size();
    while (start < end && (name.at(start) == u' ' || name.at(start) == u'\t'))
        ++start;
    while (end > start && (name.at(end - 1) == u' ' || name.at(end - 1) == u'\t'))
        --end;
    name = name.mid(start, end - start);
    name.replace(u'.', u'#');
    if (name.isEmpty())
        return u"F%1"_s.arg(position);
    if (name.size() > kMaxNameLength) {
        qsizetype cut = kMaxNameLength;
        if (name.at(cut - 1).isHighSurrogate())
            --cut;
        name.truncate(cut);
    }
    return name;
}

QStringList columnNames(const QStringList& cells)
{
    QStringList names;
    names.reserve(cells.size());
    for (qsizetype i = 0; i < cells.size() && i < kMaxColumns; ++i)
        names.append(columnName(cells.at(i), int(i) + 1));
    return names;
}

HeaderLine readFirstLine(QIODevice& file, const TextFormat& format)
{
    QByteArray bytes;
    while (true) {
        const QByteArray block = file.read(kReadBlock);
        bytes += block;
        const bool atEnd = block.isEmpty() || file.atEnd() || bytes.size() >= kMaxHeaderBytes;
        HeaderLine line = splitFirstLine(decodeCodePage(bytes, format.codePage), format, atEnd);
        if (line.complete)
            return line;
    }
}

} // namespace

FieldsResult textFields(const QString& folder, const QString& fileName)
{
    FieldsResult result;
    if (!isPlainFileName(fileName)) {
        result.error = u"the table name is not a file name"_s;
        return result;
    }
    const QString path = findInFolder(folder, fileName);
    if (path.isEmpty()) {
        result.error = u"the text file does not exist"_s;
        return result;
    }
    QFile file(path);
    const bool readable = file.open(QIODevice::ReadOnly);
    return textFields(textFormatFor(folder, fileName), readable ? &file : nullptr);
}

FieldsResult textFields(const TextFormat& format, QIODevice* file)
{
    FieldsResult result;
    if (!format.columnNames.isEmpty()) {
        result.opened = true;
        result.fields = columnNames(format.columnNames);
        return result;
    }
    if (format.fixedLength) {
        result.error = u"a fixed-length text file needs its columns in schema.ini"_s;
        return result;
    }
    if (!file) {
        result.error = u"the text file cannot be read"_s;
        return result;
    }
    const HeaderLine line = readFirstLine(*file, format);
    result.opened = true;
    if (format.firstRowHasNames) {
        result.fields = columnNames(line.cells);
    } else {
        for (qsizetype i = 0; i < line.cells.size() && i < kMaxColumns; ++i)
            result.fields.append(u"F%1"_s.arg(i + 1));
    }
    return result;
}

} // namespace lumacard::readers
