/*
 * Converts between twips and pixels at the primary screen's DPI, read afresh on each call, and
 * widens controls whose content needs more room.
 */
#include "platform/twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

double Twips::dpi()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInch() : 96.0;
}

// Rounds to the nearest pixel: at 96 DPI, 100 twips give 7 pixels, which convert back to 105.
int Twips::toPixels(int twips) { return int(std::lround(twips * dpi() / 1440.0)); }

int Twips::fromPixels(int pixels) { return int(std::lround(pixels * 1440.0 / dpi())); }

QRect Twips::rect(int left, int top, int width, int height)
{
    return QRect(toPixels(left), toPixels(top), toPixels(width), toPixels(height));
}

void Twips::fitCaption(QWidget *control, bool growLeft)
{
    const int room = growLeft ? control->x() + control->width()
                              : control->parentWidget()->width() - control->x();
    const int wanted = qMin(control->sizeHint().width(), room);
    if (wanted <= control->width())
        return;
    // Keeps the right edge in place: x 100, width 40 and wanted 60 give x 80. Must precede the
    // resize, which changes width().
    if (growLeft)
        control->move(control->x() + control->width() - wanted, control->y());
    control->resize(wanted, control->height());
}
