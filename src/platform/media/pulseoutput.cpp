#include "platform/media/pulseoutput.h"

#include "platform/media/samplerate.h"

#include <algorithm>

#include <sys/eventfd.h>
#include <unistd.h>

#include <pulse/pulseaudio.h>

namespace {

constexpr int kChannels = 2;
constexpr size_t kFrameBytes = sizeof(float) * kChannels;
// Rendered at a time: the audio lock is held this long (about 2 ms of synthesis), so that a
// command of the window's thread never waits longer.
constexpr int kChunkFrames = 2048;
// Silence after the last sound of a song before the stream rests: what was queued has been
// heard long before, and songs that follow each other at once do not cork in between.
constexpr qint64 kRestFrames = qint64(kSampleRate) * 3;
constexpr long long kSoonUs = 2000; // a busy audio lock is tried again after this
// The server asks for frames in requests of at least this many, so that the program wakes
// about a dozen times a second; and it keeps the sink's own buffer at what is left of the
// queue beside two requests (kQueueFrames - 2 * kRequestFrames: 24 ms), which bounds how
// long a cut takes to be heard at a sink that cannot take back what it has mixed.
constexpr int kRequestFrames = 3584;
// Silence that leads a sound which starts on an empty stream: a sink that is already
// running has mixed its own buffer ahead and starts a stream after it, so this much of the
// start of the stream is never heard; silence lets the first frame of the sound through.
constexpr int kLeadFrames = kSampleRate * 30 / 1000;

void drain(pa_mainloop_api *, pa_io_event *, int fd, pa_io_event_flags_t, void *)
{
    eventfd_t count;
    eventfd_read(fd, &count);
}

void forget(pa_operation *operation)
{
    if (operation)
        pa_operation_unref(operation);
}

pa_proplist *ourProperties()
{
    pa_proplist *properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Lyrette");
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, "lyrette");
    pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "music");
    return properties;
}

} // namespace

PulseOutput::PulseOutput() : m_wakeFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

PulseOutput::~PulseOutput()
{
    close();
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

void PulseOutput::wake()
{
    if (m_wakeFd >= 0)
        eventfd_write(m_wakeFd, 1); // never blocks: the count only grows
}

bool PulseOutput::turn(long long timeoutUs)
{
    return pa_mainloop_prepare(m_loop, int(std::min<long long>(timeoutUs, 1 << 30))) >= 0
           && pa_mainloop_poll(m_loop) >= 0 && pa_mainloop_dispatch(m_loop) >= 0;
}

bool PulseOutput::connected() const
{
    return m_context && pa_context_get_state(m_context) == PA_CONTEXT_READY && m_stream
           && pa_stream_get_state(m_stream) == PA_STREAM_READY;
}

bool PulseOutput::open(OutputFeed &feed)
{
    if (m_wakeFd < 0)
        return false;
    m_loop = pa_mainloop_new();
    if (!m_loop)
        return false;
    pa_mainloop_api *api = pa_mainloop_get_api(m_loop);
    m_wakeEvent = api->io_new(api, m_wakeFd, PA_IO_EVENT_INPUT, drain, nullptr);
    pa_proplist *properties = ourProperties();
    m_context = pa_context_new_with_proplist(api, "Lyrette", properties);
    if (!m_context || pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        pa_proplist_free(properties);
        return false;
    }
    // Everything here is asynchronous: the loop turns until the server has answered, or
    // until the player gives up waiting for a server that does not.
    while (pa_context_get_state(m_context) != PA_CONTEXT_READY) {
        if (feed.quitRequested() || !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context))
            || !turn(-1)) {
            pa_proplist_free(properties);
            return false;
        }
    }
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, uint32_t(kSampleRate), uint8_t(kChannels)};
    m_stream = pa_stream_new_with_proplist(m_context, "Music", &spec, nullptr, properties);
    pa_proplist_free(properties);
    if (!m_stream)
        return false;
    pa_buffer_attr attributes;
    attributes.maxlength = uint32_t(-1);
    attributes.tlength = uint32_t(kQueueFrames * kFrameBytes);
    attributes.prebuf = uint32_t(-1); // the whole queue: a sound starts with all its frames
    attributes.minreq = uint32_t(kRequestFrames * kFrameBytes);
    attributes.fragsize = uint32_t(-1);
    if (pa_stream_connect_playback(m_stream, nullptr, &attributes, PA_STREAM_START_CORKED,
                                   nullptr, nullptr)
        < 0)
        return false;
    while (pa_stream_get_state(m_stream) != PA_STREAM_READY) {
        if (feed.quitRequested() || !PA_STREAM_IS_GOOD(pa_stream_get_state(m_stream))
            || !PA_CONTEXT_IS_GOOD(pa_context_get_state(m_context)) || !turn(-1))
            return false;
    }
    m_corked = true;
    m_empty = true;
    m_cuts = feed.cuts();
    m_buffer.assign(size_t(kChunkFrames) * kChannels, 0.f);
    m_lead.assign(size_t(kLeadFrames) * kChannels, 0.f);
    return true;
}

void PulseOutput::run(OutputFeed &feed)
{
    while (!feed.quitRequested() && connected()) {
        long long timeoutUs = -1;
        switch (service(feed)) {
        case Next::Wait:
            break;
        case Next::Soon:
            timeoutUs = kSoonUs;
            break;
        case Next::Now:
            timeoutUs = 0;
            break;
        }
        if (!turn(timeoutUs))
            return;
    }
}

void PulseOutput::flush()
{
    forget(pa_stream_flush(m_stream, nullptr, nullptr));
    m_soundQueued = false;
    m_empty = true;
}

void PulseOutput::cork(bool corked)
{
    forget(pa_stream_cork(m_stream, corked ? 1 : 0, nullptr, nullptr));
    m_corked = corked;
}

PulseOutput::Next PulseOutput::service(OutputFeed &feed)
{
    using State = Transport::State;
    State state = feed.state();
    const quint64 cuts = feed.cuts();
    if (cuts != m_cuts) {
        // What is queued belongs to the sound before the cut: heard no more.
        m_cuts = cuts;
        flush();
    }
    bool corked = false;
    if (state == State::Paused)
        corked = true; // keeps what is queued, to play on from the same frame
    else if (state == State::Stopped)
        corked = !m_soundQueued || m_silentFrames >= kRestFrames;
    if (corked != m_corked) {
        // At rest nothing queued is worth keeping: the next sound starts on an empty queue.
        if (corked && state != State::Paused)
            flush();
        cork(corked);
    }
    if (m_corked)
        return Next::Wait;

    size_t writable = pa_stream_writable_size(m_stream);
    if (writable == size_t(-1))
        return Next::Wait; // the stream broke: run() sees it
    while (writable >= kFrameBytes) {
        const int frames = int(std::min<size_t>(writable / kFrameBytes, kChunkFrames));
        float *lr = m_buffer.data();
        const Transport::Rendered rendered = feed.render(lr, lr + 1, kChannels, frames);
        if (rendered.busy)
            return Next::Soon;
        if (rendered.cuts != m_cuts) {
            // A cut came just before these frames: they are the first after it.
            m_cuts = rendered.cuts;
            flush();
        }
        if (!rendered.playing && feed.state() != State::Stopped)
            return Next::Now; // paused or played again meanwhile: no stray silence
        if (rendered.playing) {
            m_soundQueued = true;
            m_silentFrames = 0;
        } else {
            m_silentFrames += frames;
        }
        if (m_empty) {
            m_empty = false;
            if (pa_stream_write(m_stream, m_lead.data(), m_lead.size() * sizeof(float), nullptr,
                                0, PA_SEEK_RELATIVE)
                < 0)
                return Next::Wait;
        }
        const size_t bytes = size_t(frames) * kFrameBytes;
        if (pa_stream_write(m_stream, lr, bytes, nullptr, 0, PA_SEEK_RELATIVE) < 0)
            return Next::Wait;
        writable -= std::min(writable, bytes);
    }
    return Next::Wait;
}

void PulseOutput::close()
{
    if (m_stream) {
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
        m_stream = nullptr;
    }
    if (m_context) {
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        m_context = nullptr;
    }
    if (m_wakeEvent) {
        pa_mainloop_get_api(m_loop)->io_free(m_wakeEvent);
        m_wakeEvent = nullptr;
    }
    if (m_loop) {
        pa_mainloop_free(m_loop);
        m_loop = nullptr;
    }
}
