#pragma once

#include <QObject>

class MainForm;

// Turns the media control's status events into the position and length fields, the slider and
// the total label; seeks when the user lets go of the slider.
class StatusDisplay : public QObject
{
    Q_OBJECT
public:
    explicit StatusDisplay(MainForm &form, QObject *parent = nullptr);

    void OnStatusUpdate();
    void SliderPress();
    void SliderRelease();

private:
    MainForm &m_form;
};
