#include "support/mediasupport.h"

#include "support/midiwriter.h"

#include <chrono>
#include <thread>

#include "media/mediaplayer.h"

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QVector>

#include <sndfile.h>

#include <cmath>
#include <vector>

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

bool writeDenseSong(const QString &path, int seconds)
{
    MidiWriter song;
    const int track = song.addTrack();
    // Organs, brass, strings and leads that hold their level, across the keyboard.
    const int programs[16] = {19, 61, 48, 30, 16, 56, 81, 62, 52, 0, 33, 49, 18, 80, 29, 57};
    for (int channel = 0; channel < 16; ++channel) {
        song.programChange(track, 0, channel, programs[channel]);
        song.controlChange(track, 0, channel, 7, 127);
        song.controlChange(track, 0, channel, 11, 127);
    }
    const quint32 beats = quint32(seconds * 2); // 120 a minute, 480 ticks a beat
    for (quint32 beat = 0; beat < beats; ++beat)
        for (int channel = 0; channel < 16; ++channel) {
            const int root = channel == 9 ? 35 + int(beat % 2) * 3 : 36 + (channel * 5) % 36;
            for (int k = 0; k < 4; ++k)
                song.note(track, beat * 480, 470, channel, root + k * (channel == 9 ? 1 : 4), 127);
        }
    return song.save(path);
}

bool writeSoftSong(const QString &path, int seconds)
{
    MidiWriter song;
    const int track = song.addTrack();
    song.programChange(track, 0, 0, 0);
    song.controlChange(track, 0, 0, 7, 90);
    const int melody[8] = {60, 62, 64, 65, 67, 65, 64, 62};
    for (quint32 beat = 0; beat < quint32(seconds * 2); ++beat)
        song.note(track, beat * 480, 460, 0, melody[beat % 8], 45);
    return song.save(path);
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

void HandOutput::run(OutputFeed &feed)
{
    while (!feed.quitRequested())
        std::this_thread::sleep_for(kDevicePace);
}

void NowhereOutput::run(OutputFeed &feed)
{
    constexpr int kPeriod = 512;
    float lr[2 * kPeriod];
    while (!feed.quitRequested()) {
        if (feed.render(lr, lr + 1, 2, kPeriod).playing)
            periodPlayed(kPeriod);
        std::this_thread::sleep_for(kDevicePace);
    }
}

// How alike the magnitude spectra (to 5 kHz, Hann window) of the left channels of `a` from
// `aFrom` and of `b` from `bFrom` are over 4096 frames, as a normalised correlation: notes of
// the same keys and instruments match whatever their phases.
double spectrumLikeness(const QVector<float> &a, int aFrom, const QVector<float> &b, int bFrom)
{
    constexpr int n = 4096;
    std::vector<double> cosines(n), sines(n), window(n);
    for (int i = 0; i < n; ++i) {
        cosines[size_t(i)] = std::cos(2 * M_PI * i / n);
        sines[size_t(i)] = std::sin(2 * M_PI * i / n);
        window[size_t(i)] = 0.5 - 0.5 * cosines[size_t(i)];
    }
    const auto spectrum = [&](const QVector<float> &lr, int from) {
        std::vector<double> magnitudes;
        for (int bin = 1; bin < n * 5000 / MediaPlayer::sampleRate(); ++bin) {
            double re = 0, im = 0;
            for (int i = 0; i < n; ++i) {
                const double x = window[size_t(i)] * lr[2 * (from + i)];
                const size_t k = size_t(bin) * size_t(i) % n;
                re += x * cosines[k];
                im -= x * sines[k];
            }
            magnitudes.push_back(std::hypot(re, im));
        }
        return magnitudes;
    };
    const std::vector<double> x = spectrum(a, aFrom), y = spectrum(b, bFrom);
    double xy = 0, xx = 0, yy = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        xy += x[i] * y[i];
        xx += x[i] * x[i];
        yy += y[i] * y[i];
    }
    return xx > 0 && yy > 0 ? xy / std::sqrt(xx * yy) : 0;
}
