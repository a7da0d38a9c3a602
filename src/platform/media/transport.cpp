#include "platform/media/transport.h"

#include "platform/media/audiolock.h"

#include <algorithm>
#include <mutex>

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

Transport::Transport() = default;

Transport::~Transport() { setDevice(nullptr); }

void Transport::setDevice(std::unique_ptr<Device> device)
{
    std::unique_ptr<Device> old;
    {
        std::lock_guard<std::mutex> lock(audioLock());
        old = std::move(m_device);
        if (old)
            old->detach();
        countCut();
        m_device = std::move(device);
        m_state.store(State::Stopped);
        m_position.store(0);
        m_renderGeneration.store(++m_generation);
    }
    // A WAV file's samples may be large: freed outside the lock.
    old.reset();
}

bool Transport::play()
{
    std::lock_guard<std::mutex> lock(audioLock());
    if (!m_device || !m_device->ready())
        return false;
    if (m_state.load() != State::Playing)
        m_device->start();
    m_position.store(m_device->positionMs());
    m_state.store(State::Playing);
    return true;
}

void Transport::pause()
{
    std::lock_guard<std::mutex> lock(audioLock());
    if (!m_device || m_state.load() != State::Playing)
        return;
    m_device->pause();
    m_state.store(State::Paused);
}

void Transport::stop()
{
    std::lock_guard<std::mutex> lock(audioLock());
    if (!m_device)
        return;
    countCut();
    m_device->rewind();
    m_position.store(0);
    m_state.store(State::Stopped);
}

void Transport::halt()
{
    std::lock_guard<std::mutex> lock(audioLock());
    if (!m_device || m_state.load() != State::Playing)
        return;
    countCut();
    m_device->pause();
    m_position.store(m_device->positionMs());
    m_state.store(State::Stopped);
}

void Transport::seek(qint64 ms)
{
    std::lock_guard<std::mutex> lock(audioLock());
    if (!m_device || !m_device->ready())
        return;
    // A paused song stays paused at its new place; play() goes on from there.
    countCut();
    m_device->seek(ms);
    m_position.store(m_device->positionMs());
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

Transport::Rendered Transport::render(float *left, float *right, int step, int frames, bool mayWait)
{
    m_rendered.fetch_add(quint64(std::max(frames, 0)), std::memory_order_relaxed);
    std::unique_lock<std::mutex> lock(audioLock(), std::defer_lock);
    if (mayWait)
        lock.lock();
    else if (!lock.try_lock()) {
        silence(left, right, step, frames);
        return {false, true, cuts()};
    }
    Rendered rendered{false, false, cuts()};
    if (!m_device || m_state.load() != State::Playing) {
        silence(left, right, step, frames);
        return rendered;
    }
    rendered.playing = true;
    const bool more = m_device->render(left, right, step, frames, mayWait);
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
