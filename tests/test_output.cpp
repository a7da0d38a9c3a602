// Outputs on threads of their own, as the real ones run: what they are handed, and what the
// player does when one fails, hangs or goes away.

#include "media/audiooutput.h"
#include "media/mediaplayer.h"
#include "media/soundfonthost.h"
#include "media/transport.h"
#include "media/waveaudio.h"
#include "support/mediasupport.h"
#include "support/midiwriter.h"
#include "support/testsupport.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sndfile.h>

using namespace mediatest;

class TestOutput : public QObject, public MediaFixture
{
    Q_OBJECT

    // Plays `path` on an output of type Out, which hands its feed to the test to render by
    // hand; true once the song plays.
    template <typename Out = HandOutput>
    bool playByHand(const QString &path, MediaPlayer::Kind kind, std::atomic<OutputFeed *> &feed)
    {
        m_player->setOutputFactory([&feed] { return std::make_shared<Out>(feed); });
        m_player->open(path, kind);
        m_player->play();
        return QTest::qWaitFor(
            [&] { return feed.load() && m_player->state() == MediaPlayer::State::Playing; });
    }

private slots:
    void initTestCase() { m_env = std::make_unique<TestEnvironment>(); }
    void init() { m_player = std::make_unique<MediaPlayer>(); }
    void cleanup() { m_player.reset(); }

    // An output that fades what it has queued (the sound server's) is handed the song as it is:
    // no fade-out rendered at a pause, no fade-in at Play, the first frame after Play the one
    // after the last frame before the pause; a seek still fades its new sound in.
    void anOutputThatFadesItselfGetsTheSongWhole()
    {
        struct FadingOutput : HandOutput {
            using HandOutput::HandOutput;
            bool fadesWhatIsHeard() const override { return true; }
        };
        const QString path = m_env->path(QStringLiteral("whole.wav"));
        const std::vector<float> ramp = writeRampWav(path, kRate);
        QVERIFY(!ramp.empty());
        std::atomic<OutputFeed *> feed{nullptr};
        QVERIFY(playByHand<FadingOutput>(path, MediaPlayer::Kind::Wave, feed));
        const auto render = [&] {
            std::vector<float> lr(2 * 512);
            feed.load()->render(lr.data(), lr.data() + 1, 2, 512);
            return lr;
        };
        QTRY_VERIFY(render()[0] != 0.f); // the decoder's head start
        const std::vector<float> before = render();
        const int at = int(std::lround(before[0] * kRate)) - 1;
        QCOMPARE(before[0], ramp[size_t(at)]);
        m_player->pause();
        const std::vector<float> paused = render();
        QVERIFY(std::all_of(paused.begin(), paused.end(), [](float v) { return v == 0.f; }));
        m_player->play();
        const std::vector<float> after = render();
        for (int j = 0; j < 512; ++j)
            QCOMPARE(after[size_t(2 * j)], ramp[size_t(at + 512 + j)]);
        m_player->seek(100);
        const std::vector<float> sought = render();
        QCOMPARE(sought[0], ramp[size_t(framesAt(100))] * fadeInGain(0));
    }


    // Commands from the window's thread in a burst while an output's thread renders without
    // a pause, as fast as it can: each is taken at the start of a render, the last one's
    // state and place are what holds at the end, and every cut fades on the rendering
    // thread: no sample steps as a cut without its fade does.
    void aBurstOfCommandsWhileAnOutputRenders()
    {
        const QString path = save(QStringLiteral("loud.mid"), leadInSong(0));
        m_player->open(path, MediaPlayer::Kind::Midi);
        m_player->play();
        const QVector<float> music = pull(framesAt(3000), 1000);
        const float own = largestStep(music, 0, int(music.size() / 2));
        QVERIFY(own > 0.01f);
        m_player->close();

        std::atomic<OutputFeed *> feed{nullptr};
        QVERIFY(playByHand(path, MediaPlayer::Kind::Midi, feed));

        constexpr int kPeriod = 256;
        std::vector<float> heard;
        heard.reserve(size_t(kRate) * 2 * 120);
        std::atomic<bool> quit{false};
        std::atomic<int> periods{0};
        std::mutex rendering;
        std::condition_variable periodRendered;
        bool finished = false; // the output stopped rendering (under `rendering`)
        std::thread output([&] {
            float lr[2 * kPeriod];
            while (!quit.load() && heard.size() + 2 * kPeriod <= heard.capacity()) {
                feed.load()->render(lr, lr + 1, 2, kPeriod);
                heard.insert(heard.end(), lr, lr + 2 * kPeriod);
                {
                    std::lock_guard<std::mutex> guard(rendering);
                    ++periods;
                }
                periodRendered.notify_all();
            }
            {
                std::lock_guard<std::mutex> guard(rendering);
                finished = true;
            }
            periodRendered.notify_all();
        });
        // The commands come 0 to 3 periods of the output apart, paced by what it renders
        // rather than by the clock, so that some land inside one render and some between.
        const auto waitForPeriods = [&](int count) {
            std::unique_lock<std::mutex> guard(rendering);
            const int target = periods.load() + count;
            periodRendered.wait(guard, [&] { return periods.load() >= target || finished; });
        };
        for (int i = 0; i < 300; ++i) {
            switch (i % 6) {
            case 0: m_player->seek((i * 37) % 2800); break;
            case 1: m_player->pause(); break;
            case 2: m_player->play(); break;
            case 3: m_player->seek((i * 53) % 2800); break;
            case 4: m_player->stop(); break;
            default: m_player->play(); break;
            }
            QCoreApplication::processEvents();
            waitForPeriods(i % 4);
        }
        quit.store(true);
        output.join();
        // Given together, between two renders (a render between them would fade out from
        // wherever the seek had got to by then): what the commands set is read at once, and
        // still holds once a render has taken them.
        m_player->seek(2000);
        m_player->pause();
        QCOMPARE(m_player->state(), MediaPlayer::State::Paused);
        QCOMPARE(m_player->position(), qint64(2000));
        for (int i = 0; i < 8; ++i) {
            float lr[2 * kPeriod];
            feed.load()->render(lr, lr + 1, 2, kPeriod);
            heard.insert(heard.end(), lr, lr + 2 * kPeriod);
        }
        QCOMPARE(m_player->state(), MediaPlayer::State::Paused);
        QCOMPARE(m_player->position(), qint64(2000));

        // The burst plays the song from hundreds of places, its notes struck again at each seek,
        // which step a little further than one pass through it; a cut without its fade steps
        // three times as far.
        QVector<float> recorded(heard.begin(), heard.end());
        const float step = largestStep(recorded, 0, int(recorded.size() / 2));
        QVERIFY2(step <= 1.5f * own, qPrintable(QStringLiteral("a step of %1 in %2 frames, the music's own %3")
                                              .arg(step).arg(recorded.size() / 2).arg(own)));
        // Paused at the end: the last periods are silence.
        QVERIFY(std::all_of(heard.end() - 2 * kPeriod, heard.end(), [](float v) { return v == 0.f; }));
    }

    // A real output's thread never waits for the WAV decoder: after a seek it gets silence
    // until the decoder has the new place, and the fade in waits for that first sound instead
    // of passing over the silence (the sound would then come in whole, a click).
    void aSeekFadesInTheFirstSoundOfTheNewPlace()
    {
        const QString path = m_env->path(QStringLiteral("ramp.wav"));
        const std::vector<float> ramp = writeRampWav(path, kRate * 2);
        QVERIFY(!ramp.empty());
        std::atomic<OutputFeed *> feed{nullptr};
        QVERIFY(playByHand(path, MediaPlayer::Kind::Wave, feed));
        std::vector<float> lr(2 * 512);
        const auto render = [&] { feed.load()->render(lr.data(), lr.data() + 1, 2, 512); };
        QTRY_VERIFY((render(), lr[0] != 0.f));

        m_player->seek(1500);
        std::vector<float> heard;
        QTRY_VERIFY((render(), heard.insert(heard.end(), lr.begin(), lr.end()),
                     std::any_of(lr.begin(), lr.end(), [](float v) { return v != 0.f; })));
        render(); // the fade in is longer than a block
        heard.insert(heard.end(), lr.begin(), lr.end());
        // What comes before the first sound is the fade-out of the place left, then silence.
        size_t first = 2 * kFadeFrames;
        while (first < heard.size() && heard[first] == 0.f)
            first += 2;
        QVERIFY(first + 2 * kFadeFrames <= heard.size());
        const int at = framesAt(1500);
        for (int j = 0; j < kFadeFrames; ++j) {
            const float expected = ramp[size_t(at + j)] * fadeInGain(j);
            if (heard[first + size_t(2 * j)] != expected)
                QFAIL(qPrintable(QStringLiteral("frame %1 of the fade: %2, expected %3")
                                     .arg(j).arg(heard[first + size_t(2 * j)]).arg(expected)));
        }
    }

    // Commands given while the output renders nothing wait for its next render, added
    // together: what the last of them set is read at once, and the render goes on from there.
    void commandsWaitForTheNextRender_data()
    {
        QTest::addColumn<QString>("commands");
        QTest::addColumn<MediaPlayer::State>("state");
        QTest::addColumn<qint64>("fromMs"); // where the render begins; -1: where it stood, faded out
        QTest::newRow("seeks, a pause and play")
            << QStringLiteral("seek 1500, pause, seek 2000, play") << MediaPlayer::State::Playing << qint64(2000);
        QTest::newRow("a pause and play") << QStringLiteral("pause, play") << MediaPlayer::State::Playing << qint64(-1);
        QTest::newRow("a seek and stop") << QStringLiteral("seek 2000, stop") << MediaPlayer::State::Stopped << qint64(0);
        QTest::newRow("another song, a seek and play")
            << QStringLiteral("open, seek 1000, play") << MediaPlayer::State::Playing << qint64(1000);
        QTest::newRow("closed and opened again")
            << QStringLiteral("close, open, seek 500, pause") << MediaPlayer::State::Stopped << qint64(500);
    }

    void commandsWaitForTheNextRender()
    {
        QFETCH(QString, commands);
        QFETCH(MediaPlayer::State, state);
        QFETCH(qint64, fromMs);
        const QString path = save(QStringLiteral("steady.mid"), steadySong(3000));
        std::atomic<OutputFeed *> feed{nullptr};
        QVERIFY(playByHand(path, MediaPlayer::Kind::Midi, feed));
        std::vector<float> lr(2 * 4410);
        feed.load()->render(lr.data(), lr.data() + 1, 2, 1024);
        const qint64 before = m_player->position();

        for (const QString &command : commands.split(QStringLiteral(", "))) {
            const QStringList words = command.split(QLatin1Char(' '));
            if (words[0] == QLatin1String("seek"))
                m_player->seek(words[1].toLongLong());
            else if (words[0] == QLatin1String("pause"))
                m_player->pause();
            else if (words[0] == QLatin1String("play"))
                m_player->play();
            else if (words[0] == QLatin1String("stop"))
                m_player->stop();
            else if (words[0] == QLatin1String("close"))
                m_player->close();
            else
                m_player->open(path, MediaPlayer::Kind::Midi);
        }
        const qint64 from = fromMs < 0 ? before + kFadeFrames * 1000 / kRate : fromMs;
        // Paused, a new song stays stopped where it was sought to.
        QCOMPARE(m_player->state(), state);
        QVERIFY2(qAbs(m_player->position() - from) <= 1,
                 qPrintable(QStringLiteral("at %1, not %2").arg(m_player->position()).arg(from)));

        feed.load()->render(lr.data(), lr.data() + 1, 2, 4410);
        QCOMPARE(m_player->state(), state);
        // 100 ms on, less the 5 ms fade-out of what sounded before a cut.
        const qint64 moved = state == MediaPlayer::State::Playing ? 100 : 0;
        const qint64 position = m_player->position();
        QVERIFY2(position <= from + moved && position >= from + moved - 5,
                 qPrintable(QStringLiteral("at %1, from %2").arg(m_player->position()).arg(from)));
    }

    // An output whose sound server went away renders nothing more: the song stops where its
    // sound stopped, with no completion, and outputLost() says so once. A play() while the
    // server is still away finds no output and says that; the next one once the server is
    // back goes on from there through a new output. Not a frame is lost or played twice.
    void songStopsWhenTheOutputIsGone()
    {
        const QString path = m_env->path(QStringLiteral("server.wav"));
        const int frames = kRate * 30;
        const std::vector<float> ramp = writeRampWav(path, frames);
        QVERIFY(!ramp.empty());

        FakeServer server;
        m_player->setOutputFactory([&server] { return std::make_unique<FakeOutput>(server); });
        QSignalSpy done(m_player.get(), &MediaPlayer::finished);
        QSignalSpy lost(m_player.get(), &MediaPlayer::outputLost);
        QSignalSpy failed(m_player.get(), &MediaPlayer::outputFailed);
        m_player->open(path, MediaPlayer::Kind::Wave);
        m_player->play();
        QTRY_COMPARE(m_player->state(), MediaPlayer::State::Playing);
        QTRY_VERIFY(server.heardFrames() > 20000);
        QTest::qWait(400); // longer than the output's limit, with frames flowing: still playing
        QCOMPARE(m_player->state(), MediaPlayer::State::Playing);
        QVERIFY(m_player->outputAvailable());

        QSignalSpy states(m_player.get(), &MediaPlayer::stateChanged);
        server.setUp(false);
        QVERIFY(lost.wait());
        QCOMPARE(states.count(), 1);
        QCOMPARE(states.first().first().value<MediaPlayer::State>(), MediaPlayer::State::Stopped);
        QCOMPARE(m_player->state(), MediaPlayer::State::Stopped);
        QVERIFY(!m_player->outputAvailable());
        QTRY_COMPARE(server.alive.load(), 0);
        const qint64 stoppedAt = m_player->position();
        QVERIFY(stoppedAt > 0);
        m_player->play(); // no server yet: nothing plays
        QVERIFY(failed.wait());
        QCOMPARE(m_player->state(), MediaPlayer::State::Stopped);
        QCOMPARE(m_player->position(), stoppedAt);

        server.setUp(true);
        const qsizetype before = server.heardFrames();
        m_player->play();
        QTRY_COMPARE(m_player->state(), MediaPlayer::State::Playing);
        QVERIFY(m_player->outputAvailable());
        QCOMPARE(server.opened, 2);
        QTRY_VERIFY(server.heardFrames() > before + 20000);
        QVERIFY(m_player->position() >= stoppedAt);
        m_player->close();
        QTest::qWait(10);
        QCOMPARE(done.count(), 0);
        QCOMPARE(lost.count(), 1);
        QCOMPARE(failed.count(), 1);
        m_player.reset();
        QTRY_COMPARE(OutputThread::running(), 0);

        QVector<float> song;
        for (float v : server.heard)
            if (v != 0.f)
                song << v;
        QVERIFY(song.size() > 40000);
        // The file frame by frame: faded in where the new output took up the song, faded out
        // at the close.
        const qsizetype n = song.size();
        const auto faded = [&](qsizetype from, bool in) {
            for (int j = 0; j < kFadeFrames; ++j)
                if (song[from + j]
                    != ramp[size_t(from + j)] * fadeInGain(in ? j : kFadeFrames - 1 - j))
                    return false;
            return true;
        };
        bool restarted = false;
        for (qsizetype i = 0; i < n;) {
            if (song[i] == ramp[size_t(i)]) {
                ++i;
            } else if (!restarted && i + kFadeFrames < n && faded(i, true)) {
                restarted = true;
                i += kFadeFrames;
            } else if (i >= n - kFadeFrames && faded(n - kFadeFrames, false)) {
                break;
            } else {
                QFAIL(qPrintable(QStringLiteral("frame %1: %2, written %3")
                                     .arg(i)
                                     .arg(song[i])
                                     .arg(ramp[size_t(i)])));
            }
        }
        QVERIFY(restarted);
    }


    // A sound server that stops answering (stopped mid-song, or before the output could
    // open) holds only the output's own thread: the window's thread never enters a call
    // into it, every command returns, the player can go, and a play() while it hangs says
    // that no output could be opened. Once the server answers again, the threads left
    // behind end on their own.
    void aHungServerNeverHoldsTheWindow_data()
    {
        QTest::addColumn<bool>("hangsMidSong");
        QTest::newRow("stops answering mid-song") << true;
        QTest::newRow("does not answer the open") << false;
    }

    void aHungServerNeverHoldsTheWindow()
    {
        QFETCH(bool, hangsMidSong);
        const QString path = m_env->path(QStringLiteral("hung.wav"));
        QVERIFY(!writeRampWav(path, kRate * 30).empty());

        FakeServer server;
        m_player->setOutputFactory([&server] { return std::make_unique<FakeOutput>(server); });
        QSignalSpy lost(m_player.get(), &MediaPlayer::outputLost);
        QSignalSpy failed(m_player.get(), &MediaPlayer::outputFailed);
        server.setHung(!hangsMidSong);
        QVERIFY(m_player->open(path, MediaPlayer::Kind::Wave)); // the output begins to open
        if (hangsMidSong) {
            m_player->play();
            QTRY_COMPARE(m_player->state(), MediaPlayer::State::Playing);
            QTRY_VERIFY(server.heardFrames() > 0);
            server.setHung(true);
            QVERIFY(lost.wait());
            QCOMPARE(m_player->state(), MediaPlayer::State::Stopped);
        }

        // Play while it hangs: no output opens, and that is said once.
        m_player->play();
        QVERIFY(failed.wait());
        QCOMPARE(m_player->state(), MediaPlayer::State::Stopped);
        QVERIFY(!m_player->outputAvailable());
        m_player->seek(1000);
        m_player->pause();
        m_player->play();
        m_player->stop();
        m_player->close();
        QVERIFY(m_player->open(path, MediaPlayer::Kind::Wave));
        m_player.reset(); // the player goes while its outputs are stuck
        QVERIFY(OutputThread::running() > 0);
        QCOMPARE(server.blockedWindow.load(), 0);
        QCOMPARE(lost.count(), hangsMidSong ? 1 : 0);

        server.setHung(false);
        QTRY_COMPARE(OutputThread::running(), 0);
        QCOMPARE(server.alive.load(), 0);
        QCOMPARE(server.blockedWindow.load(), 0);
    }
};

QTEST_MAIN(TestOutput)
#include "test_output.moc"
