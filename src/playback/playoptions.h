#pragma once

#include <QObject>

// Random Play and Continuous Play, held apart from the boxes that show them: the window binds
// chkRandom and chkContinuous to it, MPRIS reads and sets it as Shuffle and LoopStatus, and the
// controller and the resume file follow it. GUI thread only.
class PlayOptions : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    bool random() const { return m_random; }
    bool continuous() const { return m_continuous; }

    // Any change, the program's own too (the resume file's, New's): changed() follows.
    void setRandom(bool on);
    void setContinuous(bool on);
    // The listener's choice from outside the window's boxes: set as above, then chosen(), as a
    // click on the box would be, so that the resume file is rewritten. Nothing when unchanged.
    void chooseRandom(bool on);
    void chooseContinuous(bool on);

signals:
    void changed();
    void chosen();

private:
    bool m_random = false;
    bool m_continuous = false;
};
