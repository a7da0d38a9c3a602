// The window's thread while the sound server stops answering: plays a song through the real
// output with a heartbeat timer on the GUI thread (every 5 ms) and a user at the controls (a
// seek every 500 ms while the song plays, Play every second while it does not), and prints
// what the player says (states, outputLost, outputFailed) as it comes, then the heartbeat's
// worst lateness and the longest any call into the player took, the player's destruction
// included. bench/stall.sh runs it against a private PulseAudio daemon that it stops with
// SIGSTOP and continues while this plays.
// Usage: bench_stall <song.mid|song.wav> <seconds> [soundfont.sf2]
#include "benchsupport.h"
#include "media/audiooutput.h"
#include "media/mediaplayer.h"

#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <cstdio>

int main(int argc, char **argv)
{
    useOffscreenPlatform();
    QApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each line as it comes, through a pipe too
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <song.mid|song.wav> <seconds> [soundfont.sf2]\n", argv[0]);
        return 2;
    }
    const QString song = QString::fromLocal8Bit(argv[1]);
    const int seconds = atoi(argv[2]);
    if (argc > 3)
        MediaPlayer::setSoundFontPath(QString::fromLocal8Bit(argv[3]));
    const MediaPlayer::Kind kind = song.endsWith(QLatin1String(".wav"), Qt::CaseInsensitive)
                                       ? MediaPlayer::Kind::Wave
                                       : MediaPlayer::Kind::Midi;

    QElapsedTimer clock;
    clock.start();
    qint64 longestCall = 0;
    const char *longestCallName = "";
    const auto timed = [&](const char *name, auto call) {
        QElapsedTimer took;
        took.start();
        call();
        if (took.elapsed() > longestCall) {
            longestCall = took.elapsed();
            longestCallName = name;
        }
    };

    auto *player = new MediaPlayer;
    player->setOutput(MediaPlayer::OutputKind::Real);
    QObject::connect(player, &MediaPlayer::stateChanged, [&](MediaPlayer::State state) {
        std::printf("%6lld ms  state %d, at %lld ms of the song\n",
                    static_cast<long long>(clock.elapsed()), int(state),
                    static_cast<long long>(player->position()));
    });
    QObject::connect(player, &MediaPlayer::outputLost, [&] {
        std::printf("%6lld ms  outputLost: the sound server went away\n",
                    static_cast<long long>(clock.elapsed()));
    });
    QObject::connect(player, &MediaPlayer::outputFailed, [&] {
        std::printf("%6lld ms  outputFailed: cannot start sound\n",
                    static_cast<long long>(clock.elapsed()));
    });
    timed("open", [&] { player->open(song, kind); });
    timed("play", [&] { player->play(); });

    qint64 lastBeat = clock.elapsed();
    qint64 worstLate = 0, worstAt = 0;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        if (now - lastBeat - 5 > worstLate) {
            worstLate = now - lastBeat - 5;
            worstAt = now;
        }
        lastBeat = now;
    });
    heartbeat.start(5);

    int turn = 0;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        ++turn;
        if (player->state() == MediaPlayer::State::Playing)
            timed("seek", [&] { player->seek(player->position()); });
        else if (turn % 2 == 0)
            timed("play", [&] { player->play(); });
    });
    user.start(500);

    QTimer::singleShot(seconds * 1000, &app, [&] {
        user.stop();
        timed("close", [&] { player->close(); });
        timed("~MediaPlayer", [&] { delete player; });
        app.quit();
    });
    app.exec();
    std::printf("heartbeat: worst %lld ms late (at %lld ms); longest call: %s, %lld ms; output "
                "threads still running at exit: %d\n",
                static_cast<long long>(worstLate), static_cast<long long>(worstAt),
                longestCallName, static_cast<long long>(longestCall), OutputThread::running());
    return 0;
}
