#pragma once

#include <QLatin1String>
#include <QRect>
#include <QWidget>

// Screen positions and sizes of the forms are designed in twips, 1440 per inch; they are laid out
// in pixels with the screen's logical DPI (15 twips per pixel at 96 DPI).
namespace Twips {

// Logical pixels per inch of the primary screen (96 when there is none).
double dpi();

int toPixels(int twips);
int fromPixels(int pixels);

// A rectangle given as left, top, width, height in twips.
QRect rect(int left, int top, int width, int height);

// Names `control` (its object name) and places it at left, top, width, height in twips.
template <typename T>
T *place(T *control, const char *name, int left, int top, int width, int height)
{
    control->setObjectName(QLatin1String(name));
    control->setGeometry(rect(left, top, width, height));
    return control;
}

// The forms were designed for the classic 8 pt system font; where this system's font needs more
// room, a caption grows (to the right, or to the left where a control follows it closely)
// instead of being cut, never past its parent. Places and heights stay as designed.
void fitCaption(QWidget *control, bool growLeft = false);

} // namespace Twips
