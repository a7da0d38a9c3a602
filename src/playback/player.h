#pragma once

#include <QObject>

class MainForm;

// Plays whatever entry is selected: the selection handler of lstFiles and PlayItem with its
// start-up watch. GUI thread only.
class Player : public QObject
{
    Q_OBJECT
public:
    explicit Player(MainForm &form, QObject *parent = nullptr);

    // The reaction to every selection change: plays the selected entry unless it is the one
    // already playing, then rewrites the resume file.
    void SelectionHandler();

    // Opens and starts entry `index` (a valid index) and watches up to five ticks for it to
    // reach playing. Events run during the watch, so selections made then start nested plays;
    // all of them share BadFileTicks and tmrBadFile.
    void PlayItem(int index);

    // tmrBadFile's tick.
    void tmrBadFileTimer();

    // The device that plays `path`: "waveaudio" for a name holding ".WAV" in any case, else
    // "sequencer".
    static QString deviceFor(const QString &path);

private:
    // Keeps the selection at most eight rows below the topmost visible row.
    void followSelection(int index);
    // Lets events run until the media control's mode changes or tmrBadFile ticks; false when
    // the event loop no longer runs (the program is quitting).
    bool waitForModeOrTick();
    // A failed start after the first one: go on with the next entry, unless every entry of the
    // list has just failed in one chain of skips.
    void skipFailedEntry();

    MainForm &m_form;
    // Failed starts in the chain of skips now running.
    int m_failedInChain = 0;
    // Skips nested in one another now; each nests one PlayItem with its watch.
    int m_skipDepth = 0;
    // A skip left to the skip below: the chain went deep enough.
    bool m_skipPending = false;
};
