#pragma once

#include "media/audiooutput.h"

#include <condition_variable>
#include <mutex>

#include <fluidsynth.h>

// One of FluidSynth's audio drivers ("alsa", "sdl2", "oss"): the driver's own thread calls
// the feed. What it has queued (two periods, 46 ms) always plays out: these drivers cannot
// drop or replace it. So the transport fades where it renders, right after what is queued: a
// cut or a pause is heard 46 ms late, without a step, and a resume goes on from the frame
// after the fade-out.
class FluidOutput : public Output
{
public:
    explicit FluidOutput(const char *driver) : m_driver(driver) {}
    bool open(OutputFeed &feed) override;
    void run(OutputFeed &feed) override;
    void close() override; // joins the driver's thread, however long it takes
    void wake() override;

private:
    static int callback(void *data, int len, int nfx, float *fx[], int nout, float *out[]);

    const char *m_driver;
    OutputFeed *m_feed = nullptr;
    fluid_settings_t *m_settings = nullptr;
    fluid_audio_driver_t *m_fluidDriver = nullptr;
    std::mutex m_wakeLock;
    std::condition_variable m_woken;
    bool m_wakeUp = false;
};
