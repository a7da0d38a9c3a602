#include "support/mediasupport.h"

#include <chrono>
#include <thread>

#include "platform/media/mediaplayer.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QVector>

#include <sndfile.h>

#include <cmath>

bool writeWav(const QString &path, int ms)
{
    const int rate = MediaPlayer::sampleRate();
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file)
        return false;
    const sf_count_t frames = sf_count_t(rate) * ms / 1000;
    QVector<short> samples(frames * 2);
    for (sf_count_t i = 0; i < frames; ++i) {
        const short s = short(2000 * std::sin(2 * M_PI * 440.0 * double(i) / rate));
        samples[2 * i] = s;
        samples[2 * i + 1] = s;
    }
    const bool ok = sf_writef_short(file, samples.data(), frames) == frames;
    return sf_close(file) == 0 && ok;
}

void pullMs(MediaPlayer *player, int ms)
{
    player->pullFrames(int(qint64(MediaPlayer::sampleRate()) * ms / 1000));
    QCoreApplication::processEvents();
}

bool playToEnd(MediaPlayer *player, int maxMs)
{
    QSignalSpy done(player, &MediaPlayer::finished);
    const int chunkMs = 50;
    for (int t = 0; t <= maxMs + 5000; t += chunkMs) {
        pullMs(player, chunkMs);
        if (!done.isEmpty())
            return true;
    }
    return false;
}

void NowhereOutput::run(OutputFeed &feed)
{
    constexpr int kPeriod = 512;
    float lr[2 * kPeriod];
    while (!feed.quitRequested()) {
        if (feed.render(lr, lr + 1, 2, kPeriod).playing && m_played)
            *m_played += kPeriod;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}
