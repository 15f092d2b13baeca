#include "settings/text.h"

namespace lumacard {

namespace {
bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\u3000';
}
} // namespace

QString trimBlanks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    if (begin == 0 && end == text.size())
        return text;
    return text.sliced(begin, end - begin);
}

} // namespace lumacard
