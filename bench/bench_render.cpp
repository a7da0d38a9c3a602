// Offline render speed: plays a MIDI file through the sequencer on the manual output, pulling
// frames as fast as they come until the song has ended, and discards them.
// Usage: bench_render <soundfont.sf2> <song.mid>
#include "benchsupport.h"
#include "media/mediaplayer.h"

#include <QElapsedTimer>
#include <cmath>
#include <cstdio>

int main(int argc, char **argv)
{
    useOffscreenPlatform();
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <soundfont.sf2> <song.mid>\n", argv[0]);
        return 2;
    }
    QElapsedTimer clock;
    clock.start();
    MediaPlayer::setDefaultOutput(MediaPlayer::OutputKind::Manual);
    MediaPlayer::setSoundFontPath(QString::fromLocal8Bit(argv[1]));
    MediaPlayer player;
    player.open(QString::fromLocal8Bit(argv[2]), MediaPlayer::Kind::Midi);
    player.play();
    if (player.state() != MediaPlayer::State::Playing) {
        std::fprintf(stderr, "%s does not play (state %d)\n", argv[2], int(player.state()));
        return 1;
    }
    const qint64 openMs = clock.elapsed();

    // As large a block as a sound server asks for at a time; the synthesizer works in 64-frame
    // steps inside it either way.
    constexpr int kBlock = 4096;
    long long frames = 0;
    float peak = 0;
    while (player.state() == MediaPlayer::State::Playing) {
        const QVector<float> block = player.pullFrames(kBlock);
        for (float v : block)
            peak = std::max(peak, std::fabs(v));
        frames += kBlock;
    }
    const qint64 totalMs = clock.elapsed();
    const double audioSeconds = double(frames) / MediaPlayer::sampleRate();
    std::printf("song %.3f s (length %lld ms), rendered %.3f s of audio, peak %.3f\n",
                double(player.length()) / 1000.0, static_cast<long long>(player.length()), audioSeconds,
                double(peak));
    std::printf("open+play %lld ms, render %lld ms: %.1fx real time\n",
                static_cast<long long>(openMs), static_cast<long long>(totalMs - openMs),
                audioSeconds * 1000.0 / double(std::max<qint64>(totalMs - openMs, 1)));
    return peak > 0 ? 0 : 1;
}
