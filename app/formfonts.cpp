#include "app/formfonts.h"

#include <QFontDatabase>

using namespace Qt::StringLiterals;

namespace lumacard {

QStringList installedFamilies(const QStringList& families)
{
#ifdef Q_OS_WIN
    // Windows has 宋体, and its font matching costs nothing for a face it lacks.
    return families;
#else
    // For each face of a font's list that is not installed, Qt asks fontconfig for its
    // substitutes (a sort of every installed face), at each size and script, before it tries
    // the next face: milliseconds of the window's first paint, for the same face in the end.
    const QStringList installed = QFontDatabase::families();
    QStringList found;
    for (const QString& family : families) {
        if (installed.contains(family, Qt::CaseInsensitive))
            found << family;
    }
    return found.isEmpty() ? families : found;
#endif
}

QFont formFont(int pixels, bool bold)
{
    // The bitmap strikes of the "Sharp" face keep small captions crisp.
    static const QStringList families =
        installedFamilies({u"宋体"_s, u"SimSun"_s, u"NSimSun"_s, u"WenQuanYi Zen Hei Sharp"_s,
                           u"Noto Serif CJK SC"_s, u"Noto Sans CJK SC"_s});
    QFont font;
    font.setFamilies(families);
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
