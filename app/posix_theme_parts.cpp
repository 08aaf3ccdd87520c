#include "app/theme_parts.h"

namespace vesta::app {

// The styles here draw their squares with the painter alone, already at the picture's own scale.
bool drawCheckBoxAtOnePixelPerPixel(const QStyleOption&, QPainter&) {
    return false;
}

} // namespace vesta::app
