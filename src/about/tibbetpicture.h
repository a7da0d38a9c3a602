#pragma once

#include <QPixmap>
#include <QSize>

// Tibbet, the cat of the About box, drawn by the program itself on the box's grey: a grey tabby
// sitting beside a quaver. `size` in device-independent pixels; drawn sharp for `devicePixelRatio`.
QPixmap TibbetPicture(const QSize &size, qreal devicePixelRatio = 1.0);
