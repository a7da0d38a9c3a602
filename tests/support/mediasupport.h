#pragma once

#include "media/audiooutput.h"

#include "media/mediaplayer.h"
#include "support/midiwriter.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QString>
#include <QThread>
#include <QVector>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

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

// What the tests of the player on its manual output (test_transport, test_sequencer, test_wave,
// test_output) share: sounds made to measure, measures of sound, and a sound server of their own.
namespace mediatest {

constexpr int kRate = 44100;
constexpr int kBlock = 1024; // frames pulled at a time, like an audio period

// Writes a mono 32-bit float WAV of `frames` frames at kRate whose every frame says where it is:
// frame i holds (i + 1) / frames, never 0, so a gap of silence cannot pass for the song.
// Returns the frames written; empty on failure.
std::vector<float> writeRampWav(const QString &path, int frames);
// A mono 32-bit float WAV of `samples` at `rate`.
bool writeMonoWav(const QString &path, const std::vector<float> &samples, int rate);
int framesAt(double ms);
// A song of `events` events, one a millisecond, on one track with running status: notes of
// a held organ chord struck again and again, two bytes an event.
QByteArray longSong(int events);
// Root-mean-square level of the interleaved frames [from, to).
double rms(const QVector<float> &lr, int from, int to);
float peak(const QVector<float> &lr);
// How alike two stretches of sound are, as the best normalised correlation of `a` from frame
// `aFrom` with `b` from `bFrom`, over `frames`, shifting `b` by up to `maxShift` frames.
// `bestShift` gets the shift at which they match best.
double likeness(const QVector<float> &a, int aFrom, const QVector<float> &b, int bFrom, int frames,
                int maxShift, int *bestShift = nullptr);
// A 16-bit PCM WAV header as a file's own bytes may have it, right or wrong, and `dataBytes`
// of sound (every sample 1).
QByteArray waveBytes(quint16 channels, quint32 rate, quint32 dataBytes);

// A sound server in a test, for outputs that run on threads of their own as the real ones
// do. While it is up, each of its outputs asks for a period of frames every millisecond;
// when it goes away, open() fails and open outputs stop asking (as a driver's thread that
// ended). When it hangs (a server stopped with SIGSTOP), every call into it blocks, heedless
// of a request to quit: an open, a period's write, an output's teardown; until it answers
// again. A call that would block on the window's thread is counted instead: it must never
// come.
struct FakeServer {
    std::mutex lock;
    std::condition_variable changed;
    bool up = true;
    bool hung = false;
    int opened = 0;              // outputs opened
    QVector<float> heard;        // the left channel of every period rendered
    std::atomic<int> alive{0};   // outputs that exist
    std::atomic<int> blockedWindow{0};

    void setUp(bool value)
    {
        std::lock_guard<std::mutex> guard(lock);
        up = value;
    }
    void setHung(bool value)
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            hung = value;
        }
        changed.notify_all();
    }
    qsizetype heardFrames()
    {
        std::lock_guard<std::mutex> guard(lock);
        return heard.size();
    }
    // Blocks while the server hangs; `guard` holds `lock`.
    void waitWhileHung(std::unique_lock<std::mutex> &guard)
    {
        if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
            if (hung)
                ++blockedWindow;
            return;
        }
        changed.wait(guard, [this] { return !hung; });
    }
};

class FakeOutput : public Output
{
public:
    explicit FakeOutput(FakeServer &server) : m_server(server) { ++m_server.alive; }
    ~FakeOutput() override { --m_server.alive; }

    bool open(OutputFeed &) override
    {
        std::unique_lock<std::mutex> guard(m_server.lock);
        m_server.waitWhileHung(guard);
        if (!m_server.up)
            return false;
        ++m_server.opened;
        return true;
    }
    void run(OutputFeed &feed) override
    {
        float lr[2 * kPeriod];
        while (!feed.quitRequested()) {
            std::this_thread::sleep_for(kDevicePace / 2);
            std::unique_lock<std::mutex> guard(m_server.lock);
            m_server.waitWhileHung(guard); // the write of the last period
            if (!m_server.up)
                continue;
            guard.unlock();
            feed.render(lr, lr + 1, 2, kPeriod);
            guard.lock();
            for (int i = 0; i < kPeriod; ++i)
                m_server.heard << lr[2 * i];
        }
    }
    void close() override
    {
        std::unique_lock<std::mutex> guard(m_server.lock);
        m_server.waitWhileHung(guard);
    }
    // Well above the turns of a test's event loop, even on a busy machine.
    int deadAfterMs() const override { return 200; }
    int openTimeoutMs() const override { return 200; }

private:
    static constexpr int kPeriod = 2048;
    FakeServer &m_server;
};

} // namespace mediatest

// A player on the manual output in temporary folders, and the songs and pulls its tests use.
class MediaFixture
{
protected:
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<MediaPlayer> m_player;

    QString save(const QString &name, const MidiWriter &song)
    {
        const QString path = m_env->path(name);
        if (!song.save(path))
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }

    // Pulls until the song has ended (or `limitFrames` went by), checking on the way that the
    // position never runs backwards and never passes the length.
    QVector<float> renderToEnd(int limitFrames, bool *positionsOk = nullptr)
    {
        QVector<float> out;
        qint64 last = -1;
        bool ok = true;
        while (m_player->state() == MediaPlayer::State::Playing && out.size() / 2 < limitFrames) {
            out += m_player->pullFrames(mediatest::kBlock);
            const qint64 pos = m_player->position();
            ok = ok && pos >= last && pos <= m_player->length();
            last = pos;
        }
        if (positionsOk)
            *positionsOk = ok;
        return out;
    }

    // Pulls `frames` frames in blocks of `block` frames, letting events run between them.
    QVector<float> pull(int frames, int block)
    {
        QVector<float> out;
        while (out.size() / 2 < frames) {
            out += m_player->pullFrames(std::min(block, frames - int(out.size() / 2)));
            QCoreApplication::processEvents();
        }
        return out;
    }

    // A church organ note on channel 0 from `fromMs` to `toMs`, dry (no reverb or chorus), at
    // 1 tick a millisecond; the song ends at `lengthMs` (at the note's end if not given).
    static MidiWriter organSong(int fromMs, int toMs, int lengthMs = -1)
    {
        MidiWriter song(0, 500);
        const int t = song.addTrack();
        song.programChange(t, 0, 0, 19);
        song.controlChange(t, 0, 0, 91, 0);
        song.controlChange(t, 0, 0, 93, 0);
        song.note(t, quint32(fromMs), quint32(toMs - fromMs), 0, 60, 100);
        song.endOfTrack(t, quint32(std::max(lengthMs, toMs)));
        return song;
    }

    // `leadMs` of silence, then three seconds of loud chords on six channels with all the
    // reverb and chorus there is, at 1 tick a millisecond.
    static MidiWriter leadInSong(int leadMs = 1000)
    {
        MidiWriter song(0, 500);
        const int t = song.addTrack();
        const int programs[] = {0, 48, 19, 61, 33, 81};
        for (int ch = 0; ch < 6; ++ch) {
            song.programChange(t, 0, ch, programs[ch]);
            song.controlChange(t, 0, ch, 91, 127);
            song.controlChange(t, 0, ch, 93, 127);
        }
        for (int ms = leadMs; ms < leadMs + 3000; ms += 250)
            for (int ch = 0; ch < 6; ++ch)
                song.note(t, quint32(ms), 240, ch, 48 + 5 * ch + (ms / 250) % 5, 120);
        return song;
    }

    static float largestStep(const QVector<float> &lr, int from, int to)
    {
        float step = 0;
        for (int i = std::max(from, 1); i < std::min<int>(to, lr.size() / 2); ++i)
            for (int c = 0; c < 2; ++c)
                step = std::max(step, std::fabs(lr[2 * i + c] - lr[2 * (i - 1) + c]));
        return step;
    }

    QVector<float> render(int frames)
    {
        QVector<float> out;
        while (out.size() / 2 < frames)
            out += m_player->pullFrames(std::min(mediatest::kBlock, frames - int(out.size() / 2)));
        return out;
    }

    // A note on channel 0 every `everyMs` from 0 to `lengthMs` at 120 bpm, 480 ticks a quarter
    // (1 tick = 500/480 ms), each 200 ms long; the last note ends at the end of the song.
    static MidiWriter steadySong(int lengthMs, int everyMs = 250)
    {
        MidiWriter song(0, 480);
        const int t = song.addTrack();
        for (int ms = 0; ms + 200 <= lengthMs; ms += everyMs)
            song.note(t, quint32(ms * 480 / 500), 192, 0, 60 + (ms / everyMs) % 12);
        song.endOfTrack(t, quint32(lengthMs * 480 / 500));
        return song;
    }
};
