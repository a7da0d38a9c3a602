#pragma once

#include "platform/media/device.h"
#include "platform/media/midifile.h"
#include "platform/media/soundfonthost.h"

#include <QString>
#include <memory>

// The "sequencer" device: a MIDI file played on a synthesizer of the player's SoundFontHost by
// a sequencer of the program's own, clocked by the rendered frames, so the position is the
// frame count. Every start, seek and stop plays on a fresh synthesizer with the song's state at
// that place: programs, controllers, pitch bend and the sustain pedal as they stand there, and
// every note held across it struck again. A pause leaves the synthesizer as it is. The end of
// the song comes when its last event has played and its sound has fallen below -80 dBFS, or two
// seconds after the last event.
class Sequencer : public Device
{
public:
    // Reads and checks the file; nullptr with `error` set when it cannot be played. The song
    // plays on `host`'s synthesizers; the host must outlive it. GUI thread.
    static std::unique_ptr<Sequencer> open(const QString &path, SoundFontHost &host,
                                           QString *error);
    ~Sequencer() override;

    // GUI thread, once the SoundFont is loaded: asks for the samples of every instrument the
    // song uses and, once they are all in, prepares the song at 0 (ready() is true from then
    // on; until then the host's finished() says when to attach again). False when there is no
    // synthesizer.
    bool attach();
    // The programs the song chooses, as attach() asks the host for them.
    const QVector<MidiProgram> &programs() const { return m_programs; }

    qint64 lengthMs() const override { return m_lengthMs; }
    qint64 positionMs() const override;
    bool ready() const override { return m_engine != nullptr; }
    bool ended() const override { return m_ended; }
    void prepareSeek(qint64 ms) override;
    void collect() override;
    void seek(qint64 ms) override;
    bool render(float *left, float *right, int step, int frames, bool mayWait) override;

private:
    struct Engine;
    explicit Sequencer(SoundFontHost &host);
    // GUI thread: a fresh synthesizer with the song at `frame`; nullptr when none can be made.
    std::unique_ptr<Engine> makeEngine(qint64 frame);
    // Sends one event to the engine's synthesizer. False when it has to wait for the next
    // block (`live`: the audio thread, which never waits for the selection lock, found it busy).
    bool send(Engine &engine, const MidiEvent &event, bool live);
    bool changeProgram(Engine &engine, int channel, int program, bool live);
    void playWaitingPrograms(Engine &engine);
    // Renders whole 64-frame blocks from the engine, with the events due before each block.
    void renderBlocks(Engine &engine, float *left, float *right, int step, int frames);
    qint64 frameOf(const MidiEvent &event) const;

    SoundFontHost &m_host;
    MidiSong m_song;
    QVector<MidiProgram> m_programs;
    qint64 m_lengthMs = 0;
    qint64 m_lengthFrames = 0;
    std::unique_ptr<Engine> m_engine;   // what plays; under the audio lock
    std::unique_ptr<Engine> m_prepared; // GUI thread: made for the next seek, or replaced by it
    bool m_ended = false;
};
