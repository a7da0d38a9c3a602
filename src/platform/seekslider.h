#pragma once

#include <QSlider>

// The progress slider: a horizontal QSlider on which a left click anywhere on the groove moves
// the handle there and takes hold of it, as a press on the handle does. So every left click
// raises sliderPressed and, when the button goes up, sliderReleased, and a plain click seeks
// like a drag. (A plain QSlider pages by ten on a groove click and raises neither signal.)
class SeekSlider : public QSlider
{
    Q_OBJECT
public:
    explicit SeekSlider(QWidget *parent = nullptr);
};
