// open() and seeks of a huge MIDI song (bench_makesong OUT.mid 33000000 writes one): how long
// the window's thread is held by open(), by each seek and by the close, the longest the event
// loop stalls meanwhile (a heartbeat every 5 ms), how long until the song is ready, and memory.
// The SoundFont is loaded before, with a small song, so that only the song is measured.
// Usage: bench_hugesong <soundfont.sf2> <song.mid> [seeks]
#include "benchsupport.h"
#include "platform/media/mediaplayer.h"
#include "platform/media/samplerate.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

long rssKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return std::atol(line.mid(6).trimmed().constData());
    }
    return 0;
}

// The longest the event loop went without running the heartbeat, in ms.
class Heartbeat
{
public:
    Heartbeat()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_worst = std::max(m_worst, m_clock.restart());
        });
    }
    void start()
    {
        m_worst = 0;
        m_clock.start();
        m_timer.start(5);
    }
    qint64 worst()
    {
        m_worst = std::max(m_worst, m_clock.elapsed());
        return m_worst;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_worst = 0;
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

    // One note: loads the SoundFont, and the samples of program 0, before the measurement.
    const QString warmUp = QDir::temp().filePath(QStringLiteral("bench-hugesong-warmup.mid"));
    {
        QFile file(warmUp);
        const QByteArray bytes("MThd\x00\x00\x00\x06\x00\x00\x00\x01\x01\xE0"
                               "MTrk\x00\x00\x00\x0C\x00\x90\x3C\x40\x60\x80\x3C\x00\x00\xFF\x2F\x00",
                               34);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return 1;
    }
    if (!player.open(warmUp, MediaPlayer::Kind::Midi) || !waitFor(player, MediaPlayer::State::Stopped, 10000))
        return 1;
    player.close();
    QFile::remove(warmUp);
    const long rssBefore = rssKiB();

    Heartbeat heartbeat;
    heartbeat.start();
    QElapsedTimer clock;
    clock.start();
    if (!player.open(QString::fromLocal8Bit(argv[2]), MediaPlayer::Kind::Midi)) {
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
    const long rssOpen = rssKiB();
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
    std::printf("open() %.2f ms, ready after %.0f ms, event loop stalled at most %lld ms\n", openMs,
                readyMs, static_cast<long long>(openStall));
    std::printf("memory: %ld MiB resident with the song open (%ld MiB before), peak %ld MiB\n",
                rssOpen / 1024, rssBefore / 1024, peakOpen / 1024);
    std::printf("%d seeks: median %.2f ms, max %.2f ms; event loop stalled at most %lld ms\n",
                seeks, seekMs[seekMs.size() / 2], seekMs.back(), static_cast<long long>(seekStall));
    std::printf("close() %.2f ms; event loop stalled at most %lld ms\n", closeMs,
                static_cast<long long>(closeStall));
    return 0;
}
