#pragma once

#include "platform/media/device.h"
#include "platform/media/midifile.h"
#include "platform/media/soundfonthost.h"

#include <QByteArray>
#include <QString>
#include <memory>

#include <fluidsynth.h>

// The "sequencer" device: a MIDI file played by a fluid_player_t on the player's synthesizer
// (its SoundFontHost). The player is clocked by the rendered frames and reads the song with one
// tick a millisecond, so the position is the frame count and a seek is a tick. The end of the
// song is decided here (last event played and the voices quiet, or two seconds of release),
// not by the player, which would add a long silent wait.
class Sequencer : public Device, public SynthUser
{
public:
    // Reads and checks the file; nullptr with `error` set when it cannot be played. The song
    // plays on `host`'s synthesizer, which must outlive it. GUI thread.
    static std::unique_ptr<Sequencer> open(const QString &path, SoundFontHost &host,
                                           QString *error);
    ~Sequencer() override;

    // Under the audio lock, once the SoundFont is loaded: takes the synthesizer, resets it for
    // this song and prepares the player at 0. False when there is no synthesizer.
    bool attach();
    void lose() override;
    bool lost() const { return m_lost; }

    qint64 lengthMs() const override { return m_lengthMs; }
    qint64 positionMs() const override;
    bool ready() const override { return m_player != nullptr; }
    void start() override;
    void pause() override;
    void rewind() override;
    void seek(qint64 ms) override;
    bool render(float *left, float *right, int step, int frames, bool mayWait) override;
    void detach() override;

    fluid_synth_t *synth() const { return m_synth; } // for tests that look at channel state

private:
    explicit Sequencer(SoundFontHost &host) : m_host(host) {}
    // A fresh player at tick 0 on a freshly reset synthesizer: the one place a song starts.
    void rebuild();
    void dropPlayer();
    void place(double ms); // rebuild() and seek the fresh player to `ms`

    SoundFontHost &m_host;
    QByteArray m_playerBytes; // what the player reads: MidiFileForPlayer() of the file
    MidiFileInfo m_info;
    qint64 m_lengthMs = 0;
    fluid_synth_t *m_synth = nullptr;
    fluid_player_t *m_player = nullptr;
    bool m_lost = false;
    bool m_playing = false;
    bool m_paused = false;
    double m_pausedMs = 0;
    bool m_ended = false;
    bool m_lastEventPlayed = false;
    double m_baseMs = 0;          // song time at the last rebuild or seek
    quint64 m_frames = 0;         // frames rendered since then
    quint64 m_releaseFrames = 0;  // frames rendered since the last event
};
