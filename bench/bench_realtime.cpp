// Real-time playback for a CPU measurement from outside: plays a MIDI file to the sound server
// for the given number of seconds, then closes it and quits.
// Usage: bench_realtime <soundfont.sf2> <song.mid> <seconds>
#include "benchsupport.h"
#include "platform/media/mediacontrol.h"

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
    MediaControl::setSoundFontPath(QString::fromLocal8Bit(argv[1]));
    MediaControl mmc;
    QElapsedTimer clock;
    clock.start();
    qint64 playingAt = -1;
    QObject::connect(&mmc, &MediaControl::ModeChange, [&](int mode) {
        if (mode == MediaControl::ModePlaying && playingAt < 0)
            playingAt = clock.elapsed();
    });
    mmc.setFileName(QString::fromLocal8Bit(argv[2]));
    mmc.setDeviceType(QStringLiteral("sequencer"));
    mmc.setCommand(QStringLiteral("open"));
    mmc.setCommand(QStringLiteral("play"));
    qint64 position = 0;
    QTimer::singleShot(seconds * 1000, &app, [&] {
        position = mmc.Position();
        mmc.setCommand(QStringLiteral("close"));
        app.quit();
    });
    app.exec();
    std::printf("playing after %lld ms, position %lld ms after %d s\n",
                static_cast<long long>(playingAt), static_cast<long long>(position), seconds);
    return playingAt >= 0 ? 0 : 1;
}
