#include "app/fonts.h"

namespace vesta::app {

void installFontSubstitutions() {
    // Liberation's faces share the metrics of the Windows ones, so texts keep their width and
    // the window keeps its layout where the originals are missing.
    QFont::insertSubstitution(QStringLiteral("Times New Roman"),
                              QStringLiteral("Liberation Serif"));
    QFont::insertSubstitution(QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"));
}

QFont timesFont(qreal points, bool bold) {
    QFont font(QStringLiteral("Times New Roman"));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

QFont sansFont() {
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(8.25);
    return font;
}

} // namespace vesta::app
