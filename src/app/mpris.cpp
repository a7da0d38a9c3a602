#include "app/mpris.h"

#include "adding/addsongs.h"
#include "app/desktopintegration.h"
#include "app/frmlyrette.h"
#include "platform/media/mediaplayer.h"
#include "playlist/modplaylist.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFileInfo>
#include <QSlider>
#include <QUrl>

#include <algorithm>
#include <cmath>

const QString Mpris::ServiceName = QStringLiteral("org.mpris.MediaPlayer2.lyrette");
const QString Mpris::ObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString Mpris::PlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString Mpris::RootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QDBusObjectPath Mpris::NoTrack(QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"));

namespace {

// The file types of the desktop entry (resources/lyrette.desktop).
const QStringList kMimeTypes = {
    QStringLiteral("audio/midi"),  QStringLiteral("audio/x-midi"), QStringLiteral("audio/sp-midi"),
    QStringLiteral("audio/x-wav"), QStringLiteral("audio/wav"),    QStringLiteral("audio/vnd.wave"),
};

} // namespace

Mpris::Mpris(DesktopIntegration &desktop) : QObject(&desktop), m_desktop(desktop)
{
    setObjectName(QStringLiteral("mpris"));
    new MprisRootAdaptor(this);
    new MprisPlayerAdaptor(this);

    m_announce.setSingleShot(true);
    m_announce.setInterval(0);
    connect(&m_announce, &QTimer::timeout, this, &Mpris::announce);

    frmLyrette &window = desktop.window();
    connect(&window.player(), &MediaPlayer::stateChanged, this, &Mpris::scheduleAnnounce);
    connect(&window.controller(), &PlaybackController::stateChanged, this,
            &Mpris::scheduleAnnounce);
    connect(&window.controller(), &PlaybackController::captionChanged, this,
            &Mpris::scheduleAnnounce);
    PlaylistModel &model = window.model();
    connect(&model, &PlaylistModel::currentRowChanged, this, &Mpris::scheduleAnnounce);
    connect(&model, &PlaylistModel::countChanged, this, &Mpris::scheduleAnnounce);
    connect(&model, &QAbstractItemModel::modelReset, this, &Mpris::scheduleAnnounce);
    connect(&model, &QAbstractItemModel::dataChanged, this, &Mpris::scheduleAnnounce);
    // Whether there is a next song depends on the play options.
    for (const char *name : {"chkRandom", "chkContinuous"})
        if (auto *box = window.findChild<QCheckBox *>(QLatin1String(name)))
            connect(box, &QCheckBox::toggled, this, &Mpris::scheduleAnnounce);
    connect(&window, &frmLyrette::volumeChanged, this, &Mpris::scheduleAnnounce);
    // The slider let go has sought (its own handler, connected first, has run).
    if (auto *slider = window.findChild<QSlider *>(QStringLiteral("sld1")))
        connect(slider, &QSlider::sliderReleased, this, [this] { emit seeked(positionUs()); });

    m_announced = playerProperties();
}

Mpris::~Mpris()
{
    if (m_bus.isConnected()) {
        m_bus.unregisterObject(ObjectPath);
        if (!m_serviceName.isEmpty())
            m_bus.unregisterService(m_serviceName);
    }
}

QString Mpris::publish(const QDBusConnection &bus)
{
    if (!bus.isConnected())
        return QString();
    m_bus = bus;
    if (!m_bus.registerObject(ObjectPath, this, QDBusConnection::ExportAdaptors))
        return QString();
    for (const QString &name :
         {ServiceName,
          ServiceName + QStringLiteral(".instance") + QString::number(QCoreApplication::applicationPid())}) {
        if (m_bus.registerService(name)) {
            m_serviceName = name;
            return name;
        }
    }
    m_bus.unregisterObject(ObjectPath);
    return QString();
}

QString Mpris::playbackStatus() const
{
    switch (m_desktop.window().player().state()) {
    case MediaPlayer::State::Playing:
        return QStringLiteral("Playing");
    case MediaPlayer::State::Paused:
        return QStringLiteral("Paused");
    default:
        return QStringLiteral("Stopped");
    }
}

QDBusObjectPath Mpris::trackId()
{
    const QString file = m_desktop.window().player().fileName();
    if (file.isEmpty())
        return NoTrack;
    if (file != m_trackFile) {
        m_trackFile = file;
        ++m_trackNumber;
    }
    return QDBusObjectPath(QStringLiteral("/io/github/lyrette/Lyrette/track/%1").arg(m_trackNumber));
}

QVariantMap Mpris::metadata()
{
    frmLyrette &window = m_desktop.window();
    const MediaPlayer &player = window.player();
    QVariantMap map;
    map.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(trackId()));
    const QString file = player.fileName();
    if (file.isEmpty())
        return map;
    // The title as the caption shows it: from the selected entry when that is the song open,
    // else from the file's own name.
    QString entry = window.model().entry(window.model().currentRow());
    if (EntryPath(entry) != file)
        entry = AddSongs::entryForPath(file);
    const QString title = entry.isEmpty() ? QFileInfo(file).fileName() : EntryTitle(entry);
    map.insert(QStringLiteral("mpris:length"), qlonglong(player.length()) * 1000);
    map.insert(QStringLiteral("xesam:title"), title);
    map.insert(QStringLiteral("xesam:url"),
               QString::fromUtf8(QUrl::fromLocalFile(file).toEncoded()));
    return map;
}

qint64 Mpris::positionUs() const { return m_desktop.window().player().position() * 1000; }

bool Mpris::canPlay() const
{
    // Play resumes the open song, or with none starts the selected entry.
    return m_desktop.window().player().state() != MediaPlayer::State::Closed
           || m_desktop.window().model().currentRow() != -1;
}

bool Mpris::canPause() const
{
    // A property of the open song, whether it plays or is paused now.
    return m_desktop.window().player().state() != MediaPlayer::State::Closed;
}

bool Mpris::canGoNext() const
{
    // Where Next (cmdNext) finds a song to select.
    frmLyrette &window = m_desktop.window();
    const int count = window.model().count();
    if (count == 0)
        return false;
    auto checked = [&window](const char *name) {
        const auto *box = window.findChild<QCheckBox *>(QLatin1String(name));
        return box && box->isChecked();
    };
    return checked("chkRandom") || window.model().currentRow() + 1 < count
           || checked("chkContinuous");
}

bool Mpris::canGoPrevious() const { return m_desktop.window().model().currentRow() > 0; }

bool Mpris::canSeek() const
{
    const MediaPlayer &player = m_desktop.window().player();
    return player.state() != MediaPlayer::State::Closed && player.length() > 0;
}

double Mpris::volume() const { return m_desktop.window().volumePercent() / 100.0; }

void Mpris::setVolume(double volume)
{
    if (!std::isfinite(volume))
        return;
    m_desktop.window().setVolumePercent(int(std::lround(std::clamp(volume, 0.0, 1.0) * 100)));
}

QVariantMap Mpris::playerProperties()
{
    return {
        {QStringLiteral("Volume"), volume()},
        {QStringLiteral("PlaybackStatus"), playbackStatus()},
        {QStringLiteral("Metadata"), metadata()},
        {QStringLiteral("CanGoNext"), canGoNext()},
        {QStringLiteral("CanGoPrevious"), canGoPrevious()},
        {QStringLiteral("CanPlay"), canPlay()},
        {QStringLiteral("CanPause"), canPause()},
        {QStringLiteral("CanSeek"), canSeek()},
    };
}

void Mpris::scheduleAnnounce()
{
    if (!m_announce.isActive())
        m_announce.start();
}

void Mpris::announce()
{
    const QVariantMap now = playerProperties();
    QVariantMap changed;
    for (auto it = now.cbegin(); it != now.cend(); ++it)
        if (m_announced.value(it.key()) != it.value())
            changed.insert(it.key(), it.value());
    m_announced = now;
    if (changed.isEmpty() || !m_bus.isConnected() || m_serviceName.isEmpty())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(
        ObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("PropertiesChanged"));
    signal << PlayerInterface << changed << QStringList();
    m_bus.send(signal);
}

void Mpris::seekTo(qint64 us)
{
    m_desktop.seekAndPlay(us / 1000);
    emit seeked(positionUs());
}

MprisRootAdaptor::MprisRootAdaptor(Mpris *mpris) : QDBusAbstractAdaptor(mpris), m_mpris(mpris) {}

QString MprisRootAdaptor::identity() const { return QStringLiteral("MIDI Lyrette"); }

QString MprisRootAdaptor::desktopEntry() const { return QStringLiteral("lyrette"); }

QStringList MprisRootAdaptor::supportedUriSchemes() const { return {QStringLiteral("file")}; }

QStringList MprisRootAdaptor::supportedMimeTypes() const { return kMimeTypes; }

void MprisRootAdaptor::Raise()
{
    QMetaObject::invokeMethod(m_mpris, [mpris = m_mpris] { mpris->desktop().raiseWindow(); },
                              Qt::QueuedConnection);
}

void MprisRootAdaptor::Quit()
{
    // Queued: "Save changes?" may be asked, and the caller must not wait for the answer.
    QMetaObject::invokeMethod(m_mpris, [mpris = m_mpris] { mpris->desktop().quit(); },
                              Qt::QueuedConnection);
}

MprisPlayerAdaptor::MprisPlayerAdaptor(Mpris *mpris) : QDBusAbstractAdaptor(mpris), m_mpris(mpris)
{
    connect(mpris, &Mpris::seeked, this, &MprisPlayerAdaptor::Seeked);
}

void MprisPlayerAdaptor::later(std::function<void()> action)
{
    QMetaObject::invokeMethod(m_mpris, std::move(action), Qt::QueuedConnection);
}

void MprisPlayerAdaptor::Next()
{
    later([mpris = m_mpris] { mpris->desktop().next(); });
}

void MprisPlayerAdaptor::Previous()
{
    later([mpris = m_mpris] { mpris->desktop().previous(); });
}

void MprisPlayerAdaptor::Pause()
{
    later([mpris = m_mpris] { mpris->desktop().pause(); });
}

void MprisPlayerAdaptor::PlayPause()
{
    later([mpris = m_mpris] { mpris->desktop().playPause(); });
}

void MprisPlayerAdaptor::Stop()
{
    later([mpris = m_mpris] { mpris->desktop().stop(); });
}

void MprisPlayerAdaptor::Play()
{
    later([mpris = m_mpris] { mpris->desktop().play(); });
}

void MprisPlayerAdaptor::Seek(qlonglong Offset)
{
    later([mpris = m_mpris, Offset] {
        if (!mpris->canSeek())
            return;
        const qint64 to = std::max<qint64>(0, mpris->positionUs() + Offset);
        const qint64 length = mpris->desktop().window().player().length() * 1000;
        // Past the end is the next song, as MPRIS has it.
        if (to > length)
            mpris->desktop().next();
        else
            mpris->seekTo(to);
    });
}

void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath &TrackId, qlonglong Position)
{
    later([mpris = m_mpris, TrackId, Position] {
        // A request for a song no longer open is stale: it is dropped, as is a place outside
        // the song.
        if (!mpris->canSeek() || TrackId != mpris->trackId() || Position < 0
            || Position > mpris->desktop().window().player().length() * 1000)
            return;
        mpris->seekTo(Position);
    });
}

void MprisPlayerAdaptor::OpenUri(const QString &Uri)
{
    const QUrl url(Uri);
    if (!url.isLocalFile()) {
        if (m_mpris->calledFromDBus())
            m_mpris->sendErrorReply(QDBusError::NotSupported,
                                    QStringLiteral("MIDI Lyrette opens local files only."));
        return;
    }
    later([mpris = m_mpris, path = url.toLocalFile()] { mpris->desktop().openSongs({path}); });
}
