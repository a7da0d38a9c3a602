#include "media/mediaplayer.h"

#include "media/audiooutput.h"
#include "media/earlystart.h"
#include "media/loudness.h"
#include "media/medialog.h"
#include "media/samplerate.h"
#include "media/sequencer.h"
#include "media/soundfontchoice.h"
#include "media/soundfonthost.h"
#include "media/soundfontlibrary.h"
#include "media/transport.h"
#include "media/waveaudio.h"

#include <QElapsedTimer>
#include <QScopedValueRollback>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QPromise>
#include <QTimer>
#include <algorithm>
#include <thread>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
MediaPlayer::OutputKind g_defaultOutput = MediaPlayer::OutputKind::Real;
constexpr int kDefaultStatusInterval = 250; // ms, as the window shows the place
// Frames over which a song's loudness gain moves: at a change of song while one sounds (under
// the 5 ms fade of the cut), early in a song (a measurement of its first seconds, or of a short file, while it
// has hardly begun), later on (the whole song measured while it plays), and at a switch of
// Even Loudness.
constexpr int kNewSongRamp = kSampleRate / 50;       // 20 ms
constexpr int kEarlyRamp = kSampleRate / 4;          // 0.25 s
constexpr int kSettleRamp = 4 * kSampleRate;         // 4 s
constexpr int kSwitchRamp = kSampleRate;             // 1 s
constexpr qint64 kEarlyMs = 1000; // a song has hardly begun before this
// MIDI files larger than this are read on a thread of their own: a megabyte takes about
// 10 ms to read and index, the largest songs seconds.
constexpr qint64 kReadAsideBytes = qint64(1) << 20;

using ReadSong = std::shared_ptr<const Sequencer::Song>;
// What the thread that reads a long song hands back: the song, or why there is none.
struct SongRead {
    ReadSong song;
    QString error;
};
} // namespace

struct MediaPlayer::Private {
    enum class OutputStatus { None, Opening, Open };

    Private() = default;
    explicit Private(std::unique_ptr<EarlyStart> start)
        : ownTransport(start->takeTransport()), early(std::move(start))
    {
    }

    // Declared first, destroyed last: the song and the output use their synthesizers.
    std::unique_ptr<SoundFontLibrary> fonts = std::make_unique<SoundFontLibrary>();
    QString chosenSoundFont;     // "" for the system's default
    QStringList candidates;      // the open MIDI song's SoundFonts, best first
    QStringList failedFonts;     // SoundFonts that could not be read (keys), each told once
    bool lacksSoundFont = false; // the last MIDI song opened found none
    bool picking = false;        // in pickSoundFont(): a load that waits reports from inside
    // Renders on the host's SoundFont: goes before it.
    std::unique_ptr<LoudnessMeter> meter;
    bool evenLoudness = false;
    int volume = 100;
    LoudnessKey songKey;        // the open song as its loudness is known by
    bool songKnown = false;     // its whole-song loudness is in use
    bool measureWhenReady = false; // its measurement waits for its instruments
    std::unique_ptr<Transport> ownTransport = std::make_unique<Transport>();
    Transport &transport = *ownTransport;
    // What began before the player, until the first command has taken it over (then null);
    // its thread still uses its host and the transport until it is gone.
    std::unique_ptr<EarlyStart> early;
    SoundFontHost *earlyHost = nullptr; // the start's, kept in `fonts`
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
    QString lastError; // why fileName cannot be played
    bool playWhenReady = false; // play() came while the SoundFont or the song was loading
    // A long song being read on a thread of its own (the player is Loading meanwhile); the
    // watcher is given an empty future when the read is no longer wanted, and the thread ends
    // on its own, its song let go of with it.
    bool reading = false;
    QFutureWatcher<SongRead> reader;
    State shownState = State::Closed; // the state stateChanged() told last
    QTimer status;

    // Puts the opened song on the loaded synthesizer; a song it refuses leaves nothing open.
    bool attachSequencer()
    {
        // Not ready yet, so nothing renders it: it is made ready here.
        const bool attached = sequencer->attach();
        if (!attached) {
            closeDevice();
            cannotPlay(QStringLiteral("no synthesizer could be made for it"));
        }
        return attached;
    }

    // The file opened last cannot be played, for `reason`: kept for lastError() and logged.
    void cannotPlay(const QString &reason)
    {
        lastError = reason;
        qCWarning(lcMedia, "cannot play %s: %s", qUtf8Printable(fileName),
                  qUtf8Printable(reason));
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
    // be sounding already. Its SoundFont is the library's from now on, so that whatever asks
    // for that file finds it loading or loaded.
    if (std::unique_ptr<SoundFontHost> host = d->early->takeHost())
        d->earlyHost = &d->fonts->adopt(std::move(host));
    setUp();
}

void MediaPlayer::setUp()
{
    connect(d->fonts.get(), &SoundFontLibrary::finished, this, &MediaPlayer::soundFontFinished);
    connect(&d->reader, &QFutureWatcherBase::finished, this, &MediaPlayer::songRead);
    connect(&d->status, &QTimer::timeout, this, [this] {
        // What the output let go of since the last command; the early start's thread gives
        // the commands until the player has taken over.
        if (!d->earlyPending() && !d->earlyAdopted)
            d->transport.collect();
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
    dropRead();
    d->closeDevice();
    // The early start's thread may still be reading samples, and the transport tells it of an
    // end: it goes once nothing renders any more.
    d->early.reset();
    d->fonts->joinLoaders();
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
        useSongLoudness(Kind::Midi, false);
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
    d->lacksSoundFont = false;
    // As an open() of it would have: the SoundFonts it may play on, its loudness by the one
    // it plays on.
    d->candidates = SoundFontCandidates(opening, d->chosenSoundFont,
                                        SoundFontHost::defaultSoundFont());
    d->songKey = LoudnessKey::of(opening, songSoundFont());
    applyLoudness(d->transport.state() == Transport::State::Playing ? kSwitchRamp : 0);
    if (d->transport.state() == Transport::State::Playing && d->out) {
        d->lastFrames = d->transport.renderedFrames();
        d->lastFlow.start();
        d->outputWatch.start(std::max(1, d->out->deadAfterMs() / 4));
    }
    return true;
}

bool MediaPlayer::open(const QString &path, Kind kind)
{
    d->lastError.clear();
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
    // A song that sounded fades out under the new song's gain ramp; after silence the new
    // gain is there at once.
    const bool sounded = d->transport.state() == Transport::State::Playing;
    openDevice(kind);
    useSongLoudness(kind, sounded);
    wakeOutput();
    // The output opens while the file's instruments load, ready by the time play() comes.
    if (d->outputKind == OutputKind::Real && state() != State::Closed && !d->out
        && d->outputAvailable)
        startOutput();
    tellState();
    return state() != State::Closed;
}

void MediaPlayer::useSongLoudness(Kind kind, bool sounded)
{
    d->songKey = LoudnessKey::of(d->fileName, kind == Kind::Midi ? songSoundFont() : QString());
    if (kind == Kind::Midi && d->songKey.soundFont.isEmpty())
        d->songKey.size = -1; // no SoundFont: nothing to measure by
    applyLoudness(sounded ? kNewSongRamp : 0);
}

void MediaPlayer::openDevice(Kind kind)
{
    d->playWhenReady = false;
    d->playWhenOutput = false;
    dropRead();
    d->closeDevice();
    d->lacksSoundFont = false;
    d->lastError.clear();

    // A file that cannot be read or parsed leaves nothing open; the window shows only that it
    // did not start, the reason goes to lastError() and the log.
    QString error;
    if (kind == Kind::Wave) {
        d->transport.setDevice(WaveAudio::open(d->fileName, &error));
        if (!d->transport.device())
            d->cannotPlay(error);
        return;
    }
    d->candidates = SoundFontCandidates(d->fileName, d->chosenSoundFont,
                                        SoundFontHost::defaultSoundFont());
    if (d->candidates.isEmpty()) {
        d->lacksSoundFont = true;
        d->cannotPlay(QStringLiteral("no SoundFont is installed to play it on"));
        return;
    }
    const qint64 size = QFileInfo(d->fileName).size();
    if (size > kReadAsideBytes && size <= Sequencer::kMaxFileBytes) {
        // The window goes on while the song is read; its SoundFont loads meanwhile.
        d->fonts->host(d->candidates.first()).load(false);
        auto promise = std::make_shared<QPromise<SongRead>>();
        promise->start();
        d->reading = true;
        d->reader.setFuture(promise->future());
        qCDebug(lcMedia, "reading %s (%lld bytes) on a thread of its own",
                qUtf8Printable(d->fileName), qlonglong(size));
        std::thread([promise, path = d->fileName] {
            // Below the window and the sound on a busy machine: the read may take seconds,
            // they must not wait for it.
            setpriority(PRIO_PROCESS, pid_t(syscall(SYS_gettid)), 10);
            SongRead read;
            read.song = Sequencer::read(path, &read.error);
            promise->addResult(std::move(read));
            promise->finish();
        }).detach();
        return;
    }
    std::unique_ptr<Sequencer> sequencer =
        Sequencer::open(d->fileName, d->fonts->host(d->candidates.first()), &error);
    if (!sequencer)
        d->cannotPlay(error);
    useSequencer(std::move(sequencer));
}

void MediaPlayer::useSequencer(std::unique_ptr<Sequencer> sequencer)
{
    if (!sequencer) {
        trimSoundFonts();
        return;
    }
    bool waiting = false;
    SoundFontHost *host = pickSoundFont(&waiting);
    if (!host) {
        d->lacksSoundFont = true;
        d->cannotPlay(QStringLiteral("none of the SoundFonts it may play on can be read"));
        trimSoundFonts();
        return;
    }
    qCDebug(lcMedia, "%s %s SoundFont %s", qUtf8Printable(d->fileName),
            waiting ? "waits for" : "plays on", qUtf8Printable(host->loadedPath()));
    sequencer->setHost(*host);
    d->sequencer = sequencer.get();
    d->transport.setDevice(std::move(sequencer));
    if (!waiting)
        d->attachSequencer();
    trimSoundFonts();
}


void MediaPlayer::preloadSoundFont(const QString &path)
{
    const QString font = path.isEmpty() ? SoundFontHost::defaultSoundFont() : path;
    if (!font.isEmpty())
        d->fonts->host(font).load(false);
}

void MediaPlayer::setSoundFont(const QString &path)
{
    d->chosenSoundFont = path;
    if (!path.isEmpty()) {
        // Chosen again: read anew (it may have been put right), and said again if it fails.
        d->failedFonts.removeAll(SoundFontLibrary::keyOf(path));
        d->fonts->forgetFailed(path);
    }
    if (!d->sequencer) {
        // The listener's loads at once, ready for the first song; the system's default is
        // loaded by preloadSoundFont() or by the first song that needs it.
        if (!path.isEmpty())
            preloadSoundFont(path);
        return;
    }
    d->candidates = SoundFontCandidates(d->fileName, path, SoundFontHost::defaultSoundFont());
    soundFontFinished();
}

QString MediaPlayer::soundFont() const { return d->chosenSoundFont; }

QString MediaPlayer::lastError() const { return d->lastError; }

QString MediaPlayer::songSoundFont() const
{
    return d->sequencer ? d->sequencer->host().loadedPath() : QString();
}

bool MediaPlayer::lacksSoundFont() const { return d->lacksSoundFont; }

SoundFontHost *MediaPlayer::pickSoundFont(bool *waiting)
{
    *waiting = false;
    const QScopedValueRollback<bool> picking(d->picking, true);
    // Tests render at once, so they wait for the load; the real output lets the window run
    // while it loads, and the song plays once it is in.
    const bool wait = d->outputKind == OutputKind::Manual;
    for (const QString &path : std::as_const(d->candidates)) {
        const QString key = SoundFontLibrary::keyOf(path);
        if (d->failedFonts.contains(key))
            continue;
        SoundFontHost &host = d->fonts->host(path);
        host.load(wait);
        if (host.state() == SoundFontHost::Ready)
            return &host;
        if (host.state() != SoundFontHost::Failed) {
            *waiting = true;
            return &host;
        }
        d->failedFonts << key;
        qCWarning(lcMedia, "SoundFont %s cannot be read", qUtf8Printable(path));
        emit soundFontFailed(path);
    }
    return nullptr;
}

void MediaPlayer::switchSoundFont()
{
    bool waiting = false;
    SoundFontHost *host = pickSoundFont(&waiting);
    // None that can be read: the song plays on as it is.
    if (!host || waiting || host == &d->sequencer->host())
        return;
    // Its instruments first, or the song would go on with some of them missing.
    if (!host->presets(d->sequencer->programs()))
        return; // finished() comes when they are in
    qCDebug(lcMedia, "%s goes on on SoundFont %s", qUtf8Printable(d->fileName),
            qUtf8Printable(host->loadedPath()));
    d->sequencer->setHost(*host);
    // A song that ended starts on it at its next play.
    if (!d->transport.ended())
        d->transport.seek(d->transport.positionMs());
}

void MediaPlayer::trimSoundFonts()
{
    const SoundFontHost *chosen = d->fonts->find(d->chosenSoundFont);
    const SoundFontHost *system = d->fonts->find(SoundFontHost::defaultSoundFont());
    d->fonts->trim([&](const SoundFontHost *host) {
        // Whatever the song plays on, or waits for, too.
        return host == chosen || host == system || (d->sequencer && d->sequencer->uses(host))
               || (d->meter && d->meter->uses(host))
               || (host == d->earlyHost && d->early && d->early->working());
    });
}

void MediaPlayer::dropRead()
{
    d->reading = false;
    QFuture<SongRead> future = d->reader.future();
    d->reader.setFuture(QFuture<SongRead>());
    // A song read and no longer wanted may hold hundreds of megabytes, which take tens of
    // milliseconds to give back: that happens off the window's thread. One still being read
    // goes with its thread.
    if (future.isFinished() && future.resultCount() > 0)
        std::thread([future = std::move(future)]() mutable { future = QFuture<SongRead>(); }).detach();
}

void MediaPlayer::songRead()
{
    if (!d->reading)
        return;
    const QFuture<SongRead> future = d->reader.future();
    SongRead read = future.resultCount() > 0 ? future.result() : SongRead();
    d->reading = false;
    d->reader.setFuture(QFuture<SongRead>());
    // A file that turned out unplayable leaves nothing open, as if the open had failed.
    if (read.song)
        useSequencer(Sequencer::make(std::move(read.song), d->fonts->host(d->candidates.first())));
    else
        d->cannotPlay(read.error);
    followSongSoundFont();
    if (d->playWhenReady && d->sequencer && d->sequencer->ready()) {
        d->playWhenReady = false;
        startPlaying();
    }
    if (!d->sequencer)
        d->playWhenReady = false;
    tellState();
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
    dropRead();
    d->closeDevice();
    wakeOutput();
    d->fileName.clear();
    tellState();
}

void MediaPlayer::startPlaying()
{
    Device *device = d->transport.device();
    if (!device) {
        d->playWhenReady = d->reading;
        return;
    }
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
        qCWarning(lcMedia, "no sound output could be opened");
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
    qCWarning(lcMedia, "the sound output stopped playing");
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
    if (d->picking)
        return; // the choice under way sees what has loaded
    // The song is still being read: it attaches, and plays if asked, once it is there.
    if (d->reading)
        return;
    if (d->sequencer && !d->sequencer->ready()) {
        // The song waits for its SoundFont, or for its instruments in it.
        bool waiting = false;
        if (SoundFontHost *host = pickSoundFont(&waiting)) {
            d->sequencer->setHost(*host);
            if (!waiting && d->attachSequencer() && d->playWhenReady)
                startPlaying();
        } else {
            d->lacksSoundFont = true;
            d->closeDevice();
            d->cannotPlay(QStringLiteral("none of the SoundFonts it may play on can be read"));
        }
        trimSoundFonts();
    } else if (d->sequencer) {
        switchSoundFont();
        trimSoundFonts();
    }
    followSongSoundFont();
    if (d->measureWhenReady && d->sequencer && d->sequencer->ready())
        requestMeasurement();
    // A song whose instruments are still loading goes on waiting, and so does its play().
    if (!d->sequencer || d->sequencer->ready())
        d->playWhenReady = false;
    tellState();
}

void MediaPlayer::followSongSoundFont()
{
    // The song now plays on another SoundFont than the one its loudness was looked up for (a
    // long song read meanwhile, a choice that could not be read, a switch while it plays): its
    // level is that one's.
    if (d->sequencer && !songSoundFont().isEmpty() && d->songKey.soundFont != songSoundFont()) {
        d->songKey = LoudnessKey::of(d->fileName, songSoundFont());
        applyLoudness(d->transport.state() == Transport::State::Playing ? kSwitchRamp : 0);
    }
}

void MediaPlayer::setVolume(int percent)
{
    d->volume = std::clamp(percent, 0, 100);
    d->transport.gainStage().setVolume(GainStage::volumeGain(d->volume));
}

int MediaPlayer::volume() const { return d->volume; }

void MediaPlayer::setEvenLoudness(bool on)
{
    if (on == d->evenLoudness)
        return;
    d->evenLoudness = on;
    // Made now, so that the cache file is read by the time the first song opens.
    if (on && !d->meter) {
        d->meter = std::make_unique<LoudnessMeter>();
        connect(d->meter.get(), &LoudnessMeter::measured, this, &MediaPlayer::loudnessMeasured);
    }
    applyLoudness(kSwitchRamp);
}

bool MediaPlayer::evenLoudness() const { return d->evenLoudness; }

float MediaPlayer::loudnessGain() const { return d->transport.gainStage().songGain(); }

bool MediaPlayer::loudnessKnown() const { return d->songKnown; }

LoudnessMeter *MediaPlayer::loudnessMeter() const { return d->meter.get(); }

void MediaPlayer::applyLoudness(int rampFrames)
{
    d->songKnown = false;
    d->measureWhenReady = false;
    float gain = 1.f;
    if (d->evenLoudness && d->transport.device() && d->songKey.valid()) {
        if (const std::optional<Loudness> known = d->meter->cached(d->songKey)) {
            gain = ::loudnessGain(*known);
            d->songKnown = true;
        } else {
            // Until its first seconds are measured, the song plays as most songs do, but never
            // louder than it is: a guess too high would be heard as a blast, one too low only
            // as a quiet first moment.
            gain = std::min(1.f, d->meter->typicalGain(d->songKey.isMidi()));
            requestMeasurement();
        }
    }
    d->transport.gainStage().setSongGain(gain, rampFrames);
    emit loudnessGainChanged(gain, d->songKnown);
}

void MediaPlayer::requestMeasurement()
{
    d->measureWhenReady = false;
    if (!d->meter)
        return;
    // A MIDI song is rendered on the instruments the song itself loads first.
    if (d->songKey.isMidi() && !(d->sequencer && d->sequencer->ready())) {
        d->measureWhenReady = true;
        return;
    }
    d->meter->measure(d->songKey, d->sequencer ? &d->sequencer->host() : nullptr);
}

void MediaPlayer::loudnessMeasured(const LoudnessKey &key, const Loudness &loudness, bool final)
{
    if (!d->evenLoudness || !d->transport.device() || !(key == d->songKey)
        || (d->songKnown && !final))
        return;
    d->songKnown = final;
    const float gain = ::loudnessGain(loudness);
    // Nothing of the song is heard yet: its gain is there when it starts.
    int ramp = 0;
    if (d->transport.state() == Transport::State::Playing)
        ramp = position() < kEarlyMs ? kEarlyRamp : kSettleRamp;
    d->transport.gainStage().setSongGain(gain, ramp);
    emit loudnessGainChanged(gain, final);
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

std::shared_ptr<const Lyrics> MediaPlayer::lyrics() const
{
    static const auto none = std::make_shared<const Lyrics>();
    return d->sequencer ? d->sequencer->lyrics() : none;
}

bool MediaPlayer::readingSong() const { return d->reading; }

MediaPlayer::State MediaPlayer::state() const
{
    if (d->earlyAdopted)
        return State::Loading;
    // The early start's song is nobody's until a command takes it.
    if (d->earlyPending())
        return State::Closed;
    const Device *device = d->transport.device();
    if (!device)
        return d->reading ? State::Loading : State::Closed;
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
