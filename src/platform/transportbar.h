#pragma once

#include "media/mediaplayer.h"

#include <QFrame>

class QToolButton;

// mmc1: the Play, Pause and Stop buttons. Passive: it shows the player's state (which buttons
// can be pressed) and says which one was clicked; it never acts on the player itself.
class TransportBar : public QFrame
{
    Q_OBJECT
public:
    explicit TransportBar(QWidget *parent = nullptr);

    // Play with something stopped, paused or loading; Pause while playing; Stop while playing
    // or paused.
    void setState(MediaPlayer::State state);

    QToolButton *playButton() const { return m_play; }
    QToolButton *pauseButton() const { return m_pause; }
    QToolButton *stopButton() const { return m_stop; }

signals:
    void playClicked();
    void pauseClicked();
    void stopClicked();

private:
    QToolButton *m_play;
    QToolButton *m_pause;
    QToolButton *m_stop;
};
