#pragma once

#include <QtGlobal>
#include <atomic>

// What happens to the sound between the devices and the output: the listener's volume, the
// song's even-loudness gain, then a limiter, so that nothing the output gets lies outside
// [-1, 1]. At unit gains a sound within full scale comes out sample for sample.
//
// The two gains are set on the GUI thread and reach the rendering thread through atomics; every
// change ramps (the volume in 20 ms, a song's gain over as long as it is asked to), so no step
// is heard. The limiter has no latency: its gain falls at once to what the loudest sample of the
// moment needs (that sample lands on full scale exactly), holds for 10 ms and comes back up
// with a time constant of 100 ms. Peaks between samples may still reach above full scale in a
// converter; the sample values never do.
class GainStage
{
public:
    // The listener's volume: 0 to 100 % as a gain, (percent / 100)^(5/3): 50 % is -10 dB (about
    // half as loud to the ear), 25 % -20 dB, 10 % -33 dB, 0 silence.
    static float volumeGain(int percent);

    // GUI thread (any thread): the gains to ramp to.
    void setVolume(float gain);
    // The song's gain, reached in `rampFrames` frames (0: at once), in steps of equal ratio
    // (equal dB per frame).
    void setSongGain(float gain, int rampFrames);
    float volume() const;   // the gain asked for last
    float songGain() const; // the gain asked for last

    // The rendering thread, one at a time: the gains and the limiter on `frames` stereo frames,
    // in place (left[i * step], right[i * step]).
    void process(float *left, float *right, int step, int frames);

    // Frames the limiter lowered so far, for the benchmarks and tests. Any thread.
    quint64 limitedFrames() const { return m_limited.load(std::memory_order_relaxed); }

private:
    // A target gain (its float bits, high half) and the frames to reach it in (low half).
    static quint64 pack(float gain, int frames);

    // In double: the long ramps of a song's gain take hundreds of thousands of steps.
    struct Ramp {
        double current = 1;
        double target = 1;
        double step = 0;    // per frame: added (linear) or multiplied (ratio)
        int remaining = 0;  // frames still to ramp
        bool ratio = false; // equal dB steps
        void start(double to, int frames, bool byRatio);
        double next();
    };

    std::atomic<quint64> m_volumeCommand{0};
    std::atomic<quint64> m_songCommand{0};
    std::atomic<quint64> m_limited{0};

    // The rendering thread's own.
    quint64 m_volumeSeen = 0;
    quint64 m_songSeen = 0;
    Ramp m_volume;
    Ramp m_song;
    float m_limit = 1.f;  // the limiter's gain now
    int m_hold = 0;       // frames before it may come back up
};
