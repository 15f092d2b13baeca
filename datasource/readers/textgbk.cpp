/*
 * Searches a text file for characters that GBK cannot hold and tells the row and column of each.
 * readText hands over decoded pieces, gbk::firstUnencodable finds the next such character, and a
 * DelimitedRecords parser fed in step with the search knows which cell it stands in. Column names
 * are put in only after the reading, since they depend on the whole first record.
 */
#include "datasource/readers/textgbk.h"

#include "datasource/readers/textreader.h"
#include "settings/gbk.h"

#include <QIODevice>

using namespace Qt::StringLiterals;

namespace lumacard::readers {

namespace {

constexpr qint64 kReadBlock = 1 << 20;

struct Place
{
    QString character;
    qint64 row;
    qsizetype cell;
};

} // namespace

void tabsToCommas(QString& text)
{
    text.replace(u'\t', u',');
}

UnencodableSearch findUnencodable(QIODevice& file, const TextFormat& format, bool replaceTabs,
                                  int limit, const std::function<bool()>& goOn)
{
    // The same limits as in textreader.cpp, so that the cells of the first record give the same
    // names there and here.
    DelimitedRecords parser(format, kMaxTextColumns, kMaxHeaderCellLength);
    qint64 recordsEnded = 0;
    QStringList names;
    QList<Place> places;
    // Once enough are found, the reading ends with the record, so the header is known.
    const RecordSink onRecord = [&](const QStringList& cells) {
        if (recordsEnded++ == 0)
            names = textFieldNames(format, cells);
        return places.size() < limit;
    };
    const TextSink onText = [&](QStringView text, bool atEnd) {
        if (!goOn())
            return false;
        QString piece = text.toString();
        // Done before the parser sees the piece: where the delimiter is a comma, a former tab now
        // ends a cell.
        if (replaceTabs)
            tabsToCommas(piece);
        // The parser is fed up to each such character, so that it tells the character's cell.
        qsizetype fed = 0;
        while (places.size() < limit) {
            const qsizetype found = gbk::firstUnencodable(QStringView(piece).sliced(fed));
            if (found < 0)
                break;
            const qsizetype at = fed + found;
            // A surrogate pair is one character of two units and must be reported and skipped
            // whole.
            const bool pair = piece.at(at).isHighSurrogate() && at + 1 < piece.size() &&
                              piece.at(at + 1).isLowSurrogate();
            const qsizetype length = pair ? 2 : 1;
            if (!parser.feed(QStringView(piece).sliced(fed, at - fed), false, onRecord))
                return false;
            const bool lone = !pair && piece.at(at).isSurrogate();
            // With two records ended and one delimiter passed, this is row 3, cell 1, the second
            // column. A line break inside a quoted cell ends no record and so adds no row.
            places.append({lone ? QString(QChar::ReplacementCharacter) : piece.sliced(at, length),
                           recordsEnded + 1, parser.cellIndex()});
            if (!parser.feed(QStringView(piece).sliced(at, length), false, onRecord))
                return false;
            fed = at + length;
        }
        return parser.feed(QStringView(piece).sliced(fed), atEnd, onRecord);
    };

    UnencodableSearch search;
    search.read = readText(file, format.codePage, -1, kReadBlock, onText);
    for (const Place& place : places) {
        QString field;
        // A cell beyond the known names is named by position: index 4 with three names gives "F5".
        // The names are also missing when the reading broke off within the first record.
        if (!format.fixedLength)
            field = place.cell < names.size() ? names.at(place.cell) : u"F%1"_s.arg(place.cell + 1);
        search.found.append({place.character, place.row, field});
    }
    return search;
}

} // namespace lumacard::readers
