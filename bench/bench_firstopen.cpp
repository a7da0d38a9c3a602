// The first MIDI open() and play() of a run: time until the player is Playing, with the
// SoundFont still to be loaded, and the peak memory of the process then.
// Usage: bench_firstopen <soundfont.sf2> <song.mid>
#include "benchsupport.h"
#include "media/mediaplayer.h"

#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>

int main(int argc, char **argv)
{
    useOffscreenPlatform();
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <soundfont.sf2> <song.mid>\n", argv[0]);
        return 2;
    }
    MediaPlayer::setSoundFontPath(QString::fromLocal8Bit(argv[1]));
    MediaPlayer player;
    const long rssBefore = peakRssKiB();
    QElapsedTimer clock;
    qint64 openMs = -1, playingMs = -1;
    QObject::connect(&player, &MediaPlayer::stateChanged, [&](MediaPlayer::State state) {
        if (state == MediaPlayer::State::Playing && playingMs < 0) {
            playingMs = clock.elapsed();
            app.quit();
        }
    });
    QTimer::singleShot(10000, &app, &QApplication::quit); // the program itself waits 5 s
    clock.start();
    player.open(QString::fromLocal8Bit(argv[2]), MediaPlayer::Kind::Midi);
    openMs = clock.elapsed();
    player.play();
    if (player.state() == MediaPlayer::State::Playing && playingMs < 0)
        playingMs = clock.elapsed();
    else
        app.exec();
    std::printf("open() returned after %lld ms, playing after %lld ms; peak RSS %ld KiB (%ld "
                "KiB before)\n",
                static_cast<long long>(openMs), static_cast<long long>(playingMs), peakRssKiB(),
                rssBefore);
    player.close();
    return playingMs >= 0 ? 0 : 1;
}
