#include "core/reports/persianfont.h"

#include <QFontDatabase>

using namespace Qt::StringLiterals;

namespace PersianFont {

const QStringList &families()
{
    // Noto Sans Arabic UI: the glyphs of Noto Sans Arabic with the line height of a
    // UI font, a third less, which keeps table rows and screen controls compact.
    static const QStringList list = {u"Noto Sans Arabic UI"_s, u"Vazirmatn"_s, u"Tahoma"_s, u"Nazli"_s,
                                     u"DejaVu Sans"_s};
    return list;
}

QFont forScreens(const QFont &base, const QStringList &wanted)
{
    QStringList installed;
    for (const QString &family : wanted) {
        if (QFontDatabase::hasFamily(family))
            installed << family;
    }
    if (installed.isEmpty())
        return base;
    QFont font = base;
    for (const QString &family : base.families().isEmpty() ? QStringList{base.family()} : base.families()) {
        if (!installed.contains(family))
            installed << family;
    }
    font.setFamilies(installed);
    return font;
}

} // namespace PersianFont
