#pragma once

#include <QObject>

class MainForm;

// Turns the media control's status events into the position and length fields, the slider and
// the total label; seeks when the user lets go of the slider. GUI thread only.
class StatusDisplay : public QObject
{
    Q_OBJECT
public:
    explicit StatusDisplay(MainForm &form, QObject *parent = nullptr);

    // Every UpdateInterval ms: position and length (ms, six characters), the slider on 0..50
    // unless the user holds it, and "Total: " with the number of entries.
    void OnStatusUpdate();
    // The user took hold of the slider: playback stops moving it.
    void SliderPress();
    // The user let go: play on from the place the slider shows.
    void SliderRelease();

    // The slider value (0..50) for `position` in a song of `length` ms; 0 without a length.
    static int SliderValue(qint64 position, qint64 length);

private:
    MainForm &m_form;
};
