#pragma once

#include "media/checkpoints.h"
#include "media/device.h"
#include "media/lyrics.h"
#include "media/midifile.h"
#include "media/soundfonthost.h"

#include <QHash>
#include <QString>
#include <memory>

// The "sequencer" device: a MIDI file played on a synthesizer of the player's SoundFontHost by
// a sequencer of the program's own, clocked by the rendered frames, so the position is the
// frame count. Every start, seek and stop plays on a fresh synthesizer with the song's state at
// that place: programs, controllers, pitch bend and the sustain pedal as they stand there, and
// every note held across it struck again. That state comes from the nearest of the song's
// checkpoints before the place (checkpoints.h) and the events between, so a seek costs the
// same in a song of any length. A pause leaves the synthesizer as it is. The end of the song
// comes when its last event has played and its sound has fallen below -80 dBFS for 10 ms, or
// 30 seconds after the last event.
class Sequencer : public Device
{
public:
    // Songs are kilobytes; the densest note-for-note files in circulation are tens of
    // megabytes. Larger files are refused.
    static constexpr qint64 kMaxFileBytes = qint64(64) << 20;

    // A song read, checked and indexed for seeking: all the work that grows with the song.
    struct Song {
        MidiSong midi;
        QVector<MidiProgram> programs;
        SongCheckpoints checkpoints;
        std::shared_ptr<const Lyrics> lyrics; // never null
        qint64 lengthMs = 0;
        qint64 lengthFrames = 0;
    };

    // Reads, checks and indexes the file; nullptr with `error` set when it cannot be played.
    // Any thread: a long song is read off the window's thread.
    static std::shared_ptr<const Song> read(const QString &path, QString *error);
    // The song of read() on `host`'s synthesizers; the host must outlive it. GUI thread.
    static std::unique_ptr<Sequencer> make(std::shared_ptr<const Song> song, SoundFontHost &host);
    // read() and make() in one. GUI thread.
    static std::unique_ptr<Sequencer> open(const QString &path, SoundFontHost &host,
                                           QString *error);
    ~Sequencer() override;

    // GUI thread, once the SoundFont is loaded: asks for the samples of every instrument the
    // song uses and, once they are all in, prepares the song at 0 (ready() is true from then
    // on; until then the host's finished() says when to attach again). False when there is no
    // synthesizer.
    bool attach();

    // Control side: the SoundFont the song plays on from the next synthesizer made for it on:
    // at attach() when it is not ready yet, else at the next seek (a seek to where it is
    // switches at once, held notes struck again). The host must have the song's presets in.
    void setHost(SoundFontHost &host) { m_host = &host; }
    SoundFontHost &host() const { return *m_host; }
    // Control side: true while `host` plays the song or is about to, or a synthesizer of it
    // has not been freed yet.
    bool uses(const SoundFontHost *host) const;
    // The programs the song chooses, for SoundFontHost::presets().
    const QVector<MidiProgram> &programs() const { return m_data->programs; }
    // The song's words, read with it. Never null.
    std::shared_ptr<const Lyrics> lyrics() const { return m_data->lyrics; }

    qint64 lengthMs() const override { return m_lengthMs; }
    qint64 positionMs() const override;
    qint64 positionMsAfter(int frames) const override;
    bool ready() const override { return m_attached; }
    bool ended() const override { return m_ended; }
    std::unique_ptr<Seek> prepareSeek(qint64 ms) override;
    void seek(Seek &seek) override;
    bool render(float *left, float *right, int step, int frames, bool mayWait) override;

    // How many events of the song the synthesizer made last (at attach or a seek) was sent to
    // reach its place, from the nearest checkpoint on (a test seam).
    qsizetype replayedEvents() const { return m_replayed; }

private:
    struct Engine;
    struct EngineSeek;
    // The hosts of the synthesizers not freed yet, and how many of each (control side): a
    // host goes only once nothing of it is left, here or on the render side.
    using HostCounts = QHash<const SoundFontHost *, int>;
    Sequencer(std::shared_ptr<const Song> song, SoundFontHost &host);
    // GUI thread: a fresh synthesizer with the song at `frame`; nullptr when none can be made.
    std::unique_ptr<Engine> makeEngine(qint64 frame);
    // Sends one event to the engine's synthesizer. False when it has to wait for the next
    // block (`live`: the audio thread, which never waits for the selection lock, found it busy).
    bool send(Engine &engine, const MidiEvent &event, bool live);
    bool changeProgram(Engine &engine, int channel, int program, bool live);
    void playWaitingPrograms(Engine &engine);
    // Renders whole 64-frame blocks from the engine, with the events due before each block.
    void renderBlocks(Engine &engine, float *left, float *right, int step, int frames);

    SoundFontHost *m_host; // control side; the render side goes by its engine's own
    std::shared_ptr<const Song> m_data; // shared with nothing that changes it
    const MidiSong &m_song;
    qint64 m_lengthMs = 0;
    qint64 m_lengthFrames = 0;
    qsizetype m_replayed = 0;
    std::shared_ptr<HostCounts> m_hosts = std::make_shared<HostCounts>();
    // What plays: the control side's until attach() has made it and the song is ready, then
    // the render side's, which swaps in the engine of each seek.
    std::unique_ptr<Engine> m_engine;
    bool m_attached = false; // control side
    bool m_ended = false;    // render side
};
