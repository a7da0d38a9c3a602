#pragma once

#include "app/frmlyrette.h"
#include "support/mediasupport.h"

#include <QList>
#include <QString>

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
