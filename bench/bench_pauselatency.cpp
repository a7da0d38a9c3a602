// Latency from a command to silence at the sink: plays a steady tone through the real output,
// records the default sink's monitor (or $LYRETTE_MONITOR), and gives Pause (and Play again)
// ROUNDS times; each time prints how long after the command the sink fell silent, placed on
// the steady clock as tests/support/sinkrecorder.h describes. Then the same for Stop and a
// seek into a silent stretch.
// Usage: bench_pauselatency [ROUNDS] [RECORDER_LATENCY_MS]
#include "benchsupport.h"
#include "media/mediaplayer.h"
#include "support/sinkrecorder.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include <sndfile.h>

namespace {

QString defaultMonitor()
{
    const QByteArray given = qgetenv("LYRETTE_MONITOR");
    if (!given.isEmpty())
        return QString::fromLocal8Bit(given);
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("get-default-sink")});
    pactl.waitForFinished(3000);
    const QString sink = QString::fromLocal8Bit(pactl.readAllStandardOutput()).trimmed();
    return sink.isEmpty() ? QString() : sink + QStringLiteral(".monitor");
}

// 20 s of a 440 Hz tone at half scale, then 20 s of silence, mono, 44.1 kHz.
bool writeTone(const QString &path)
{
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file)
        return false;
    std::vector<float> frames(44100 * 40, 0.f);
    for (size_t i = 0; i < 44100 * 20; ++i)
        frames[i] = float(0.5 * std::sin(2 * M_PI * 440 * double(i) / 44100));
    sf_writef_float(file, frames.data(), sf_count_t(frames.size()));
    sf_close(file);
    return true;
}

// Waits with the event loop running (the recorder reads as it goes).
void waitMs(int ms) { QTest::qWait(ms); }

} // namespace

int main(int argc, char **argv)
{
    useOffscreenPlatform();
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    const int recorderLatency = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    const QString monitor = defaultMonitor();
    const QString song = QStringLiteral("/tmp/lyrette-bench-tone.wav");
    if (monitor.isEmpty() || !writeTone(song)) {
        std::fprintf(stderr, "no sound server with a default sink, or cannot write %s\n",
                     qPrintable(song));
        return 1;
    }
    MediaPlayer player;
    player.setOutput(MediaPlayer::OutputKind::Real);
    if (!player.open(song, MediaPlayer::Kind::Wave))
        return 1;

    SinkRecorder recorder;
    if (!recorder.start(monitor, recorderLatency))
        return 1;
    // A null sink that was idle has mixed up to two seconds ahead: until it has played them,
    // nothing new is heard (nor recorded).
    QElapsedTimer started;
    started.start();
    while (recorder.frames() < 4410 && started.elapsed() < 5000)
        waitMs(10);

    const char *const commands[] = {"pause", "stop", "seek"};
    for (const char *command : commands) {
        std::vector<double> latencies;
        for (int round = 0; round < rounds; ++round) {
            if (player.position() > 15000 || player.position() < 0)
                player.seek(0);
            player.play();
            QElapsedTimer waited;
            waited.start();
            while (player.state() != MediaPlayer::State::Playing && waited.elapsed() < 5000)
                waitMs(5);
            const int from = recorder.frames();
            waitMs(700); // the tone is heard for a while
            const qint64 commandUs = SinkRecorder::nowUs();
            if (qstrcmp(command, "pause") == 0)
                player.pause();
            else if (qstrcmp(command, "stop") == 0)
                player.stop();
            else
                player.seek(25000);
            waitMs(300);
            const int silentAt = recorder.silentFrom(from, 1e-3f);
            const int soundAt = recorder.soundFrom(from, 0.1f);
            if (soundAt < 0 || silentAt >= recorder.frames() - 441) {
                std::printf("%s round %d: %s (position %lld ms)\n", command, round,
                            soundAt < 0 ? "no sound recorded" : "the sound did not stop",
                            static_cast<long long>(player.position()));
                player.seek(0);
                continue;
            }
            latencies.push_back(double(recorder.frameTimeUs(silentAt) - commandUs) / 1000);
            if (qstrcmp(command, "seek") == 0)
                player.seek(0);
        }
        std::sort(latencies.begin(), latencies.end());
        if (latencies.empty())
            continue;
        std::printf("%s to silence at the sink: median %.1f ms, min %.1f ms, max %.1f ms "
                    "(%zu rounds, recorder at %d ms)\n",
                    command, latencies[latencies.size() / 2], latencies.front(), latencies.back(),
                    latencies.size(), recorderLatency);
    }
    player.close();
    recorder.stop();
    return 0;
}
