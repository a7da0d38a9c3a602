#include "app/mpris.h"

#include "adding/addsongs.h"
#include "app/desktopintegration.h"
#include "app/frmlyrette.h"
#include "app/program.h"
#include "media/lyrics.h"
#include "media/mediaplayer.h"
#include "playlist/localfile.h"
#include "playlist/modplaylist.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cmath>

const QString Mpris::ServiceName = QStringLiteral("org.mpris.MediaPlayer2.lyrette");
const QString Mpris::ObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString Mpris::PlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString Mpris::RootInterface = QStringLiteral("org.mpris.MediaPlayer2");
const QDBusObjectPath Mpris::NoTrack(QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"));

namespace {

// The file types of the desktop entry (resources/io.github.lyrette.Lyrette.desktop).
const QStringList kMimeTypes = {
    QStringLiteral("audio/midi"),  QStringLiteral("audio/x-midi"), QStringLiteral("audio/sp-midi"),
    QStringLiteral("audio/x-wav"), QStringLiteral("audio/wav"),    QStringLiteral("audio/vnd.wave"),
};

} // namespace

Mpris::Mpris(DesktopIntegration &desktop, Program &program)
    : QObject(&desktop),
      m_desktop(desktop),
      m_model(program.model()),
      m_player(program.player()),
      m_controller(program.controller()),
      m_options(program.options()),
      m_volume(program.volume())
{
    setObjectName(QStringLiteral("mpris"));
    new MprisRootAdaptor(this);
    new MprisPlayerAdaptor(this);

    m_announce.setSingleShot(true);
    m_announce.setInterval(0);
    connect(&m_announce, &QTimer::timeout, this, &Mpris::announce);

    connect(&m_player, &MediaPlayer::stateChanged, this, &Mpris::scheduleAnnounce);
    connect(&m_controller, &PlaybackController::stateChanged, this, &Mpris::scheduleAnnounce);
    connect(&m_controller, &PlaybackController::captionChanged, this, &Mpris::scheduleAnnounce);
    connect(&m_model, &PlaylistModel::currentRowChanged, this, &Mpris::scheduleAnnounce);
    connect(&m_model, &PlaylistModel::countChanged, this, &Mpris::scheduleAnnounce);
    connect(&m_model, &QAbstractItemModel::modelReset, this, &Mpris::scheduleAnnounce);
    connect(&m_model, &QAbstractItemModel::dataChanged, this, &Mpris::scheduleAnnounce);
    // Whether there is a next song depends on the play options.
    connect(&m_options, &PlayOptions::changed, this, &Mpris::scheduleAnnounce);
    connect(&m_volume, &Volume::changed, this, &Mpris::scheduleAnnounce);
    // The slider let go, or a seek of ours, has sought.
    connect(&m_controller, &PlaybackController::sought, this, [this] { emit seeked(positionUs()); });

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
    switch (m_player.state()) {
    case MediaPlayer::State::Playing:
        return QStringLiteral("Playing");
    case MediaPlayer::State::Paused:
        return QStringLiteral("Paused");
    default:
        return QStringLiteral("Stopped");
    }
}

QString Mpris::shownFile() const
{
    // The song the caption names, as long as it names one: also stopped, ended, or failed to
    // start (the player has closed it then); else the file still open (no output came).
    const QString named = m_controller.captionFile();
    return named.isEmpty() ? m_player.fileName() : named;
}

QDBusObjectPath Mpris::trackId()
{
    const QString file = shownFile();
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
    QVariantMap map;
    map.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(trackId()));
    const QString file = shownFile();
    if (file.isEmpty())
        return map;
    // The title as the caption shows it: from the selected entry when that is the song open,
    // else from the file's own name.
    QString entry = m_model.entry(m_model.currentRow());
    if (EntryPath(entry) != file)
        entry = AddSongs::entryForPath(file);
    QString title = entry.isEmpty() ? QFileInfo(file).fileName() : EntryTitle(entry);
    // A song that names itself (a karaoke file's @T, the first track's name) is called so, as
    // long as it is the one open.
    if (m_player.fileName() == file) {
        const std::shared_ptr<const Lyrics> lyrics = m_player.lyrics();
        if (!lyrics->title.isEmpty())
            title = lyrics->title;
        if (!lyrics->isEmpty())
            map.insert(QStringLiteral("xesam:asText"), lyrics->text());
        map.insert(QStringLiteral("mpris:length"), qlonglong(m_player.length()) * 1000);
    }
    map.insert(QStringLiteral("xesam:title"), title);
    map.insert(QStringLiteral("xesam:url"),
               QString::fromUtf8(QUrl::fromLocalFile(file).toEncoded()));
    return map;
}

qint64 Mpris::positionUs() const { return m_player.position() * 1000; }

qint64 Mpris::lengthUs() const { return m_player.length() * 1000; }

bool Mpris::canPlay() const
{
    // Play resumes the open song, or with none starts the selected entry.
    return m_player.state() != MediaPlayer::State::Closed || m_model.currentRow() != -1;
}

bool Mpris::canPause() const
{
    // A property of the open song, whether it plays or is paused now.
    return m_player.state() != MediaPlayer::State::Closed;
}

bool Mpris::canGoNext() const
{
    // Where Next (cmdNext) finds a song to select.
    const int count = m_model.count();
    if (count == 0)
        return false;
    return m_options.random() || m_model.currentRow() + 1 < count || m_options.continuous();
}

bool Mpris::canGoPrevious() const { return m_model.currentRow() > 0; }

bool Mpris::canSeek() const
{
    return m_player.state() != MediaPlayer::State::Closed && m_player.length() > 0;
}

bool Mpris::shuffle() const { return m_options.random(); }

void Mpris::setShuffle(bool on) { m_options.chooseRandom(on); }

QString Mpris::loopStatus() const
{
    return m_options.continuous() ? QStringLiteral("Playlist") : QStringLiteral("None");
}

bool Mpris::setLoopStatus(const QString &status)
{
    if (status != QLatin1String("Playlist") && status != QLatin1String("None"))
        return false;
    m_options.chooseContinuous(status == QLatin1String("Playlist"));
    return true;
}

double Mpris::volume() const { return m_volume.percent() / 100.0; }

void Mpris::setVolume(double volume)
{
    if (!std::isfinite(volume))
        return;
    m_volume.setPercent(int(std::lround(std::clamp(volume, 0.0, 1.0) * 100)));
}

QVariantMap Mpris::playerProperties()
{
    return {
        {QStringLiteral("Shuffle"), shuffle()},
        {QStringLiteral("LoopStatus"), loopStatus()},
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

void Mpris::announceAgain(const QString &name)
{
    // What else changed goes first, so that this value is the last one told.
    announce();
    const QVariantMap now = playerProperties();
    QVariant value = now.value(name);
    if (!value.isValid() && name == QLatin1String("Rate"))
        value = 1.0;
    if (!value.isValid() || !m_bus.isConnected() || m_serviceName.isEmpty())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(
        ObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("PropertiesChanged"));
    signal << PlayerInterface << QVariantMap{{name, value}} << QStringList();
    m_bus.send(signal);
}

void Mpris::seekTo(qint64 us)
{
    // Seeked follows from the controller, as after the slider.
    m_desktop.seekAndPlay(us / 1000);
}

MprisRootAdaptor::MprisRootAdaptor(Mpris *mpris) : QDBusAbstractAdaptor(mpris), m_mpris(mpris) {}

QString MprisRootAdaptor::identity() const { return QStringLiteral("MIDI Lyrette"); }

QString MprisRootAdaptor::desktopEntry() const
{
    return QStringLiteral("io.github.lyrette.Lyrette");
}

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

void MprisPlayerAdaptor::setRate(double rate)
{
    if (rate == 1.0)
        return;
    if (rate == 0.0) {
        Pause();
        return;
    }
    m_mpris->announceAgain(QStringLiteral("Rate"));
}

void MprisPlayerAdaptor::setLoopStatus(const QString &status)
{
    // "Track" has no play option here: the whole list loops, or nothing.
    if (!m_mpris->setLoopStatus(status))
        m_mpris->announceAgain(QStringLiteral("LoopStatus"));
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
        const qint64 position = mpris->positionUs();
        const qint64 length = mpris->lengthUs();
        // Compared before anything is added: an offset near the largest number must not wrap
        // round to a place in the song. Past the end is the next song, as MPRIS has it.
        if (Offset > length - position)
            mpris->desktop().next();
        else
            mpris->seekTo(std::max<qint64>(0, position + Offset));
    });
}

void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath &TrackId, qlonglong Position)
{
    later([mpris = m_mpris, TrackId, Position] {
        // A request for a song no longer open is stale: it is dropped, as is a place outside
        // the song.
        if (!mpris->canSeek() || TrackId != mpris->trackId() || Position < 0
            || Position > mpris->lengthUs())
            return;
        mpris->seekTo(Position);
    });
}

void MprisPlayerAdaptor::OpenUri(const QString &Uri)
{
    // The rule of the command line and of drops, told to the caller instead of in a box.
    const LocalFile file = CheckLocalFile(Uri);
    if (!file.accepted() || !IsUriName(Uri)) {
        if (m_mpris->calledFromDBus()) {
            const bool elsewhere = file.kind == LocalFile::Kind::NotLocal
                                   || file.kind == LocalFile::Kind::OtherHost;
            m_mpris->sendErrorReply(
                elsewhere ? QDBusError::NotSupported : QDBusError::InvalidArgs,
                QStringLiteral("%1: %2").arg(Uri, file.accepted() ? QStringLiteral("not a URI")
                                                                  : file.reason()));
        }
        return;
    }
    later([mpris = m_mpris, path = file.path] { mpris->desktop().openSongs({path}); });
}
