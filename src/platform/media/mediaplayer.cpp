#include "platform/media/mediaplayer.h"

#include "platform/media/audiolock.h"
#include "platform/media/audiooutput.h"
#include "platform/media/earlystart.h"
#include "platform/media/samplerate.h"
#include "platform/media/sequencer.h"
#include "platform/media/soundfonthost.h"
#include "platform/media/transport.h"
#include "platform/media/waveaudio.h"

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>

namespace {
MediaPlayer::OutputKind g_defaultOutput = MediaPlayer::OutputKind::Real;
constexpr int kDefaultStatusInterval = 250; // ms, as the window shows the place
} // namespace

struct MediaPlayer::Private {
    enum class OutputStatus { None, Opening, Open };

    Private() = default;
    explicit Private(std::unique_ptr<EarlyStart> start)
        : host(start->takeHost()), ownTransport(start->takeTransport()), early(std::move(start))
    {
    }

    // Declared first, destroyed last: the song and the output use its synthesizer.
    std::unique_ptr<SoundFontHost> host = std::make_unique<SoundFontHost>();
    std::unique_ptr<Transport> ownTransport = std::make_unique<Transport>();
    Transport &transport = *ownTransport;
    // What began before the player, until the first command has taken it over (then null);
    // its thread still uses the host and the transport until it is gone.
    std::unique_ptr<EarlyStart> early;
    bool earlySettled = false;
    // The first open() took the early start's song while it was still getting ready: it gets
    // ready (and plays, after a play()) on the early start's thread, then the player takes it.
    bool earlyAdopted = false;
    bool earlyPlay = false;
    bool earlyPending() const { return early && !earlySettled && !earlyAdopted; }
    // The output in use or being opened, on its own thread; let go of (never joined) before
    // the transport goes.
    std::shared_ptr<OutputThread> out;
    OutputStatus outputStatus = OutputStatus::None;
    quint64 outputSerial = 0; // events of outputs let go of are not for us
    bool outputAvailable = true;
    bool playWhenOutput = false; // play() came while the output was opening
    bool manualOpen = false;     // the manual output was played once: frames may be pulled
    QTimer openTimeout;
    OutputKind outputKind = g_defaultOutput;
    OutputFactory outputFactory;
    // Sees that frames still flow to the output while a song plays: a driver whose thread
    // ended or a sound server that stopped answering would otherwise leave the song
    // "playing" at a frozen place for ever.
    QTimer outputWatch;
    QElapsedTimer lastFlow;
    quint64 lastFrames = 0;
    Sequencer *sequencer = nullptr; // the transport's device when it is the sequencer
    QString fileName;
    bool playWhenReady = false; // play() came while the SoundFont was still loading
    State shownState = State::Closed; // the state stateChanged() told last
    QTimer status;

    // Puts the opened song on the loaded synthesizer; a song it refuses leaves nothing open.
    bool attachSequencer()
    {
        bool attached;
        {
            std::lock_guard<std::mutex> lock(audioLock());
            attached = sequencer->attach();
        }
        if (!attached)
            closeDevice();
        return attached;
    }

    void closeDevice()
    {
        sequencer = nullptr;
        transport.setDevice(nullptr);
    }
};

MediaPlayer::MediaPlayer(QObject *parent) : QObject(parent), d(new Private)
{
    d->transport.setEndHandler([this](quint64 generation) {
        QMetaObject::invokeMethod(this, [this, generation] { songEnded(generation); },
                                  Qt::QueuedConnection);
    });
    setUp();
}

MediaPlayer::MediaPlayer(std::unique_ptr<EarlyStart> early, QObject *parent)
    : QObject(parent), d(new Private(std::move(early)))
{
    // The transport's end goes to the early start until the first command: its song may
    // be sounding already.
    setUp();
}

void MediaPlayer::setUp()
{
    connect(d->host.get(), &SoundFontHost::finished, this, &MediaPlayer::soundFontFinished);
    connect(&d->status, &QTimer::timeout, this, [this] {
        tellState();
        emit positionChanged(position());
    });
    d->status.start(kDefaultStatusInterval);
    connect(&d->outputWatch, &QTimer::timeout, this, &MediaPlayer::watchOutput);
    d->openTimeout.setSingleShot(true);
    connect(&d->openTimeout, &QTimer::timeout, this, &MediaPlayer::outputNotOpened);
}

MediaPlayer::~MediaPlayer()
{
    // In this order: the output renders no more of the transport (its thread ends when it
    // can, without us), the song lets go of the synthesizer, the loader is done with it,
    // and only then does the host delete it (with d).
    d->earlyAdopted = false;
    settleEarlyStartNow();
    dropOutput();
    d->closeDevice();
    // The early start's thread may still be reading samples, and the transport tells it of an
    // end: it goes once nothing renders any more.
    d->early.reset();
    d->host->joinLoader();
}

bool MediaPlayer::settleEarlyStart(const QString &opening)
{
    // A song in hand and still getting ready becomes the player's own first.
    if (d->earlyAdopted) {
        takeEarlySong();
        return false;
    }
    return settleEarlyStartNow(opening);
}

void MediaPlayer::takeEarlySong()
{
    d->earlyAdopted = false;
    const QString path = d->fileName;
    const bool play = d->earlyPlay;
    d->earlyPlay = false;
    if (!settleEarlyStartNow(path)) {
        // It could not be made ready there: it is opened as any other song.
        d->fileName = path;
        openDevice(Kind::Midi);
        if (d->outputKind == OutputKind::Real && state() != State::Closed && !d->out
            && d->outputAvailable)
            startOutput();
    }
    if (play)
        startPlaying();
}

void MediaPlayer::earlyStartDone()
{
    if (!d->earlyAdopted)
        return;
    takeEarlySong();
    tellState();
}

bool MediaPlayer::settleEarlyStartNow(const QString &opening)
{
    if (!d->early || d->earlySettled)
        return false;
    d->earlySettled = true;
    const quint64 serial = ++d->outputSerial;
    EarlyStart::Handover early = d->early->settle(
        [this, serial](OutputFeed::Event event) {
            QMetaObject::invokeMethod(
                this, [this, serial, event] { outputEvent(serial, int(event)); },
                Qt::QueuedConnection);
        },
        [this](quint64 generation) {
            QMetaObject::invokeMethod(this, [this, generation] { songEnded(generation); },
                                      Qt::QueuedConnection);
        });
    // An output that failed or ended is let go of; the next play() opens one as always.
    if (early.output && early.outputGone) {
        early.output->abandon();
        d->transport.halt();
    } else if (early.output && d->outputKind == OutputKind::Real && !d->outputFactory) {
        d->out = std::move(early.output);
        d->outputStatus =
            early.outputOpened ? Private::OutputStatus::Open : Private::OutputStatus::Opening;
        if (!early.outputOpened)
            d->openTimeout.start(d->out->openTimeoutMs());
    } else if (early.output) {
        early.output->abandon();
    }
    const bool kept = !early.path.isEmpty() && early.path == opening
                      && d->outputKind == OutputKind::Real && !d->outputFactory;
    if (!kept) {
        if (d->transport.device())
            d->closeDevice(); // what nobody opened does not play on
        return false;
    }
    d->fileName = opening;
    d->sequencer = early.sequencer;
    if (d->transport.state() == Transport::State::Playing && d->out) {
        d->lastFrames = d->transport.renderedFrames();
        d->lastFlow.start();
        d->outputWatch.start(std::max(1, d->out->deadAfterMs() / 4));
    }
    return true;
}

bool MediaPlayer::open(const QString &path, Kind kind)
{
    if (d->earlyAdopted && kind == Kind::Midi && path == d->fileName)
        return true;
    // The early start's song, still getting ready: it goes on without the window's thread.
    if (d->earlyPending() && kind == Kind::Midi
        && d->early->adopt(path, [this] {
               QMetaObject::invokeMethod(this, [this] { earlyStartDone(); },
                                         Qt::QueuedConnection);
           })) {
        d->earlyAdopted = true;
        d->fileName = path;
        d->playWhenReady = false;
        d->playWhenOutput = false;
        tellState();
        return true;
    }
    if (settleEarlyStart(kind == Kind::Midi ? path : QString())) {
        // The song the start has in hand, sounding or ready: nothing is read or loaded again.
        d->playWhenReady = false;
        d->playWhenOutput = false;
        tellState();
        return true;
    }
    d->fileName = path;
    openDevice(kind);
    wakeOutput();
    // The output opens while the file's instruments load, ready by the time play() comes.
    if (d->outputKind == OutputKind::Real && state() != State::Closed && !d->out
        && d->outputAvailable)
        startOutput();
    tellState();
    return state() != State::Closed;
}

void MediaPlayer::openDevice(Kind kind)
{
    d->playWhenReady = false;
    d->playWhenOutput = false;
    d->closeDevice();

    // A file that cannot be read or parsed leaves nothing open; that is all that shows.
    QString error;
    if (kind == Kind::Wave) {
        d->transport.setDevice(WaveAudio::open(d->fileName, &error));
        return;
    }
    std::unique_ptr<Sequencer> sequencer = Sequencer::open(d->fileName, *d->host, &error);
    if (!sequencer)
        return;
    // Tests render at once, so they wait for the (small) SoundFont; the real output lets the
    // window run while it loads and plays once it is there.
    d->host->load(d->outputKind == OutputKind::Manual);
    if (d->host->state() == SoundFontHost::Failed)
        return;
    d->sequencer = sequencer.get();
    d->transport.setDevice(std::move(sequencer));
    if (d->host->state() == SoundFontHost::Ready)
        d->attachSequencer();
}

void MediaPlayer::preloadSoundFont()
{
    settleEarlyStart();
    d->host->load(false);
}

void MediaPlayer::play()
{
    if (d->earlyAdopted) {
        d->earlyPlay = true;
        d->early->requestPlay();
        return;
    }
    settleEarlyStart();
    startPlaying();
    tellState();
}

void MediaPlayer::pause()
{
    settleEarlyStart();
    d->playWhenReady = false;
    d->playWhenOutput = false;
    d->transport.pause();
    wakeOutput();
    tellState();
}

void MediaPlayer::stop()
{
    settleEarlyStart();
    d->playWhenReady = false;
    d->playWhenOutput = false;
    d->transport.stop();
    wakeOutput();
    tellState();
}

void MediaPlayer::seek(qint64 ms)
{
    settleEarlyStart();
    d->transport.seek(ms);
    wakeOutput();
    tellState();
}

void MediaPlayer::close()
{
    settleEarlyStart();
    d->playWhenReady = false;
    d->playWhenOutput = false;
    d->closeDevice();
    wakeOutput();
    d->fileName.clear();
    tellState();
}

void MediaPlayer::startPlaying()
{
    Device *device = d->transport.device();
    if (!device)
        return;
    if (!device->ready()) {
        d->playWhenReady = true;
        return;
    }
    if (d->outputKind == OutputKind::Manual) {
        d->manualOpen = true;
        d->transport.play();
        return;
    }
    if (d->outputStatus != Private::OutputStatus::Open) {
        d->playWhenOutput = true;
        if (!d->out)
            startOutput();
        return;
    }
    d->transport.play();
    wakeOutput();
    // Nothing was asked of the output while it played nothing: it counts from now.
    d->lastFrames = d->transport.renderedFrames();
    d->lastFlow.start();
    if (!d->outputWatch.isActive())
        d->outputWatch.start(std::max(1, d->out->deadAfterMs() / 4));
}

void MediaPlayer::startOutput()
{
    // Outputs that never let go of their threads (a driver stuck in a server that does not
    // answer) are not piled up without end: past a few, none is tried until one has ended.
    std::shared_ptr<Output> output;
    if (OutputThread::running() < OutputThread::kMaxRunning)
        output = d->outputFactory ? d->outputFactory() : makeSystemOutput();
    if (!output) {
        outputNotOpened();
        return;
    }
    const quint64 serial = ++d->outputSerial;
    d->out = OutputThread::start(std::move(output), d->transport,
                                 [this, serial](OutputFeed::Event event) {
                                     QMetaObject::invokeMethod(
                                         this, [this, serial, event] { outputEvent(serial, int(event)); },
                                         Qt::QueuedConnection);
                                 });
    d->outputStatus = Private::OutputStatus::Opening;
    d->openTimeout.start(d->out->openTimeoutMs());
}

void MediaPlayer::outputEvent(quint64 serial, int event)
{
    if (serial != d->outputSerial || !d->out)
        return;
    switch (OutputFeed::Event(event)) {
    case OutputFeed::Event::Opened:
        d->openTimeout.stop();
        d->outputStatus = Private::OutputStatus::Open;
        d->outputAvailable = true;
        if (d->playWhenOutput) {
            d->playWhenOutput = false;
            startPlaying();
            tellState();
        }
        break;
    case OutputFeed::Event::Failed:
        outputNotOpened();
        break;
    case OutputFeed::Event::Ended:
        outputGone();
        break;
    }
}

void MediaPlayer::dropOutput()
{
    d->openTimeout.stop();
    d->outputWatch.stop();
    d->outputStatus = Private::OutputStatus::None;
    if (!d->out)
        return;
    d->out->abandon(); // never waits for its thread
    d->out.reset();
}

void MediaPlayer::outputNotOpened()
{
    // No sound server, no card, or one that does not answer in time: an output that is
    // still trying is let go of, and the next play() tries anew.
    dropOutput();
    d->outputAvailable = false;
    if (d->playWhenOutput) {
        d->playWhenOutput = false;
        emit outputFailed();
    }
}

void MediaPlayer::outputGone()
{
    // The song stops where its sound stopped, without finished() (it did not end, and the
    // list must not run on into silence); the next play() opens an output anew and goes on
    // from there, once the sound server is back. Reopening here at once would try again and
    // again while there is no server, and a song that went on by itself could start behind
    // the user's back. An output lost while nothing played is only let go of.
    const bool wasPlaying = d->transport.state() == Transport::State::Playing;
    d->transport.halt();
    dropOutput();
    if (!wasPlaying)
        return;
    d->outputAvailable = false;
    tellState();
    emit outputLost();
}

void MediaPlayer::wakeOutput()
{
    if (d->out)
        d->out->wake();
}

void MediaPlayer::watchOutput()
{
    if (!d->out || d->transport.state() != Transport::State::Playing) {
        d->outputWatch.stop(); // nothing is asked of an output that plays nothing
        return;
    }
    const quint64 frames = d->transport.renderedFrames();
    if (frames != d->lastFrames) {
        d->lastFrames = frames;
        d->lastFlow.restart();
        return;
    }
    if (d->lastFlow.elapsed() >= d->out->deadAfterMs())
        outputGone();
}

void MediaPlayer::soundFontFinished()
{
    if (d->sequencer && !d->sequencer->ready()) {
        if (d->attachSequencer() && d->playWhenReady)
            startPlaying();
    }
    // A song whose instruments are still loading goes on waiting, and so does its play().
    if (!d->sequencer || d->sequencer->ready())
        d->playWhenReady = false;
    tellState();
}

void MediaPlayer::songEnded(quint64 generation)
{
    // A song closed or replaced after it ended raises nothing.
    if (generation != d->transport.generation())
        return;
    tellState();
    emit finished();
}

void MediaPlayer::tellState()
{
    const State now = state();
    if (now == d->shownState)
        return;
    d->shownState = now;
    emit stateChanged(now);
}

QString MediaPlayer::fileName() const { return d->fileName; }

MediaPlayer::State MediaPlayer::state() const
{
    if (d->earlyAdopted)
        return State::Loading;
    // The early start's song is nobody's until a command takes it.
    if (d->earlyPending())
        return State::Closed;
    const Device *device = d->transport.device();
    if (!device)
        return State::Closed;
    if (!device->ready())
        return State::Loading;
    switch (d->transport.state()) {
    case Transport::State::Playing:
        return State::Playing;
    case Transport::State::Paused:
        return State::Paused;
    case Transport::State::Stopped:
        break;
    }
    return State::Stopped;
}

qint64 MediaPlayer::length() const
{
    if (d->earlyPending() || d->earlyAdopted)
        return 0;
    const Device *device = d->transport.device();
    return device ? device->lengthMs() : 0;
}

qint64 MediaPlayer::position() const
{
    if (d->earlyPending() || d->earlyAdopted)
        return 0;
    return d->transport.device() ? std::min(d->transport.positionMs(), length()) : 0;
}

void MediaPlayer::setStatusInterval(int ms)
{
    if (ms <= 0)
        d->status.stop();
    else
        d->status.start(ms);
}

int MediaPlayer::statusInterval() const { return d->status.isActive() ? d->status.interval() : 0; }

void MediaPlayer::setDefaultOutput(OutputKind output) { g_defaultOutput = output; }

bool MediaPlayer::outputAvailable() const { return d->outputAvailable; }

void MediaPlayer::setOutput(OutputKind output)
{
    settleEarlyStart();
    if (output == d->outputKind)
        return;
    d->outputKind = output;
    dropOutput();
    d->manualOpen = false;
    d->outputAvailable = true;
}

void MediaPlayer::setOutputFactory(OutputFactory factory)
{
    settleEarlyStart();
    d->outputFactory = std::move(factory);
    d->outputKind = OutputKind::Real;
    dropOutput();
    d->manualOpen = false;
    d->outputAvailable = true;
}

MediaPlayer::OutputKind MediaPlayer::output() const { return d->outputKind; }

QVector<float> MediaPlayer::pullFrames(int frames)
{
    QVector<float> buffer(qMax(frames, 0) * 2);
    if (d->outputKind == OutputKind::Manual && d->manualOpen && frames > 0)
        d->transport.render(buffer.data(), buffer.data() + 1, 2, frames, true);
    return buffer;
}

int MediaPlayer::sampleRate() { return kSampleRate; }

void MediaPlayer::setSoundFontPath(const QString &path) { SoundFontHost::setOverridePath(path); }
