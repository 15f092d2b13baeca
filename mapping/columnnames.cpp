/*
 * Turns a column number counted from 0 into a row-1 cell name of one or two letters.
 */
#include "mapping/columnnames.h"

using namespace Qt::StringLiterals;

namespace lumacard {

QString nextColumnCell(int n)
{
    if (n < 0 || n > 701)
        return {};
    QString cell;
    if (n < 26) {
        cell += QChar(65 + n);
    } else {
        // 26 gives 26 / 26 = 1 and 26 % 26 = 0, so "AA".
        cell += QChar(64 + n / 26);
        cell += QChar(65 + n % 26);
    }
    return cell + u"1"_s;
}

} // namespace lumacard
