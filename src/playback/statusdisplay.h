#pragma once

#include <QObject>
#include <QString>

class MediaPlayer;
class PlaybackController;
class PlaylistModel;
class QLabel;
class QLineEdit;
class QSlider;

// The position and length fields, the slider and the total label: follows the player's status
// ticks, shows the between-songs countdown, and seeks when the user lets go of the slider.
// GUI thread only.
class StatusDisplay : public QObject
{
    Q_OBJECT
public:
    struct Widgets {
        QLineEdit *position = nullptr; // txtPosition
        QLineEdit *length = nullptr;   // txtLength
        QSlider *slider = nullptr;     // sld1, 0..50
        QLabel *total = nullptr;       // lblTotal
    };

    StatusDisplay(MediaPlayer &player, PlaybackController &controller, PlaylistModel &model,
                  const Widgets &widgets, QObject *parent = nullptr);

    // Every status tick: position and length (ms, six characters), the slider on 0..50 unless
    // the user holds it, and "Total: " with the number of entries.
    void update();
    // The user took hold of the slider: playback stops moving it.
    void sliderPressed();
    // The user let go: play on from the place the slider shows.
    void sliderReleased();
    // Fields emptied (New): the next status tick writes the length again.
    void clear();

    bool sliderFollows() const { return m_sliderFollows; }

    // The slider value (0..50) for `position` in a song of `length` ms; 0 without a length.
    static int sliderValue(qint64 position, qint64 length);

private:
    void showCountdown(int secondsLeft);
    void endCountdown();

    MediaPlayer &m_player;
    PlaybackController &m_controller;
    PlaylistModel &m_model;
    Widgets m_widgets;
    bool m_sliderFollows = true;
    QString m_shownLength;
    int m_shownSlider = 0;
    int m_shownTotal = 0;
};
