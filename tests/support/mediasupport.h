#pragma once

#include "media/audiooutput.h"

#include <QString>
#include <atomic>
#include <chrono>
#include <QVector>

class MediaPlayer;

// Writes a 16-bit stereo WAV file of `ms` milliseconds (a quiet tone) at the player's sample
// rate; false on failure.
bool writeWav(const QString &path, int ms);

// Songs for the loudness checks, `seconds` long: a dense one, all 16 channels (drums on 10)
// playing four-note chords at full velocity and full channel volume, and a soft one, a single
// piano line at velocity 45 and channel volume 90.
bool writeDenseSong(const QString &path, int seconds);
bool writeSoftSong(const QString &path, int seconds);

// Renders the song on the manual output until it raises finished() and that has been handled
// (the handler may start the next song). False when it did not end within `maxMs` of song time.
bool playToEnd(MediaPlayer *player, int maxMs = 60000);

// Renders `ms` milliseconds of the song on the manual output and lets events run.
void pullMs(MediaPlayer *player, int ms);

// How often the test outputs below take a period, as a device would: a couple of ms.
constexpr std::chrono::milliseconds kDevicePace{2};

// An output that hands its feed to the test, which renders through it from any thread, as an
// output's thread does; the output itself renders nothing.
class HandOutput : public Output
{
public:
    explicit HandOutput(std::atomic<OutputFeed *> &feed) : m_feed(feed) {}
    bool open(OutputFeed &feed) override
    {
        m_feed = &feed;
        return true;
    }
    void run(OutputFeed &feed) override;

private:
    std::atomic<OutputFeed *> &m_feed;
};

// Sound that goes nowhere, on a thread of its own as the real output's, without a sound server:
// it asks for a period every few ms and counts, when given a counter, the frames of a song.
// An output whose `up` is false (read at each open) cannot be opened, as with no sound server.
class NowhereOutput : public Output
{
public:
    explicit NowhereOutput(std::atomic<int> *played = nullptr, const std::atomic<bool> *up = nullptr)
        : m_played(played), m_up(up)
    {
    }
    bool open(OutputFeed &) override { return !m_up || m_up->load(); }
    void run(OutputFeed &feed) override;

protected:
    // The output's thread: `frames` frames of a song were played.
    virtual void periodPlayed(int frames)
    {
        if (m_played)
            *m_played += frames;
    }

private:
    std::atomic<int> *m_played;
    const std::atomic<bool> *m_up;
};

// How alike the magnitude spectra (to 5 kHz, Hann window) of the left channels of two renders
// (interleaved L/R) are over 4096 frames from `aFrom` in `a` and `bFrom` in `b`, as a
// normalised correlation: notes of the same keys and instruments match whatever their phases.
double spectrumLikeness(const QVector<float> &a, int aFrom, const QVector<float> &b, int bFrom);
