// The loudness measurement's speed, and what the limiter does to a song: measures a MIDI song
// (or a WAV file) as Even Loudness does in the background, and prints seconds of song per second
// of the measuring thread's CPU; then plays the song through the player's gain stage (full
// volume, Even Loudness off) and compares its peak and level with the unlimited render's.
// Usage: bench_loudness <soundfont.sf2> <song.mid|sound.wav> [ROUNDS]
// bench_loudness --write-dense|--write-soft OUT.mid SECONDS writes the dense 16-channel test song
// or the soft one (a piano line at velocity 45, channel volume 90).
#include "benchsupport.h"
#include "media/loudness.h"
#include "media/mediaplayer.h"
#include "media/midifile.h"
#include "media/soundfonthost.h"
#include "support/mediasupport.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include <sndfile.h>

namespace {
double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}
} // namespace

int main(int argc, char **argv)
{
    useOffscreenPlatform();
    QApplication app(argc, argv);
    if (argc == 4 && QByteArray(argv[1]) == "--write-dense")
        return writeDenseSong(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3])) ? 0 : 1;
    if (argc == 4 && QByteArray(argv[1]) == "--write-soft")
        return writeSoftSong(QString::fromLocal8Bit(argv[2]), std::atoi(argv[3])) ? 0 : 1;
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <soundfont.sf2> <song.mid|sound.wav> [ROUNDS]\n", argv[0]);
        return 2;
    }
    const QString font = QString::fromLocal8Bit(argv[1]);
    const QString path = QString::fromLocal8Bit(argv[2]);
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;
    const bool wave = path.endsWith(QStringLiteral(".wav"), Qt::CaseInsensitive);

    SoundFontHost::setOverridePath(font);
    SoundFontHost host;
    host.load(true);
    MidiSong song;
    if (!wave) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return 1;
        song = ReadMidiSong(file.readAll());
        host.presets(ProgramsUsed(song)); // as the song that plays has them loaded
    }
    std::optional<Loudness> loudness;
    double best = 1e9;
    for (int round = 0; round < rounds; ++round) {
        const double start = threadCpuSeconds();
        loudness = wave ? measureWaveFile(path, [] { return false; })
                        : measureMidiSong(song, host, [] { return false; });
        best = std::min(best, threadCpuSeconds() - start);
    }
    if (!loudness)
        return 1;
    double seconds = 0;
    if (wave) {
        SF_INFO info{};
        SNDFILE *f = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
        seconds = f ? double(info.frames) / info.samplerate : 0;
        if (f)
            sf_close(f);
    } else {
        seconds = song.info.lengthMs / 1000.0;
    }
    std::printf("measured: %.2f LUFS, peak %.2f dBFS; even-loudness gain %.2f dB\n",
                loudness->lufs, 20 * std::log10(loudness->peak),
                20 * std::log10(loudnessGain(*loudness)));
    std::printf("measurement: %.2f s of song in %.3f s CPU (best of %d): %.1f s of song per CPU second\n",
                seconds, best, rounds, seconds / best);

    // Through the player: the limiter after the synthesizer.
    MediaPlayer::setDefaultOutput(MediaPlayer::OutputKind::Manual);
    MediaPlayer::setSoundFontPath(font);
    MediaPlayer player;
    player.open(path, wave ? MediaPlayer::Kind::Wave : MediaPlayer::Kind::Midi);
    player.play();
    LoudnessMeasure out(MediaPlayer::sampleRate());
    while (player.state() == MediaPlayer::State::Playing) {
        const QVector<float> block = player.pullFrames(4096);
        out.add(block.constData(), size_t(block.size() / 2));
    }
    const Loudness limited = out.result();
    std::printf("limited output: %.2f LUFS (%+.2f dB), peak %.2f dBFS (%+.2f dB)\n", limited.lufs,
                limited.lufs - loudness->lufs, 20 * std::log10(limited.peak),
                20 * std::log10(limited.peak / loudness->peak));
    return 0;
}
