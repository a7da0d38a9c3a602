#pragma once

#include <QObject>

class MainForm;

// What plays next: PlayNextItem, the between-songs countdown, the completion handler, Next and
// Prev, the delay spinner and the pause-resume click. Selecting an entry is all it does to start
// a song: the selection handler plays it. GUI thread only.
class Sequencing : public QObject
{
    Q_OBJECT
public:
    explicit Sequencing(MainForm &form, QObject *parent = nullptr);

    // Selects the next song: a random entry under Random Play (never the current one when there
    // are two or more), else the following entry, else the first one under Continuous Play, else
    // nothing. `doDelay` runs the between-songs countdown first.
    void PlayNextItem(bool doDelay);

    // The between-songs countdown: txtDelay seconds (ticks), shown in txtPosition ("Delay") and
    // txtLength; ends early at its next check once a song plays. Events run during each tick.
    void delay();

    // The media control's completion: a song that played to its end counts and the next follows.
    void OnDone(int notifyCode);
    void cmdNextClick();
    void cmdPrevClick();
    void SpinUp();
    void SpinDown();
    // The Play button of mmc1: resumes a paused song from where it stopped.
    void OnPlayClick(bool &cancel);
    void chkRandomClick();
    void chkContinuousClick();

    // Index for Random Play among `count` entries (count > 0), never `current` when count >= 2.
    // Reseeds from the clock on every call.
    static int RandomIndex(int count, int current);

private:
    MainForm &m_form;
};
