#include "media/pulseoutput.h"

#include "media/medialog.h"

#include "media/samplerate.h"

#include <algorithm>
#include <cmath>

#include <sys/eventfd.h>
#include <unistd.h>

#include <pulse/pulseaudio.h>

namespace {

constexpr int kChannels = 2;
constexpr size_t kFrameBytes = sizeof(float) * kChannels;
// Rendered at a time (about 2 ms of synthesis): the commands that came meanwhile are taken at
// the start of the next one, so none waits longer to be heard than that and the queue ahead.
constexpr int kChunkFrames = 2048;
// Silence after the last sound of a song before the stream rests: what was queued has been
// heard long before, and songs that follow each other at once do not cork in between.
constexpr auto kRestAfter = std::chrono::seconds(3);
// The server asks for frames in requests of at least this many, so that the program wakes
// about a dozen times a second; and it keeps the sink's own buffer at what is left of the
// queue beside two requests (kQueueFrames - 2 * kRequestFrames: 24 ms).
constexpr int kRequestFrames = 3584;
// Silence that leads a sound which starts on an empty stream: a sink that is already
// running has mixed its own buffer ahead and starts a stream after it, so up to its latency
// of the start of the stream is never heard; silence lets the first frame of the sound
// through. The lead is the sink's latency as it stands once the stream is there, and a little
// more, since the sink reads in blocks; any more would only hold back the first sound. At
// most kLeadFrames, which is also the lead when the server does not say.
constexpr int kLeadFrames = kSampleRate * 30 / 1000;
constexpr int kLeadMarginFrames = kSampleRate * 3 / 1000;
// The fade of a cut begins this long after the frame the sink reads as the server answers
// (8 ms): the write has that long to reach the server before the sink reads that far. A busy
// machine (a build beside the player) holds the server for some ms now and then, and the sink
// reads in blocks; a fade placed where the sink has mixed already would be a click.
constexpr int kMarginFrames = kSampleRate * 8 / 1000;
// Copies kept of the frames written: more than is ever queued at the server and in its sink.
constexpr int kHistoryFrames = 32768;

qint64 framesOfUs(double us) { return qint64(us * kSampleRate / 1e6); }

// The gain of frame `i` of a fade in over `frames` frames (a fade out runs it backwards): the
// transport's raised cosine, also when less than a whole fade is left to fade.
float rampGain(int i, int frames)
{
    if (frames == kFadeFrames)
        return fadeInGain(i);
    const double s = std::sin(M_PI / 2 * (i + 0.5) / frames);
    return float(s * s);
}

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
    m_history.assign(size_t(kHistoryFrames) * kChannels, 0.f);
    m_buffer.assign(size_t(kChunkFrames) * kChannels, 0.f);
    m_lead.assign(size_t(leadFrames(feed)) * kChannels, 0.f);
    return true;
}

int PulseOutput::leadFrames(OutputFeed &feed)
{
    struct Asked {
        bool answered = false;
        pa_usec_t latency = 0;
    } asked;
    pa_operation *operation = pa_context_get_sink_info_by_index(
        m_context, pa_stream_get_device_index(m_stream),
        [](pa_context *, const pa_sink_info *info, int eol, void *userdata) {
            auto *asked = static_cast<Asked *>(userdata);
            if (eol == 0 && info) {
                asked->answered = true;
                asked->latency = std::max(info->latency, info->configured_latency);
            }
        },
        &asked);
    if (!operation)
        return kLeadFrames;
    while (pa_operation_get_state(operation) == PA_OPERATION_RUNNING) {
        if (feed.quitRequested() || !turn(-1))
            break;
    }
    if (pa_operation_get_state(operation) == PA_OPERATION_RUNNING)
        pa_operation_cancel(operation);
    pa_operation_unref(operation);
    if (!asked.answered)
        return kLeadFrames;
    const int lead = int(
        std::min<qint64>(kLeadFrames, framesOfUs(double(asked.latency)) + kLeadMarginFrames));
    qCDebug(lcMedia, "the sink's latency is %.1f ms: a first sound is led by %.1f ms",
            double(asked.latency) / 1000, lead * 1000.0 / kSampleRate);
    return lead;
}

void PulseOutput::run(OutputFeed &feed)
{
    while (!feed.quitRequested() && connected()) {
        if (!turn(service(feed)))
            return;
    }
}

void PulseOutput::flush()
{
    forget(pa_stream_flush(m_stream, nullptr, nullptr));
    // The server's write index is now its read index, unknown here until it next answers.
    m_historyFrom = m_written;
    m_soundQueued = false;
    m_empty = true;
    m_borrowed = 0;
}

void PulseOutput::cork(bool corked)
{
    forget(pa_stream_cork(m_stream, corked ? 1 : 0, nullptr, nullptr));
    m_corked = corked;
}

bool PulseOutput::queue(float *lr, int frames, bool sound)
{
    if (sound && m_empty) {
        m_empty = false;
        if (!queue(m_lead.data(), int(m_lead.size() / kChannels), false))
            return false;
    }
    for (int i = 0; sound && m_fadeIn < kFadeFrames && i < frames; ++i, ++m_fadeIn) {
        lr[2 * i] *= fadeInGain(m_fadeIn);
        lr[2 * i + 1] *= fadeInGain(m_fadeIn);
    }
    qint64 offset = 0;
    pa_seek_mode_t seek = PA_SEEK_RELATIVE;
    if (m_writeAt >= 0) {
        // Over what is queued from there on.
        offset = (m_writeAt + m_serverOffset) * qint64(kFrameBytes);
        seek = PA_SEEK_ABSOLUTE;
        m_written = m_writeAt;
        m_writeAt = -1;
    }
    if (pa_stream_write(m_stream, lr, size_t(frames) * kFrameBytes, nullptr, offset, seek) < 0)
        return false;
    for (int i = 0; i < frames; ++i) {
        const size_t at = size_t((m_written + i) % kHistoryFrames) * kChannels;
        m_history[at] = lr[2 * i];
        m_history[at + 1] = lr[2 * i + 1];
    }
    if (!sound && !m_silent)
        m_silenceFrom = m_written;
    m_silent = !sound;
    m_written += frames;
    m_historyFrom = std::max(m_historyFrom, m_written - kHistoryFrames);
    if (sound)
        m_soundQueued = true;
    return true;
}

bool PulseOutput::queueSilence()
{
    size_t writable = pa_stream_writable_size(m_stream);
    if (writable == size_t(-1))
        return false;
    writable += size_t(m_borrowed) * kFrameBytes;
    m_borrowed = 0;
    std::fill(m_buffer.begin(), m_buffer.end(), 0.f);
    while (writable >= kFrameBytes) {
        const int frames = int(std::min<size_t>(writable / kFrameBytes, kChunkFrames));
        if (!queue(m_buffer.data(), frames, false))
            return false;
        writable -= size_t(frames) * kFrameBytes;
    }
    return true;
}

void PulseOutput::askTiming(Replace replace)
{
    m_asked = replace;
    m_answered = false;
    pa_operation *operation = pa_stream_update_timing_info(m_stream, &PulseOutput::timingAnswered, this);
    if (operation) {
        pa_operation_unref(operation);
    } else {
        m_answered = true;
        m_answerGood = false;
    }
}

void PulseOutput::timingAnswered(pa_stream *, int success, void *self)
{
    auto *output = static_cast<PulseOutput *>(self);
    output->m_answered = true;
    output->m_answerGood = success != 0;
}

void PulseOutput::replaceQueued()
{
    const Replace replace = m_asked;
    m_asked = Replace::None;
    // Without an answer nothing is taken back: what is queued plays out, the cut after it.
    qint64 heard = m_written;
    qint64 from = m_written;
    const pa_timing_info *timing = m_answerGood ? pa_stream_get_timing_info(m_stream) : nullptr;
    const bool known = timing && !timing->read_index_corrupt && !timing->write_index_corrupt;
    bool playing = false;
    if (known) {
        m_serverOffset = timing->write_index / qint64(kFrameBytes) - m_written;
        heard = timing->read_index / qint64(kFrameBytes) - m_serverOffset;
        playing = timing->playing;
        if (playing) {
            // The sink reads on as it plays (by what it played since the server answered):
            // what it has read it has mixed already, and could take back only as far as it
            // can rewind, which differs from sink to sink; what it holds (sink_usec) is
            // heard before the fade.
            const double ageUs = std::min<double>(double(pa_timeval_age(&timing->timestamp)), 50e3);
            from = heard + framesOfUs(ageUs) + kMarginFrames;
            heard = from - kMarginFrames - framesOfUs(double(timing->sink_usec));
        } else {
            from = heard; // corked or run dry: nothing of it plays until written again
        }
        from = std::clamp(from, m_historyFrom, m_written);
    }
    if (replace == Replace::Start) {
        // The sound goes over the silence queued after the last one, from a few ms after the
        // frame being heard (at once after the fade of a cut that is still heard).
        from = std::max(from, m_silent ? m_silenceFrom : m_written);
        m_borrowed += m_written - from;
        if (from < m_written)
            m_writeAt = from;
        m_silent = false;
        // A stream that was corked (or ran dry) starts again with the lead of a new one.
        if (!playing)
            m_empty = true;
        return;
    }
    const int fade = int(std::min<qint64>(kFadeFrames, m_written - from));
    const qint64 after = from + fade; // what is queued from here on is taken back
    if (replace == Replace::Pause) {
        m_resume.resize(size_t(m_written - after) * kChannels);
        for (qint64 i = after; i < m_written; ++i) {
            const size_t at = size_t(i % kHistoryFrames) * kChannels;
            m_resume[size_t(i - after) * kChannels] = m_history[at];
            m_resume[size_t(i - after) * kChannels + 1] = m_history[at + 1];
        }
        m_paused = true;
        // The stream corks once the fade has been heard.
        m_corkAt = Clock::now() + std::chrono::microseconds((std::max<qint64>(after - heard, 0)) * 1000000 / kSampleRate)
                   + std::chrono::milliseconds(3);
    } else {
        m_borrowed += m_written - after;
    }
    if (fade == 0)
        return;
    std::vector<float> faded(size_t(fade) * kChannels);
    for (int i = 0; i < fade; ++i) {
        const size_t at = size_t((from + i) % kHistoryFrames) * kChannels;
        const float gain = rampGain(fade - 1 - i, fade);
        faded[size_t(i) * 2] = m_history[at] * gain;
        faded[size_t(i) * 2 + 1] = m_history[at + 1] * gain;
        m_history[at] = faded[size_t(i) * 2];
        m_history[at + 1] = faded[size_t(i) * 2 + 1];
    }
    // Over what is queued, from `from` on: the server has the sink mix it again from there.
    if (pa_stream_write(m_stream, faded.data(), faded.size() * sizeof(float), nullptr,
                        (from + m_serverOffset) * qint64(kFrameBytes), PA_SEEK_ABSOLUTE)
        < 0)
        return;
    m_written = after;
    m_silent = false;
}

long long PulseOutput::service(OutputFeed &feed)
{
    using State = Transport::State;
    if (m_asked != Replace::None) {
        if (!m_answered)
            return -1; // the answer wakes the loop
        replaceQueued();
        // Cuts that came while the server answered are covered by the same fade: nothing
        // was rendered meanwhile. Frames rendered before one of them are of a sound cut off.
        const quint64 cuts = feed.cuts();
        if (!m_pending.empty() && m_pendingCuts != cuts)
            m_pending.clear();
        m_cuts = cuts;
    }
    const State state = feed.state();
    const auto now = Clock::now();
    if (feed.cuts() != m_cuts) {
        // What a pause kept belongs to the sound before the cut.
        m_paused = false;
        m_resume.clear();
        m_pending.clear();
        if (!m_corked && m_soundQueued) {
            askTiming(Replace::Cut);
            return -1;
        }
        m_cuts = feed.cuts();
    }

    if (state == State::Paused) {
        if (!m_paused) {
            if (!m_corked && m_soundQueued) {
                askTiming(Replace::Pause);
                return -1;
            }
            m_paused = true;
            m_corkAt = now;
        }
        if (m_corked)
            return -1;
        if (now >= m_corkAt) {
            cork(true);
            return -1;
        }
        if (!queueSilence())
            return -1;
        return std::chrono::duration_cast<std::chrono::microseconds>(m_corkAt - now).count() + 1;
    }
    if (state == State::Stopped) {
        m_paused = false;
        m_resume.clear();
        if (m_corked)
            return -1;
        if (m_restAt == Clock::time_point{})
            m_restAt = now + kRestAfter;
        if (!m_soundQueued || now >= m_restAt) {
            // At rest nothing queued is worth keeping: the next sound starts on an empty queue.
            flush();
            cork(true);
            return -1;
        }
        // The next sound goes over this silence, a few ms after the frame being heard.
        if (!queueSilence())
            return -1;
        return std::chrono::duration_cast<std::chrono::microseconds>(m_restAt - now).count() + 1;
    }

    // Playing.
    m_restAt = {};
    if (m_silent && !m_empty) {
        askTiming(Replace::Start);
        return -1;
    }
    if (m_paused) {
        // On from the first frame of the song the pause took back, fading in.
        m_paused = false;
        m_fadeIn = 0;
        if (!m_resume.empty() && !queue(m_resume.data(), int(m_resume.size() / kChannels), true))
            return -1;
        m_resume.clear();
    }
    if (!m_pending.empty()) {
        const bool written = queue(m_pending.data(), int(m_pending.size() / kChannels), true);
        m_pending.clear();
        if (!written)
            return -1;
    }
    // Uncorked once the frames that go on are there, so that it never runs dry before them.
    if (m_corked)
        cork(false);
    size_t writable = pa_stream_writable_size(m_stream);
    if (writable == size_t(-1))
        return -1; // the stream broke: run() sees it
    // What a cut took back is written again at once, before the server asks for it, so that
    // the stream never runs dry behind the fade.
    writable += size_t(m_borrowed) * kFrameBytes;
    m_borrowed = 0;
    while (writable >= kFrameBytes) {
        const int frames = int(std::min<size_t>(writable / kFrameBytes, kChunkFrames));
        float *lr = m_buffer.data();
        const Transport::Rendered rendered = feed.render(lr, lr + 1, kChannels, frames);
        if (rendered.cuts != m_cuts && !m_corked && m_soundQueued) {
            // A cut came just before these frames: they come after its fade.
            m_pending.assign(lr, lr + size_t(frames) * kChannels);
            m_pendingCuts = rendered.cuts;
            askTiming(Replace::Cut);
            return -1;
        }
        m_cuts = rendered.cuts;
        if (!rendered.playing)
            return 0; // paused or stopped meanwhile: no stray silence
        if (!queue(lr, frames, true))
            return -1;
        writable -= std::min(writable, size_t(frames) * kFrameBytes);
    }
    return -1;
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
