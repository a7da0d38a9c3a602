#pragma once

#include <QObject>

// The listener's volume, 0 to 100 %, held apart from the slider that shows it: the window binds
// sldVolume to it, MPRIS reads and sets it, and the player and the preferences follow it.
// GUI thread only.
class Volume : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    int percent() const { return m_percent; }
    // Kept within 0 to 100; changed() follows when the volume moves.
    void setPercent(int percent);

signals:
    void changed(int percent);

private:
    int m_percent = 100;
};
