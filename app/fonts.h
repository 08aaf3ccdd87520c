#pragma once

#include <QFont>

namespace vesta::app {

// The two typefaces the window names. Where they are not installed, their metric twins stand in
// for them process-wide: a font is matched when it is first used, so this runs once, before the
// window is built (main() does, and so does every test program that builds one).
void installFontSubstitutions();
QFont timesFont(qreal points = 8.25, bool bold = false);
QFont sansFont();

} // namespace vesta::app
