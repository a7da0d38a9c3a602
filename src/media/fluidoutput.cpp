#include "media/fluidoutput.h"

#include "media/fluidlog.h"
#include "media/samplerate.h"

namespace {
// Two periods of 1024 frames (23 ms at 44.1 kHz): these drivers cannot drop what they have
// queued, so it is kept short enough for a pause to be heard at once. They talk to a card
// directly, where a period costs little.
constexpr int kPeriodFrames = 1024;
constexpr int kPeriods = 2;
} // namespace

bool FluidOutput::open(OutputFeed &feed)
{
    quietFluidSynth();
    m_feed = &feed;
    m_settings = new_fluid_settings();
    if (!m_settings)
        return false;
    fluid_settings_setnum(m_settings, "synth.sample-rate", kSampleRate);
    fluid_settings_setint(m_settings, "audio.period-size", kPeriodFrames);
    fluid_settings_setint(m_settings, "audio.periods", kPeriods);
    fluid_settings_setstr(m_settings, "audio.sample-format", "float");
    if (fluid_settings_setstr(m_settings, "audio.driver", m_driver) != FLUID_OK)
        return false; // not built into this FluidSynth
    m_fluidDriver = new_fluid_audio_driver2(m_settings, &FluidOutput::callback, this);
    return m_fluidDriver != nullptr;
}

void FluidOutput::run(OutputFeed &feed)
{
    // The driver's thread does the work; this one only waits to be let go.
    std::unique_lock<std::mutex> lock(m_wakeLock);
    while (!feed.quitRequested()) {
        m_woken.wait(lock, [this] { return m_wakeUp; });
        m_wakeUp = false;
    }
}

void FluidOutput::close()
{
    if (m_fluidDriver)
        delete_fluid_audio_driver(m_fluidDriver); // joins the driver's thread
    m_fluidDriver = nullptr;
    if (m_settings)
        delete_fluid_settings(m_settings);
    m_settings = nullptr;
}

void FluidOutput::wake()
{
    {
        std::lock_guard<std::mutex> lock(m_wakeLock);
        m_wakeUp = true;
    }
    m_woken.notify_all();
}

int FluidOutput::callback(void *data, int len, int, float *[], int nout, float *out[])
{
    auto *self = static_cast<FluidOutput *>(data);
    if (nout < 2)
        return FLUID_FAILED;
    self->m_feed->render(out[0], out[1], 1, len);
    return FLUID_OK;
}
