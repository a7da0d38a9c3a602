#include "media/earlystart.h"

#include "media/sequencer.h"
#include "media/soundfontchoice.h"
#include "media/soundfonthost.h"
#include "media/soundfontlibrary.h"
#include "media/transport.h"

#include <QFileInfo>
#include <algorithm>
#include <chrono>

namespace {
// Songs are kilobytes. A larger one takes long enough to read that the player reads it as any
// other, off the start's path; the start only loads the SoundFont and connects then.
constexpr qint64 kMaxEarlyBytes = qint64(4) << 20;
constexpr qint64 kReadFirstBytes = 256 * 1024;

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

EarlyStart::EarlyStart()
    : m_ownHost(std::make_unique<SoundFontHost>()),
      m_ownTransport(std::make_unique<Transport>()),
      m_host(m_ownHost.get()),
      m_transport(m_ownTransport.get())
{
}

std::unique_ptr<EarlyStart> EarlyStart::begin(Finder find, OutputFactory outputs)
{
    return begin(std::move(find), std::move(outputs), Choices());
}

std::unique_ptr<EarlyStart> EarlyStart::begin(Finder find, OutputFactory outputs, Choices choices)
{
    std::unique_ptr<EarlyStart> start(new EarlyStart);
    start->m_outputs = std::move(outputs);
    start->m_choices = std::move(choices);
    start->m_transport->gainStage().setVolume(
        GainStage::volumeGain(std::clamp(start->m_choices.volumePercent, 0, 100)));
    start->m_transport->setEndHandler(
        [self = start.get()](quint64 generation) { self->songEnded(generation); });
    // The SoundFont's reader is made while the resume file and the song are read.
    start->m_host->prepare();
    start->m_thread = std::thread([self = start.get(), find = std::move(find)] { self->run(find); });
    return start;
}

EarlyStart::~EarlyStart()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_settled = true;
        m_listener = nullptr;
        m_onEnd = nullptr;
        m_done = nullptr;
    }
    m_changed.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    // Never taken by a player: the output goes before the transport it renders.
    if (m_output)
        m_output->abandon();
}

void EarlyStart::run(Finder find)
{
    prepare(std::move(find));
    // Whoever waits for the song in hand hears that the thread has done what it could.
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_finished = true;
        if (m_done)
            m_done();
    }
    m_changed.notify_all();
}

void EarlyStart::prepare(Finder find)
{
    const FirstSong song = find ? find() : FirstSong{};
    // Only MIDI songs wait for the SoundFont; a WAV sound opens in a moment in the window.
    const QFileInfo info(song.path);
    const bool midi = !song.path.isEmpty() && !song.path.toUpper().contains(QLatin1String(".WAV"))
                      && info.isFile() && info.size() <= kMaxEarlyBytes;
    // The one the player would choose for the song (one beside it first); for no song, the
    // one the first song opened most likely plays on.
    const QStringList fonts = SoundFontCandidates(midi ? song.path : QString(),
                                                  m_choices.soundFont,
                                                  SoundFontHost::defaultSoundFont());
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_fontKnown = true;
        m_noFont = fonts.isEmpty();
        if (!m_noFont)
            m_host->setPath(SoundFontLibrary::keyOf(fonts.first()));
    }
    m_changed.notify_all();
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_settled)
            return;
        m_songPath = song.path;
        if (!song.path.isEmpty()) {
            std::shared_ptr<Output> output = m_outputs ? m_outputs() : makeSystemOutput();
            if (output)
                m_output = OutputThread::start(std::move(output), *m_transport,
                                               [this](OutputFeed::Event event) { outputEvent(event); });
        }
    }
    if (m_noFont)
        return; // the player says so, as it always does
    // The window's first song, of ordinary size, is read first (a millisecond), so that the
    // SoundFont's index of only its programs comes first. A song for later is read while the
    // whole SoundFont loads: the window opens another before it, which would need the whole
    // index at once; so is a larger song.
    const bool first = midi && song.early && info.size() <= kReadFirstBytes;
    if (first)
        m_host->prepareFirstSamples();
    std::unique_ptr<Sequencer> sequencer;
    QString error;
    if (first)
        sequencer = Sequencer::open(song.path, *m_host, &error);
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_settled)
            return;
        m_host->startLoading(sequencer ? sequencer->programs() : QVector<MidiProgram>());
    }
    if (midi && !first)
        sequencer = Sequencer::open(song.path, *m_host, &error);
    if (!sequencer || !m_host->waitUntilLoaded())
        return; // the player finds out again, and says so as it always does
    m_host->pinNow(sequencer->programs());
    Sequencer *device = sequencer.get();
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_settled)
            return;
        // Not yet in the transport: nothing renders it while it is made ready.
        if (!sequencer->attach() || !sequencer->ready())
            return;
        m_transport->setDevice(std::move(sequencer));
        m_sequencer = device;
        m_path = song.path;
    }
    // It sounds now when it is the window's first song, or once the player, which has taken
    // it in hand meanwhile, asks it to play.
    std::unique_lock<std::mutex> lock(m_lock);
    const auto mayPlay = [&] { return song.early || m_playRequested; };
    if (!song.early && !m_adopted)
        return;
    m_changed.wait(lock, [&] {
        return m_settled || m_outputGone || (m_soundAllowed && m_outputOpened && mayPlay());
    });
    if (m_settled || m_outputGone)
        return;
    m_transport->play();
    m_output->wake();
    m_soundedAtMs = steadyMs();
}

bool EarlyStart::adopt(const QString &path, std::function<void()> done)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Ready already: the player takes it as it is.
    if (m_settled || m_finished || m_adopted || m_sequencer || path.isEmpty() || path != m_songPath)
        return false;
    m_adopted = true;
    m_done = std::move(done);
    return true;
}

void EarlyStart::requestPlay()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_playRequested = true;
    }
    m_changed.notify_all();
}

void EarlyStart::allowSound()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_soundAllowed = true;
    }
    m_changed.notify_all();
}

void EarlyStart::outputEvent(OutputFeed::Event event)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_listener) {
            m_listener(event);
            return;
        }
        if (event == OutputFeed::Event::Opened)
            m_outputOpened = true;
        else
            m_outputGone = true;
    }
    m_changed.notify_all();
}

void EarlyStart::songEnded(quint64 generation)
{
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_onEnd)
        m_onEnd(generation);
    else
        m_endedGeneration = generation;
}

EarlyStart::Handover EarlyStart::settle(OutputFeed::Listener listener,
                                        std::function<void(quint64)> onEnd)
{
    Handover handover;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_settled = true;
        m_done = nullptr;
        m_listener = std::move(listener);
        m_onEnd = std::move(onEnd);
        handover.path = m_path;
        handover.sequencer = m_sequencer;
        handover.output = std::move(m_output);
        handover.outputOpened = m_outputOpened;
        handover.outputGone = m_outputGone;
        if (m_endedGeneration && m_onEnd)
            m_onEnd(m_endedGeneration);
    }
    m_changed.notify_all();
    return handover;
}

std::unique_ptr<SoundFontHost> EarlyStart::takeHost()
{
    std::unique_lock<std::mutex> lock(m_lock);
    m_changed.wait(lock, [this] { return m_fontKnown || m_finished; });
    // Without a SoundFont the host stays here, unused, until the start goes.
    if (!m_fontKnown || m_noFont)
        return nullptr;
    return std::move(m_ownHost);
}

bool EarlyStart::working() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return !m_finished;
}

std::unique_ptr<Transport> EarlyStart::takeTransport() { return std::move(m_ownTransport); }

bool EarlyStart::songReady() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_sequencer != nullptr;
}

qint64 EarlyStart::soundedAtMs() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_soundedAtMs;
}
