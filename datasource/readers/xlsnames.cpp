#include "datasource/readers/xlsnames.h"

#include "datasource/columnletters.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace lumacard::readers {

namespace {

constexpr int kLastColumn = columnNumber(u"XFD");
constexpr int kLastRow = 1048576;

bool readsAsCellReference(const QString& name)
{
    // Seven digits at most keep toInt in range; a match past the sheet's edge, such as XFE1, is no
    // reference.
    static const QRegularExpression a1(u"^([A-Za-z]{1,3})([0-9]{1,7})$"_s);
    if (const auto m = a1.match(name); m.hasMatch()) {
        const int row = m.captured(2).toInt();
        return columnNumber(m.capturedView(1)) <= kLastColumn && row >= 1 && row <= kLastRow;
    }
    static const QRegularExpression r1c1(u"^(R[0-9]*)?(C[0-9]*)?$"_s,
                                         QRegularExpression::CaseInsensitiveOption);
    return r1c1.match(name).hasMatch();
}

} // namespace

bool xlsSheetNameNeedsQuotes(const QString& sheetName)
{
    const QList<uint> chars = sheetName.toUcs4();
    if (chars.isEmpty() || QChar::isDigit(chars.front()))
        return true;
    for (uint c : chars) {
        if (!QChar::isLetterOrNumber(c) && !QChar::isMark(c) && c != uint(u'_'))
            return true;
    }
    return readsAsCellReference(sheetName);
}

QString xlsTableName(const QString& sheetName)
{
    QString name = sheetName;
    name.replace(u'!', u'$');
    if (!xlsSheetNameNeedsQuotes(sheetName))
        return name + u'$';
    // Doubling comes before the outer quotes are added, so those stay single: "Bob's!" becomes
    // "'Bob''s$$'".
    name.replace(u"'"_s, u"''"_s);
    return u'\'' + name + u"$'"_s;
}

} // namespace lumacard::readers
