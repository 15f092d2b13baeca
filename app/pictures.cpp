#include "app/pictures.h"

using namespace Qt::StringLiterals;

namespace lumacard {

QPixmap formPicture(const QString& fileName)
{
    return QPixmap(u":/pictures/"_s + fileName);
}

} // namespace lumacard
