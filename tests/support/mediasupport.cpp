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

namespace mediatest {

// Writes a mono 32-bit float WAV of `frames` frames at kRate whose every frame says where it is:
// frame i holds (i + 1) / frames, never 0, so a gap of silence cannot pass for the song.
// Returns the frames written; empty on failure.
std::vector<float> writeRampWav(const QString &path, int frames)
{
    std::vector<float> ramp(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        ramp[size_t(i)] = float(i + 1) / float(frames);
    return writeMonoWav(path, ramp, kRate) ? ramp : std::vector<float>();
}

// A mono 32-bit float WAV of `samples` at `rate`.
bool writeMonoWav(const QString &path, const std::vector<float> &samples, int rate)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file)
        return false;
    const bool written = sf_writef_float(file, samples.data(), sf_count_t(samples.size()))
                         == sf_count_t(samples.size());
    return sf_close(file) == 0 && written;
}

int framesAt(double ms) { return int(std::llround(ms * kRate / 1000.0)); }

// A song of `events` events, one a millisecond, on one track with running status: notes of
// a held organ chord struck again and again, two bytes an event.
QByteArray longSong(int events)
{
    QByteArray track("\x00\xC0\x13\x00\x90", 5);
    for (int i = 0; i < events; ++i) {
        if (i > 0)
            track.append('\x01');
        track.append(char(60 + (i / 2) % 4 * 4));
        track.append(i % 2 == 0 ? '\x50' : '\x00');
    }
    track.append("\x00\xFF\x2F\x00", 4);
    QByteArray out("MThd\x00\x00\x00\x06\x00\x00\x00\x01\x01\xF4MTrk", 18);
    for (int shift = 24; shift >= 0; shift -= 8)
        out.append(char((track.size() >> shift) & 0xFF));
    return out + track;
}

// Root-mean-square level of the interleaved frames [from, to).
double rms(const QVector<float> &lr, int from, int to)
{
    from = std::max(from, 0);
    to = std::min<int>(to, lr.size() / 2);
    double sum = 0;
    for (int i = from * 2; i < to * 2; ++i)
        sum += double(lr[i]) * lr[i];
    return to > from ? std::sqrt(sum / ((to - from) * 2)) : 0;
}

float peak(const QVector<float> &lr)
{
    float p = 0;
    for (float v : lr)
        p = std::max(p, std::fabs(v));
    return p;
}

// How alike two stretches of sound are, as the best normalised correlation of `a` from frame
// `aFrom` with `b` from `bFrom`, over `frames`, shifting `b` by up to `maxShift` frames.
// `bestShift` gets the shift at which they match best.
double likeness(const QVector<float> &a, int aFrom, const QVector<float> &b, int bFrom, int frames,
                int maxShift, int *bestShift)
{
    double best = -1;
    for (int shift = -maxShift; shift <= maxShift; shift += 1) {
        double ab = 0, aa = 0, bb = 0;
        for (int i = 0; i < frames * 2; ++i) {
            const int j = (bFrom + shift) * 2 + i;
            const double x = a[aFrom * 2 + i];
            const double y = j >= 0 && j < b.size() ? b[j] : 0.0;
            ab += x * y;
            aa += x * x;
            bb += y * y;
        }
        const double c = aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
        if (c > best) {
            best = c;
            if (bestShift)
                *bestShift = shift;
        }
    }
    return best;
}

// A 16-bit PCM WAV header as a file's own bytes may have it, right or wrong, and `dataBytes`
// of sound (every sample 1).
QByteArray waveBytes(quint16 channels, quint32 rate, quint32 dataBytes)
{
    QByteArray out;
    const auto u32 = [&](quint32 v) {
        for (int i = 0; i < 4; ++i)
            out += char((v >> (8 * i)) & 0xff);
    };
    const auto u16 = [&](quint16 v) {
        out += char(v & 0xff);
        out += char(v >> 8);
    };
    out += "RIFF";
    u32(36 + dataBytes);
    out += "WAVEfmt ";
    u32(16);
    u16(1);
    u16(channels);
    u32(rate);
    u32(rate * channels * 2u);
    u16(quint16(channels * 2u));
    u16(16);
    out += "data";
    u32(dataBytes);
    for (quint32 i = 0; i < dataBytes / 2; ++i)
        u16(1);
    return out;
}

} // namespace mediatest
