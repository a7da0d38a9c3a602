#pragma once

#include "media/mediaplayer.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <QString>
#include <QTimer>

class PlaylistModel;
class Prompter;
class QWidget;

// What plays, and what plays next. The playlist's selected row is the player's cursor: every
// selection (PlaylistModel::selected) plays its entry unless that entry is already playing.
// A start is watched for five ticks; an entry that does not start is reported once after
// start-up and skipped afterwards. When a song ends, the between-songs countdown runs and the
// next entry is selected: the following one, a random one, or the first again under Continuous
// Play. Every wait is a timer: nothing here runs an event loop of its own. GUI thread only.
class PlaybackController : public QObject
{
    Q_OBJECT
public:
    enum class State {
        Idle,         // nothing plays: stopped, ended, closed or given up
        Starting,     // an entry was opened and is watched until it plays
        Playing,
        Paused,
        CountingDown, // between two songs
    };
    Q_ENUM(State)

    PlaybackController(PlaylistModel &model, MediaPlayer &player, Prompter &prompter,
                       QObject *parent = nullptr);

    // The window that message boxes belong to.
    void setMessageParent(QWidget *parent) { m_messageParent = parent; }

    State state() const { return m_state; }
    // No start has been watched to its end since start-up (firstStartSettled comes later).
    bool firstStartPending() const { return m_firstPlay; }
    QString caption() const { return m_caption; }
    // The file of the song the caption names, also once it stopped, ended or failed to start;
    // "" while the caption is the program's name.
    QString captionFile() const { return m_captionFile; }
    // Songs that played to their end since start-up.
    int songsPlayed() const { return m_songsPlayed; }

    // The play options, as the window's boxes and delay field hold them.
    void setRandom(bool on) { m_random = on; }
    void setContinuous(bool on) { m_continuous = on; }
    void setDelaySeconds(int seconds) { m_delaySeconds = seconds; }

    // Opens and starts entry `row` (a valid row) and watches it for five ticks.
    void playItem(int row);
    // Selects the next song by the play options; `withDelay` runs the countdown first.
    void playNext(bool withDelay);
    void next() { playNext(false); }
    // The entry before the selected one; never wraps.
    void previous();

    // The transport's buttons. Play resumes a paused song where it stopped.
    void play();
    void pause();
    void stop();
    // Plays on from `ms` (the slider let go, MPRIS); sought() follows.
    void seekAndPlay(qint64 ms);

    // Closes the song and forgets it (New): nothing plays, the caption is the program's name.
    void closeSong();
    // The window is going: nothing is selected, played, shown or written any more.
    void shutdown();
    bool isShutDown() const { return m_shutDown; }

    // The device for `path`: WAV for a name that holds ".WAV" in any case, else MIDI.
    static MediaPlayer::Kind kindFor(const QString &path);
    // Index for Random Play among `count` entries (count > 0), never `current` when count >= 2.
    // Reseeds from the clock on every call.
    static int randomIndex(int count, int current);
    // What is said when the SoundFont at `path` cannot be used, with why as the file shows it.
    static QString soundFontFailedMessage(const QString &path);
    // Ticks a file may take to reach playing before it counts as unplayable.
    static constexpr int kStartTicks = 5;

signals:
    void stateChanged(PlaybackController::State state);
    // The window's caption: the playing song's title, or the program's name.
    void captionChanged(const QString &caption);
    // The countdown shows `secondsLeft` (from the delay down to 0) ...
    void countdownChanged(int secondsLeft);
    // ... and is over: the position fields are the status display's again.
    void countdownFinished();
    void songsPlayedChanged(int count);
    // The position moved other than by playing: seekAndPlay() went through.
    void sought();
    // A selection was handled (its entry plays, or already did): the resume file follows it.
    void selectionHandled(int row);
    // The first start since start-up was watched to its end: it plays, or it failed and was
    // reported (after the message box was answered).
    void firstStartSettled();

private:
    enum class After { Random, Following, First };

    void onSelected(int row);
    void onPlayerState(MediaPlayer::State state);
    void onFinished();
    void onWatchTick();
    void onCountdownTick();
    void started();
    void gaveUp();
    void skipFailedEntry();
    // No sound output opens: nothing is skipped, and it is said once.
    void noOutput();
    void onOutputFailed();
    void onOutputLost();
    void onSoundFontFailed(const QString &path);
    void abandonStart();
    void warn(const QString &text); // a message box with the Warning icon
    // True when the countdown started; the selection follows when it ends.
    bool startCountdown(After after);
    void endCountdown(bool selectNext);
    void selectAfter(After after);
    void setState(State state);
    void setCaption(const QString &caption);

    PlaylistModel &m_model;
    MediaPlayer &m_player;
    Prompter &m_prompter;
    QPointer<QWidget> m_messageParent;

    State m_state = State::Idle;
    QString m_caption;
    QString m_captionFile;
    bool m_random = false;
    bool m_continuous = false;
    int m_delaySeconds = 0;
    int m_songsPlayed = 0;
    bool m_shutDown = false;

    // The start-up watch.
    QTimer m_watch;
    int m_watchTicks = 0;
    bool m_firstPlay = true; // no start has been watched to its end since start-up
    // Said already since the last song that played: that no output opens, that it went away.
    bool m_toldNoOutput = false;
    bool m_toldOutputLost = false;
    bool m_toldNoSoundFont = false; // once a run: no MIDI song finds a SoundFont
    // Failed starts in the chain of skips now running; a selection of anyone else's ends it.
    int m_failedInChain = 0;
    bool m_skipping = false;
    quint64 m_playGeneration = 0; // one more for every playItem: a stale skip does nothing
    quint64 m_outputFailedAt = 0; // the play during which no output could be opened

    // The between-songs countdown.
    QTimer m_countdown;
    int m_secondsLeft = 0;
    After m_after = After::Following;
};
