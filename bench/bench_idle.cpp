// CPU of an idle player: the process's own user+system time over SECONDS with nothing
// playing, either a fresh player that never played ("fresh") or one that played a song
// through the real output for two seconds and was stopped ("stopped"), or one whose song
// played to its end ("ended"). The measured stretch begins at the stop or the end.
// Usage: bench_idle fresh|stopped|ended <seconds> [song.mid [soundfont.sf2]]
#include "benchsupport.h"
#include "media/mediaplayer.h"

#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <cstring>

#include <sys/resource.h>

namespace {
double cpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000
            + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000);
}
} // namespace

int main(int argc, char **argv)
{
    useOffscreenPlatform();
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s fresh|stopped|ended <seconds> [song.mid [soundfont.sf2]]\n",
                     argv[0]);
        return 2;
    }
    const char *mode = argv[1];
    const int seconds = atoi(argv[2]);
    const QString song = QString::fromLocal8Bit(argc > 3 ? argv[3] : "/tmp/lyrette-bench-song.mid");
    if (argc > 4)
        MediaPlayer::setSoundFontPath(QString::fromLocal8Bit(argv[4]));

    MediaPlayer player;
    player.setOutput(MediaPlayer::OutputKind::Real);
    double from = 0;
    const auto measure = [&] {
        from = cpuMs();
        QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
    };
    if (std::strcmp(mode, "fresh") == 0) {
        measure();
    } else {
        player.open(song, MediaPlayer::Kind::Midi);
        player.play();
        if (std::strcmp(mode, "ended") == 0) {
            QObject::connect(&player, &MediaPlayer::finished, &app, measure);
            QTimer::singleShot(2000, &app, [&] { player.seek(player.length() - 500); });
        } else {
            QTimer::singleShot(2000, &app, [&] {
                player.stop();
                measure();
            });
        }
    }
    app.exec();
    std::printf("%s: %.1f ms of CPU in %d s idle\n", mode, cpuMs() - from, seconds);
    return 0;
}
