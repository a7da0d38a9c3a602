// Real-time playback for a CPU measurement from outside: plays a MIDI file to the sound server
// for the given number of seconds, then closes it and quits.
// Usage: bench_realtime <soundfont.sf2> <song.mid> <seconds>
#include "benchsupport.h"
#include "media/mediaplayer.h"

#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>

int main(int argc, char **argv)
{
    useOffscreenPlatform();
    QApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <soundfont.sf2> <song.mid> <seconds>\n", argv[0]);
        return 2;
    }
    const int seconds = QString::fromLocal8Bit(argv[3]).toInt();
    MediaPlayer::setSoundFontPath(QString::fromLocal8Bit(argv[1]));
    MediaPlayer player;
    QElapsedTimer clock;
    clock.start();
    qint64 playingAt = -1;
    QObject::connect(&player, &MediaPlayer::stateChanged, [&](MediaPlayer::State state) {
        if (state == MediaPlayer::State::Playing && playingAt < 0)
            playingAt = clock.elapsed();
    });
    player.open(QString::fromLocal8Bit(argv[2]), MediaPlayer::Kind::Midi);
    player.play();
    qint64 position = 0;
    QTimer::singleShot(seconds * 1000, &app, [&] {
        position = player.position();
        player.close();
        app.quit();
    });
    app.exec();
    std::printf("playing after %lld ms, position %lld ms after %d s\n",
                static_cast<long long>(playingAt), static_cast<long long>(position), seconds);
    return playingAt >= 0 ? 0 : 1;
}
