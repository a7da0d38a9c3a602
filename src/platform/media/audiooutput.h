#pragma once

#include <QString>

#include <fluidsynth.h>

class Transport;

// Where the rendered frames go.
class Output
{
public:
    virtual ~Output() = default;
    // Makes sure sound can flow; false when no output can be opened (tried again next time).
    virtual bool open() = 0;
    // How long frames may stop being rendered before the output counts as gone (its thread
    // ended: the sound server went away); 0 for one that renders only when asked.
    virtual int deadAfterMs() const { return 0; }
};

// The system's sound server or card, through FluidSynth's audio drivers, tried in the order
// pulseaudio (PipeWire's Pulse service too), alsa, sdl2, oss; never jack, which may start a
// server of its own. Stays open once opened, rendering silence while nothing plays, so songs
// follow each other without reopening it. The driver's thread calls Transport::render().
class AudioOutput : public Output
{
public:
    explicit AudioOutput(Transport &transport) : m_transport(transport) {}
    ~AudioOutput() override;

    bool open() override;
    // A live driver asks every 46 ms; two seconds of nothing is no hiccup of a busy system.
    int deadAfterMs() const override { return 2000; }
    QString driverName() const { return m_driver ? m_driverName : QString(); }

private:
    static int callback(void *data, int len, int nfx, float *fx[], int nout, float *out[]);

    Transport &m_transport;
    fluid_settings_t *m_settings = nullptr;
    fluid_audio_driver_t *m_driver = nullptr;
    QString m_driverName;
};

// Tests: sound is rendered only when the test pulls frames (MediaPlayer::pullFrames).
class ManualOutput : public Output
{
public:
    bool open() override { return true; }
};
