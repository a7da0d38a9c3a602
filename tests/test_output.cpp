// Outputs on threads of their own, as the real ones run: what they are handed, and what the
// player does when one fails, hangs or goes away.

#include "media/audiolock.h"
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

private slots:
    void initTestCase() { m_env = std::make_unique<TestEnvironment>(); }
    void init() { m_player = std::make_unique<MediaPlayer>(); }
    void cleanup() { m_player.reset(); }


    // A real output's thread that finds the lock taken for longer than a moment plays a block
    // of silence rather than wait; the song loses no frame by it and comes back fading in.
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
        m_player->setOutputFactory([&] { return std::make_shared<FadingOutput>(feed); });
        m_player->open(path, MediaPlayer::Kind::Wave);
        m_player->play();
        QTRY_VERIFY(feed.load());
        QTRY_COMPARE(m_player->state(), MediaPlayer::State::Playing);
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


    void busyLockGivesSilenceThenAFadeIn()
    {
        const QString path = m_env->path(QStringLiteral("busy.wav"));
        const std::vector<float> ramp = writeRampWav(path, kRate);
        QVERIFY(!ramp.empty());
        std::atomic<OutputFeed *> feed{nullptr};
        m_player->setOutputFactory([&] { return std::make_shared<HandOutput>(feed); });
        m_player->open(path, MediaPlayer::Kind::Wave);
        m_player->play();
        QTRY_VERIFY(feed.load());
        const auto renderOn = [&](bool otherThread) {
            std::vector<float> lr(2 * 512);
            if (!otherThread) {
                feed.load()->render(lr.data(), lr.data() + 1, 2, 512);
                return lr;
            }
            std::thread output([&] { feed.load()->render(lr.data(), lr.data() + 1, 2, 512); });
            output.join();
            return lr;
        };
        // The decoder gets a head start, as it has in real time.
        QTRY_VERIFY(renderOn(false)[0] != 0.f);
        const std::vector<float> first = renderOn(false);
        const int at = int(std::lround(first[0] * kRate)) - 1; // the ramp says where it is
        QCOMPARE(first[0], ramp[size_t(at)]);
        {
            std::lock_guard<std::mutex> busy(audioLock());
            const std::vector<float> gap = renderOn(true);
            QVERIFY(std::all_of(gap.begin(), gap.end(), [](float v) { return v == 0.f; }));
        }
        const std::vector<float> back = renderOn(false);
        for (int j = 0; j < 512; ++j) {
            const float expected = ramp[size_t(at + 512 + j)] * (j < kFadeFrames ? fadeInGain(j) : 1.f);
            if (back[size_t(2 * j)] != expected)
                QFAIL(qPrintable(QStringLiteral("frame %1: %2, expected %3").arg(j).arg(back[size_t(2 * j)]).arg(expected)));
        }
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
