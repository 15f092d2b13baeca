/*
 * Streams a worksheet part and turns its cells into texts, one row at a time. next() walks the
 * XML, skips elements it has no use for, and has readCell take each cell of a row; readCell passes
 * the raw value of a wanted cell to cellText, which picks the conversion by the cell's type. The
 * last row and column are carried along, because rows and cells may leave out their own position.
 * An error ends the reading for good: fail() keeps the reason and later calls to next() give
 * nothing.
 */
#include "datasource/readers/xlsxsheet.h"

#include "datasource/columnletters.h"
#include "datasource/readers/biffcelltext.h"
#include "datasource/readers/rowreader.h"
#include "datasource/readers/valuetext.h"

#include <QDateTime>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace lumacard::readers::xlsx {

namespace {

// Equals 7 * (kMaxValueLength + 1): an escape such as _x0041_ takes seven characters for one, so a
// text of nothing but escapes still fits, with one character to spare.
constexpr qsizetype kMaxStoredValueLength = 7 * kMaxValueLength + 7;

// The column (from 0) of a cell reference such as "AB12", or -1.
int referencedColumn(QStringView reference)
{
    // For "AB12" the letters are AB, column 28 counted from 1, so 27 is returned. The digits are
    // not looked at; the row number comes from the row element.
    qsizetype letters = 0;
    while (letters < reference.size() && reference.at(letters).isLetter())
        ++letters;
    const int column = columnNumber(reference.first(letters));
    return column >= 1 && column <= kMaxColumns ? column - 1 : -1;
}

// The error values an .xls cell can hold; any other text reads as #N/A there.
QString errorValueText(const QString& stored)
{
    constexpr quint8 kErrorCodes[] = {0x00, 0x07, 0x0F, 0x17, 0x1D, 0x24, 0x2A};
    // The comparison is exact, so a known error in other letter case also ends at the fallback.
    for (const quint8 code : kErrorCodes) {
        if (biff::errorText(code) == stored)
            return stored;
    }
    return biff::errorText(0x2A);
}

// A date cell (t="d") holds an ISO 8601 date, with a time or without.
QString isoDateText(const QString& stored)
{
    const QDateTime at = QDateTime::fromString(stored, Qt::ISODate);
    // Fractions of a second are dropped by the whole-number division: 43200500 ms becomes 43200 s.
    // Text that is neither a date with time nor a date is shown as stored.
    if (at.isValid())
        return valuetext::dateTimeText(at.date(), at.time().msecsSinceStartOfDay() / 1000);
    const QDate day = QDate::fromString(stored, Qt::ISODate);
    return day.isValid() ? valuetext::dateTimeText(day, 0) : valuetext::cutToMaxLength(stored);
}

} // namespace

SheetRows::SheetRows(QIODevice& entry, const SheetEntry& sheet, const CellContext& context,
                     std::function<bool(int)> wanted)
    : m_sheet(sheet), m_context(context), m_wanted(std::move(wanted)),
      m_xml(std::make_unique<XmlPart>(entry, sheet.part))
{
}

std::optional<SheetRow> SheetRows::fail(const QString& reason)
{
    m_error = reason;
    m_ended = true;
    return std::nullopt;
}

// Each path returns a text, and readCell dereferences the result without a test. A new path that
// returns nullopt would need a check there.
std::optional<QString> SheetRows::cellText(QStringView type, int style, const QString& value,
                                           const QString& inlineText)
{
    if (type == u"s") {
        // The value is a position in the shared string table, not the text itself. A value that is
        // no whole number gives an empty text.
        bool ok = false;
        const qint64 index = value.trimmed().toLongLong(&ok);
        return ok ? m_context.strings.text(index) : QString();
    }
    if (type == u"inlineStr")
        return valuetext::cutToMaxLength(decodeEscapes(inlineText));
    if (type == u"b") {
        const QString flag = value.trimmed();
        return biff::booleanText(flag == u"1" || flag == u"true");
    }
    if (type == u"e")
        return errorValueText(value.trimmed());
    if (type == u"d")
        return isoDateText(value.trimmed());
    if (type.isEmpty() || type == u"n") {
        // A cell without a type is a number. If its value does not parse as one, it falls through
        // and is shown as text.
        bool ok = false;
        const double number = value.trimmed().toDouble(&ok);
        if (ok)
            return m_context.styles.numberText(style, number, m_context.date1904);
    }
    return valuetext::cutToMaxLength(decodeEscapes(value)); // "str", a formula's text
}

// Reads the c element the reader stands on; a value of a wanted column goes into row.
bool SheetRows::readCell(SheetRow& row, int& lastColumn, bool& holdsValue)
{
    const QString reference = m_xml->attribute(u"r");
    // A cell without a reference follows the one before it: after column C (2) it is 3, and
    // lastColumn starts at -1, so the first cell of a row is 0. The range check below also catches
    // counting past the last column.
    const int column = reference.isEmpty() ? lastColumn + 1 : referencedColumn(reference);
    if (column < 0 || column >= kMaxColumns) {
        m_error =
            u"文件已损坏：工作表“%1”中有无效的单元格位置“%2”。"_s.arg(m_sheet.name, reference);
        return false;
    }
    lastColumn = column;
    const QString type = m_xml->attribute(u"t");
    const int style = m_xml->attribute(u"s").toInt();
    QString value;
    QString inlineText;
    bool hasValue = false;
    // The first end element seen here is taken as the end of the cell, so readText must use up
    // each child element together with its end tag.
    for (;;) {
        const auto token = m_xml->next();
        if (token == QXmlStreamReader::Invalid) {
            m_error = m_xml->error();
            return false;
        }
        if (token == QXmlStreamReader::EndElement)
            break;
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = m_xml->xml().name();
        QString* text = name == u"v" ? &value : name == u"is" ? &inlineText : nullptr;
        hasValue = hasValue || text;
        if (!m_xml->readText(text, kMaxStoredValueLength, u"rPh")) {
            m_error = m_xml->error();
            return false;
        }
    }
    if (!hasValue)
        return true;
    // Set before the column filter, so that next() still returns a row whose values all lie in
    // unwanted columns. A v or is element counts as a value even when it is empty.
    holdsValue = true;
    if (!m_wanted(column))
        return true;
    // A column given twice keeps its last value, as in an .xls sheet.
    row.values.insert(column, *cellText(type, style, value, inlineText));
    return true;
}

std::optional<SheetRow> SheetRows::next()
{
    while (!m_ended) {
        const auto token = m_xml->next();
        if (token == QXmlStreamReader::Invalid)
            return fail(m_xml->error());
        if (token == QXmlStreamReader::EndDocument) {
            m_ended = true;
            break;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = m_xml->xml().name();
        // These two are entered, as the rows lie inside them. Other elements apart from row are
        // skipped with all they contain.
        if (name == u"worksheet" || name == u"sheetData")
            continue;
        if (name == u"dimension") {
            const QString ref = m_xml->attribute(u"ref");
            // "A1:E9" leaves "E9", column 4, so 5 columns are declared. Without a colon indexOf
            // gives -1 and the whole text is used; an invalid reference gives -1 and adds nothing.
            const int last = referencedColumn(ref.sliced(ref.indexOf(u':') + 1));
            m_declaredColumns = std::max(m_declaredColumns, last + 1);
        }
        if (name != u"row") {
            if (!m_xml->readText(nullptr, 0))
                return fail(m_xml->error());
            continue;
        }
        const QString number = m_xml->attribute(u"r");
        bool ok = true;
        // A row without a number follows the last one, and the first such row is 0. ok stays true
        // in that case, as nothing is parsed.
        const int row = number.isEmpty() ? m_lastRow + 1 : number.toInt(&ok) - 1;
        if (!ok || row < 0 || row >= kMaxRows)
            return fail(u"文件已损坏：工作表“%1”中有无效的行号“%2”。"_s.arg(m_sheet.name, number));
        // Rows must strictly ascend, so a repeated number is refused too. xlsxRows relies on this
        // order when it fills the gaps between rows.
        if (row <= m_lastRow)
            return fail(u"文件已损坏：工作表中单元格的顺序不对。"_s);
        m_lastRow = row;
        SheetRow read{row, {}};
        int lastColumn = -1;
        bool holdsValue = false;
        for (;;) {
            const auto inner = m_xml->next();
            if (inner == QXmlStreamReader::Invalid)
                return fail(m_xml->error());
            if (inner == QXmlStreamReader::EndElement)
                break;
            if (inner != QXmlStreamReader::StartElement)
                continue;
            const bool cellRead = m_xml->xml().name() == u"c"
                                      ? readCell(read, lastColumn, holdsValue)
                                      : m_xml->readText(nullptr, 0);
            if (!cellRead)
                return fail(m_error.isEmpty() ? m_xml->error() : m_error);
        }
        // A row without a value is passed over, though m_lastRow has moved on, so numbering and
        // the order check still count it.
        if (holdsValue)
            return read;
    }
    return std::nullopt;
}

} // namespace lumacard::readers::xlsx
