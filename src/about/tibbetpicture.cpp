/*
 * Paints a cat and a music note in code and returns them as a pixmap. TibbetPicture sets up a
 * painter that maps the 85 x 119 grid onto the wanted size, then passes it to the four draw
 * functions, which work in grid units only. Their order is the stacking order: a later shape
 * covers an earlier one where they overlap. The painter keeps its pen and brush from one function
 * to the next, so each function sets its own before it draws.
 */
#include "about/tibbetpicture.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// Drawn on a design grid of 85 x 119 units, the picture box's size at 96 DPI.
constexpr qreal kDesignWidth = 85.0;
constexpr qreal kDesignHeight = 119.0;

// The same grey that frmAbout gives the picture label's background, so the pixmap shows no edge
// against it.
const QColor kBoxGrey(0xC0, 0xC0, 0xC0);
const QColor kFur(0x8a, 0x7b, 0x6c);
const QColor kFurLight(0xc9, 0xbc, 0xa8);
const QColor kStripe(0x4e, 0x43, 0x3a);
const QColor kPink(0xe8, 0x9a, 0xa6);
const QColor kEye(0x8c, 0xc8, 0x4b);

void drawTail(QPainter &p)
{
    QPainterPath tail(QPointF(58, 104));
    tail.cubicTo(QPointF(80, 104), QPointF(82, 80), QPointF(70, 70));
    p.setPen(QPen(kFur, 7, Qt::SolidLine, Qt::RoundCap));
    // A path is filled as if closed, so a brush left on here would fill the tail's bend.
    p.setBrush(Qt::NoBrush);
    p.drawPath(tail);
    p.setPen(QPen(kStripe, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(74, 96), QPointF(79, 94));
    p.drawLine(QPointF(77, 84), QPointF(82, 85));
}

void drawBody(QPainter &p)
{
    p.setPen(QPen(kStripe, 1));
    p.setBrush(kFur);
    p.drawEllipse(QPointF(40, 82), 23, 27);
    p.setBrush(kFurLight); // the chest
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(40, 80), 11, 18);
    p.setPen(QPen(kStripe, 2, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 3; ++i) {
        const qreal y = 70 + i * 10;
        // Angles are in sixteenths of a degree, counter-clockwise from three o'clock. This arc
        // runs from 90 to 190 degrees and its partner from -10 to 90, mirrored about x = 40.
        p.drawArc(QRectF(18, y, 12, 10), 90 * 16, 100 * 16);
        p.drawArc(QRectF(50, y, 12, 10), -10 * 16, 100 * 16);
    }
    p.setPen(QPen(kStripe, 1));
    p.setBrush(kFurLight); // front paws
    p.drawEllipse(QPointF(32, 107), 7, 4.5);
    p.drawEllipse(QPointF(48, 107), 7, 4.5);
}

void drawHead(QPainter &p)
{
    p.setPen(QPen(kStripe, 1));
    p.setBrush(kFur);
    // The ears come before the head, whose ellipse then hides their lower corners.
    const QPointF leftEar[] = {{22, 40}, {21, 16}, {37, 30}};
    const QPointF rightEar[] = {{58, 40}, {59, 16}, {43, 30}};
    p.drawPolygon(leftEar, 3);
    p.drawPolygon(rightEar, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(kPink);
    const QPointF leftInner[] = {{25, 34}, {24, 22}, {33, 30}};
    const QPointF rightInner[] = {{55, 34}, {56, 22}, {47, 30}};
    p.drawPolygon(leftInner, 3);
    p.drawPolygon(rightInner, 3);

    p.setPen(QPen(kStripe, 1));
    p.setBrush(kFur);
    p.drawEllipse(QPointF(40, 44), 20, 16);
    p.setPen(QPen(kStripe, 2, Qt::SolidLine, Qt::RoundCap)); // the tabby's forehead
    p.drawLine(QPointF(36, 30), QPointF(37, 36));
    p.drawLine(QPointF(40, 29), QPointF(40, 36));
    p.drawLine(QPointF(44, 30), QPointF(43, 36));

    p.setPen(QPen(kStripe, 1));
    p.setBrush(kEye);
    p.drawEllipse(QPointF(32, 43), 4.5, 3.5);
    p.drawEllipse(QPointF(48, 43), 4.5, 3.5);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawEllipse(QPointF(32, 43), 1.2, 3.2);
    p.drawEllipse(QPointF(48, 43), 1.2, 3.2);

    p.setBrush(kPink);
    const QPointF nose[] = {{37.5, 49}, {42.5, 49}, {40, 52}};
    p.drawPolygon(nose, 3);
    p.setPen(QPen(kStripe, 1));
    p.setBrush(Qt::NoBrush);
    // Each arc is the lower half of its circle; the two meet at x = 40, just below the nose.
    p.drawArc(QRectF(35, 50, 5, 5), 180 * 16, 180 * 16);
    p.drawArc(QRectF(40, 50, 5, 5), 180 * 16, 180 * 16);

    p.setPen(QPen(QColor(0xf4, 0xf0, 0xe8), 0.8));
    for (int i = -1; i <= 1; ++i) {
        // The whiskers fan out: they start 1 unit apart and end 4 apart, at y = 44, 48 and 52.
        p.drawLine(QPointF(30, 51 + i), QPointF(14, 48 + 4 * i));
        p.drawLine(QPointF(50, 51 + i), QPointF(66, 48 + 4 * i));
    }
}

void drawQuaver(QPainter &p)
{
    p.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(74, 30), QPointF(74, 8));
    QPainterPath flag(QPointF(74, 8));
    flag.cubicTo(QPointF(75, 14), QPointF(82, 15), QPointF(79, 24));
    p.setPen(QPen(Qt::black, 2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(flag);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.save();
    // The ellipse is drawn around the origin so that it tilts about its own centre; the negative
    // angle lifts its right end to the stem.
    p.translate(70.5, 31);
    p.rotate(-25);
    p.drawEllipse(QPointF(0, 0), 4.5, 3.2);
    p.restore();
}

} // namespace

QPixmap TibbetPicture(const QSize &size, qreal devicePixelRatio)
{
    // The pixmap holds real pixels: 85 x 119 at a ratio of 2 makes 170 x 238. Once the ratio is
    // set on it, the painter still counts in 85 x 119, so the ratio must not go into the scale
    // below.
    QPixmap pixmap(size * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(kBoxGrey);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size.width() / kDesignWidth, size.height() / kDesignHeight);
    drawTail(p);
    drawBody(p);
    drawHead(p);
    drawQuaver(p);
    return pixmap;
}
