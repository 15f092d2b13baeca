#include "datasource/readers/rowreader.h"
#include "datasource/readers/textencoding.h"
#include "datasource/readers/textfolder.h"
#include "datasource/readers/textreader.h"
#include "datasource/readers/textrecords.h"
#include "datasource/readers/textschema.h"

#include <QFile>

using namespace Qt::StringLiterals;

namespace lumacard::readers {

// Every record counts as a spreadsheet row, a blank line too, but a blank line gives no
// row to the sink: it holds no cell, not even an empty one. Cells are taken as they stand
// (no blanks trimmed, no numbers made of them).
RowsResult textRows(const QString& folder, const QString& fileName, const QList<int>& columns,
                    const RowSink& sink)
{
    RowsResult result;
    const TextFile found = findTextFile(folder, fileName);
    if (found.path.isEmpty()) {
        result.error = found.error;
        return result;
    }
    TextFormat format = textFormatFor(folder, fileName);
    QFile file(found.path);
    const bool readable = file.open(QIODevice::ReadOnly);
    if (readable)
        settleEncoding(format, file);
    const FieldsResult fields = textFields(format, readable ? &file : nullptr);
    if (!fields.opened) {
        result.error = fields.error;
        return result;
    }
    for (const int position : columns) {
        if (position < 0 || position >= fields.fields.size()) {
            result.error = u"文本文件中没有这个字段。"_s;
            return result;
        }
    }
    if (format.fixedLength) {
        result.error = u"不能读取定长格式文本文件的记录。"_s;
        return result;
    }

    DelimitedRecords parser(format, kMaxTextColumns, kMaxValueLength);
    parser.keepOnly(columns);
    qint64 rowNumber = 0;
    bool header = format.firstRowHasNames;
    QStringList values;
    // Columns 0, 1, 2... as the parser keeps them: a whole record goes on as it is.
    bool inOrder = true;
    for (qsizetype i = 0; i < columns.size(); ++i)
        inOrder = inOrder && columns[i] == i;
    const auto onRecord = [&](const QStringList& cells) {
        ++rowNumber;
        if (header) {
            header = false;
            return true;
        }
        if (cells.isEmpty())
            return true;
        if (inOrder && cells.size() == columns.size()) {
            ++result.rowsRead;
            return sink(rowNumber, cells);
        }
        for (const int position : columns)
            values.append(position < cells.size() ? cells.at(position) : QString());
        ++result.rowsRead;
        const bool more = sink(rowNumber, values);
        values.clear(); // so that the parser's cells are its own again, their buffers reused
        return more;
    };
    result.opened = true;
    // The header reading has read on into the file; the records start where its text does.
    const RecordsRead read = file.seek(format.markBytes)
                                 ? readRecords(file, format, -1, parser, onRecord)
                                 : RecordsRead::Unreadable;
    switch (read) {
    case RecordsRead::ToTheEnd:
        break;
    case RecordsRead::Stopped:
        result.stopped = true;
        break;
    case RecordsRead::Unreadable:
        result.error = u"读取文本文件时出错，未能读到末尾。"_s;
        break;
    }
    return result;
}

} // namespace lumacard::readers
