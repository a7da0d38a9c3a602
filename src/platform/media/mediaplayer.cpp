#include "platform/media/mediaplayer.h"

#include "platform/media/audiolock.h"
#include "platform/media/audiooutput.h"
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
    // Declared first, destroyed last: the song and the output use its synthesizer.
    std::unique_ptr<SoundFontHost> host = std::make_unique<SoundFontHost>();
    Transport transport;
    std::unique_ptr<::Output> out; // after transport: destroyed first, stopping its thread
    OutputKind outputKind = g_defaultOutput;
    OutputFactory outputFactory;
    // Sees that frames still flow to the output: a driver whose thread ended (the sound
    // server went away) would otherwise leave the song "playing" at a frozen place for ever.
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
    connect(d->host.get(), &SoundFontHost::finished, this, &MediaPlayer::soundFontFinished);
    connect(&d->status, &QTimer::timeout, this, [this] {
        tellState();
        emit positionChanged(position());
    });
    d->status.start(kDefaultStatusInterval);
    connect(&d->outputWatch, &QTimer::timeout, this, &MediaPlayer::watchOutput);
}

MediaPlayer::~MediaPlayer()
{
    // In this order: no output thread renders any more, the song lets go of the synthesizer,
    // the loader is done with it, and only then does the host delete it (with d).
    d->outputWatch.stop();
    d->out.reset();
    d->closeDevice();
    d->host->joinLoader();
}

bool MediaPlayer::open(const QString &path, Kind kind)
{
    d->fileName = path;
    openDevice(kind);
    tellState();
    return state() != State::Closed;
}

void MediaPlayer::openDevice(Kind kind)
{
    d->playWhenReady = false;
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

void MediaPlayer::preloadSoundFont() { d->host->load(false); }

void MediaPlayer::play()
{
    startPlaying();
    tellState();
}

void MediaPlayer::pause()
{
    d->playWhenReady = false;
    d->transport.pause();
    tellState();
}

void MediaPlayer::stop()
{
    d->playWhenReady = false;
    d->transport.stop();
    tellState();
}

void MediaPlayer::seek(qint64 ms)
{
    d->transport.seek(ms);
    tellState();
}

void MediaPlayer::close()
{
    d->playWhenReady = false;
    d->closeDevice();
    d->fileName.clear();
    tellState();
}

void MediaPlayer::startPlaying()
{
    Device *device = d->transport.device();
    if (!device || (d->sequencer && d->sequencer->lost()))
        return;
    if (!device->ready()) {
        d->playWhenReady = true;
        return;
    }
    if (!d->out) {
        if (d->outputKind == OutputKind::Manual)
            d->out = std::make_unique<ManualOutput>();
        else if (d->outputFactory)
            d->out = d->outputFactory(d->transport);
        else
            d->out = std::make_unique<AudioOutput>(d->transport);
    }
    // No sound server or card: nothing plays now; the next play() tries again.
    if (!d->out->open())
        return;
    d->transport.play();
    const int deadAfter = d->out->deadAfterMs();
    if (deadAfter > 0 && !d->outputWatch.isActive()) {
        d->lastFrames = d->transport.renderedFrames();
        d->lastFlow.start();
        d->outputWatch.start(std::max(1, deadAfter / 4));
    }
}

void MediaPlayer::watchOutput()
{
    if (!d->out) {
        d->outputWatch.stop();
        return;
    }
    const quint64 frames = d->transport.renderedFrames();
    if (frames != d->lastFrames) {
        d->lastFrames = frames;
        d->lastFlow.restart();
        return;
    }
    if (d->lastFlow.elapsed() < d->out->deadAfterMs())
        return;
    // The output is gone. The song stops where its sound stopped, without finished() (it
    // did not end, and the list must not run on into silence); the next play() opens an
    // output anew and goes on from there, once the sound server is back. Reopening here at
    // once would probe every driver from the window's thread again and again while there
    // is no server, and a song that went on by itself could start behind the user's back.
    d->outputWatch.stop();
    d->transport.halt();
    d->out.reset(); // its thread has ended: joined at once
    tellState();
}

void MediaPlayer::soundFontFinished()
{
    if (d->sequencer && !d->sequencer->ready() && !d->sequencer->lost()) {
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
    const Device *device = d->transport.device();
    if (!device || (d->sequencer && d->sequencer->lost()))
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
    const Device *device = d->transport.device();
    return device ? device->lengthMs() : 0;
}

qint64 MediaPlayer::position() const
{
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

void MediaPlayer::setOutput(OutputKind output)
{
    if (output == d->outputKind)
        return;
    d->outputKind = output;
    d->out.reset();
}

void MediaPlayer::setOutputFactory(OutputFactory factory)
{
    d->outputFactory = std::move(factory);
    d->outputKind = OutputKind::Real;
    d->out.reset();
}

MediaPlayer::OutputKind MediaPlayer::output() const { return d->outputKind; }

QVector<float> MediaPlayer::pullFrames(int frames)
{
    QVector<float> buffer(qMax(frames, 0) * 2);
    if (d->outputKind == OutputKind::Manual && d->out && frames > 0)
        d->transport.render(buffer.data(), buffer.data() + 1, 2, frames, true);
    return buffer;
}

int MediaPlayer::sampleRate() { return kSampleRate; }

void MediaPlayer::setSoundFontPath(const QString &path) { SoundFontHost::setOverridePath(path); }
