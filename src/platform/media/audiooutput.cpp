#include "platform/media/audiooutput.h"

#include "platform/media/fluidlog.h"
#include "platform/media/samplerate.h"
#include "platform/media/transport.h"

namespace {
// 4096 frames (93 ms at 44.1 kHz) per period: every period costs the sound server's client
// library a round of wake-ups and system calls, together about as much CPU as synthesizing a
// six-part song, so fewer periods are what real-time playback can save. Pause, seek and close
// still take effect at once in the synthesizer; what is already queued (two periods, at most
// 186 ms) plays out.
constexpr int kPeriodFrames = 4096;
constexpr int kPeriods = 2;
} // namespace

AudioOutput::~AudioOutput()
{
    if (m_driver)
        delete_fluid_audio_driver(m_driver); // joins the driver's thread
    if (m_settings)
        delete_fluid_settings(m_settings);
}

bool AudioOutput::open()
{
    if (m_driver)
        return true;
    if (!m_settings) {
        quietFluidSynth();
        m_settings = new_fluid_settings();
        fluid_settings_setnum(m_settings, "synth.sample-rate", kSampleRate);
        fluid_settings_setint(m_settings, "audio.period-size", kPeriodFrames);
        fluid_settings_setint(m_settings, "audio.periods", kPeriods);
        fluid_settings_setstr(m_settings, "audio.sample-format", "float");
        fluid_settings_setstr(m_settings, "audio.pulseaudio.media-role", "music");
    }
    for (const char *name : {"pulseaudio", "alsa", "sdl2", "oss"}) {
        if (fluid_settings_setstr(m_settings, "audio.driver", name) != FLUID_OK)
            continue; // not built into this FluidSynth
        m_driver = new_fluid_audio_driver2(m_settings, &AudioOutput::callback, this);
        if (m_driver) {
            m_driverName = QString::fromLatin1(name);
            return true;
        }
    }
    return false;
}

int AudioOutput::callback(void *data, int len, int, float *[], int nout, float *out[])
{
    auto *self = static_cast<AudioOutput *>(data);
    if (nout < 2)
        return FLUID_FAILED;
    self->m_transport.render(out[0], out[1], 1, len, false);
    return FLUID_OK;
}
