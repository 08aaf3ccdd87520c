#pragma once

class QPainter;
class QStyleOption;

namespace vesta::app {

// Draws a check box's square into the painter as the system's theme draws it on a screen of one
// pixel per pixel, whatever the scale of the screen the window is on: the theme keeps a picture
// of the square for each scale and would otherwise pick the screen's and shrink it. The state
// (ticked, hovered, pressed, disabled) is the option's. Answers false, having drawn nothing,
// where the system has no such theme, so the caller's style draws the square itself.
bool drawCheckBoxAtOnePixelPerPixel(const QStyleOption& option, QPainter& painter);

} // namespace vesta::app
