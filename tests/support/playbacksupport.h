#pragma once

#include "app/frmlyrette.h"

#include <QList>
#include <QString>

class MediaControl;

// The main window, counting how often the resume file would be rewritten.
class CountingWindow : public frmLyrette
{
public:
    void ResumeUpdate() override
    {
        ++resumeUpdates;
        frmLyrette::ResumeUpdate();
    }
    int resumeUpdates = 0;
};

// Also records the selection index every time the selection handler runs, which is when the
// selected entry is played.
class RecordingWindow : public CountingWindow
{
public:
    void SelectionHandler() override
    {
        handled << ListIndex();
        CountingWindow::SelectionHandler();
    }
    QList<int> handled;
};

// Writes a 16-bit stereo WAV file of `ms` milliseconds (a quiet tone) at the media control's
// sample rate; false on failure.
bool writeWav(const QString &path, int ms);

// Renders the song on the manual output until it raises its completion and that has been
// handled (the handler may start the next song). False when it did not end within `maxMs` of
// song time.
bool playToEnd(MediaControl *mmc1, int maxMs = 60000);

// Renders `ms` milliseconds of the song on the manual output and lets events run.
void pullMs(MediaControl *mmc1, int ms);
