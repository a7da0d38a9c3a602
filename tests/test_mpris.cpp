// MPRIS 2 as the desktop sees it: the window in this process offers its player on a private
// session bus, and a second connection reads every property and calls every method through the
// bus, checking each against the window's own state.
#include "adding/addsongs.h"
#include "app/desktopintegration.h"
#include "app/frmlyrette.h"
#include "app/mpris.h"
#include "media/mediaplayer.h"
#include "playlist/modplaylist.h"
#include "playlist/playlistview.h"
#include "support/midiwriter.h"
#include "support/privatebus.h"
#include "support/testsupport.h"
#include "support/windowfixture.h"

#include <QtTest>
#include <QCheckBox>
#include <QSlider>
#include <QToolButton>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>

namespace {

const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// A map as it comes over the bus: nested maps arrive still marshalled.
QVariantMap toMap(const QVariant &value)
{
    // A top-level map reaches a slot ready to use, but a map inside a variant stays a
    // QDBusArgument until it is cast with its type. A value that is already a plain map takes the
    // second return, so applying this twice does no harm.
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    return value.toMap();
}

// Metadata is the one Player property here that is itself a map, so it alone needs the second
// unpacking. The contains check matters: without it, every announcement would gain an empty
// Metadata entry, and last("Metadata") would return a valid value although nothing was announced.
QVariantMap unpacked(QVariantMap properties)
{
    if (properties.contains(QStringLiteral("Metadata")))
        properties[QStringLiteral("Metadata")] = toMap(properties.value(QStringLiteral("Metadata")));
    return properties;
}

// The situations setUp can bring about. SelectedNotOpen only moves the current row, so the player
// has no song yet, while the last three all begin with a song that really plays.
enum class Start { NothingOpen, SelectedNotOpen, Playing, Paused, SecondPlaying };

} // namespace

// QTest data columns and QFETCH carry their values in a QVariant, so the enum has to be a known
// metatype. The macro specialises a Qt template and so stands outside the unnamed namespace.
Q_DECLARE_METATYPE(Start)

// What the player told the bus.
class BusListener : public QObject
{
    Q_OBJECT
public:
    // One map for each announcement, oldest first, with Metadata already unpacked. setUp empties
    // it when the starting situation is reached; tests empty it again before the step they look
    // at.
    QList<QVariantMap> changes; // PropertiesChanged of the Player interface
    // Interfaces of the announcements that did not go into changes. A Player announcement that
    // lists invalidated names lands here too, because it names a property without giving its
    // value.
    QStringList otherInterfaces;
    // Positions from the Seeked signal, in microseconds. setUp does not clear this list, so the
    // tests that compare it as a whole also prove that reaching the starting situation announced
    // no seek.
    QList<qlonglong> seeks;

    // Every property that was announced, in order.
    QStringList announcedNames() const
    {
        // A name appears once for each announcement that carried it, so repeats are kept. Within
        // one announcement the names are in alphabetical order, since the keys come from a QMap.
        QStringList names;
        for (const QVariantMap &change : changes)
            names << change.keys();
        return names;
    }
    // The last value announced for `name`, invalid when none was.
    QVariant last(const QString &name) const
    {
        // An announcement carries only what changed, so the newest one often lacks the wanted
        // name. The search goes backwards from the newest until a map contains it.
        for (auto it = changes.crbegin(); it != changes.crend(); ++it)
            if (it->contains(name))
                return it->value(name);
        return {};
    }

public slots:
    void propertiesChanged(const QString &interface, const QVariantMap &changed,
                           const QStringList &invalidated)
    {
        // Both conditions must hold for an announcement to count as a proper one: it is for the
        // Player interface, and every changed property comes with its new value.
        if (interface != Mpris::PlayerInterface || !invalidated.isEmpty())
            otherInterfaces << interface;
        else
            changes << unpacked(changed);
    }
    void seeked(qlonglong position) { seeks << position; }
};

// The bus and its two connections last for the whole run, while init and cleanup make and destroy
// a window and a listener around each test. Caller and window share one thread, so a call that
// simply blocked would keep the window from answering it; call therefore goes through callAndWait.
class TestMpris : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void rootProperties();
    void nothingOpen();
    void volume();
    void playingSong();
    void methods_data();
    void methods();
    void nextFollowsThePlayOptions();
    void setPosition_data();
    void setPosition();
    void seek_data();
    void seek();
    void playOptions_data();
    void playOptions();
    void playOptionsFollowTheBoxes();
    void rate_data();
    void rate();
    void sliderSeekIsTold();
    void changesAreAnnouncedButNotThePosition();
    void metadataLastsAsLongAsTheCaption_data();
    void metadataLastsAsLongAsTheCaption();
    void raise();
    void quit_data();
    void quit();
    void openUri();
    void openUriRefuses_data();
    void openUriRefuses();
    void secondPlayerTakesAnInstanceName();
    void songWordsAndTitle();

private:
    // m_dir ends with a slash, so joining the two strings gives a whole path.
    QString path(const QString &name) const { return m_dir + name; }
    void setUp(Start start);
    QDBusMessage call(const QString &method, const QVariantList &arguments = {},
                      const QString &interface = Mpris::PlayerInterface);
    QVariantMap properties(const QString &interface = Mpris::PlayerInterface);
    QVariant property(const QString &name);
    QDBusMessage setProperty(const QString &name, const QVariant &value);

    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<PrivateBus> m_bus;
    // QDBusConnection has no default constructor. Both members are therefore built from a name
    // first and replaced in initTestCase by connections to the private bus: m_server offers the
    // player, m_client plays the desktop.
    QDBusConnection m_server{QString()};
    QDBusConnection m_client{QString()};
    std::unique_ptr<WindowFixture> m_window;
    // Fetched from the window in init and not owned here. It belongs to the window made there, so
    // init fetches it anew for each test.
    DesktopIntegration *m_desktop = nullptr;
    std::unique_ptr<BusListener> m_listener;
    // Answers the window's questions and records them. The window is handed its address, so the
    // object stays in place for the whole run and init only assigns a fresh value to it.
    ScriptedPrompter m_prompter;
    QString m_dir;
};

void TestMpris::initTestCase()
{
    m_env = std::make_unique<TestEnvironment>();
    // The folder is found by asking the environment for the path of some file in it and cutting
    // the name off. The file itself is not needed.
    m_dir = QFileInfo(m_env->path(QStringLiteral("x"))).absolutePath() + QLatin1Char('/');
    // Each song lasts 400 ms, and many expected values below depend on it, such as the 400000 µs
    // length in playingSong. The space in the first name is there to show that file addresses are
    // escaped.
    for (const char *name : {"Out There.wav", "two.wav", "three.wav"})
        QVERIFY(writeWav(m_dir + QLatin1String(name), 400));
    m_bus = std::make_unique<PrivateBus>();
    // A skip in initTestCase skips every test of the class, so a machine where the private bus
    // cannot start reports a skip with its reason instead of a row of failures.
    if (!m_bus->isRunning())
        QSKIP(qPrintable(m_bus->error()));
    m_server = m_bus->connect(QStringLiteral("lyrette"));
    m_client = m_bus->connect(QStringLiteral("desktop"));
    QVERIFY(m_server.isConnected());
    QVERIFY(m_client.isConnected());
}

// The order counts. The prompter is in place before Load, so a question asked while loading
// reaches the script and not the screen. The player is published before the listener subscribes to
// it.
void TestMpris::init()
{
    m_prompter = ScriptedPrompter();
    m_window = std::make_unique<WindowFixture>();
    m_window->setPrompter(&m_prompter);
    m_desktop = m_window->desktop();
    m_window->Load();
    // The plain service name has to be granted here, not an instance name, because call and both
    // subscriptions address that name.
    QCOMPARE(m_desktop->publishPlayer(m_server), Mpris::ServiceName);
    m_listener = std::make_unique<BusListener>();
    QVERIFY(m_client.connect(Mpris::ServiceName, Mpris::ObjectPath, kProperties,
                             QStringLiteral("PropertiesChanged"), m_listener.get(),
                             SLOT(propertiesChanged(QString, QVariantMap, QStringList))));
    QVERIFY(m_client.connect(Mpris::ServiceName, Mpris::ObjectPath, Mpris::PlayerInterface,
                             QStringLiteral("Seeked"), m_listener.get(), SLOT(seeked(qlonglong))));
}

// Undoes init in reverse. The subscriptions go first, with the same arguments that made them,
// because QtDBus finds the connection to remove by comparing them.
void TestMpris::cleanup()
{
    m_client.disconnect(Mpris::ServiceName, Mpris::ObjectPath, kProperties,
                        QStringLiteral("PropertiesChanged"), m_listener.get(),
                        SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    m_client.disconnect(Mpris::ServiceName, Mpris::ObjectPath, Mpris::PlayerInterface,
                        QStringLiteral("Seeked"), m_listener.get(), SLOT(seeked(qlonglong)));
    m_listener.reset();
    // The path has to be read while the window still exists, and the file is removed only when the
    // window is gone, so nothing written as it closes can survive into the next test.
    const QString resumeFile = m_window->resume().path();
    m_window.reset();
    // A test that switched Resume at Startup on must not restore its list in the next one.
    QFile::remove(resumeFile);
}

// Gives the window three entries at rows 0 to 2 and brings it to the wanted situation. It returns
// only when the bus also reports the matching status, so a test can start from either side.
void TestMpris::setUp(Start start)
{
    PlaylistModel &model = m_window->model();
    QStringList entries;
    for (const char *name : {"Out There.wav", "two.wav", "three.wav"})
        entries << AddSongs::entryForPath(path(QLatin1String(name)));
    model.setEntries(entries);
    // Marks the freshly filled list as having nothing to save, so filling it does not count as a
    // change a test would have to deal with.
    model.setModified(false);
    switch (start) {
    case Start::NothingOpen:
        break;
    case Start::SelectedNotOpen:
        // Setting the current row only moves the selection. The select calls below also open the
        // entry and play it.
        model.setCurrentRow(1);
        break;
    case Start::Playing:
    case Start::Paused:
        model.select(0);
        break;
    case Start::SecondPlaying:
        model.select(1);
        break;
    }
    if (start == Start::Playing || start == Start::Paused || start == Start::SecondPlaying)
        QTRY_COMPARE(m_window->player().state(), MediaPlayer::State::Playing);
    // A pause needs a song that already plays, so this comes after the wait for Playing. Paused
    // begins exactly like Playing and differs only in this step.
    if (start == Start::Paused) {
        m_window->controller().pause();
        QCOMPARE(m_window->player().state(), MediaPlayer::State::Paused);
    }
    // What was said on the way here is not what the tests look at.
    QTRY_COMPARE(properties().value(QStringLiteral("PlaybackStatus")).toString(),
                 start == Start::Paused ? QStringLiteral("Paused")
                 : start == Start::Playing || start == Start::SecondPlaying ? QStringLiteral("Playing")
                                                                             : QStringLiteral("Stopped"));
    // The status wait above reads through the bus, so the announcements of the start have had
    // their round trips before the list is emptied. Clearing earlier could let a late one count as
    // an effect of the tested step.
    m_listener->changes.clear();
}

QDBusMessage TestMpris::call(const QString &method, const QVariantList &arguments,
                             const QString &interface)
{
    // The interface defaults to Player. For the Properties methods, kProperties is the interface
    // called, and the interface whose properties are meant goes in as the first argument.
    return callAndWait(m_client, Mpris::ServiceName, Mpris::ObjectPath, interface, method,
                       arguments);
}

// Reads all properties of an interface in one call. The map is unpacked twice: toMap for the reply
// itself and unpacked for the Metadata inside it. A failed call gives a warning and an empty map,
// so the comparison in the test fails with a visible cause.
QVariantMap TestMpris::properties(const QString &interface)
{
    const QDBusMessage reply = call(QStringLiteral("GetAll"), {interface}, kProperties);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        qWarning("GetAll failed: %s", qPrintable(reply.errorMessage()));
        return {};
    }
    return unpacked(toMap(reply.arguments().constFirst()));
}

QVariant TestMpris::property(const QString &name)
{
    // Get answers with a variant inside the message, which arrives as a QDBusVariant and has to be
    // opened to reach the value. An error reply gives an invalid QVariant, which no expected value
    // equals.
    const QDBusMessage reply =
        call(QStringLiteral("Get"), {Mpris::PlayerInterface, name}, kProperties);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return {};
    const QVariant value = reply.arguments().constFirst().value<QDBusVariant>().variant();
    return name == QLatin1String("Metadata") ? QVariant(toMap(value)) : value;
}

void TestMpris::rootProperties()
{
    const QVariantMap root = properties(Mpris::RootInterface);
    QCOMPARE(root.value(QStringLiteral("Identity")).toString(), QStringLiteral("MIDI Lyrette"));
    QCOMPARE(root.value(QStringLiteral("DesktopEntry")).toString(),
             QStringLiteral("io.github.lyrette.Lyrette"));
    QCOMPARE(root.value(QStringLiteral("CanQuit")), QVariant(true));
    QCOMPARE(root.value(QStringLiteral("CanRaise")), QVariant(true));
    QCOMPARE(root.value(QStringLiteral("HasTrackList")), QVariant(false));
    QCOMPARE(root.value(QStringLiteral("SupportedUriSchemes")).toStringList(),
             QStringList{QStringLiteral("file")});

    // The types the desktop entry offers the file manager's Open With for.
    QFile desktopFile(QStringLiteral(LYRETTE_SOURCE_DIR "/resources/io.github.lyrette.Lyrette.desktop"));
    QVERIFY(desktopFile.open(QIODevice::ReadOnly | QIODevice::Text));
    QStringList fromDesktopFile;
    // "MimeType=" is nine characters long, so mid(9) leaves the list alone. The list may end in a
    // semicolon, and "a/b;c/d;" would then give a third, empty entry if empty parts were kept.
    for (const QByteArray &line : desktopFile.readAll().split('\n'))
        if (line.startsWith("MimeType="))
            fromDesktopFile = QString::fromUtf8(line.mid(9)).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    QVERIFY(!fromDesktopFile.isEmpty());
    // The comparison includes the order, so a type added to the desktop entry has to be added at
    // the same place in the player's list.
    QCOMPARE(root.value(QStringLiteral("SupportedMimeTypes")).toStringList(), fromDesktopFile);
}

void TestMpris::nothingOpen()
{
    // setUp is not called here: the window is as Load left it, without entries.
    const QVariantMap player = properties();
    QCOMPARE(player.value(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Stopped"));
    const QVariantMap metadata = player.value(QStringLiteral("Metadata")).toMap();
    // Comparing the whole key list shows that no title, address or length is offered without a
    // song. The track id remains and has the NoTrack value that MPRIS reserves for this case.
    QCOMPARE(metadata.keys(), QStringList{QStringLiteral("mpris:trackid")});
    QCOMPARE(metadata.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>(), Mpris::NoTrack);
    for (const char *name : {"CanPlay", "CanPause", "CanSeek", "CanGoNext", "CanGoPrevious"})
        QVERIFY2(!player.value(QLatin1String(name)).toBool(), name);
    QCOMPARE(player.value(QStringLiteral("CanControl")), QVariant(true));
    for (const char *name : {"Rate", "MinimumRate", "MaximumRate", "Volume"})
        QCOMPARE(player.value(QLatin1String(name)).toDouble(), 1.0);
    QCOMPARE(player.value(QStringLiteral("Position")).toLongLong(), 0);
    // The program plays at one speed: another rate is not taken.
    call(QStringLiteral("Set"),
         {Mpris::PlayerInterface, QStringLiteral("Rate"), QVariant::fromValue(QDBusVariant(0.5))},
         kProperties);
    QCOMPARE(properties().value(QStringLiteral("Rate")).toDouble(), 1.0);
}

void TestMpris::volume()
{
    setUp(Start::Playing);
    // Even Loudness would move the song's gain while it is measured: off, so that only the
    // volume changes the level.
    m_window->findChild<QAction *>(QStringLiteral("mnuEvenLoudness"))->setChecked(false);
    MediaPlayer &player = m_window->player();
    // Gives the loudness of the next 100 ms in decibels: the mean of the squared samples, times
    // ten on a logarithmic scale. Complete silence has a mean of 0 and gives minus infinity, which
    // the silence check below accepts as under -150.
    const auto level = [&player] {
        pullMs(&player, 60); // past any ramp
        const QVector<float> frames = player.pullFrames(MediaPlayer::sampleRate() / 10);
        double sum = 0;
        for (float sample : frames)
            sum += double(sample) * sample;
        return 10 * std::log10(sum / frames.size());
    };
    const auto setVolume = [this](double value) {
        // Set expects its third argument to be a variant. Without the QDBusVariant wrapper the
        // number would be sent as a bare double and the call would not match the method's
        // signature.
        return call(QStringLiteral("Set"),
                    {Mpris::PlayerInterface, QStringLiteral("Volume"),
                     QVariant::fromValue(QDBusVariant(value))},
                    kProperties);
    };
    const double full = level();

    QCOMPARE(setVolume(0.5).type(), QDBusMessage::ReplyMessage);
    QCOMPARE(property(QStringLiteral("Volume")).toDouble(), 0.5);
    // The bus counts from 0 to 1 and the window in whole percent, so 0.5 has to arrive as 50.
    QCOMPARE(m_window->volumePercent(), 50);
    QTRY_COMPARE(m_listener->last(QStringLiteral("Volume")).toDouble(), 0.5);
    const double half = level();
    // The range leaves the shape of the volume curve open. Half the amplitude is about 6 dB less,
    // and a squared curve would give about 12 dB; both lie between 3 and 13.
    QVERIFY2(full - half >= 3 && full - half <= 13, qPrintable(QString::number(full - half)));

    // Ctrl+- lowers it further, and the bus hears of it.
    QTest::keyClick(static_cast<QWidget *>(m_window->playlistView()), Qt::Key_Minus, Qt::ControlModifier);
    // One key press is a step of five percent, from 50 to 45.
    QCOMPARE(property(QStringLiteral("Volume")).toDouble(), 0.45);
    QTRY_COMPARE(m_listener->last(QStringLiteral("Volume")).toDouble(), 0.45);
    // Even if the amplitude follows the percentage directly, going from 50 to 45 costs about 0.9
    // dB, so half a decibel is a step the measurement must show.
    QVERIFY(level() < half - 0.5);

    // Outside 0 to 1 it stops at the ends; not a number changes nothing.
    QCOMPARE(setVolume(1.7).type(), QDBusMessage::ReplyMessage);
    QCOMPARE(property(QStringLiteral("Volume")).toDouble(), 1.0);
    QVERIFY(std::abs(level() - full) < 0.1);
    setVolume(-0.25);
    QCOMPARE(property(QStringLiteral("Volume")).toDouble(), 0.0);
    QVERIFY(level() < -150); // silent
    setVolume(std::nan(""));
    QCOMPARE(property(QStringLiteral("Volume")).toDouble(), 0.0);

    // The next run starts where this one was left.
    setVolume(0.5);
    // The old window has to be gone before the new one is made. Assigning straight away would
    // build the second while the first still exists, and the second could read the settings before
    // the first has left them.
    m_window.reset();
    m_window = std::make_unique<WindowFixture>();
    QCOMPARE(m_window->volumePercent(), 50);
    QCOMPARE(m_window->player().volume(), 50);
    // Both settings outlast the window, as the check above relies on for the volume. They are put
    // back so that later tests start at full volume with Even Loudness on.
    m_window->setVolumePercent(100);
    m_window->findChild<QAction *>(QStringLiteral("mnuEvenLoudness"))->setChecked(true);
}

void TestMpris::playingSong()
{
    setUp(Start::Playing);
    // Pulling audio is what moves the song on. The 120 ms leave some room above the 100000 µs that
    // the position check below asks for.
    pullMs(&m_window->player(), 120);
    const QVariantMap player = properties();
    QCOMPARE(player.value(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Playing"));
    const QVariantMap metadata = player.value(QStringLiteral("Metadata")).toMap();
    // The title as the caption shows it.
    QCOMPARE(metadata.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("Out There"));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("Out There - MIDI Lyrette"));
    // The expected address is put together by hand, so it tests the escaping itself instead of
    // repeating the same QUrl call. Only spaces are replaced, which supposes that the folder holds
    // no other character that needs escaping.
    QCOMPARE(metadata.value(QStringLiteral("xesam:url")).toString(),
             QStringLiteral("file://") + QString(m_dir).replace(QLatin1Char(' '), QStringLiteral("%20"))
                 + QStringLiteral("Out%20There.wav"));
    // The player counts in milliseconds and MPRIS in microseconds, hence the factor of 1000: 400
    // ms become 400000. The fixed number below catches a player that reports a wrong length to
    // both sides.
    QCOMPARE(metadata.value(QStringLiteral("mpris:length")).toLongLong(), m_window->player().length() * 1000);
    QCOMPARE(metadata.value(QStringLiteral("mpris:length")).toLongLong(), 400000);
    const auto track = metadata.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>();
    QVERIFY(!track.path().isEmpty());
    QVERIFY(track != Mpris::NoTrack);
    // The two readings can be equal although the song plays, because no audio is pulled between
    // them and the position stands still.
    QCOMPARE(player.value(QStringLiteral("Position")).toLongLong(), m_window->player().position() * 1000);
    QVERIFY(player.value(QStringLiteral("Position")).toLongLong() >= 100000);
    for (const char *name : {"CanPlay", "CanPause", "CanSeek", "CanGoNext"})
        QVERIFY2(player.value(QLatin1String(name)).toBool(), name);
    QVERIFY(!player.value(QStringLiteral("CanGoPrevious")).toBool()); // the first row
    // Another song is another track.
    m_window->model().select(1);
    const QVariantMap next = property(QStringLiteral("Metadata")).toMap();
    QCOMPARE(next.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("two"));
    // A desktop tells songs apart by this id, and SetPosition is checked against it, so two
    // entries must not share one.
    QVERIFY(next.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>() != track);
    QCOMPARE(property(QStringLiteral("CanGoPrevious")), QVariant(true));
}

void TestMpris::methods_data()
{
    QTest::addColumn<Start>("start");
    QTest::addColumn<QString>("method");
    // The player's state and the status on the bus are separate columns because they do not map
    // one to one: Closed and Stopped both read as "Stopped".
    QTest::addColumn<MediaPlayer::State>("state");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("status");

    QTest::newRow("Pause, playing") << Start::Playing << QStringLiteral("Pause")
                                    << MediaPlayer::State::Paused << 0 << QStringLiteral("Paused");
    QTest::newRow("Play, paused") << Start::Paused << QStringLiteral("Play")
                                  << MediaPlayer::State::Playing << 0 << QStringLiteral("Playing");
    QTest::newRow("Play, selected but not open: plays it")
        << Start::SelectedNotOpen << QStringLiteral("Play") << MediaPlayer::State::Playing << 1
        << QStringLiteral("Playing");
    // Row -1 means that no entry is selected. The call still gets a normal reply, since MPRIS lets
    // a method that cannot act do nothing.
    QTest::newRow("Play, nothing selected: nothing") << Start::NothingOpen << QStringLiteral("Play")
                                                     << MediaPlayer::State::Closed << -1
                                                     << QStringLiteral("Stopped");
    QTest::newRow("PlayPause, playing") << Start::Playing << QStringLiteral("PlayPause")
                                        << MediaPlayer::State::Paused << 0 << QStringLiteral("Paused");
    QTest::newRow("PlayPause, paused") << Start::Paused << QStringLiteral("PlayPause")
                                       << MediaPlayer::State::Playing << 0 << QStringLiteral("Playing");
    QTest::newRow("Stop") << Start::Playing << QStringLiteral("Stop") << MediaPlayer::State::Stopped
                          << 0 << QStringLiteral("Stopped");
    QTest::newRow("Next: the next entry") << Start::Playing << QStringLiteral("Next")
                                          << MediaPlayer::State::Playing << 1 << QStringLiteral("Playing");
    QTest::newRow("Previous") << Start::SecondPlaying << QStringLiteral("Previous")
                              << MediaPlayer::State::Playing << 0 << QStringLiteral("Playing");
    // The first row has nothing before it, so the song must go on playing at row 0 rather than
    // stop or jump to the end of the list.
    QTest::newRow("Previous, first row: nothing") << Start::Playing << QStringLiteral("Previous")
                                                  << MediaPlayer::State::Playing << 0
                                                  << QStringLiteral("Playing");
}

void TestMpris::methods()
{
    QFETCH(Start, start);
    QFETCH(QString, method);
    QFETCH(MediaPlayer::State, state);
    QFETCH(int, row);
    QFETCH(QString, status);
    setUp(start);
    // Taken before the call to decide which announcements to expect. Play with nothing selected
    // leaves the status at Stopped, and waiting for an announcement there would only time out.
    // Next keeps the status but changes the caption.
    const QString statusBefore = property(QStringLiteral("PlaybackStatus")).toString();
    const QString titleBefore = m_window->windowTitle();

    QCOMPARE(call(method).type(), QDBusMessage::ReplyMessage);
    QTRY_COMPARE(m_window->player().state(), state);
    QCOMPARE(m_window->model().currentRow(), row);
    QCOMPARE(property(QStringLiteral("PlaybackStatus")).toString(), status);
    // What changed was announced, and with the values read now.
    if (status != statusBefore)
        QTRY_COMPARE(m_listener->last(QStringLiteral("PlaybackStatus")).toString(), status);
    // A changed caption is the sign that another song was opened, so new Metadata must have been
    // announced. It has to equal what a read gives now, and its title has to be the one in the
    // caption.
    if (m_window->windowTitle() != titleBefore) {
        QTRY_VERIFY(m_listener->last(QStringLiteral("Metadata")).isValid());
        QCOMPARE(m_listener->last(QStringLiteral("Metadata")).toMap(),
                 property(QStringLiteral("Metadata")).toMap());
        QCOMPARE(m_window->windowTitle(),
                 m_listener->last(QStringLiteral("Metadata")).toMap().value(QStringLiteral("xesam:title")).toString()
                     + QStringLiteral(" - MIDI Lyrette"));
    }
}

void TestMpris::nextFollowsThePlayOptions()
{
    setUp(Start::Playing);
    // Row 2 is the last of the three entries, so with Continuous Play off there is no next one.
    m_window->model().select(2);
    QTRY_COMPARE(property(QStringLiteral("CanGoNext")), QVariant(false));
    // Next after the last entry does nothing, as cmdNext does.
    QCOMPARE(call(QStringLiteral("Next")).type(), QDBusMessage::ReplyMessage);
    QCOMPARE(call(QStringLiteral("Next")).type(), QDBusMessage::ReplyMessage); // one more round trip
    QCOMPARE(m_window->model().currentRow(), 2);

    // Emptied so that the value awaited below can only come from the click. CanGoNext was already
    // announced once on the way to the last row.
    m_listener->changes.clear();
    m_window->findChild<QCheckBox *>(QStringLiteral("chkContinuous"))->click();
    QTRY_COMPARE(m_listener->last(QStringLiteral("CanGoNext")), QVariant(true));
    QCOMPARE(call(QStringLiteral("Next")).type(), QDBusMessage::ReplyMessage);
    // With Continuous Play on, the list goes round: after row 2 comes row 0.
    QTRY_COMPARE(m_window->model().currentRow(), 0);
    QCOMPARE(m_window->player().fileName(), path(QStringLiteral("Out There.wav")));
}

void TestMpris::setPosition_data()
{
    QTest::addColumn<bool>("currentTrack");
    QTest::addColumn<qlonglong>("to"); // µs
    QTest::addColumn<qint64>("expected"); // ms; -1: not moved
    QTest::newRow("within the song: there, playing") << true << 250000LL << qint64(250);
    QTest::newRow("the very start") << true << 0LL << qint64(0);
    QTest::newRow("another track: dropped") << false << 250000LL << qint64(-1);
    // One microsecond past the end of the 400 ms song. Cut down to whole milliseconds, 400001
    // would be 400 and look like the end itself, so this row needs a comparison in microseconds.
    QTest::newRow("past the end: dropped") << true << 400001LL << qint64(-1);
    // Likewise, -1 µs divided by 1000 is 0 in whole numbers and would pass for the very start.
    QTest::newRow("before the start: dropped") << true << -1LL << qint64(-1);
}

void TestMpris::setPosition()
{
    QFETCH(bool, currentTrack);
    QFETCH(qlonglong, to);
    QFETCH(qint64, expected);
    // Starting paused makes both outcomes visible: an accepted position sets the song playing, and
    // a dropped one leaves the state and the position as they were.
    setUp(Start::Paused);
    const qint64 before = m_window->player().position();
    // The other id is a well-formed object path, so the call passes the bus's own type check and
    // it is the player that has to turn it down.
    const QDBusObjectPath track =
        currentTrack ? property(QStringLiteral("Metadata")).toMap().value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>()
                     : QDBusObjectPath(QStringLiteral("/io/github/lyrette/Lyrette/track/999"));

    // The argument types have to match the method's signature exactly: the track goes as an object
    // path, not as a string, and the position as a 64-bit number. A plain int would be sent as a
    // different type.
    QCOMPARE(call(QStringLiteral("SetPosition"), {QVariant::fromValue(track), to}).type(),
             QDBusMessage::ReplyMessage);
    if (expected < 0) {
        // One more round trip: the request was handled by then.
        QCOMPARE(property(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Paused"));
        QCOMPARE(m_window->player().position(), before);
        QVERIFY(m_listener->seeks.isEmpty());
        return;
    }
    // As the slider does: there, and playing.
    QTRY_COMPARE(m_window->player().state(), MediaPlayer::State::Playing);
    QCOMPARE(m_window->player().position(), expected);
    // Comparing the whole list asks for exactly one Seeked signal, for example 250 ms told as
    // 250000 µs.
    QTRY_COMPARE(m_listener->seeks, QList<qlonglong>{expected * 1000});
    QCOMPARE(property(QStringLiteral("Position")).toLongLong(), expected * 1000);
}

void TestMpris::seek_data()
{
    QTest::addColumn<qint64>("from"); // ms
    QTest::addColumn<qlonglong>("offset"); // µs
    QTest::addColumn<qint64>("to");   // ms
    QTest::addColumn<int>("row");
    // The offset is relative and in microseconds: 100 ms plus 150000 µs gives 250 ms.
    QTest::newRow("forward") << qint64(100) << 150000LL << qint64(250) << 0;
    QTest::newRow("back") << qint64(300) << -100000LL << qint64(200) << 0;
    QTest::newRow("back past the start: the start") << qint64(100) << -5000000LL << qint64(0) << 0;
    // 100 ms plus 5000 ms lies beyond the 400 ms of the song, which MPRIS treats like Next: row 1
    // from its start.
    QTest::newRow("past the end: the next song") << qint64(100) << 5000000LL << qint64(0) << 1;
    // A sum of the offset and the position would overflow here.
    QTest::newRow("the largest offset: the next song")
        << qint64(100) << std::numeric_limits<qlonglong>::max() << qint64(0) << 1;
    // Going back by the largest possible amount still ends at 0. This value has no positive
    // counterpart in 64 bits, so simply turning its sign round would overflow as well.
    QTest::newRow("the smallest offset: the start")
        << qint64(100) << std::numeric_limits<qlonglong>::min() << qint64(0) << 0;
}

void TestMpris::seek()
{
    QFETCH(qint64, from);
    QFETCH(qlonglong, offset);
    QFETCH(qint64, to);
    QFETCH(int, row);
    setUp(Start::Playing);
    // This goes straight to the player and only prepares the start position. It must not show up
    // as a Seeked signal, because the list compared below may hold the tested seek alone.
    m_window->player().seek(from);
    QCOMPARE(m_window->player().position(), from);

    QCOMPARE(call(QStringLiteral("Seek"), {offset}).type(), QDBusMessage::ReplyMessage);
    QTRY_COMPARE(m_window->model().currentRow(), row);
    // Position 0 is also where a new song starts, so the row is checked first. Together they tell
    // a jump to the start from a move to the next entry.
    QTRY_COMPARE(m_window->player().position(), to);
    QCOMPARE(m_window->player().state(), MediaPlayer::State::Playing);
    if (row == 0)
        QTRY_COMPARE(m_listener->seeks, QList<qlonglong>{to * 1000});
    else
        QCOMPARE(m_window->player().fileName(), path(QStringLiteral("two.wav")));
}

// A normal reply only says that the message was well formed, not that the value was taken. Tests
// therefore look at the announcements and the state afterwards.
QDBusMessage TestMpris::setProperty(const QString &name, const QVariant &value)
{
    return call(QStringLiteral("Set"),
                {Mpris::PlayerInterface, name, QVariant::fromValue(QDBusVariant(value))},
                kProperties);
}

void TestMpris::playOptions_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("random");
    QTest::addColumn<bool>("continuous");
    // Whole bytes including the CRLF line ends are compared, and the order is that of the file:
    // Continuous first, then Random, whichever property was set.
    QTest::addColumn<QByteArray>("header"); // the resume file's header lines 2 and 3

    QTest::newRow("Shuffle true: Random Play")
        << QStringLiteral("Shuffle") << QVariant(true) << true << true << false
        << QByteArray("[Continuous]0\r\n[Random]1\r\n");
    QTest::newRow("LoopStatus Playlist: Continuous Play")
        << QStringLiteral("LoopStatus") << QVariant(QStringLiteral("Playlist")) << true << false
        << true << QByteArray("[Continuous]1\r\n[Random]0\r\n");
    QTest::newRow("LoopStatus None: stays off")
        << QStringLiteral("LoopStatus") << QVariant(QStringLiteral("None")) << true << false
        << false << QByteArray("[Continuous]0\r\n[Random]0\r\n");
    // MPRIS knows Track as a valid word, but this player has no option to repeat one song. It is
    // handled like an unknown word, and both boxes stay off.
    QTest::newRow("LoopStatus Track: refused")
        << QStringLiteral("LoopStatus") << QVariant(QStringLiteral("Track")) << false << false
        << false << QByteArray("[Continuous]0\r\n[Random]0\r\n");
    QTest::newRow("LoopStatus of another word: refused")
        << QStringLiteral("LoopStatus") << QVariant(QStringLiteral("Forever")) << false << false
        << false << QByteArray("[Continuous]0\r\n[Random]0\r\n");
}

void TestMpris::playOptions()
{
    QFETCH(QString, name);
    QFETCH(QVariant, value);
    QFETCH(bool, accepted);
    QFETCH(bool, random);
    QFETCH(bool, continuous);
    QFETCH(QByteArray, header);
    setUp(Start::Playing);
    // Switched on so that the resume file is kept and its header can be read at the end. The click
    // also causes messages of its own, so the listener is emptied after it.
    auto *resumeBox = m_window->findChild<QCheckBox *>(QStringLiteral("chkResume"));
    resumeBox->click(); // its notice goes to the scripted prompter
    QVERIFY(resumeBox->isChecked());
    m_listener->changes.clear();

    // QtDBus answers a Set before the program sees it: a refusal is the value told again.
    QCOMPARE(setProperty(name, value).type(), QDBusMessage::ReplyMessage);
    // Both refused rows set LoopStatus, which is why the name is fixed here. The value told again
    // corrects a desktop that already shows its own choice.
    if (!accepted)
        QTRY_COMPARE(m_listener->last(QStringLiteral("LoopStatus")), QVariant(QStringLiteral("None")));
    // This check waits because the reply to Set may come before the box is changed. Once it has
    // passed, the reads after it can compare at once.
    QTRY_COMPARE(m_window->findChild<QCheckBox *>(QStringLiteral("chkRandom"))->isChecked(), random);
    QCOMPARE(m_window->findChild<QCheckBox *>(QStringLiteral("chkContinuous"))->isChecked(), continuous);
    QCOMPARE(property(QStringLiteral("Shuffle")), QVariant(random));
    QCOMPARE(property(QStringLiteral("LoopStatus")),
             QVariant(continuous ? QStringLiteral("Playlist") : QStringLiteral("None")));
    if (random)
        QTRY_COMPARE(m_listener->last(QStringLiteral("Shuffle")), QVariant(true));
    if (continuous)
        QTRY_COMPARE(m_listener->last(QStringLiteral("LoopStatus")), QVariant(QStringLiteral("Playlist")));
    // The resume file keeps what the boxes say, as after a click.
    m_window->resume().flush();
    // Row 0 is playing, so the file begins with index 0, followed by the two options. Whatever
    // comes after them is left open. The flush before this makes sure that nothing is still
    // waiting to be written.
    QVERIFY(readFile(m_window->resume().path()).startsWith("[Index]0\r\n" + header));
}

void TestMpris::playOptionsFollowTheBoxes()
{
    setUp(Start::Playing);
    QCOMPARE(property(QStringLiteral("Shuffle")), QVariant(false));
    QCOMPARE(property(QStringLiteral("LoopStatus")), QVariant(QStringLiteral("None")));
    // The other direction from playOptions: here the user clicks and the bus must hear of it. The
    // Set at the end then switches the same box back off, so both ways act on one option.
    m_window->findChild<QCheckBox *>(QStringLiteral("chkRandom"))->click();
    QTRY_COMPARE(m_listener->last(QStringLiteral("Shuffle")), QVariant(true));
    m_window->findChild<QCheckBox *>(QStringLiteral("chkContinuous"))->click();
    QTRY_COMPARE(m_listener->last(QStringLiteral("LoopStatus")), QVariant(QStringLiteral("Playlist")));
    QCOMPARE(setProperty(QStringLiteral("Shuffle"), false).type(), QDBusMessage::ReplyMessage);
    QTRY_COMPARE(m_listener->last(QStringLiteral("Shuffle")), QVariant(false));
    QVERIFY(!m_window->findChild<QCheckBox *>(QStringLiteral("chkRandom"))->isChecked());
}

void TestMpris::rate_data()
{
    // The value to be set, not the one read afterwards: in every row Rate reads 1.0 at the end.
    QTest::addColumn<double>("rate");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<MediaPlayer::State>("state");
    QTest::newRow("1.0: accepted, plays on") << 1.0 << true << MediaPlayer::State::Playing;
    // MPRIS asks a player given 0.0 to act as Pause.
    QTest::newRow("0.0: pauses") << 0.0 << true << MediaPlayer::State::Paused;
    QTest::newRow("2.0: refused") << 2.0 << false << MediaPlayer::State::Playing;
    QTest::newRow("0.5: refused") << 0.5 << false << MediaPlayer::State::Playing;
}

void TestMpris::rate()
{
    QFETCH(double, rate);
    QFETCH(bool, accepted);
    QFETCH(MediaPlayer::State, state);
    setUp(Start::Playing);
    QCOMPARE(setProperty(QStringLiteral("Rate"), rate).type(), QDBusMessage::ReplyMessage);
    if (!accepted)
        QTRY_COMPARE(m_listener->last(QStringLiteral("Rate")), QVariant(1.0));
    QTRY_COMPARE(m_window->player().state(), state);
    // After 0.0 the rate still reads 1.0, because that value only pauses the song and is not
    // stored. With both limits also at 1.0, a desktop sees that the speed is fixed.
    QCOMPARE(property(QStringLiteral("Rate")).toDouble(), 1.0);
    QCOMPARE(property(QStringLiteral("MinimumRate")).toDouble(), 1.0);
    QCOMPARE(property(QStringLiteral("MaximumRate")).toDouble(), 1.0);
}

void TestMpris::sliderSeekIsTold()
{
    setUp(Start::Playing);
    auto *slider = m_window->findChild<QSlider *>(QStringLiteral("sld1"));
    // The steps of a real drag: pressed, moved, let go. Value 25 stands for 200 of 400 ms, so one
    // slider step is 8 ms of this song. Only one Seeked signal may come out of the whole drag.
    slider->setSliderDown(true);
    slider->setValue(25); // half the song
    slider->setSliderDown(false);
    QCOMPARE(m_window->player().position(), 200);
    QTRY_COMPARE(m_listener->seeks, QList<qlonglong>{200000});
}

void TestMpris::changesAreAnnouncedButNotThePosition()
{
    setUp(Start::NothingOpen);
    m_window->model().select(0);
    // These waits also let the announcements of the start arrive before they are counted below. A
    // late one would make the count wrong.
    QTRY_COMPARE(m_listener->last(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Playing"));
    QTRY_COMPARE(m_listener->last(QStringLiteral("CanPause")), QVariant(true));
    QTRY_COMPARE(m_listener->last(QStringLiteral("CanSeek")), QVariant(true));
    QCOMPARE(m_listener->last(QStringLiteral("Metadata")).toMap().value(QStringLiteral("xesam:title")).toString(),
             QStringLiteral("Out There"));
    // Playing on moves the position, which is never announced.
    const int before = int(m_listener->changes.size());
    // 300 of the 400 ms are played, enough to move the position clearly but not enough to end the
    // song, which would announce changes of its own.
    pullMs(&m_window->player(), 300);
    QCOMPARE(call(QStringLiteral("Pause")).type(), QDBusMessage::ReplyMessage);
    QTRY_COMPARE(m_listener->last(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Paused"));
    // Exactly one announcement, with the status as its only entry: pausing changes none of the Can
    // properties, and the position that moved meanwhile is not mentioned.
    QCOMPARE(m_listener->changes.size(), before + 1);
    QCOMPARE(m_listener->changes.last(), (QVariantMap{{QStringLiteral("PlaybackStatus"), QStringLiteral("Paused")}}));
    QVERIFY(!m_listener->announcedNames().contains(QStringLiteral("Position")));
    QVERIFY(m_listener->otherInterfaces.isEmpty());
    QCOMPARE(property(QStringLiteral("Position")).toLongLong(), m_window->player().position() * 1000);
}

void TestMpris::metadataLastsAsLongAsTheCaption_data()
{
    // Every way a song ends without a next one: the caption keeps naming it, so does Metadata.
    QTest::addColumn<QString>("ending");
    QTest::addColumn<QString>("title");
    // Three of the endings share the last entry, three.wav, because after any other row there
    // would be a next song to go on with.
    for (const char *ending : {"the Stop button", "MPRIS Stop", "the end of the list"})
        QTest::newRow(ending) << QString::fromLatin1(ending) << QStringLiteral("three");
    QTest::newRow("Delete of the only, playing entry")
        << QStringLiteral("Delete") << QStringLiteral("three");
    // The caption names a song that failed to start, as it always has.
    QTest::newRow("a last entry that does not start")
        << QStringLiteral("failed start") << QStringLiteral("gone");
}

void TestMpris::metadataLastsAsLongAsTheCaption()
{
    QFETCH(QString, ending);
    QFETCH(QString, title);
    setUp(Start::Playing); // the first start is over: a failure later is skipped, not told
    PlaylistModel &model = m_window->model();
    if (ending == QLatin1String("Delete")) {
        // The list is replaced by a single entry, so that deleting it leaves no entry for the
        // playback to move to.
        model.setEntries({AddSongs::entryForPath(path(QStringLiteral("three.wav")))});
        model.select(0);
    } else if (ending == QLatin1String("failed start")) {
        // No file of this name is ever written. Added after the three others it becomes row 3, the
        // last, so the failure is not followed by another song.
        model.addEntry(AddSongs::entryForPath(path(QStringLiteral("gone.wav"))));
        model.select(3);
    } else {
        model.select(2);
    }
    // The entry that cannot start never reaches Playing, so waiting for it here would fail the
    // test.
    if (ending != QLatin1String("failed start"))
        QTRY_COMPARE(m_window->player().state(), MediaPlayer::State::Playing);
    m_listener->changes.clear();

    if (ending == QLatin1String("the Stop button"))
        m_window->findChild<QToolButton *>(QStringLiteral("stop"))->click();
    else if (ending == QLatin1String("MPRIS Stop"))
        QCOMPARE(call(QStringLiteral("Stop")).type(), QDBusMessage::ReplyMessage);
    else if (ending == QLatin1String("the end of the list"))
        pullMs(&m_window->player(), 500);
    else if (ending == QLatin1String("Delete"))
        m_window->editing().Delete();
    // Deleting the entry does not stop its song: the controller still plays. The other endings
    // leave it idle.
    QTRY_COMPARE(m_window->controller().state(), ending == QLatin1String("Delete")
                                                     ? PlaybackController::State::Playing
                                                     : PlaybackController::State::Idle);

    QCOMPARE(m_window->windowTitle(), title + QStringLiteral(" - MIDI Lyrette"));
    const QVariantMap metadata = property(QStringLiteral("Metadata")).toMap();
    QCOMPARE(metadata.value(QStringLiteral("xesam:title")).toString(), title);
    // The address must name the same song as the title, so Metadata cannot mix one song's title
    // with another's file.
    QCOMPARE(metadata.value(QStringLiteral("xesam:url")).toString(),
             QString::fromUtf8(QUrl::fromLocalFile(path(title + QStringLiteral(".wav"))).toEncoded()));
    QVERIFY(metadata.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>() != Mpris::NoTrack);
    // Nothing told on the way said otherwise.
    for (const QVariantMap &change : std::as_const(m_listener->changes))
        if (change.contains(QStringLiteral("Metadata")))
            QCOMPARE(change.value(QStringLiteral("Metadata")).toMap().value(QStringLiteral("xesam:title")).toString(), title);
}

void TestMpris::raise()
{
    m_window->showMinimized();
    // The window must really be minimised first; otherwise the checks after Raise could pass
    // without it having done anything.
    QTRY_VERIFY(m_window->isMinimized());
    QCOMPARE(call(QStringLiteral("Raise"), {}, Mpris::RootInterface).type(), QDBusMessage::ReplyMessage);
    QTRY_VERIFY(!m_window->isMinimized());
    QTRY_VERIFY(m_window->isActiveWindow());
}

void TestMpris::quit_data()
{
    QTest::addColumn<bool>("modified");
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::addColumn<bool>("ends");
    // NoButton means that no answer is prepared, because no question may be asked.
    QTest::newRow("nothing to save") << false << QMessageBox::NoButton << true;
    QTest::newRow("changes, Cancel: stays") << true << QMessageBox::Cancel << false;
    QTest::newRow("changes, No: ends") << true << QMessageBox::No << true;
}

void TestMpris::quit()
{
    QFETCH(bool, modified);
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(bool, ends);
    setUp(Start::Playing);
    m_window->model().setModified(modified);
    if (answer != QMessageBox::NoButton)
        m_prompter.setNextAnswer(answer);
    // Ended is counted instead of letting the program finish, so the test can go on and look at
    // the window.
    QSignalSpy ended(m_window.get(), &frmLyrette::Ended);

    // The reply comes at once; the question is asked afterwards.
    QCOMPARE(call(QStringLiteral("Quit"), {}, Mpris::RootInterface).type(), QDBusMessage::ReplyMessage);
    if (ends) {
        QTRY_COMPARE(ended.size(), 1);
        QVERIFY(!m_window->isVisible());
    } else {
        QTRY_COMPARE(m_prompter.shown.size(), 1);
        QVERIFY(m_window->isVisible());
        QVERIFY(ended.isEmpty());
        // Cancel has to leave everything as it was, including the song that is playing.
        QCOMPARE(m_window->player().state(), MediaPlayer::State::Playing);
    }
    // Checked for all rows: one question when the list has changes, none when it has not, so the
    // answer No is also known to have been asked for.
    QCOMPARE(m_prompter.texts(), modified ? QStringList{QStringLiteral("Save changes?")} : QStringList{});
}

void TestMpris::openUri()
{
    setUp(Start::Playing);
    // QUrl escapes the path here, and the same text is expected back in xesam:url at the end.
    const QString uri = QString::fromUtf8(QUrl::fromLocalFile(path(QStringLiteral("three.wav"))).toEncoded());
    QCOMPARE(call(QStringLiteral("OpenUri"), {uri}).type(), QDBusMessage::ReplyMessage);
    // Added as the command line adds it: at the end, and playing.
    QTRY_COMPARE(m_window->model().count(), 4);
    // three.wav is already at row 2, so the new entry at row 3 also shows that a song can be in
    // the list twice.
    QCOMPARE(m_window->model().currentRow(), 3);
    QCOMPARE(m_window->player().fileName(), path(QStringLiteral("three.wav")));
    QTRY_COMPARE(property(QStringLiteral("Metadata")).toMap().value(QStringLiteral("xesam:url")).toString(), uri);
}

void TestMpris::openUriRefuses_data()
{
    QTest::addColumn<QString>("uri");
    QTest::addColumn<QString>("error");
    const auto fileUri = [](const QString &path) {
        return QString::fromUtf8(QUrl::fromLocalFile(path).toEncoded());
    };
    // Two kinds of refusal: NotSupported is for an address that points somewhere the player does
    // not read from, InvalidArgs for one that names no usable local file.
    const QString notSupported = QStringLiteral("org.freedesktop.DBus.Error.NotSupported");
    const QString invalid = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");
    QTest::newRow("another scheme") << QStringLiteral("https://example.org/a.mid") << notSupported;
    // The scheme is file, but the host part names another machine. Ignoring the host would open
    // the local file of the same path.
    QTest::newRow("another computer's file")
        << QStringLiteral("file://otherhost/etc/passwd") << notSupported;
    QTest::newRow("a missing file") << fileUri(path(QStringLiteral("gone.wav"))) << invalid;
    // It exists and can be opened, but it is no ordinary file, and reading it would never come to
    // an end.
    QTest::newRow("a device") << fileUri(QStringLiteral("/dev/zero")) << invalid;
    // The file exists, yet without a scheme the text is not an address, so it is refused although
    // the same path works as an entry.
    QTest::newRow("a path, not a URI") << path(QStringLiteral("two.wav")) << invalid;
}

void TestMpris::openUriRefuses()
{
    QFETCH(QString, uri);
    QFETCH(QString, error);
    setUp(Start::Playing);
    const QDBusMessage reply = call(QStringLiteral("OpenUri"), {uri});
    QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
    QCOMPARE(reply.errorName(), error);
    // The message starts with the address exactly as it was sent, so the caller can see which
    // request failed.
    QVERIFY2(reply.errorMessage().startsWith(uri), qPrintable(reply.errorMessage()));
    // One more round trip: anything queued would have run by then.
    QCOMPARE(property(QStringLiteral("PlaybackStatus")).toString(), QStringLiteral("Playing"));
    // A refusal leaves no trace: no added entry, the same row and no message box, since the caller
    // was already told through the error reply.
    QCOMPARE(m_window->model().count(), 3);
    QCOMPARE(m_window->model().currentRow(), 0);
    QVERIFY(m_prompter.shown.isEmpty());
}

void TestMpris::secondPlayerTakesAnInstanceName()
{
    // A start that runs on its own (its first did not answer) still offers its player.
    WindowFixture second;
    ScriptedPrompter prompter;
    second.setPrompter(&prompter);
    DesktopIntegration *desktop = second.desktop();
    // Ownership of a name belongs to a connection, not to a process. A connection of its own lets
    // the second window meet a name that is already taken.
    QDBusConnection other = m_bus->connect(QStringLiteral("second start"));
    // MPRIS lets further instances add a unique part to the name. Here it is the process id, so
    // process 1234 would end in ".instance1234".
    QCOMPARE(desktop->publishPlayer(other),
             Mpris::ServiceName + QStringLiteral(".instance")
                 + QString::number(QCoreApplication::applicationPid()));
    // The first player keeps the plain name: its owner is still the unique address of m_server.
    QCOMPARE(m_server.interface()->serviceOwner(Mpris::ServiceName).value(), m_server.baseService());
}

void TestMpris::songWordsAndTitle()
{
    // A karaoke song gives its words and its own name; a song without either the entry's name.
    {
        // The inner block closes the file before the song is opened. Until then, part of what was
        // written could still be in QFile's buffer.
        QFile file(path("karaoke.kar"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(KaraokeSong());
    }
    // A song with one note and neither words nor a name of its own, for the second half of the
    // test.
    MidiWriter plain(0, 480);
    plain.note(plain.addTrack(), 0, 480, 0, 60);
    QVERIFY(plain.save(path("plain.mid")));
    m_window->model().setEntries({AddSongs::entryForPath(path("karaoke.kar")),
                                  AddSongs::entryForPath(path("plain.mid"))});
    m_window->model().select(0);
    QTRY_COMPARE(m_window->player().state(), MediaPlayer::State::Playing);
    QVariantMap metadata = property(QStringLiteral("Metadata")).toMap();
    // The song's lines are joined by line breaks, and the accented letter shows that the text
    // keeps its characters on the way through the bus.
    QCOMPARE(metadata.value(QStringLiteral("xesam:asText")).toString(),
             QStringLiteral("Hello world\nSecond line\nCafé"));
    QCOMPARE(metadata.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("Hello Song"));
    // The caption keeps the entry's name.
    QCOMPARE(m_window->windowTitle(), QStringLiteral("karaoke - MIDI Lyrette"));
    // The words must also be announced, not only be there for a read. The map was already unpacked
    // by the listener, and toMap passes it through unchanged.
    QTRY_VERIFY(toMap(m_listener->last(QStringLiteral("Metadata")))
                    .contains(QStringLiteral("xesam:asText")));

    m_window->model().select(1);
    // The first song is still Playing, so waiting for that state would prove nothing. The file
    // name shows that the second song is open.
    QTRY_COMPARE(m_window->player().fileName(), path("plain.mid"));
    metadata = property(QStringLiteral("Metadata")).toMap();
    // The words must be gone completely, not left over from the song before or sent as an empty
    // text.
    QVERIFY(!metadata.contains(QStringLiteral("xesam:asText")));
    QCOMPARE(metadata.value(QStringLiteral("xesam:title")).toString(), QStringLiteral("plain"));
}

// The windows need a full QApplication, which this macro creates for a program built with Qt
// Widgets. Both classes with Q_OBJECT are defined in this .cpp file, so their moc code has to be
// included below them.
QTEST_MAIN(TestMpris)
#include "test_mpris.moc"
