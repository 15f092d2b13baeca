#include "app/formfonts.h"

#include <QStringList>

using namespace Qt::StringLiterals;

namespace lumacard {

QFont formFont(int pixels, bool bold)
{
    QFont font;
    // The bitmap strikes of the "Sharp" face keep small captions crisp.
    font.setFamilies(QStringList{u"宋体"_s, u"SimSun"_s, u"NSimSun"_s, u"WenQuanYi Zen Hei Sharp"_s,
                                 u"Noto Serif CJK SC"_s, u"Noto Sans CJK SC"_s});
#ifndef Q_OS_WIN
    // Hinting the CJK outlines costs FreeType milliseconds of the window's first paint, for
    // a difference hardly seen at these sizes. Windows keeps its own rendering of SimSun.
    font.setHintingPreference(QFont::PreferNoHinting);
#endif
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

} // namespace lumacard
