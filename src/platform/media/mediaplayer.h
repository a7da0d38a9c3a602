#pragma once

#include <QObject>
#include <QString>
#include <QVector>
#include <functional>
#include <memory>

class EarlyStart;
class Output;

// Plays one file at a time: a MIDI song on the synthesizer (FluidSynth with the General MIDI
// SoundFont, loaded once and kept) or a WAV sound (libsndfile), through the system's sound
// server. It owns the transport, the output and the synthesizer host. Times are milliseconds.
// GUI thread only; the audio thread never touches this object.
//
// The sound output opens on a thread of its own, at the first open() (while the SoundFont
// loads) or at a play() when there is none; a play() waits for it in the state it was in
// (Stopped or Loading) and turns Playing once it is open. Nothing here ever waits for a
// sound server: an output that stops answering is let go, its thread left to end on its own.
class MediaPlayer : public QObject
{
    Q_OBJECT
public:
    enum class Kind { Midi, Wave };
    enum class State {
        Closed,  // nothing open (a file that could not be opened leaves it so)
        Loading, // opened; its instruments are still loading
        Stopped,
        Playing,
        Paused,
    };
    Q_ENUM(State)

    // Where sound goes: the system's sound server, or nowhere until a test pulls frames.
    enum class OutputKind { Real, Manual };

    explicit MediaPlayer(QObject *parent = nullptr);
    // Takes over what `early` started before there was an application object: its SoundFont,
    // its song and its output. Until the first command the player tells nothing of them
    // (Closed, no file); an open() of the song `early` has in hand keeps it as it is, sounding
    // or ready, and any other command lets it go.
    explicit MediaPlayer(std::unique_ptr<EarlyStart> early, QObject *parent = nullptr);
    ~MediaPlayer() override;

    // Closes what is open and opens `path` on the device for `kind`. False when the file cannot
    // be played: the state is Closed then. A MIDI song is Loading while the SoundFont, or the
    // samples of the instruments the song chooses, load.
    bool open(const QString &path, Kind kind);
    // Starts loading the SoundFont in the background, before any song is opened, so that the
    // first MIDI song plays sooner.
    void preloadSoundFont();
    // Plays from the current place (from 0 after the end). Remembered while Loading and while
    // the output opens; does nothing when nothing is open. When no output can be opened the
    // state stays as it was and outputFailed() is emitted; each play() tries anew.
    void play();
    void pause();         // keeps the place and every sounding note: play() goes on from there
    void stop();          // back to 0
    void seek(qint64 ms); // a seek while paused stays paused at the new place
    void close();         // silent at once; no finished()

    QString fileName() const; // the file opened last, "" after close()
    State state() const;
    qint64 length() const;   // 0 when nothing is open
    qint64 position() const; // never above length()

    // False from outputLost() or outputFailed() until an output opens again (a play() tries);
    // true otherwise, also before the first output has opened. A controller that would walk
    // the list past songs that do not start holds back while it is false: they would not
    // start for want of sound, not for what they are.
    bool outputAvailable() const;

    // positionChanged() every `ms` (0: none); 250 when the player is made.
    void setStatusInterval(int ms);
    int statusInterval() const;

    // Test seams. setDefaultOutput applies to players made afterwards.
    static void setDefaultOutput(OutputKind output);
    void setOutput(OutputKind output);
    OutputKind output() const;
    // Sound goes to outputs made by `factory` (empty: the system's sound server or card),
    // each run on a thread of its own (see audiooutput.h).
    using OutputFactory = std::function<std::shared_ptr<::Output>()>;
    void setOutputFactory(OutputFactory factory);
    // Manual output: renders `frames` stereo frames (interleaved L/R) at sampleRate().
    QVector<float> pullFrames(int frames);
    static int sampleRate();
    // Replaces the lookup of the system's General MIDI SoundFont (tests use a small one).
    static void setSoundFontPath(const QString &path);

signals:
    void stateChanged(MediaPlayer::State state);
    // The song played to its end: exactly once per song, never after close() or a new open().
    void finished();
    // Every status interval, also with nothing open (then 0).
    void positionChanged(qint64 ms);
    // The output stopped playing while a song played (the sound server went away or stopped
    // answering): the song is Stopped at the place its sound stopped, without finished().
    // Once for each output lost; the next play() opens a new one and goes on from there.
    void outputLost();
    // A play() found that no sound output could be opened (no sound server, no card, or one
    // that does not answer): the state stays as it was. Once for each such play().
    void outputFailed();

private:
    struct Private;
    void setUp();
    // The first command takes over what the early start did; true when `opening` is the song
    // it has in hand, which is kept.
    bool settleEarlyStart(const QString &opening = QString());
    bool settleEarlyStartNow(const QString &opening = QString());
    void takeEarlySong();   // the song the first open() left getting ready becomes ours
    void earlyStartDone(); // the early start's thread has done what it could for it
    void openDevice(Kind kind);
    void startPlaying();
    void startOutput();
    void outputEvent(quint64 serial, int event);
    void dropOutput();
    void outputNotOpened();
    void outputGone();
    void wakeOutput();
    void watchOutput();
    void soundFontFinished();
    void songEnded(quint64 generation);
    void tellState(); // stateChanged() when the state is not the one told last

    std::unique_ptr<Private> d;
};
