#pragma once

#include <QFont>

namespace vesta::app {

// The two typefaces the window names, Times New Roman and MS Sans Serif (on Windows, MS Sans
// Serif's outline twin). Where they are not installed, faces of the same metrics stand in for
// them process-wide: a font is matched when it is first used, so this runs once, before the
// window is built (main() does, and so does every test program that builds one).
void installFontSubstitutions();
QFont timesFont(qreal points = 8.25, bool bold = false);
QFont sansFont();

} // namespace vesta::app
