/*
 * A slider from 0 to 100 that turns wheel movement into whole steps of kStep.
 */
#include "platform/volumeslider.h"

#include <QWheelEvent>

VolumeSlider::VolumeSlider(QWidget *parent) : QSlider(Qt::Horizontal, parent)
{
    setRange(0, 100);
    setSingleStep(kStep);
    setPageStep(2 * kStep);
    setFocusPolicy(Qt::StrongFocus);
}

void VolumeSlider::wheelEvent(QWheelEvent *event)
{
    // Up or right is louder; a notch is 120 eighths of a degree.
    const QPoint delta = event->angleDelta();
    // Part notches carry over to later events: from a rest of 0, three deltas of 50 make one notch
    // and leave 30.
    m_wheelRest += std::abs(delta.y()) >= std::abs(delta.x()) ? delta.y() : -delta.x();
    const int notches = m_wheelRest / 120;
    m_wheelRest -= notches * 120;
    if (event->inverted())
        setValue(value() - notches * kStep);
    else
        setValue(value() + notches * kStep);
    event->accept();
}
