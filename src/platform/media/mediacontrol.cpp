#include "platform/media/mediacontrol.h"

#include "platform/media/audiolock.h"
#include "platform/media/audiooutput.h"
#include "platform/media/sequencer.h"
#include "platform/media/soundfonthost.h"
#include "platform/media/transport.h"
#include "platform/media/waveaudio.h"

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

namespace {
MediaControl::Output g_defaultOutput = MediaControl::Output::Real;
constexpr int kDefaultUpdateInterval = 250; // ms, as the window uses it
enum Button { PlayButton, PauseButton, StopButton };
} // namespace

struct MediaControl::Private {
    Transport transport;
    std::unique_ptr<::Output> out; // after transport: destroyed first, stopping its thread
    MediaControl::Output outputKind = g_defaultOutput;
    MediaControl::OutputFactory outputFactory;
    // Sees that frames still flow to the output: a driver whose thread ended (the sound
    // server went away) would otherwise leave the song "playing" at a frozen place for ever.
    QTimer outputWatch;
    QElapsedTimer lastFlow;
    quint64 lastFrames = 0;
    Sequencer *sequencer = nullptr; // the transport's device when it is the sequencer
    QString fileName;
    QString deviceType;
    qint64 to = 0;
    bool playWhenReady = false; // "play" came while the SoundFont was still loading
    int shownMode = -1;
    QTimer status;
    QToolButton *buttons[3] = {};

    // Puts the opened song on the loaded synthesizer; a song it refuses leaves nothing open.
    bool attachSequencer()
    {
        bool attached;
        {
            std::lock_guard<std::mutex> lock(audioLock());
            attached = sequencer->attach();
        }
        if (!attached) {
            sequencer = nullptr;
            transport.setDevice(nullptr);
        }
        return attached;
    }
};

MediaControl::MediaControl(QWidget *parent) : QFrame(parent), d(new Private)
{
    setFrameShape(QFrame::Box);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(1, 1, 1, 1);
    row->setSpacing(0);
    const struct {
        const char *name;
        QStyle::StandardPixmap icon;
        const char *glyph;
        const char *tip;
    } kinds[] = {
        {"play", QStyle::SP_MediaPlay, "\u25b6", "Play"},
        {"pause", QStyle::SP_MediaPause, "\u2759\u2759", "Pause"},
        {"stop", QStyle::SP_MediaStop, "\u25a0", "Stop"},
    };
    for (int i = 0; i < 3; ++i) {
        auto *button = new QToolButton(this);
        button->setObjectName(QString::fromLatin1(kinds[i].name));
        const QIcon icon = style()->standardIcon(kinds[i].icon);
        if (icon.isNull())
            button->setText(QString::fromUtf8(kinds[i].glyph));
        else
            button->setIcon(icon);
        button->setToolTip(QString::fromLatin1(kinds[i].tip));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QToolButton::clicked, this, [this, i] { clickButton(i); });
        row->addWidget(button);
        d->buttons[i] = button;
    }

    d->transport.setEndHandler([this](quint64 generation) {
        QMetaObject::invokeMethod(this, [this, generation] { songEnded(generation); },
                                  Qt::QueuedConnection);
    });
    connect(&SoundFontHost::instance(), &SoundFontHost::finished, this,
            &MediaControl::soundFontFinished);
    connect(&d->status, &QTimer::timeout, this, [this] {
        refresh();
        emit StatusUpdate();
    });
    d->status.start(kDefaultUpdateInterval);
    connect(&d->outputWatch, &QTimer::timeout, this, &MediaControl::watchOutput);
    refresh();
}

MediaControl::~MediaControl()
{
    d->out.reset();
    d->transport.setDevice(nullptr);
}

void MediaControl::setCommand(const QString &command)
{
    const QString c = command.trimmed().toLower();
    if (c == QLatin1String("open")) {
        openDevice();
    } else if (c == QLatin1String("play")) {
        startPlaying();
    } else if (c == QLatin1String("pause")) {
        d->playWhenReady = false;
        d->transport.pause();
    } else if (c == QLatin1String("stop")) {
        d->playWhenReady = false;
        d->transport.stop();
    } else if (c == QLatin1String("seek")) {
        d->transport.seek(d->to);
    } else if (c == QLatin1String("close")) {
        d->playWhenReady = false;
        d->sequencer = nullptr;
        d->transport.setDevice(nullptr);
    }
    refresh();
}

void MediaControl::openDevice()
{
    d->playWhenReady = false;
    d->sequencer = nullptr;
    d->transport.setDevice(nullptr);

    // A file that cannot be read or parsed leaves the device unopened; that is all that shows.
    QString error;
    const QString type = d->deviceType.trimmed().toLower();
    if (type == QLatin1String("waveaudio")) {
        d->transport.setDevice(WaveAudio::open(d->fileName, &error));
        return;
    }
    if (type != QLatin1String("sequencer"))
        return;
    std::unique_ptr<Sequencer> sequencer = Sequencer::open(d->fileName, &error);
    if (!sequencer)
        return;
    SoundFontHost &host = SoundFontHost::instance();
    // Tests render at once, so they wait for the (small) SoundFont; the real output lets the
    // window run while it loads and plays once it is there.
    host.load(d->outputKind == Output::Manual);
    if (host.state() == SoundFontHost::Failed)
        return;
    d->sequencer = sequencer.get();
    d->transport.setDevice(std::move(sequencer));
    if (host.state() == SoundFontHost::Ready)
        d->attachSequencer();
}

void MediaControl::startPlaying()
{
    Device *device = d->transport.device();
    if (!device || (d->sequencer && d->sequencer->lost()))
        return;
    if (!device->ready()) {
        d->playWhenReady = true;
        return;
    }
    if (!d->out) {
        if (d->outputKind == Output::Manual)
            d->out = std::make_unique<ManualOutput>();
        else if (d->outputFactory)
            d->out = d->outputFactory(d->transport);
        else
            d->out = std::make_unique<AudioOutput>(d->transport);
    }
    // No sound server or card: nothing plays now; the next "play" tries again.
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

void MediaControl::watchOutput()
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
    // The output is gone. The song stops where its sound stopped, without a completion (it
    // did not end, and the list must not run on into silence); the next "play" opens an
    // output anew and goes on from there, once the sound server is back. Reopening here at
    // once would probe every driver from the window's thread again and again while there
    // is no server, and a song that went on by itself could start behind the user's back.
    d->outputWatch.stop();
    d->transport.halt();
    d->out.reset(); // its thread has ended: joined at once
    refresh();
}

void MediaControl::soundFontFinished()
{
    if (d->sequencer && !d->sequencer->ready() && !d->sequencer->lost()) {
        if (d->attachSequencer() && d->playWhenReady)
            startPlaying();
    }
    d->playWhenReady = false;
    refresh();
}

void MediaControl::songEnded(quint64 generation)
{
    // A song closed or replaced after it ended raises nothing.
    if (generation != d->transport.generation())
        return;
    refresh();
    emit Done(1);
}

void MediaControl::clickButton(int which)
{
    bool cancel = false;
    switch (which) {
    case PlayButton:
        emit PlayClick(cancel);
        if (!cancel)
            setCommand(QStringLiteral("play"));
        break;
    case PauseButton:
        emit PauseClick(cancel);
        if (!cancel)
            setCommand(QStringLiteral("pause"));
        break;
    case StopButton:
        emit StopClick(cancel);
        if (!cancel)
            setCommand(QStringLiteral("stop"));
        break;
    }
    refresh();
}

void MediaControl::refresh()
{
    const int mode = Mode();
    d->buttons[PlayButton]->setEnabled(mode == ModeStopped || mode == ModePaused || mode == ModeOpen);
    d->buttons[PauseButton]->setEnabled(mode == ModePlaying);
    d->buttons[StopButton]->setEnabled(mode == ModePlaying || mode == ModePaused);
    if (mode != d->shownMode) {
        d->shownMode = mode;
        emit ModeChange(mode);
    }
}

QString MediaControl::FileName() const { return d->fileName; }
void MediaControl::setFileName(const QString &path) { d->fileName = path; }
QString MediaControl::DeviceType() const { return d->deviceType; }
void MediaControl::setDeviceType(const QString &type) { d->deviceType = type; }
qint64 MediaControl::To() const { return d->to; }
void MediaControl::setTo(qint64 ms) { d->to = ms; }

int MediaControl::Mode() const
{
    const Device *device = d->transport.device();
    if (!device || (d->sequencer && d->sequencer->lost()))
        return ModeNotOpen;
    if (!device->ready())
        return ModeOpen; // opened; its instruments are still loading
    switch (d->transport.state()) {
    case Transport::State::Playing:
        return ModePlaying;
    case Transport::State::Paused:
        return ModePaused;
    case Transport::State::Stopped:
        break;
    }
    return ModeStopped;
}

qint64 MediaControl::Length() const
{
    const Device *device = d->transport.device();
    return device ? device->lengthMs() : 0;
}

qint64 MediaControl::Position() const
{
    return d->transport.device() ? std::min(d->transport.positionMs(), Length()) : 0;
}

int MediaControl::UpdateInterval() const { return d->status.isActive() ? d->status.interval() : 0; }

void MediaControl::setUpdateInterval(int ms)
{
    if (ms <= 0)
        d->status.stop();
    else
        d->status.start(ms);
}

void MediaControl::setDefaultOutput(Output output) { g_defaultOutput = output; }

void MediaControl::setOutput(Output output)
{
    if (output == d->outputKind)
        return;
    d->outputKind = output;
    d->out.reset();
}

void MediaControl::setOutputFactory(OutputFactory factory)
{
    d->outputFactory = std::move(factory);
    d->outputKind = Output::Real;
    d->out.reset();
}

MediaControl::Output MediaControl::output() const { return d->outputKind; }

QVector<float> MediaControl::pullFrames(int frames)
{
    QVector<float> buffer(qMax(frames, 0) * 2);
    if (d->outputKind == Output::Manual && d->out && frames > 0)
        d->transport.render(buffer.data(), buffer.data() + 1, 2, frames, true);
    return buffer;
}

int MediaControl::sampleRate() { return 44100; }

void MediaControl::setSoundFontPath(const QString &path) { SoundFontHost::setOverridePath(path); }
