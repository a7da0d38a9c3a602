// open() and seeks of a huge MIDI song (bench_makesong OUT.mid 33000000 writes one): how long
// the window's thread is held by open(), by each seek and by the close, the longest the event
// loop stalls meanwhile (a heartbeat every 5 ms), how long until the song is ready, and memory.
// The song is opened and closed once before, so that the SoundFont and the samples of the
// song's instruments are in (on the manual output the bench uses, as tests do, they would
// load on the calling thread) and the file is in the page cache: only the song is measured.
// Usage: bench_hugesong <soundfont.sf2> <song.mid> [seeks]
#include "benchsupport.h"
#include "media/mediaplayer.h"
#include "media/samplerate.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// The longest the event loop went without running the heartbeat, in ms.
class Heartbeat
{
public:
    Heartbeat()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 gap = m_clock.restart();
            if (gap > m_worst) {
                m_worst = gap;
                m_worstAt = m_since.elapsed();
            }
        });
    }
    void start()
    {
        m_worst = 0;
        m_worstAt = 0;
        m_clock.start();
        m_since.start();
        m_timer.start(5);
    }
    // When the longest stall ended, in ms from start().
    qint64 worstAt() const { return m_worstAt; }
    qint64 worst()
    {
        m_worst = std::max(m_worst, m_clock.elapsed());
        return m_worst;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    QElapsedTimer m_since;
    qint64 m_worst = 0;
    qint64 m_worstAt = 0;
};

bool waitFor(MediaPlayer &player, MediaPlayer::State state, int timeoutMs)
{
    QEventLoop loop;
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    QObject::connect(&player, &MediaPlayer::stateChanged, &loop, [&](MediaPlayer::State now) {
        if (now == state)
            loop.quit();
    });
    if (player.state() != state)
        loop.exec();
    return player.state() == state;
}

void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char **argv)
{
    useOffscreenPlatform();
    QApplication app(argc, argv);
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: %s <soundfont.sf2> <song.mid> [seeks]\n", argv[0]);
        return 2;
    }
    const int seeks = argc == 4 ? std::max(1, QByteArray(argv[3]).toInt()) : 20;
    MediaPlayer::setSoundFontPath(QString::fromLocal8Bit(argv[1]));
    MediaPlayer::setDefaultOutput(MediaPlayer::OutputKind::Manual);
    MediaPlayer player;

    const QString path = QString::fromLocal8Bit(argv[2]);
    if (!player.open(path, MediaPlayer::Kind::Midi)
        || !waitFor(player, MediaPlayer::State::Stopped, 120000)) {
        std::fprintf(stderr, "the song does not open\n");
        return 1;
    }
    player.close();
    pause(1000); // its events are given back on a thread of their own
    const long rssBefore = currentRssKiB();

    Heartbeat heartbeat;
    heartbeat.start();
    QElapsedTimer clock;
    clock.start();
    if (!player.open(path, MediaPlayer::Kind::Midi)) {
        std::fprintf(stderr, "the song does not open\n");
        return 1;
    }
    const double openMs = clock.nsecsElapsed() / 1e6;
    if (!waitFor(player, MediaPlayer::State::Stopped, 120000)) {
        std::fprintf(stderr, "the song did not become ready\n");
        return 1;
    }
    const double readyMs = clock.nsecsElapsed() / 1e6;
    const qint64 openStall = heartbeat.worst();
    const qint64 openStallAt = heartbeat.worstAt();
    const long rssOpen = currentRssKiB();
    const long peakOpen = peakRssKiB();
    const qint64 length = player.length();

    // Seeks spread over the song in a fixed scattered order, between them a few blocks played.
    heartbeat.start();
    std::vector<double> seekMs;
    player.play();
    for (int i = 0; i < seeks; ++i) {
        const qint64 target = length * ((i * 7 + 3) % seeks) / seeks + (length / seeks) / 2;
        QElapsedTimer one;
        one.start();
        player.seek(target);
        seekMs.push_back(one.nsecsElapsed() / 1e6);
        player.pullFrames(4096);
        pause(10);
    }
    const qint64 seekStall = heartbeat.worst();
    std::sort(seekMs.begin(), seekMs.end());

    heartbeat.start();
    clock.restart();
    player.close();
    const double closeMs = clock.nsecsElapsed() / 1e6;
    pause(50);
    const qint64 closeStall = heartbeat.worst();

    std::printf("song %s: %lld ms long\n", argv[2], static_cast<long long>(length));
    std::printf("open() %.2f ms, ready after %.0f ms, event loop stalled at most %lld ms (until "
                "%lld ms)\n",
                openMs, readyMs, static_cast<long long>(openStall),
                static_cast<long long>(openStallAt));
    std::printf("memory: %ld MiB resident with the song open (%ld MiB before), peak %ld MiB\n",
                rssOpen / 1024, rssBefore / 1024, peakOpen / 1024);
    std::printf("%d seeks: median %.2f ms, max %.2f ms; event loop stalled at most %lld ms\n",
                seeks, seekMs[seekMs.size() / 2], seekMs.back(), static_cast<long long>(seekStall));
    std::printf("close() %.2f ms; event loop stalled at most %lld ms\n", closeMs,
                static_cast<long long>(closeStall));
    return 0;
}
