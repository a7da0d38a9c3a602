#pragma once

#include <QObject>
#include <QString>
#include <QVector>
#include <functional>
#include <memory>

class EarlyStart;
class LoudnessMeter;
struct Loudness;
struct LoudnessKey;
class Output;
class SoundFontHost;
struct Lyrics;

// Plays one file at a time: a MIDI song on the synthesizer (FluidSynth with a General MIDI
// SoundFont, each loaded once and kept) or a WAV sound (libsndfile), through the system's sound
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
    // samples of the instruments the song chooses, load. A MIDI file of more than a megabyte
    // is read on a thread of its own, Loading meanwhile (length 0); should it turn out
    // unplayable, the state goes from Loading to Closed, with no finished().
    bool open(const QString &path, Kind kind);
    // Why the file opened last cannot be played ("" while it can, or may yet): set when open()
    // returns false, and when a song read on a thread of its own or waiting for its SoundFont
    // turns out unplayable (the state goes Closed); kept across close(), cleared by the next
    // open(). Each such reason is also logged as a warning under "lyrette.media" (medialog.h).
    QString lastError() const;
    // Starts loading a SoundFont in the background (`path` empty: the system's default),
    // before any song is opened, so that the first MIDI song plays sooner.
    void preloadSoundFont(const QString &path = QString());
    // The listener's SoundFont ("" for the system's default). A MIDI song plays on the first
    // of SoundFontCandidates() that can be read: one beside the song, this one, the system's.
    // A song that plays goes on at its place on the SoundFont it is now to play on as soon as
    // that has loaded, as after a seek (the window never waits for the load).
    void setSoundFont(const QString &path);
    QString soundFont() const;
    // The SoundFont the open MIDI song plays on (or waits for); "" when none.
    QString songSoundFont() const;
    // The last MIDI song opened found no SoundFont that could be read: none is installed, or
    // every one it could play on failed (each said by soundFontFailed()).
    bool lacksSoundFont() const;
    // Plays from the current place (from 0 after the end). Remembered while Loading and while
    // the output opens; does nothing when nothing is open. When no output can be opened the
    // state stays as it was and outputFailed() is emitted; each play() tries anew.
    void play();
    void pause();         // keeps the place and every sounding note: play() goes on from there
    void stop();          // back to 0
    void seek(qint64 ms); // a seek while paused stays paused at the new place
    void close();         // silent at once; no finished()

    QString fileName() const; // the file opened last, "" after close()
    // The words of the MIDI song open, read with it; empty ones for a WAV sound or nothing
    // open. Never null; a new song gives a new pointer.
    std::shared_ptr<const Lyrics> lyrics() const;
    // True while a long MIDI song opened last is still being read (the state is Loading):
    // the part of the open that runs after open() has returned.
    bool readingSong() const;
    State state() const;
    qint64 length() const;   // 0 when nothing is open
    qint64 position() const; // never above length()

    // False from outputLost() or outputFailed() until an output opens again (a play() tries);
    // true otherwise, also before the first output has opened. A controller that would walk
    // the list past songs that do not start holds back while it is false: they would not
    // start for want of sound, not for what they are.
    bool outputAvailable() const;

    // The listener's volume in percent, 0 to 100 (100: unit gain; the law is in gainstage.h).
    // 100 when the player is made. A change ramps in 20 ms.
    void setVolume(int percent);
    int volume() const;
    // Even loudness: each song plays at kTargetLufs (loudness.h), by its loudness as measured
    // in the background and kept in a cache; off when the player is made. A song not measured
    // yet starts at the gain most songs got and moves to its measured one (see loudnessGain).
    void setEvenLoudness(bool on);
    bool evenLoudness() const;
    // The gain the open song is being brought to: 1 with Even Loudness off.
    float loudnessGain() const;
    // Whether loudnessGain() comes from a measurement of the whole song (the cache's or a new
    // one), not from a guess or its first seconds.
    bool loudnessKnown() const;
    // Made when Even Loudness is first switched on; nullptr before.
    LoudnessMeter *loudnessMeter() const;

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
    // The SoundFont at `path` cannot be read (missing, not a SoundFont, cut short): the song
    // plays on the next one it may. Once for each file, until it is chosen again.
    void soundFontFailed(const QString &path);
    // loudnessGain() changed, by a measurement or a new song; `known` as loudnessKnown().
    void loudnessGainChanged(float gain, bool known);

private:
    struct Private;
    void setUp();
    // The first command takes over what the early start did; true when `opening` is the song
    // it has in hand, which is kept.
    bool settleEarlyStart(const QString &opening = QString());
    bool settleEarlyStartNow(const QString &opening = QString());
    void takeEarlySong();   // the song the first open() left getting ready becomes ours
    void earlyStartDone(); // the early start's thread has done what it could for it
    // The open song's loudness, looked up by the SoundFont it plays on; `sounded`: a song
    // sounded before it.
    void useSongLoudness(Kind kind, bool sounded);
    void openDevice(Kind kind);
    void useSequencer(std::unique_ptr<class Sequencer> sequencer);
    void dropRead();
    void songRead();
    void startPlaying();
    void startOutput();
    void outputEvent(quint64 serial, int event);
    void dropOutput();
    void outputNotOpened();
    void outputGone();
    void wakeOutput();
    void watchOutput();
    void soundFontFinished();
    // The first SoundFont of the open song's candidates that can be read, failures told;
    // `waiting` when that one is still loading. nullptr when there is none.
    SoundFontHost *pickSoundFont(bool *waiting);
    // The song, ready, goes on on the SoundFont it is now to play on once that is loaded.
    void switchSoundFont();
    void trimSoundFonts();
    // The open song's loudness follows the SoundFont it has come to play on.
    void followSongSoundFont();
    void songEnded(quint64 generation);
    void tellState(); // stateChanged() when the state is not the one told last
    // Brings the open song to its even-loudness gain in `rampFrames`, measuring it if need be.
    void applyLoudness(int rampFrames);
    void requestMeasurement();
    void loudnessMeasured(const LoudnessKey &key, const Loudness &loudness,
                          bool final);

    std::unique_ptr<Private> d;
};
