#include "media/transport.h"

#include <algorithm>
#include <array>
#include <cmath>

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

// What the render side is to do next: everything the commands since it last looked asked for.
struct Transport::Mail {
    Mail *next = nullptr; // on the list of what was given back
    quint64 serial = 0;   // of the last command in it
    quint64 cuts = 0;     // cuts() once it is done
    bool cut = false;     // what sounds fades out first
    bool halt = false;    // nothing rendered for a while: no fade-out, none left to play
    bool paused = false;  // a pause came, whatever came after it
    bool newDevice = false;
    std::unique_ptr<Device> device; // the new device; once taken, the one it replaced
    quint64 generation = 0;
    std::unique_ptr<Device::Seek> seek; // once taken, what the seek replaced
    State state = State::Stopped;
    FadeIn fadeIn = FadeIn::Keep;
};

Transport::Transport() = default;

Transport::~Transport()
{
    collect();
    // Nothing renders any more: what was never taken goes, then what plays.
    if (Mail *mail = m_mailbox.exchange(nullptr, std::memory_order_acquire))
        release(mail);
    m_playing.reset();
}

quint64 Transport::pack(quint64 serial, State state, bool ended, qint64 ms)
{
    return (serial & kSerialMask) | (quint64(state) << kSerialBits)
           | (quint64(ended) << (kSerialBits + 2)) | (quint64(std::max<qint64>(ms, 0)) << (kSerialBits + 3));
}

void Transport::release(Mail *mail)
{
    // A seek's synthesizer before the device it was made for.
    mail->seek.reset();
    mail->device.reset();
    delete mail;
}

void Transport::collect()
{
    Mail *list = m_returned.exchange(nullptr, std::memory_order_acquire);
    // In the order they were given back: what a seek replaced before the device it was of.
    Mail *ordered = nullptr;
    while (list) {
        Mail *next = list->next;
        list->next = ordered;
        ordered = list;
        list = next;
    }
    while (ordered) {
        Mail *next = ordered->next;
        release(ordered);
        ordered = next;
    }
}

Transport::Mail &Transport::open()
{
    collect();
    // Not taken yet: the command adds to it. Nothing reads the mailbox while it is empty
    // but the render side, which then finds nothing new.
    Mail *mail = m_mailbox.exchange(nullptr, std::memory_order_acq_rel);
    if (!mail) {
        mail = new Mail;
        mail->state = state();
        mail->cuts = cuts();
    }
    return *mail;
}

void Transport::cut(Mail &mail)
{
    // Stopped is silent already (or plays out the end of a song, which is no cut).
    if (state() != State::Stopped) {
        mail.cut = true;
        mail.cuts = cuts() + 1;
    }
}

void Transport::post(Mail &mail, State state, qint64 positionMs, bool ended)
{
    mail.serial = ++m_serial;
    mail.state = state;
    m_mailbox.store(&mail, std::memory_order_release);
    // After the mail: an output that sees a new cut or a new state renders after taking it.
    m_cuts.store(mail.cuts, std::memory_order_release);
    m_published.store(pack(m_serial, state, ended, positionMs), std::memory_order_release);
}

bool Transport::seekTo(Mail &mail, qint64 ms)
{
    std::unique_ptr<Device::Seek> seek = m_device->prepareSeek(ms);
    if (!seek)
        return false; // no synthesizer could be made: the song stays where it was
    cut(mail);
    mail.seek = std::move(seek); // one prepared before and not taken is freed here
    return true;
}

void Transport::setDevice(std::unique_ptr<Device> device)
{
    Mail &mail = open();
    cut(mail);
    // Whatever was meant for the device before goes with it.
    mail.seek.reset();
    mail.newDevice = true;
    m_device = device.get();
    mail.device = std::move(device); // one not taken yet is freed here
    mail.generation = ++m_generation;
    mail.fadeIn = FadeIn::None;
    post(mail, State::Stopped, 0);
}

bool Transport::ended() const { return endedOf(m_published.load(std::memory_order_acquire)); }

bool Transport::play()
{
    if (!m_device || !m_device->ready())
        return false;
    const State before = state();
    if (before == State::Playing)
        return true;
    Mail &mail = open();
    qint64 at = positionMs();
    if (ended()) {
        // After the end the song starts again from its beginning, unfaded like any start.
        if (seekTo(mail, 0))
            at = mail.seek->positionMs;
        mail.fadeIn = FadeIn::None;
    } else if (before == State::Paused && !m_fadesAtOutput.load()) {
        mail.fadeIn = FadeIn::Start;
    }
    post(mail, State::Playing, at);
    return true;
}

void Transport::pause()
{
    if (!m_device || state() != State::Playing)
        return;
    // Where the fade-out the render side is about to play leaves the song, as it said with
    // its last render; a render that has not seen the last command yet does not know it.
    const quint64 place = m_pausePlace.load(std::memory_order_acquire);
    const qint64 at = (place & kSerialMask) == (m_serial & kSerialMask) ? positionOf(place)
                                                                          : positionMs();
    Mail &mail = open();
    mail.paused = true;
    post(mail, State::Paused, at);
}

void Transport::stop()
{
    if (!m_device)
        return;
    Mail &mail = open();
    if (m_device->ready())
        seekTo(mail, 0);
    mail.fadeIn = FadeIn::None;
    post(mail, State::Stopped, 0);
}

void Transport::halt()
{
    if (!m_device || state() != State::Playing)
        return;
    Mail &mail = open();
    cut(mail);
    // Nothing renders any more: a fade would never be heard, and must not play later.
    mail.halt = true;
    mail.fadeIn = FadeIn::Start; // the next play goes on from here, fading in
    post(mail, State::Stopped, positionMs());
}

void Transport::seek(qint64 ms)
{
    if (!m_device || !m_device->ready())
        return;
    Mail &mail = open();
    const qint64 at = seekTo(mail, ms) ? mail.seek->positionMs : positionMs();
    if (mail.seek)
        mail.fadeIn = FadeIn::Start;
    // A paused song stays paused at its new place; play() goes on from there.
    post(mail, state(), at, ended() && !mail.seek);
}

void Transport::fadeOut()
{
    // Nothing of the device was heard since the last cut (its fade may still be waiting to be
    // played): there is nothing to fade.
    if (!m_playing || m_state != State::Playing || !m_heard || m_tailPlayed < m_tailFrames)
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
    m_playing->render(m_tailLeft, m_tailRight, 1, kFadeFrames, false);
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

void Transport::take(Mail &mail)
{
    const bool sounding = m_state == State::Playing;
    const bool changed = mail.cut || mail.halt || mail.newDevice || mail.seek || mail.paused;
    const int tailBefore = m_tailFrames - m_tailPlayed;
    if (mail.halt) {
        m_tailFrames = m_tailPlayed = 0;
        m_heard = false;
    } else if (sounding && (changed || mail.state != State::Playing)) {
        fadeOut();
    }
    // The fade-out took the device on: where it stops is known only now (a pause).
    const bool faded = m_tailFrames - m_tailPlayed > tailBefore;
    if (mail.newDevice) {
        std::swap(m_playing, mail.device); // the old one goes back with the mail
        m_renderGeneration = mail.generation;
        m_heard = false;
    }
    if (mail.seek && m_playing)
        m_playing->seek(*mail.seek);
    m_state = mail.state;
    // A song that ended (just before the command came) stays ended until a seek.
    bool ended = false;
    if (m_state != State::Stopped && m_playing && !mail.seek && !mail.newDevice
        && m_playing->ended()) {
        m_state = State::Stopped;
        ended = true;
    }
    // No fade in over sound that never stopped.
    const bool continuous = sounding && m_state == State::Playing && !changed;
    if (!continuous && mail.fadeIn == FadeIn::Start)
        m_fadeIn = 0;
    else if (mail.fadeIn == FadeIn::None)
        m_fadeIn = kFadeFrames;
    m_takenSerial = mail.serial;
    m_takenCuts = mail.cuts;
    if (ended || (faded && !mail.newDevice && !mail.seek))
        publish(ended);
}

void Transport::publish(bool ended)
{
    quint64 word = m_published.load(std::memory_order_acquire);
    if ((word & kSerialMask) != (m_takenSerial & kSerialMask))
        return; // a newer command says what holds now
    const qint64 at = m_playing ? m_playing->positionMs() : 0;
    const bool tail = m_playing && m_state == State::Playing && m_heard && !m_fadesAtOutput.load()
                      && m_tailPlayed >= m_tailFrames;
    m_pausePlace.store(pack(m_takenSerial, State::Paused, false,
                            tail ? m_playing->positionMsAfter(kFadeFrames) : at),
                       std::memory_order_release);
    // Fails only when a command came meanwhile: then that command's word stands.
    m_published.compare_exchange_strong(word, pack(m_takenSerial, m_state, ended, at),
                                        std::memory_order_acq_rel);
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
    if (Mail *mail = m_mailbox.exchange(nullptr, std::memory_order_acq_rel)) {
        take(*mail);
        // Back to the control side, which frees what it holds. Only that side's taking of
        // the whole list can come between the look and the change.
        mail->next = m_returned.load(std::memory_order_relaxed);
        while (!m_returned.compare_exchange_weak(mail->next, mail, std::memory_order_release,
                                                 std::memory_order_relaxed)) {
        }
    }
    Rendered rendered{false, m_takenCuts};
    int done = 0;
    for (; m_tailPlayed < m_tailFrames && done < frames; ++done, ++m_tailPlayed) {
        left[done * step] = m_tailLeft[m_tailPlayed];
        right[done * step] = m_tailRight[m_tailPlayed];
    }
    rendered.playing = done > 0; // the fade of a cut is the device's sound too
    left += done * step;
    right += done * step;
    frames -= done;
    if (frames == 0)
        return rendered;
    if (!m_playing || m_state != State::Playing) {
        silence(left, right, step, frames);
        return rendered;
    }
    rendered.playing = true;
    const bool more = m_playing->render(left, right, step, frames, mayWait);
    m_heard = true;
    for (int i = 0; m_fadeIn < kFadeFrames && i < frames; ++i) {
        // A device with nothing to give yet (a decoder catching up after a seek) renders
        // silence: the fade in waits for its first sound, or that sound would come in whole.
        if (m_fadeIn == 0 && left[i * step] == 0.f && right[i * step] == 0.f)
            continue;
        const float gain = fadeInGain(m_fadeIn++);
        left[i * step] *= gain;
        right[i * step] *= gain;
    }
    if (!more)
        m_state = State::Stopped;
    publish(!more);
    if (!more && m_onEnd)
        m_onEnd(m_renderGeneration);
    return rendered;
}
