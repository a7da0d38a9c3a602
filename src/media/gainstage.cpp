/*
 * Applies two ramped gains and a limiter to stereo sound in place. The setters pack a gain and its
 * ramp length into one atomic word; process() compares each word with the last one it took up and
 * starts a ramp when it differs. Every frame is multiplied by both gains, then limited. Ramps,
 * limiter gain and hold count carry over between calls, so process() must run on one thread at a
 * time.
 */
#include "media/gainstage.h"

#include "media/samplerate.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
constexpr int kVolumeRampFrames = kSampleRate / 50;  // 20 ms
constexpr int kHoldFrames = kSampleRate / 100;       // 10 ms: longer than a bass note's half wave
// Per frame, what is left of the limiter's reduction after one frame: a 100 ms time constant.
const float kRelease = float(std::exp(-1.0 / (0.1 * kSampleRate)));
// Gains are kept above this (-120 dB) so that equal-ratio ramps stay defined.
constexpr float kLeastGain = 1e-6f;

float bitsToFloat(quint32 bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
} // namespace

float GainStage::volumeGain(int percent)
{
    // 10 dB down sounds about half as loud; the power 5/3 puts that at 50 %.
    const double v = double(std::clamp(percent, 0, 100)) / 100.0;
    return percent >= 100 ? 1.f : float(std::pow(v, 5.0 / 3.0));
}

// One word carries both values, so the rendering thread cannot pair a new gain with an old ramp
// length. Unit gain with 0 frames packs to 0x3f80000000000000.
quint64 GainStage::pack(float gain, int frames)
{
    quint32 bits;
    std::memcpy(&bits, &gain, sizeof bits);
    return (quint64(bits) << 32) | quint32(std::max(frames, 0));
}

void GainStage::setVolume(float gain)
{
    // A command word is never 0 once set (the ramp's frames are not), so 0 means unit gain.
    m_volumeCommand.store(pack(std::clamp(gain, 0.f, 1.f), kVolumeRampFrames),
                          std::memory_order_release);
}

void GainStage::setSongGain(float gain, int rampFrames)
{
    // The lower bound also keeps this word from being 0 when rampFrames is 0.
    m_songCommand.store(pack(std::clamp(gain, kLeastGain, 1000.f), rampFrames),
                        std::memory_order_release);
}

float GainStage::volume() const
{
    const quint64 command = m_volumeCommand.load(std::memory_order_acquire);
    return command ? bitsToFloat(quint32(command >> 32)) : 1.f;
}

float GainStage::songGain() const
{
    const quint64 command = m_songCommand.load(std::memory_order_acquire);
    return command ? bitsToFloat(quint32(command >> 32)) : 1.f;
}

void GainStage::Ramp::start(double to, int frames, bool byRatio)
{
    target = to;
    ratio = byRatio && current > 0;
    if (frames <= 0) {
        current = to;
        remaining = 0;
        return;
    }
    remaining = frames;
    // From 1 to 0.25 in 2 frames, a ratio ramp multiplies by 0.5 (0.5, 0.25) and a linear one adds
    // -0.375 (0.625, 0.25).
    step = ratio ? std::pow(to / current, 1.0 / frames) : (to - current) / frames;
}

double GainStage::Ramp::next()
{
    if (remaining > 0) {
        current = ratio ? current * step : current + step;
        // Landing on the target itself drops the rounding of many steps, so unit gain is exactly 1
        // again.
        if (--remaining == 0)
            current = target;
    }
    return current;
}

void GainStage::process(float *left, float *right, int step, int frames)
{
    const quint64 volume = m_volumeCommand.load(std::memory_order_acquire);
    if (volume != m_volumeSeen) {
        m_volumeSeen = volume;
        m_volume.start(bitsToFloat(quint32(volume >> 32)), int(quint32(volume)), false);
    }
    const quint64 song = m_songCommand.load(std::memory_order_acquire);
    if (song != m_songSeen) {
        m_songSeen = song;
        m_song.start(bitsToFloat(quint32(song >> 32)), int(quint32(song)), true);
    }
    quint64 limited = 0;
    for (int i = 0; i < frames; ++i) {
        const float gain = float(m_volume.next() * m_song.next());
        float l = left[i * step];
        float r = right[i * step];
        if (gain != 1.f) {
            l *= gain;
            r *= gain;
        }
        // Not a number is no sound.
        if (l != l)
            l = 0.f;
        if (r != r)
            r = 0.f;
        if (m_hold > 0) {
            --m_hold;
        } else if (m_limit < 1.f) {
            // The distance to 1 shrinks by a fixed factor; the snap below ends it, so that samples
            // pass unchanged again.
            m_limit = 1.f - (1.f - m_limit) * kRelease;
            if (m_limit > 0.99999f)
                m_limit = 1.f;
        }
        const float peak = std::max(std::fabs(l), std::fabs(r));
        // A peak of 2 gives a limit of 0.5; a louder one during the hold lowers it further and
        // restarts the hold.
        if (peak * m_limit > 1.f) {
            m_limit = 1.f / peak;
            m_hold = kHoldFrames;
        }
        if (m_limit < 1.f) {
            l = std::clamp(l * m_limit, -1.f, 1.f);
            r = std::clamp(r * m_limit, -1.f, 1.f);
            ++limited;
        }
        left[i * step] = l;
        right[i * step] = r;
    }
    if (limited)
        m_limited.fetch_add(limited, std::memory_order_relaxed);
}
