// The media player while its SoundFont is still loading. A player loads the SoundFont at its
// first MIDI open; on the manual output it waits for it there, so these players use outputs
// of their own that let the load run on its thread.

#include "platform/media/audiooutput.h"
#include "platform/media/mediaplayer.h"
#include "support/midiwriter.h"
#include "support/testsupport.h"

#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

// Sound that goes nowhere, on a thread of its own as the real output's, without a sound
// server: it asks for a period every few ms and counts the frames of a song it was given.
class NowhereOutput : public Output
{
public:
    explicit NowhereOutput(std::atomic<int> &played) : m_played(played) {}
    bool open(OutputFeed &) override { return true; }
    void run(OutputFeed &feed) override
    {
        float lr[2 * 512];
        while (!feed.quitRequested()) {
            if (feed.render(lr, lr + 1, 2, 512).playing)
                m_played += 512;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

private:
    std::atomic<int> &m_played;
};

} // namespace

class TestMediaLoading : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnvironment> m_env;
    QString m_song;
    int m_made = 0;                // outputs made
    std::atomic<int> m_played{0};  // frames of a song that reached an output

    std::unique_ptr<MediaPlayer> loadingPlayer()
    {
        auto player = std::make_unique<MediaPlayer>();
        player->setOutputFactory([this] {
            ++m_made;
            return std::make_unique<NowhereOutput>(m_played);
        });
        return player;
    }

    static QList<MediaPlayer::State> told(const QSignalSpy &states)
    {
        QList<MediaPlayer::State> seen;
        for (const QList<QVariant> &args : states)
            seen << args.first().value<MediaPlayer::State>();
        return seen;
    }

private slots:
    void initTestCase()
    {
        m_env = std::make_unique<TestEnvironment>();
        MidiWriter song(0, 480);
        const int t = song.addTrack();
        song.note(t, 0, 480, 0, 60);
        m_song = m_env->path(QStringLiteral("song.mid"));
        QVERIFY(song.save(m_song));
    }

    void init()
    {
        m_made = 0;
        m_played = 0;
    }
    void cleanup() { QTRY_COMPARE(OutputThread::running(), 0); }

    // A play() that came while the SoundFont loaded starts the song once it is there. The
    // output does not wait for the SoundFont: it is made, and opens, while the load runs.
    void playWhileLoadingPlaysOnceLoaded()
    {
        std::unique_ptr<MediaPlayer> player = loadingPlayer();
        QSignalSpy states(player.get(), &MediaPlayer::stateChanged);
        QVERIFY(player->open(m_song, MediaPlayer::Kind::Midi));
        QCOMPARE(player->state(), MediaPlayer::State::Loading);
        QCOMPARE(m_made, 1);
        QCOMPARE(player->length(), 500);
        player->play();
        QCOMPARE(player->state(), MediaPlayer::State::Loading);

        QTRY_COMPARE_WITH_TIMEOUT(player->state(), MediaPlayer::State::Playing, 5000);
        QCOMPARE(told(states), (QList<MediaPlayer::State>{MediaPlayer::State::Loading,
                                                          MediaPlayer::State::Playing}));
        QTRY_VERIFY(m_played > 0);
        QCOMPARE(m_made, 1);
    }

    // A program that gave up waiting for a song to start closes it: the play() that waited
    // for the SoundFont must not start anything once it has loaded, neither the closed song
    // nor the next one opened meanwhile; that one plays when it is told to.
    void closeWhileLoadingForgetsThePendingPlay()
    {
        std::unique_ptr<MediaPlayer> player = loadingPlayer();
        QSignalSpy states(player.get(), &MediaPlayer::stateChanged);
        player->open(m_song, MediaPlayer::Kind::Midi);
        QCOMPARE(player->state(), MediaPlayer::State::Loading);
        player->play();
        QCOMPARE(player->state(), MediaPlayer::State::Loading);
        player->close();
        QCOMPARE(player->state(), MediaPlayer::State::Closed);
        player->open(m_song, MediaPlayer::Kind::Midi);
        QCOMPARE(player->state(), MediaPlayer::State::Loading);

        QTRY_COMPARE_WITH_TIMEOUT(player->state(), MediaPlayer::State::Stopped, 5000);
        QTest::qWait(20);
        QCOMPARE(player->state(), MediaPlayer::State::Stopped);
        QCOMPARE(m_played, 0);
        QCOMPARE(told(states),
                 (QList<MediaPlayer::State>{MediaPlayer::State::Loading, MediaPlayer::State::Closed,
                                            MediaPlayer::State::Loading,
                                            MediaPlayer::State::Stopped}));

        player->play();
        QTRY_COMPARE(player->state(), MediaPlayer::State::Playing);
        QTRY_VERIFY(m_played > 0);
        QCOMPARE(m_made, 1); // one output for both songs
    }

    // A new open() while loading forgets the play() too: it was meant for the other song.
    void openWhileLoadingForgetsThePendingPlay()
    {
        std::unique_ptr<MediaPlayer> player = loadingPlayer();
        player->open(m_song, MediaPlayer::Kind::Midi);
        player->play();
        player->open(m_song, MediaPlayer::Kind::Midi);
        QCOMPARE(player->state(), MediaPlayer::State::Loading);
        QTRY_COMPARE_WITH_TIMEOUT(player->state(), MediaPlayer::State::Stopped, 5000);
        QTest::qWait(20);
        QCOMPARE(player->state(), MediaPlayer::State::Stopped);
        QCOMPARE(m_played, 0);
    }

    // A player that goes while its SoundFont loads waits for the loader, which would otherwise
    // write into a synthesizer host that is gone; no finished() or state comes after.
    void playerGoesWhileLoading()
    {
        std::unique_ptr<MediaPlayer> player = loadingPlayer();
        QSignalSpy states(player.get(), &MediaPlayer::stateChanged);
        player->open(m_song, MediaPlayer::Kind::Midi);
        player->play();
        QCOMPARE(player->state(), MediaPlayer::State::Loading);
        player.reset();
        QTest::qWait(50); // the loader's queued report, were it to come, comes now
        QCOMPARE(m_played, 0);

        // The next player loads afresh and plays.
        player = loadingPlayer();
        player->open(m_song, MediaPlayer::Kind::Midi);
        player->play();
        QTRY_COMPARE_WITH_TIMEOUT(player->state(), MediaPlayer::State::Playing, 5000);
        QTRY_VERIFY(m_played > 0);
        QCOMPARE(m_made, 2);
    }
};

QTEST_MAIN(TestMediaLoading)
#include "test_media_loading.moc"
