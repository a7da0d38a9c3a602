#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusObjectPath>
#include <QObject>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

class DesktopIntegration;
class MediaPlayer;
class PlaybackController;
class PlayOptions;
class Volume;
class PlaylistModel;
class Program;

// The player offered to the desktop over the session bus as MPRIS 2 (the sound applet, media
// keys, headset buttons, lock screens): org.mpris.MediaPlayer2 and org.mpris.MediaPlayer2.Player
// at /org/mpris/MediaPlayer2. Every method does what the window's own control does, through
// DesktopIntegration; the properties are read from the Program's parts, and every change of one
// is announced with PropertiesChanged (the position only with Seeked, after a seek). The
// adaptors' calls run in its D-Bus context (which QtDBus keeps on the adaptors' parent). GUI
// thread only.
class Mpris : public QObject, public QDBusContext
{
    Q_OBJECT
public:
    static const QString ServiceName; // org.mpris.MediaPlayer2.lyrette
    static const QString ObjectPath;  // /org/mpris/MediaPlayer2
    static const QString PlayerInterface;
    static const QString RootInterface;
    // The track id of "no track".
    static const QDBusObjectPath NoTrack;

    // A child of `desktop`, which acts for it on `program`.
    Mpris(DesktopIntegration &desktop, Program &program);
    ~Mpris() override;

    // Registers the object and its name on `bus`; when another player of ours holds the name,
    // a name of this process's own (org.mpris.MediaPlayer2.lyrette.instance<pid>), as MPRIS
    // asks of players that run more than once. Returns the name, "" when none could be had.
    QString publish(const QDBusConnection &bus);

    DesktopIntegration &desktop() const { return m_desktop; }

    // The Player interface's properties that are announced when they change (all but Position).
    QVariantMap playerProperties();
    QString playbackStatus() const;
    QVariantMap metadata();
    qint64 positionUs() const;
    qint64 lengthUs() const; // of the song open
    bool canPlay() const;
    bool canPause() const;
    bool canGoNext() const;
    bool canGoPrevious() const;
    bool canSeek() const;
    // Shuffle is Random Play, LoopStatus "Playlist" Continuous Play ("None" without it). Set
    // from the bus as a click on the box sets them: the resume file follows.
    bool shuffle() const;
    void setShuffle(bool on);
    QString loopStatus() const;
    // False for a status the program has no play option for ("Track", or an unknown word).
    bool setLoopStatus(const QString &status);
    // The file Metadata describes: the song the caption names, else the one open.
    QString shownFile() const;
    double volume() const;
    void setVolume(double volume);
    // The id of the song that is open: a new one for every other song opened.
    QDBusObjectPath trackId();

    // Tells `name` with its value now in PropertiesChanged, changed or not: a Set refused.
    void announceAgain(const QString &name);

    // Seeks and plays on as the slider does, then tells Seeked.
    void seekTo(qint64 us);

signals:
    // The position moved other than by playing (a seek), in microseconds.
    void seeked(qint64 positionUs);

private:
    // Something the properties depend on changed: they are compared once the change is over.
    void scheduleAnnounce();
    void announce();

    DesktopIntegration &m_desktop;
    PlaylistModel &m_model;
    MediaPlayer &m_player;
    PlaybackController &m_controller;
    PlayOptions &m_options;
    Volume &m_volume;
    QDBusConnection m_bus{QString()};
    QString m_serviceName;
    QTimer m_announce;
    QVariantMap m_announced; // the player's properties as last told
    QString m_trackFile;     // the file the track id was made for
    int m_trackNumber = 0;
};

// org.mpris.MediaPlayer2.
class MprisRootAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)
public:
    explicit MprisRootAdaptor(Mpris *mpris);

    bool canQuit() const { return true; }
    bool canRaise() const { return true; }
    bool hasTrackList() const { return false; }
    QString identity() const;
    QString desktopEntry() const;
    QStringList supportedUriSchemes() const;
    // The types the desktop entry names.
    QStringList supportedMimeTypes() const;

public slots:
    void Raise();
    void Quit();

private:
    Mpris *m_mpris;
};

// org.mpris.MediaPlayer2.Player. Rate is fixed at 1: the program plays at one speed. It may
// still be set to 1 (clients set it without asking the range first), or to 0, which MPRIS makes
// a Pause. Another rate, or a LoopStatus of "Track", is refused: QtDBus answers a property's Set
// before the program can give an error, so the refusal is the value kept and told again with
// PropertiesChanged, which sets right a client that showed the value it asked for. Volume is
// the window's volume slider, 0 to 1 for 0 to 100 %; a value set is rounded to whole percent
// and kept within 0 to 1.
class MprisPlayerAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(bool Shuffle READ shuffle WRITE setShuffle)
    Q_PROPERTY(QString LoopStatus READ loopStatus WRITE setLoopStatus)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(bool CanGoNext READ canGoNext)
    Q_PROPERTY(bool CanGoPrevious READ canGoPrevious)
    Q_PROPERTY(bool CanPlay READ canPlay)
    Q_PROPERTY(bool CanPause READ canPause)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ canControl)
public:
    explicit MprisPlayerAdaptor(Mpris *mpris);

    QString playbackStatus() const { return m_mpris->playbackStatus(); }
    double rate() const { return 1.0; }
    void setRate(double rate);
    bool shuffle() const { return m_mpris->shuffle(); }
    void setShuffle(bool on) { m_mpris->setShuffle(on); }
    QString loopStatus() const { return m_mpris->loopStatus(); }
    void setLoopStatus(const QString &status);
    QVariantMap metadata() const { return m_mpris->metadata(); }
    double volume() const { return m_mpris->volume(); }
    void setVolume(double volume) { m_mpris->setVolume(volume); }
    qlonglong position() const { return m_mpris->positionUs(); }
    bool canGoNext() const { return m_mpris->canGoNext(); }
    bool canGoPrevious() const { return m_mpris->canGoPrevious(); }
    bool canPlay() const { return m_mpris->canPlay(); }
    bool canPause() const { return m_mpris->canPause(); }
    bool canSeek() const { return m_mpris->canSeek(); }
    bool canControl() const { return true; }

public slots:
    void Next();
    void Previous();
    void Pause();
    void PlayPause();
    void Stop();
    void Play();
    void Seek(qlonglong Offset);
    void SetPosition(const QDBusObjectPath &TrackId, qlonglong Position);
    void OpenUri(const QString &Uri);

signals:
    void Seeked(qlonglong Position);

private:
    // Runs `action` from the event loop, once the call's reply has gone: an action may show a
    // message box, and the caller must not wait on the user.
    void later(std::function<void()> action);

    Mpris *m_mpris;
};
