#pragma once

#include <QRect>

// Screen positions and sizes of the forms are designed in twips, 1440 per inch; they are laid out
// in pixels with the screen's logical DPI (15 twips per pixel at 96 DPI).
namespace Twips {

// Logical pixels per inch of the primary screen (96 when there is none).
double dpi();

int toPixels(int twips);
int fromPixels(int pixels);

// A rectangle given as left, top, width, height in twips.
QRect rect(int left, int top, int width, int height);

} // namespace Twips
