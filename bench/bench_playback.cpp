// The reactions that run while a song plays, on a list of 100,000 entries: the status event
// (four times a second) and the selection handler for the entry already playing (every click
// on it). Run by hand: bench_playback [entries].
#include "media/mediaplayer.h"
#include "platform/ticks.h"
#include "playlist/modplaylist.h"
#include "playlist/playlistmodel.h"
#include "support/windowfixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QVector>
#include <cstdio>

#include <sndfile.h>

namespace {

// Gives the mean, not a median: one clock reading spans the whole loop, so the timer's own cost is
// spread over the calls. 20000 calls in 50 ms come to 2.5 us each.
template <typename F>
double microsecondsPerCall(int calls, F &&f)
{
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < calls; ++i)
        f();
    return double(clock.nsecsElapsed()) / 1000.0 / calls;
}

// False if the file can't be opened or if closing it reports an error; the count of frames written
// is not looked at.
bool writeSilence(const QString &path, int seconds)
{
    SF_INFO info{};
    info.samplerate = MediaPlayer::sampleRate();
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file)
        return false;
    const sf_count_t frames = sf_count_t(info.samplerate) * seconds;
    // Two interleaved samples a frame, left and right; QVector zero-initializes them, which is the
    // silence.
    QVector<short> samples(frames * 2);
    sf_writef_short(file, samples.data(), frames);
    return sf_close(file) == 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // Must come before the QApplication, which picks its platform plugin as it is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir home;
    // Set before the window exists, so that paths looked up from here on fall in the temporary
    // directory, which is deleted when `home` goes out of scope.
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toUtf8());
    Ticks::setTickMs(1);
    MediaPlayer::setDefaultOutput(MediaPlayer::OutputKind::Manual);
    const QString dir = home.path() + QLatin1Char('/');
    if (!writeSilence(dir + QStringLiteral("song.wav"), 10)) {
        std::fprintf(stderr, "cannot write the test song\n");
        return 1;
    }

    const int entries = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    WindowFixture window;
    window.show();
    QStringList items;
    items.reserve(entries);
    // Every row names the same file, so one short WAV serves the whole list.
    for (int i = 0; i < entries; ++i)
        items << FormatEntry(dir, QStringLiteral("song.wav"));
    window.model().insertEntries(0, items);

    // Near the end, so that work growing with the row number shows up: row 99990 of 100000.
    const int far = entries - 10;
    QElapsedTimer first;
    first.start();
    window.model().select(far);
    std::printf("%d entries\n", entries);
    std::printf("start the song at row %d: %.0f us\n", far, first.nsecsElapsed() / 1000.0);
    if (window.player().state() != MediaPlayer::State::Playing) {
        std::fprintf(stderr, "the song did not start\n");
        return 1;
    }
    // Takes one second of the ten-second song, so the timings below run with playback past its
    // start and well short of its end.
    window.player().pullFrames(MediaPlayer::sampleRate());

    auto &status = window.statusDisplay();
    std::printf("status event: %.2f us\n", microsecondsPerCall(20000, [&] {
                    status.update();
                }));
    std::printf("select the playing entry again: %.2f us\n", microsecondsPerCall(20000, [&] {
                    window.model().select(far);
                }));
    return 0;
}
