#pragma once

#include <QSlider>

// The volume slider: horizontal, 0 to 100 %, in steps of 5 % for the arrow keys and for each
// notch of the mouse wheel (a plain QSlider takes three steps a notch), 10 % for Page Up/Down.
class VolumeSlider : public QSlider
{
    Q_OBJECT
public:
    static constexpr int kStep = 5;

    explicit VolumeSlider(QWidget *parent = nullptr);

protected:
    void wheelEvent(QWheelEvent *event) override;

private:
    int m_wheelRest = 0; // eighths of a degree not yet a whole notch (smooth-scrolling pads)
};
