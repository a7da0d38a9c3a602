#include "media/transport.h"

#include "media/audiolock.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

std::mutex &audioLock()
{
    static std::mutex lock;
    return lock;
}

namespace {
void silence(float *left, float *right, int step, int frames)
{
    for (int i = 0; i < frames; ++i)
        left[i * step] = right[i * step] = 0.f;
}
} // namespace

// A raised cosine, from just above 0 to just below 1, whose slope is gentle at both ends.
float fadeInGain(int i)
{
    static const std::array<float, kFadeFrames> gains = [] {
        std::array<float, kFadeFrames> g{};
        for (int j = 0; j < kFadeFrames; ++j) {
            const double s = std::sin(M_PI / 2 * (j + 0.5) / kFadeFrames);
            g[size_t(j)] = float(s * s);
        }
        return g;
    }();
    return gains[size_t(i)];
}

Transport::Transport() = default;

Transport::~Transport() { setDevice(nullptr); }

void Transport::fadeOut()
{
    // Nothing of the device was heard since the last cut (its fade may still be waiting to be
    // played): there is nothing to fade.
    if (!m_device || m_state.load() != State::Playing || !m_heard || m_tailPlayed < m_tailFrames)
        return;
    // The output fades what it has queued from the frame being heard on: a tail rendered here
    // would come after all of it, and would take the device past the place a resume goes on.
    if (m_fadesAtOutput.load()) {
        m_fadeIn = kFadeFrames;
        m_heard = false;
        return;
    }
    std::fill_n(m_tailLeft, kFadeFrames, 0.f);
    std::fill_n(m_tailRight, kFadeFrames, 0.f);
    m_device->render(m_tailLeft, m_tailRight, 1, kFadeFrames, false);
    for (int i = 0; i < kFadeFrames; ++i) {
        // A fade in still under way goes on under the fade out.
        const float in = m_fadeIn + i < kFadeFrames ? fadeInGain(m_fadeIn + i) : 1.f;
        const float gain = in * fadeInGain(kFadeFrames - 1 - i);
        m_tailLeft[i] *= gain;
        m_tailRight[i] *= gain;
    }
    m_tailFrames = kFadeFrames;
    m_tailPlayed = 0;
    m_fadeIn = kFadeFrames;
    m_heard = false;
}

void Transport::setDevice(std::unique_ptr<Device> device)
{
    std::unique_ptr<Device> old;
    {
        std::lock_guard<std::mutex> lock(audioLock());
        countCut();
        fadeOut();
        old = std::move(m_device);
        if (old)
            old->detach();
        m_device = std::move(device);
        m_state.store(State::Stopped);
        m_position.store(0);
        m_fadeIn = kFadeFrames;
        m_heard = false;
        m_renderGeneration.store(++m_generation);
    }
    // A WAV file's samples and a song's synthesizer are freed outside the lock.
    old.reset();
}

void Transport::seekDevice(qint64 ms)
{
    m_device->prepareSeek(ms);
    {
        std::lock_guard<std::mutex> lock(audioLock());
        countCut();
        fadeOut();
        m_device->seek(ms);
        m_position.store(m_device->positionMs());
    }
    m_device->collect();
}

bool Transport::play()
{
    if (!m_device)
        return false;
    bool ended;
    {
        std::lock_guard<std::mutex> lock(audioLock());
        if (!m_device->ready())
            return false;
        if (m_state.load() == State::Playing)
            return true;
        ended = m_device->ended();
    }
    // After the end the song starts again from its beginning, unfaded like any start.
    if (ended)
        seekDevice(0);
    std::lock_guard<std::mutex> lock(audioLock());
    if (m_state.load() == State::Paused && !m_fadesAtOutput.load())
        m_fadeIn = 0;
    if (ended)
        m_fadeIn = kFadeFrames;
    m_position.store(m_device->positionMs());
    m_state.store(State::Playing);
    return true;
}

void Transport::pause()
{
    std::lock_guard<std::mutex> lock(audioLock());
    if (!m_device || m_state.load() != State::Playing)
        return;
    fadeOut();
    m_position.store(m_device->positionMs());
    m_state.store(State::Paused);
}

void Transport::stop()
{
    if (!m_device)
        return;
    if (m_device->ready())
        seekDevice(0);
    std::lock_guard<std::mutex> lock(audioLock());
    m_fadeIn = kFadeFrames;
    m_position.store(0);
    m_state.store(State::Stopped);
}

void Transport::halt()
{
    std::lock_guard<std::mutex> lock(audioLock());
    if (!m_device || m_state.load() != State::Playing)
        return;
    countCut();
    // Nothing renders any more: a fade would never be heard, and must not play later.
    m_tailFrames = m_tailPlayed = 0;
    m_fadeIn = 0; // the next play goes on from here, fading in
    m_heard = false;
    m_position.store(m_device->positionMs());
    m_state.store(State::Stopped);
}

void Transport::seek(qint64 ms)
{
    if (!m_device || !m_device->ready())
        return;
    // A paused song stays paused at its new place; play() goes on from there.
    seekDevice(ms);
    std::lock_guard<std::mutex> lock(audioLock());
    m_fadeIn = 0;
}

void Transport::refreshPosition()
{
    std::lock_guard<std::mutex> lock(audioLock());
    m_position.store(m_device ? m_device->positionMs() : 0);
}

void Transport::countCut()
{
    // Stopped is silent already (or plays out the end of a song, which is no cut).
    if (m_state.load() != State::Stopped)
        m_cuts.fetch_add(1, std::memory_order_acq_rel);
}

Transport::Rendered Transport::render(float *left, float *right, int step, int frames,
                                      bool mayWait)
{
    const Rendered rendered = renderSound(left, right, step, frames, mayWait);
    m_gain.process(left, right, step, frames);
    return rendered;
}

Transport::Rendered Transport::renderSound(float *left, float *right, int step, int frames,
                                           bool mayWait)
{
    m_rendered.fetch_add(quint64(std::max(frames, 0)), std::memory_order_relaxed);
    std::unique_lock<std::mutex> lock(audioLock(), std::defer_lock);
    if (mayWait) {
        lock.lock();
    } else if (!lock.try_lock()) {
        // The GUI thread holds the lock for a fraction of a millisecond at a time: worth a
        // short wait, as a block of silence in the middle of the music is a gap with a click
        // at each end.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(2);
        while (!lock.try_lock()) {
            if (std::chrono::steady_clock::now() > giveUp) {
                if (m_state.load() == State::Playing)
                    m_dropped.store(true);
                silence(left, right, step, frames);
                return {false, true, cuts()};
            }
            std::this_thread::yield();
        }
    }
    Rendered rendered{false, false, cuts()};
    // After a block of silence the sound comes back fading in, the fade of a cut too.
    const bool dropped = m_dropped.exchange(false);
    if (dropped)
        m_fadeIn = 0;
    int done = 0;
    for (; m_tailPlayed < m_tailFrames && done < frames; ++done, ++m_tailPlayed) {
        const float gain = dropped && done < kFadeFrames ? fadeInGain(done) : 1.f;
        left[done * step] = m_tailLeft[m_tailPlayed] * gain;
        right[done * step] = m_tailRight[m_tailPlayed] * gain;
    }
    rendered.playing = done > 0; // the fade of a cut is the device's sound too
    left += done * step;
    right += done * step;
    frames -= done;
    if (frames == 0)
        return rendered;
    if (!m_device || m_state.load() != State::Playing) {
        silence(left, right, step, frames);
        return rendered;
    }
    rendered.playing = true;
    const bool more = m_device->render(left, right, step, frames, mayWait);
    m_heard = true;
    for (int i = 0; m_fadeIn < kFadeFrames && i < frames; ++i, ++m_fadeIn) {
        const float gain = fadeInGain(m_fadeIn);
        left[i * step] *= gain;
        right[i * step] *= gain;
    }
    m_position.store(m_device->positionMs(), std::memory_order_release);
    if (more)
        return rendered;
    m_state.store(State::Stopped, std::memory_order_release);
    const quint64 generation = m_renderGeneration.load();
    lock.unlock();
    if (m_onEnd)
        m_onEnd(generation);
    return rendered;
}
