#include "app/fonts.h"

namespace vesta::app {

namespace {

// The face the window's sans-serif controls name, as it is asked for here. On Windows the face
// of that name is a bitmap font of a few fixed sizes: on a scaled screen Qt would take the
// nearest size it has (or Arial from 19 pixels up), and the captions would no longer keep their
// width. Its outline twin, Microsoft Sans Serif, has its metrics and scales with the screen.
#ifdef _WIN32
constexpr auto kSansFamily = "Microsoft Sans Serif";
#else
constexpr auto kSansFamily = "MS Sans Serif";
#endif

} // namespace

void installFontSubstitutions() {
    // Liberation's faces share the metrics of the Windows ones, so texts keep their width and
    // the window keeps its layout where the originals are missing.
    QFont::insertSubstitution(QStringLiteral("Times New Roman"),
                              QStringLiteral("Liberation Serif"));
#ifdef _WIN32
    // Where Microsoft Sans Serif is missing (Wine has none), Tahoma, Windows' other dialog face
    // of the same design. Not Liberation Sans: Wine draws it at 8.25 points without its capital
    // I, so "SALVA GRAFICO" would read "SALVAGRAF CO".
    QFont::insertSubstitution(QString::fromLatin1(kSansFamily), QStringLiteral("Tahoma"));
#else
    QFont::insertSubstitution(QString::fromLatin1(kSansFamily), QStringLiteral("Liberation Sans"));
#endif
}

QFont timesFont(qreal points, bool bold) {
    QFont font(QStringLiteral("Times New Roman"));
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

QFont sansFont() {
    QFont font(QString::fromLatin1(kSansFamily));
    font.setPointSizeF(8.25);
    return font;
}

} // namespace vesta::app
