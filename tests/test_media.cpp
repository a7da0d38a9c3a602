// The media player on its manual output: songs are rendered into memory as fast as the
// synthesizer goes, so minutes of music are checked in moments and sound is compared as sound.

#include "media/audiolock.h"
#include "media/audiooutput.h"
#include "media/mediaplayer.h"
#include "media/soundfonthost.h"
#include "media/transport.h"
#include "media/waveaudio.h"
#include "support/mediasupport.h"
#include "support/midiwriter.h"
#include "support/testsupport.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sndfile.h>

namespace {

constexpr int kRate = 44100;

// Writes a mono 32-bit float WAV of `frames` frames at kRate whose every frame says where it is:
// frame i holds (i + 1) / frames, never 0, so a gap of silence cannot pass for the song.
// Returns the frames written; empty on failure.
std::vector<float> writeRampWav(const QString &path, int frames)
{
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file)
        return {};
    std::vector<float> ramp(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        ramp[size_t(i)] = float(i + 1) / float(frames);
    const bool written = sf_writef_float(file, ramp.data(), frames) == sf_count_t(frames);
    sf_close(file);
    return written ? ramp : std::vector<float>();
}
constexpr int kBlock = 1024; // frames pulled at a time, like an audio period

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
                int maxShift, int *bestShift = nullptr)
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

} // namespace

class TestMedia : public QObject
{
    Q_OBJECT

private:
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
            out += m_player->pullFrames(kBlock);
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
            out += m_player->pullFrames(std::min(kBlock, frames - int(out.size() / 2)));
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

private slots:
    void initTestCase() { m_env = std::make_unique<TestEnvironment>(); }
    void init() { m_player = std::make_unique<MediaPlayer>(); }
    void cleanup() { m_player.reset(); }

    void rendersMidiSongs_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<double>("lengthMs");
        QTest::addColumn<double>("lastNoteMs"); // the last note starts here

        {
            QTest::newRow("format 0") << steadySong(2000).bytes() << 2000.0 << 1750.0;
        }
        {
            // Tempo on the first track, notes on two others: 480 ticks at 1 s a quarter, then
            // at 0.25 s a quarter.
            MidiWriter song(1, 480);
            const int conductor = song.addTrack();
            const int a = song.addTrack();
            const int b = song.addTrack();
            song.tempo(conductor, 0, 1000000);
            song.tempo(conductor, 960, 250000);
            song.note(a, 0, 240, 0, 60);
            song.note(b, 960, 120, 1, 64);
            song.programChange(b, 0, 1, 40);
            song.note(a, 1920, 240, 0, 67); // 2000 ms + 960 ticks of 0.25/480 s = 2500 ms
            QTest::newRow("format 1, tempo changes") << song.bytes() << 2625.0 << 2500.0;
        }
        {
            MidiWriter song(1, 0);
            song.setSmpte(25, 40); // 1000 ticks a second
            const int t = song.addTrack();
            song.note(t, 0, 300, 0, 60);
            song.note(t, 1200, 300, 0, 62);
            QTest::newRow("SMPTE division") << song.bytes() << 1500.0 << 1200.0;
        }
        {
            // Format 2: two one-note sequences of 1 s, the second after the first.
            MidiWriter song(2, 480);
            const int first = song.addTrack();
            song.note(first, 0, 960, 0, 60);
            const int second = song.addTrack();
            song.note(second, 0, 960, 1, 67);
            QTest::newRow("format 2") << song.bytes() << 2000.0 << 1000.0;
        }
        {
            QTest::newRow("three minutes") << steadySong(180000, 500).bytes() << 180000.0
                                           << 179500.0;
        }
        {
            // A RIFF RMID file: the MIDI file in its data chunk, after an INFO list. An organ
            // note held for a second, and a short one at 1750 ms.
            MidiWriter song(0, 480);
            const int t = song.addTrack();
            song.programChange(t, 0, 0, 19);
            song.note(t, 0, 960, 0, 60);
            song.note(t, 1680, 192, 0, 67);
            song.endOfTrack(t, 1920);
            const QByteArray midi = song.bytes();
            auto littleEndian = [](quint32 v) {
                const char bytes[4] = {char(v & 0xFF), char((v >> 8) & 0xFF),
                                       char((v >> 16) & 0xFF), char(v >> 24)};
                return QByteArray(bytes, 4);
            };
            QByteArray chunks = QByteArray("LIST") + littleEndian(8) + QByteArray("INFOISFT", 8)
                                + "data" + littleEndian(quint32(midi.size())) + midi;
            if (midi.size() % 2)
                chunks.append('\0');
            QTest::newRow("RIFF RMID")
                << QByteArray("RIFF") + littleEndian(quint32(4 + chunks.size())) + "RMID" + chunks
                << 2000.0 << 1750.0;
        }
        {
            // A format 1 header that announces three tracks, with one in the file.
            QByteArray bytes = steadySong(2000).bytes();
            bytes[9] = 1;  // format
            bytes[11] = 3; // tracks
            QTest::newRow("three tracks announced, one there") << bytes << 2000.0 << 1750.0;
        }
    }

    void rendersMidiSongs()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(double, lengthMs);
        QFETCH(double, lastNoteMs);
        const QString path = m_env->path(QStringLiteral("song.mid"));
        QVERIFY(writeFile(path, bytes));
        QSignalSpy done(m_player.get(), &MediaPlayer::finished);

        m_player->open(path, MediaPlayer::Kind::Midi);
        QCOMPARE(m_player->state(), MediaPlayer::State::Stopped);
        QVERIFY(std::abs(m_player->length() - lengthMs) <= 1);
        QCOMPARE(m_player->position(), 0);
        m_player->play();
        QCOMPARE(m_player->state(), MediaPlayer::State::Playing);

        bool positionsOk = false;
        const QVector<float> out = renderToEnd(framesAt(lengthMs + 4000), &positionsOk);
        QVERIFY(positionsOk);
        QCOMPARE(m_player->state(), MediaPlayer::State::Stopped);
        QCOMPARE(m_player->position(), m_player->length());
        const int frames = int(out.size() / 2);
        // Ends after its last event, with at most two seconds of ringing out (and one block).
        QVERIFY2(frames >= framesAt(lengthMs) && frames <= framesAt(lengthMs + 2000) + kBlock,
                 qPrintable(QString::number(frames)));
        // The first and the last note sound where they belong, and nothing before the first.
        QVERIFY(rms(out, 0, framesAt(100)) > 1e-3);
        QVERIFY(rms(out, framesAt(lastNoteMs), framesAt(lastNoteMs + 100)) > 1e-3);
        QVERIFY(rms(out, framesAt(lastNoteMs - 150), framesAt(lastNoteMs - 5))
                < rms(out, framesAt(lastNoteMs + 5), framesAt(lastNoteMs + 100)));

        // Exactly one finished(), delivered through the event loop.
        QCOMPARE(done.count(), 0);
        QTRY_COMPARE(done.count(), 1);
        m_player->pullFrames(kBlock * 4);
        QTest::qWait(20);
        QCOMPARE(done.count(), 1);
    }

    // After a seek the song sounds as continuous play sounds at that place: same instruments,
    // controllers and pitch bend, forwards and backwards.
    void seekSoundsLikeContinuousPlay_data()
    {
        QTest::addColumn<int>("playFirstMs"); // where the song is when the seek comes
        QTest::addColumn<int>("targetMs");
        QTest::addColumn<bool>("pausedFirst"); // the slider is let go while the song is paused
        QTest::newRow("forward from the start") << 0 << 2000 << false;
        QTest::newRow("forward while playing") << 300 << 2000 << false;
        QTest::newRow("forward while paused") << 300 << 2000 << true;
        QTest::newRow("backward") << 3300 << 500 << false;
        QTest::newRow("backward into the second part") << 3300 << 2000 << false;
        QTest::newRow("backward while paused") << 2500 << 500 << true;
    }

    void seekSoundsLikeContinuousPlay()
    {
        QFETCH(int, playFirstMs);
        QFETCH(int, targetMs);
        QFETCH(bool, pausedFirst);
        // 1 tick = 1 ms. No reverb or chorus, so that two renders of one place can be equal.
        MidiWriter song(0, 500);
        const int t = song.addTrack();
        for (int ch : {0, 1}) {
            song.controlChange(t, 0, ch, 91, 0);
            song.controlChange(t, 0, ch, 93, 0);
        }
        song.note(t, 500, 400, 0, 60);
        song.note(t, 500, 400, 1, 67);
        song.programChange(t, 1000, 0, 40);   // violin
        song.programChange(t, 1000, 1, 73);   // flute
        song.controlChange(t, 1200, 0, 7, 60); // volume
        song.controlChange(t, 1200, 1, 10, 0); // pan hard left
        song.pitchBend(t, 1400, 0, 12000);
        song.note(t, 2000, 400, 0, 60);
        song.note(t, 2000, 400, 1, 67);
        song.note(t, 3000, 300, 0, 48);
        song.endOfTrack(t, 3400);
        const QString path = save(QStringLiteral("seek.mid"), song);

        m_player->open(path, MediaPlayer::Kind::Midi);
        m_player->play();
        const QVector<float> continuous = render(framesAt(3400));
        m_player->close();

        m_player->open(path, MediaPlayer::Kind::Midi);
        m_player->play();
        render(framesAt(playFirstMs));
        if (pausedFirst)
            m_player->pause();
        m_player->seek(targetMs);
        QVERIFY(std::abs(m_player->position() - targetMs) <= 10);
        QCOMPARE(m_player->state(),
                 pausedFirst ? MediaPlayer::State::Paused : MediaPlayer::State::Playing);
        m_player->play();
        const QVector<float> sought = render(framesAt(400));

        int shift = 0;
        const double alike = likeness(sought, 0, continuous, framesAt(targetMs), framesAt(350),
                                      framesAt(15), &shift);
        QVERIFY2(alike > 0.98, qPrintable(QString::number(alike)));
        // The notes start within 10 ms of where continuous play has them.
        QVERIFY2(std::abs(shift) <= framesAt(10), qPrintable(QString::number(shift)));
        const double level = rms(sought, 0, framesAt(350));
        const double expected = rms(continuous, framesAt(targetMs), framesAt(targetMs + 350));
        QVERIFY(level > 0.5 * expected && level < 2 * expected);

        // The comparison tells the two parts apart: it would catch a wrong instrument.
        const int other = targetMs == 500 ? 2000 : 500;
        QVERIFY(likeness(sought, 0, continuous, framesAt(other), framesAt(350), framesAt(15)) < 0.9);
    }

    // A song that ended just before it was closed or replaced raises nothing: its completion
    // would otherwise count it and skip the song that was chosen meanwhile.
    void noCompletionAfterClose()
    {
        m_player->open(save(QStringLiteral("short.mid"), steadySong(500)), MediaPlayer::Kind::Midi);
        QSignalSpy done(m_player.get(), &MediaPlayer::finished);
        m_player->play();
        renderToEnd(kRate * 3);
        QCOMPARE(m_player->state(), MediaPlayer::State::Stopped);
        m_player->close();
        m_player->open(save(QStringLiteral("next.mid"), steadySong(500)), MediaPlayer::Kind::Midi);
        m_player->play();
        QTest::qWait(20);
        QCOMPARE(done.count(), 0);
        QCOMPARE(m_player->state(), MediaPlayer::State::Playing);
        renderToEnd(kRate * 3);
        QTRY_COMPARE(done.count(), 1);
    }

    // A song that is cut leaves nothing behind in what plays next: no voice, no reverb or
    // chorus (FluidSynth's own resets do not empty them), no frame the synthesizer rendered
    // ahead. The song here is a second of silence, then three seconds of loud chords with all
    // the reverb and chorus there is; it is cut in the chords, pulled in blocks of 1000 frames
    // (not whole blocks of the synthesizer), and what comes after the fade of the cut is the
    // silent first second again.
    void cutLeavesNothingBehind_data()
    {
        QTest::addColumn<QString>("cut");
        for (const char *cut : {"close", "stop then play", "seek", "pause then play"})
            QTest::newRow(cut) << QString::fromLatin1(cut);
    }

    void cutLeavesNothingBehind()
    {
        QFETCH(QString, cut);
        const QString path = save(QStringLiteral("lead-in.mid"), leadInSong());
        m_player->open(path, MediaPlayer::Kind::Midi);
        m_player->play();
        QVERIFY(peak(pull(framesAt(3000), 1000)) > 0.3f);

        if (cut == QLatin1String("close")) {
            m_player->close();
            m_player->open(path, MediaPlayer::Kind::Midi);
        } else if (cut == QLatin1String("stop then play")) {
            m_player->stop();
        } else if (cut == QLatin1String("seek")) {
            m_player->seek(0);
        } else {
            m_player->pause();
            m_player->seek(0);
        }
        m_player->play();
        QCOMPARE(m_player->state(), MediaPlayer::State::Playing);
        const QVector<float> after = pull(kFadeFrames + framesAt(1000), 1000);
        // The fade of the cut, then nothing: below -80 dBFS.
        QVERIFY(peak(after.mid(0, 2 * kFadeFrames)) > 0.01f);
        const float rest = peak(after.mid(2 * kFadeFrames));
        QVERIFY2(rest < 1e-4f, qPrintable(QStringLiteral("%1 dBFS").arg(20 * std::log10(rest))));
    }

    // Pause only stops rendering: play goes on from the same sample, the synthesizer as it was,
    // so a note held across the pause sounds on at its level.
    void pauseKeepsWhatSounds()
    {
        const QString path = save(QStringLiteral("organ.mid"), organSong(0, 6000));
        m_player->open(path, MediaPlayer::Kind::Midi);
        m_player->play();
        const QVector<float> before = pull(framesAt(1000), 1000);
        const double level = rms(before, framesAt(900), framesAt(1000));
        QVERIFY(level > 1e-3);
        m_player->pause();
        const qint64 pausedAt = m_player->position();
        const QVector<float> paused = pull(framesAt(500), 1000);
        QCOMPARE(peak(paused.mid(2 * kFadeFrames)), 0.f);
        QCOMPARE(m_player->position(), pausedAt);
        m_player->play();
        QCOMPARE(m_player->position(), pausedAt);
        const QVector<float> resumed = pull(framesAt(200), 1000);
        const double again = rms(resumed, kFadeFrames, framesAt(200));
        QVERIFY2(std::abs(20 * std::log10(again / level)) < 1,
                 qPrintable(QStringLiteral("%1 then %2").arg(level).arg(again)));
        QVERIFY(m_player->position() >= pausedAt + 190);
    }

    // A seek strikes again every note held across its target (with its channel, key and
    // velocity) under the sustain pedal as it stands there; a note that ended before the
    // target stays ended. The sound after the seek is compared with continuous play at the
    // same place: organ notes, whose level does not change while they are held.
    void seekStrikesHeldNotes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("targetMs");
        QTest::addColumn<int>("listenMs"); // how long after the target to listen
        QTest::addColumn<bool>("sounds");  // as continuous play does; else silent

        QTest::newRow("held from 0 to 20 s, sought to 10 s")
            << organSong(0, 20000).bytes() << 10000 << 0 << true;
        QTest::newRow("ended at 5 s, sought to 10 s")
            << organSong(0, 5000, 12000).bytes() << 10000 << 0 << false;
        {
            // Soft on channel 4 with a program of its own, loud on channel 0.
            MidiWriter song = organSong(0, 8000);
            song.programChange(0, 0, 4, 16);
            song.controlChange(0, 0, 4, 91, 0);
            song.controlChange(0, 0, 4, 93, 0);
            song.note(0, 500, 7000, 4, 72, 40);
            QTest::newRow("two channels, two velocities") << song.bytes() << 4000 << 0 << true;
        }
        {
            // The pedal is down from 0 to 6 s; the note is let go at 5 s.
            MidiWriter song = organSong(0, 5000, 8000);
            song.controlChange(0, 0, 0, 64, 127);
            song.controlChange(0, 6000, 0, 64, 0);
            QTest::newRow("struck again, then held by the pedal")
                << song.bytes() << 4000 << 1500 << true;
            QTest::newRow("the pedal lifted after the target")
                << song.bytes() << 4000 << 2300 << false;
        }
        {
            // Let go at 3 s, before the target, while the pedal holds it: not struck again.
            MidiWriter song = organSong(0, 3000, 8000);
            song.controlChange(0, 0, 0, 64, 127);
            song.controlChange(0, 6000, 0, 64, 0);
            QTest::newRow("let go before the target") << song.bytes() << 4000 << 0 << false;
        }
    }

    void seekStrikesHeldNotes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, targetMs);
        QFETCH(int, listenMs);
        QFETCH(bool, sounds);
        const QString path = m_env->path(QStringLiteral("held.mid"));
        QVERIFY(writeFile(path, bytes));
        const int at = framesAt(targetMs + listenMs + 300);

        m_player->open(path, MediaPlayer::Kind::Midi);
        m_player->play();
        const QVector<float> continuous = pull(at + framesAt(200), 4096);
        m_player->close();

        m_player->open(path, MediaPlayer::Kind::Midi);
        m_player->seek(targetMs);
        m_player->play();
        const QVector<float> sought = pull(framesAt(listenMs + 500), 4096);
        const int from = framesAt(listenMs + 300);
        const double level = rms(sought, from, from + framesAt(200));
        if (!sounds) {
            QVERIFY2(level < 1e-4, qPrintable(QString::number(level)));
            return;
        }
        const double expected = rms(continuous, at, at + framesAt(200));
        QVERIFY(expected > 1e-3);
        QVERIFY2(std::abs(20 * std::log10(level / expected)) < 1,
                 qPrintable(QStringLiteral("%1, continuous play %2").arg(level).arg(expected)));
        // The same keys on the same instruments: the spectra match, whatever the phases.
        const double alike = spectrumLikeness(sought, from, continuous, at);
        QVERIFY2(alike > 0.95, qPrintable(QString::number(alike)));
    }

    // The next song starts when the last one is heard no more (below -80 dBFS), not when
    // FluidSynth's last voice is gone: a dry piano note is followed within 300 ms of its
    // audible end (-60 dBFS) by the next song, which the test starts at finished() as the
    // playlist does.
    void nextSongFollowsTheLastNote()
    {
        MidiWriter piano(0, 500);
        const int t = piano.addTrack();
        piano.controlChange(t, 0, 0, 91, 0);
        piano.controlChange(t, 0, 0, 93, 0);
        piano.note(t, 0, 500, 0, 60, 110);
        const QString first = save(QStringLiteral("piano.mid"), piano);
        MidiWriter loud(0, 500);
        const int u = loud.addTrack();
        loud.note(u, 0, 1000, 0, 72, 127);
        const QString next = save(QStringLiteral("next.mid"), loud);

        QVector<float> out;
        int nextStartsAt = -1;
        connect(m_player.get(), &MediaPlayer::finished, this, [&] {
            m_player->open(next, MediaPlayer::Kind::Midi);
            m_player->play();
            nextStartsAt = int(out.size() / 2);
        });
        m_player->open(first, MediaPlayer::Kind::Midi);
        m_player->play();
        while (nextStartsAt < 0 && out.size() / 2 < framesAt(5000)) {
            out += m_player->pullFrames(kBlock);
            QCoreApplication::processEvents();
        }
        QVERIFY(nextStartsAt > 0);
        int audibleEnd = 0;
        for (int i = 0; i < nextStartsAt; ++i)
            if (std::max(std::fabs(out[2 * i]), std::fabs(out[2 * i + 1])) >= 1e-3f)
                audibleEnd = i;
        QVERIFY(audibleEnd > framesAt(500));
        QVERIFY2(nextStartsAt - audibleEnd <= framesAt(300),
                 qPrintable(QStringLiteral("heard until %1 ms, next at %2 ms")
                                .arg(audibleEnd * 1000 / kRate)
                                .arg(nextStartsAt * 1000 / kRate)));
        // Not before the note has died away.
        QVERIFY(rms(out, nextStartsAt - framesAt(10), nextStartsAt) < 1e-4);
        const QVector<float> second = pull(framesAt(300), kBlock);
        QVERIFY(rms(second, 0, framesAt(300)) > 1e-3);
        disconnect(m_player.get(), &MediaPlayer::finished, this, nullptr);
    }

    // A release that rings long after the last event is heard to its end: the song ends once
    // its sound has stayed below -80 dBFS, however long that takes, up to 30 s after the last
    // event; a note never let go (an organ under a pedal held down) is faded out there. Each
    // ends with exactly one finished().
    void longReleasesAreHeard_data()
    {
        QTest::addColumn<int>("program");
        QTest::addColumn<bool>("endsWhenQuiet");
        QTest::newRow("piano under the pedal") << 0 << true;
        QTest::newRow("organ under the pedal") << 19 << false;
    }

    void longReleasesAreHeard()
    {
        QFETCH(int, program);
        QFETCH(bool, endsWhenQuiet);
        MidiWriter song(0, 500);
        const int t = song.addTrack();
        song.programChange(t, 0, 0, program);
        song.controlChange(t, 0, 0, 64, 127);
        song.note(t, 0, 500, 0, 48, 127);
        const QString path = save(QStringLiteral("release.mid"), song);
        QSignalSpy done(m_player.get(), &MediaPlayer::finished);
        m_player->open(path, MediaPlayer::Kind::Midi);
        m_player->play();
        const QVector<float> out = renderToEnd(framesAt(500 + 31000));
        const int end = int(out.size() / 2);
        QCOMPARE(m_player->state(), MediaPlayer::State::Stopped);
        int audibleEnd = 0;
        for (int i = 0; i < end; ++i)
            if (std::max(std::fabs(out[2 * i]), std::fabs(out[2 * i + 1])) >= 1e-4f)
                audibleEnd = i;
        qInfo("heard to %d ms, ended at %d ms", audibleEnd * 1000 / kRate, end * 1000 / kRate);
        if (endsWhenQuiet) {
            // Rings well past the two seconds a song was once given, and ends as it dies away.
            QVERIFY(audibleEnd > framesAt(500 + 2500));
            QVERIFY(end - audibleEnd <= framesAt(20) + kBlock);
        } else {
            QVERIFY(end >= framesAt(500 + 30000) && end <= framesAt(500 + 30000) + kBlock);
            QVERIFY(rms(out, end - framesAt(200), end - kFadeFrames) > 1e-3);
            QVERIFY(std::fabs(out[2 * (end - 1)]) < 2e-3f);
        }
        QTRY_COMPARE(done.count(), 1);
        m_player->pullFrames(kBlock * 4);
        QTest::qWait(20);
        QCOMPARE(done.count(), 1);
    }

    // Every cut fades, out and in: no step from one sample to the next is larger than the
    // largest the music itself takes, for a loud MIDI song and for a WAV tone.
    void cutsDoNotClick_data()
    {
        QTest::addColumn<bool>("midi");
        QTest::addColumn<QString>("cut");
        for (bool midi : {true, false})
            for (const char *cut : {"pause", "resume", "stop", "seek", "close", "next song"})
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(
                    QLatin1String(midi ? "MIDI" : "WAV"), QLatin1String(cut))))
                    << midi << QString::fromLatin1(cut);
    }

    void cutsDoNotClick()
    {
        QFETCH(bool, midi);
        QFETCH(QString, cut);
        QString path;
        if (midi) {
            path = save(QStringLiteral("loud.mid"), leadInSong(0));
        } else {
            // A 440 Hz tone at 0.9 of full scale: a hard cut steps by up to 0.9.
            path = m_env->path(QStringLiteral("loud.wav"));
            std::vector<float> tone(size_t(kRate) * 4);
            for (size_t i = 0; i < tone.size(); ++i)
                tone[i] = float(0.9 * std::sin(2 * M_PI * 440 * double(i) / kRate));
            QVERIFY(writeMonoWav(path, tone, kRate));
        }
        const auto kind = midi ? MediaPlayer::Kind::Midi : MediaPlayer::Kind::Wave;
        m_player->open(path, kind);
        m_player->play();
        const QVector<float> music = pull(framesAt(3000), 1000);
        const float own = largestStep(music, 0, int(music.size() / 2));
        m_player->close();

        m_player->open(path, kind);
        m_player->play();
        QVector<float> around = pull(framesAt(1500) + 37, 1000);
        if (cut == QLatin1String("pause")) {
            m_player->pause();
        } else if (cut == QLatin1String("resume")) {
            m_player->pause();
            around += pull(framesAt(100), 1000);
            m_player->play();
        } else if (cut == QLatin1String("stop")) {
            m_player->stop();
        } else if (cut == QLatin1String("seek")) {
            m_player->seek(2500);
        } else if (cut == QLatin1String("close")) {
            m_player->close();
        } else {
            m_player->open(path, kind);
            m_player->seek(2000);
            m_player->play();
        }
        around += pull(framesAt(200), 1000);
        const int cutAt = framesAt(1500) + 37;
        const float step = largestStep(around, cutAt - 100, int(around.size() / 2));
        QVERIFY2(step <= own, qPrintable(QStringLiteral("step %1 at the cut, the music's own %2")
                                              .arg(step)
                                              .arg(own)));
        QVERIFY(own > 0.01f);
    }

    // Data bytes above 127 are clamped, as FluidSynth's MIDI router does: a song whose
    // velocities are 0xFF plays as loud as one whose velocities are 127.
    void dataBytesAbove127AreClamped()
    {
        const auto song = [](int velocity, int volume) {
            MidiWriter writer(0, 500);
            const int t = writer.addTrack();
            QByteArray volumeEvent("\xB0\x07", 2);
            volumeEvent.append(char(volume));
            writer.raw(t, 0, volumeEvent);
            for (int i = 0; i < 4; ++i) {
                QByteArray on("\x90", 1);
                on.append(char(60 + i)).append(char(velocity));
                writer.raw(t, quint32(i * 250), on);
                writer.noteOff(t, quint32(i * 250 + 200), 0, 60 + i);
            }
            return writer;
        };
        m_player->open(save(QStringLiteral("127.mid"), song(127, 127)), MediaPlayer::Kind::Midi);
        m_player->play();
        const QVector<float> plain = pull(framesAt(1000), kBlock);
        m_player->open(save(QStringLiteral("255.mid"), song(255, 255)), MediaPlayer::Kind::Midi);
        m_player->play();
        const QVector<float> clamped = pull(kFadeFrames + framesAt(1000), kBlock).mid(2 * kFadeFrames);
        QVERIFY(rms(plain, 0, framesAt(1000)) > 1e-2);
        QVERIFY(likeness(clamped, 0, plain, 0, framesAt(900), 64) > 0.99);
        QVERIFY(std::abs(rms(clamped, 0, framesAt(900)) / rms(plain, 0, framesAt(900)) - 1) < 0.05);
    }

    // The SoundFont is read with dynamic sample loading: the samples of each instrument are
    // loaded when a song that uses it is opened, never while it plays. A song whose programs
    // change mid-song plays every one of them, each sounding as that instrument does on its
    // own; and bank 8 is not in the SoundFont, so its program falls back to bank 0.
    void everyProgramSounds()
    {
        struct Part {
            int channel;
            int bank; // -1: no bank select
            int program;
            int key;
        };
        const QList<Part> parts = {{0, -1, 0, 60}, {0, -1, 40, 67}, {0, -1, 73, 72},
                                   {0, -1, 19, 60}, {0, 8, 56, 64},  {1, -1, 24, 55},
                                   {9, -1, 0, 38},  {0, 0, 11, 76}};
        const auto partSong = [](const QList<Part> &list) {
            MidiWriter song(0, 500);
            const int t = song.addTrack();
            for (int i = 0; i < list.size(); ++i) {
                const Part &p = list[i];
                const quint32 at = quint32(i * 500);
                if (p.bank >= 0)
                    song.controlChange(t, at, p.channel, 0, p.bank);
                if (p.channel != 9)
                    song.programChange(t, at, p.channel, p.program);
                song.note(t, at + 10, 400, p.channel, p.key, 110);
            }
            song.endOfTrack(t, quint32(list.size() * 500));
            return song;
        };
        m_player->open(save(QStringLiteral("programs.mid"), partSong(parts)), MediaPlayer::Kind::Midi);
        m_player->play();
        const QVector<float> whole = pull(framesAt(parts.size() * 500), kBlock);
        for (int i = 0; i < parts.size(); ++i) {
            m_player->open(save(QStringLiteral("part.mid"), partSong({parts[i]})), MediaPlayer::Kind::Midi);
            m_player->play();
            const QVector<float> alone = pull(kFadeFrames + framesAt(500), kBlock).mid(2 * kFadeFrames);
            const int from = framesAt(i * 500 + 30);
            const double level = rms(whole, from, from + framesAt(300));
            QVERIFY2(level > 1e-3, qPrintable(QStringLiteral("part %1: %2").arg(i).arg(level)));
            const double alike = spectrumLikeness(whole, from, alone, framesAt(30));
            QVERIFY2(alike > 0.95, qPrintable(QStringLiteral("part %1: %2").arg(i).arg(alike)));
        }
    }

    // The sequencer lets a program change through only once its samples are in, and knows
    // which preset that is by the host's resolve(): it must be the preset FluidSynth itself
    // chooses, fallbacks and all, or FluidSynth would read the SoundFont on the audio thread.
    // A preset no song announced is loaded on the loader thread when asked for.
    void hostChoosesPresetsAsFluidSynthDoes()
    {
        SoundFontHost host;
        host.load(true);
        QCOMPARE(host.state(), SoundFontHost::Ready);
        fluid_settings_t *settings = new_fluid_settings();
        fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1); // no samples read
        fluid_synth_t *synth = new_fluid_synth(settings);
        QVERIFY(fluid_synth_sfload(synth, QFile::encodeName(host.loadedPath()).constData(), 1) >= 0);
        for (int bank : {0, 1, 8, 56, 127, 128}) {
            const int channel = bank == 128 ? 9 : 0;
            for (int program = 0; program < 128; ++program) {
                if (bank != 128)
                    fluid_synth_cc(synth, channel, 0, bank);
                fluid_synth_program_change(synth, channel, program);
                fluid_preset_t *preset = fluid_synth_get_channel_preset(synth, channel);
                const int chosen = preset ? fluid_preset_get_banknum(preset) * 128
                                                + fluid_preset_get_num(preset)
                                          : -1;
                QCOMPARE(host.resolve(bank, program), chosen);
            }
        }
        delete_fluid_synth(synth);
        delete_fluid_settings(settings);

        // The kits of bank 128 but the first are not read until a song asks for them.
        int kit = -1;
        for (int program = 1; program < 128 && kit < 0; ++program)
            if (host.resolve(128, program) == 128 * 128 + program)
                kit = 128 * 128 + program;
        QVERIFY(kit > 0);
        QVERIFY(!host.loaded(kit));
        QSignalSpy in(&host, &SoundFontHost::finished);
        host.want(kit);
        QVERIFY(in.wait(5000));
        QVERIFY(host.loaded(kit));
    }

    // A song's programs, controllers and pitch bend do not leak into the next song.
    void eachSongStartsFromAResetSynthesizer()
    {
        MidiWriter plain(0, 500);
        int t = plain.addTrack();
        plain.note(t, 0, 400, 0, 60);
        plain.controlChange(t, 0, 0, 91, 0);
        plain.controlChange(t, 0, 0, 93, 0);
        plain.endOfTrack(t, 500);
        const QString plainPath = save(QStringLiteral("plain.mid"), plain);

        m_player->open(plainPath, MediaPlayer::Kind::Midi);
        m_player->play();
        const QVector<float> fresh = render(framesAt(450));

        MidiWriter bender(0, 500);
        t = bender.addTrack();
        bender.programChange(t, 0, 0, 56);
        bender.controlChange(t, 0, 0, 7, 30);
        bender.controlChange(t, 0, 0, 64, 127);
        bender.pitchBend(t, 0, 0, 0);
        bender.note(t, 10, 100, 0, 50);
        bender.endOfTrack(t, 200);
        m_player->open(save(QStringLiteral("bender.mid"), bender), MediaPlayer::Kind::Midi);
        m_player->play();
        render(framesAt(100)); // closed in the middle, pedal down, bent, muted

        m_player->open(plainPath, MediaPlayer::Kind::Midi);
        m_player->play();
        // After the fade of the song that was cut.
        const QVector<float> after = render(kFadeFrames + framesAt(450)).mid(2 * kFadeFrames);
        QVERIFY(likeness(after, 0, fresh, 0, framesAt(400), 64) > 0.99);
        QVERIFY(std::abs(rms(after, 0, framesAt(400)) / rms(fresh, 0, framesAt(400)) - 1) < 0.05);
    }

    void playsWaveFiles_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("channels");
        QTest::addColumn<int>("rate");
        const struct {
            const char *name;
            int format;
        } formats[] = {{"8-bit", SF_FORMAT_PCM_U8},
                       {"16-bit", SF_FORMAT_PCM_16},
                       {"24-bit", SF_FORMAT_PCM_24},
                       {"float", SF_FORMAT_FLOAT}};
        for (const auto &f : formats)
            for (int channels : {1, 2})
                for (int rate : {44100, 22050, 48000})
                    QTest::newRow(qPrintable(QStringLiteral("%1 %2 %3 Hz")
                                                 .arg(QString::fromLatin1(f.name),
                                                      channels == 1 ? QStringLiteral("mono")
                                                                    : QStringLiteral("stereo"))
                                                 .arg(rate)))
                        << f.format << channels << rate;
    }

    void playsWaveFiles()
    {
        QFETCH(int, format);
        QFETCH(int, channels);
        QFETCH(int, rate);
        const int bits = format == SF_FORMAT_PCM_U8 ? 8 : format == SF_FORMAT_PCM_16 ? 16 : 24;
        const qint64 frames = rate / 2 + 37;
        // Values every format holds exactly: whole steps of the format's bit depth.
        // Resampled, noise at full scale overshoots it between its samples, and the limiter
        // would take those peaks down: half scale leaves room for them.
        const int headroom = rate == kRate ? 0 : 1;
        const auto value = [&](qint64 i, int ch) {
            const int steps = 1 << (bits - 1);
            const int level = int((i * 7919 + ch * 104729) % (2 * steps - 1)) - (steps - 1);
            return float(level >> headroom) / float(steps);
        };
        const QString path = m_env->path(QStringLiteral("sound.wav"));
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = channels;
        info.format = SF_FORMAT_WAV | format;
        SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
        QVERIFY(file);
        std::vector<int> ints;
        std::vector<float> floats;
        for (qint64 i = 0; i < frames; ++i)
            for (int ch = 0; ch < channels; ++ch) {
                floats.push_back(value(i, ch));
                ints.push_back(int(std::lround(double(value(i, ch)) * 2147483648.0)));
            }
        if (format == SF_FORMAT_FLOAT)
            QCOMPARE(sf_writef_float(file, floats.data(), frames), frames);
        else
            QCOMPARE(sf_writef_int(file, ints.data(), frames), frames);
        sf_close(file);

        QSignalSpy done(m_player.get(), &MediaPlayer::finished);
        m_player->open(path, MediaPlayer::Kind::Wave);
        QCOMPARE(m_player->state(), MediaPlayer::State::Stopped);
        QCOMPARE(m_player->length(), qint64(std::llround(frames * 1000.0 / rate)));
        m_player->play();
        bool positionsOk = false;
        const QVector<float> out = renderToEnd(kRate * 2, &positionsOk);
        QVERIFY(positionsOk);
        QCOMPARE(m_player->position(), m_player->length());

        // Played at the output's rate: a file at that rate sample for sample, one at another
        // rate resampled (resamplesWithoutImages shows how well), each channel at its level.
        const qint64 played = (frames * kRate + rate - 1) / rate;
        qint64 heard = 0;
        for (qint64 j = 0; j < out.size() / 2; ++j)
            if (out[j * 2] != 0 || out[j * 2 + 1] != 0)
                heard = j + 1;
        if (rate == kRate) {
            for (qint64 j = 0; j < played; ++j) {
                const float right = value(j, channels == 2 ? 1 : 0);
                if (out[j * 2] != value(j, 0) || out[j * 2 + 1] != right)
                    QFAIL(qPrintable(QStringLiteral("frame %1: %2 %3, written %4 %5")
                                         .arg(j)
                                         .arg(out[j * 2])
                                         .arg(out[j * 2 + 1])
                                         .arg(value(j, 0))
                                         .arg(right)));
            }
        } else {
            for (int ch = 0; ch < 2; ++ch) {
                double file = 0, sound = 0;
                for (qint64 i = 0; i < frames; ++i)
                    file += double(value(i, channels == 2 ? ch : 0)) * value(i, channels == 2 ? ch : 0);
                for (qint64 j = 0; j < played; ++j)
                    sound += double(out[j * 2 + ch]) * out[j * 2 + ch];
                const double db = 10 * std::log10((sound / double(played)) / (file / double(frames)));
                QVERIFY2(std::abs(db) < 1, qPrintable(QStringLiteral("channel %1: %2 dB").arg(ch).arg(db)));
            }
            if (channels == 2) {
                // The channels stay apart: left and right are as alike as the file's are.
                const auto correlation = [](const auto &left, const auto &right, qint64 count) {
                    double lr = 0, ll = 0, rr = 0;
                    for (qint64 i = 0; i < count; ++i) {
                        lr += double(left(i)) * right(i);
                        ll += double(left(i)) * left(i);
                        rr += double(right(i)) * right(i);
                    }
                    return lr / std::sqrt(ll * rr);
                };
                const double file = correlation([&](qint64 i) { return value(i, 0); },
                                                [&](qint64 i) { return value(i, 1); }, frames);
                const double sound = correlation([&](qint64 j) { return out[j * 2]; },
                                                 [&](qint64 j) { return out[j * 2 + 1]; }, played);
                QVERIFY2(std::abs(file - sound) < 0.05,
                         qPrintable(QStringLiteral("%1, the file's %2").arg(sound).arg(file)));
            }
        }
        // And then it ends: silence after the last frame.
        QVERIFY2(std::abs(heard - played) <= 1, qPrintable(QStringLiteral("%1 frames, %2 expected").arg(heard).arg(played)));
        QVERIFY(out.size() / 2 >= heard);
        QTRY_COMPARE(done.count(), 1);
        QTest::qWait(20);
        QCOMPARE(done.count(), 1);
    }

    // A file at another rate than the output's is resampled by a proper filter: what is left
    // of a tone, once the tone itself is taken away, is at least 90 dB below it (images,
    // aliases and noise together), and a tone that 44.1 kHz cannot hold is gone.
    void resamplesWithoutImages_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<double>("toneHz");
        QTest::addColumn<bool>("kept");
        QTest::newRow("9 kHz at 22.05 kHz") << 22050 << 9000.0 << true;
        QTest::newRow("1 kHz at 8 kHz") << 8000 << 1000.0 << true;
        QTest::newRow("15 kHz at 48 kHz") << 48000 << 15000.0 << true;
        QTest::newRow("19 kHz at 96 kHz") << 96000 << 19000.0 << true;
        QTest::newRow("30 kHz at 96 kHz") << 96000 << 30000.0 << false;
        QTest::newRow("9 kHz at 44.1 kHz") << 44100 << 9000.0 << true;
    }

    void resamplesWithoutImages()
    {
        QFETCH(int, rate);
        QFETCH(double, toneHz);
        QFETCH(bool, kept);
        const QString path = m_env->path(QStringLiteral("tone.wav"));
        std::vector<float> tone(size_t(rate) * 2);
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = float(0.5 * std::sin(2 * M_PI * toneHz * double(i) / rate));
        QVERIFY(writeMonoWav(path, tone, rate));
        m_player->open(path, MediaPlayer::Kind::Wave);
        m_player->play();
        const QVector<float> out = renderToEnd(kRate * 3);

        // One second from the middle, a whole number of the tone's periods: the tone is what
        // projects on its sine and cosine, the rest is everything else.
        const int from = kRate / 2, n = kRate;
        double s = 0, c = 0;
        for (int i = 0; i < n; ++i) {
            const double phase = 2 * M_PI * toneHz * i / kRate;
            s += out[2 * (from + i)] * std::sin(phase);
            c += out[2 * (from + i)] * std::cos(phase);
        }
        s *= 2.0 / n;
        c *= 2.0 / n;
        double rest = 0;
        for (int i = 0; i < n; ++i) {
            const double phase = 2 * M_PI * toneHz * i / kRate;
            const double left = out[2 * (from + i)] - (kept ? s * std::sin(phase) + c * std::cos(phase) : 0);
            rest += left * left;
        }
        const double toneRms = 0.5 / std::sqrt(2.0);
        const double restDb = 20 * std::log10(std::sqrt(rest / n) / toneRms);
        QVERIFY2(restDb < -90, qPrintable(QStringLiteral("%1 dB").arg(restDb)));
        if (kept) {
            const double level = std::hypot(s, c) / 0.5;
            QVERIFY2(std::abs(20 * std::log10(level)) < 0.1, qPrintable(QString::number(level)));
        }
    }

    // A WAV file cut off in its data plays the frames that are there, and its length says so.
    void playsWhatIsLeftOfACutOffWaveFile()
    {
        const QString path = m_env->path(QStringLiteral("cut.wav"));
        SF_INFO info{};
        info.samplerate = kRate;
        info.channels = 2;
        info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
        std::vector<short> samples(size_t(kRate) * 2);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = short(int(i % 2000) - 1000);
        sf_writef_short(file, samples.data(), kRate);
        sf_close(file);
        const QByteArray whole = readFile(path);
        const int keptFrames = 10000;
        QVERIFY(writeFile(path, whole.left(whole.size() - (kRate - keptFrames) * 4)));

        m_player->open(path, MediaPlayer::Kind::Wave);
        QCOMPARE(m_player->length(), qint64(std::llround(keptFrames * 1000.0 / kRate)));
        m_player->play();
        const QVector<float> out = renderToEnd(kRate);
        QVERIFY(out.size() >= keptFrames * 2);
        for (int i = 0; i < keptFrames * 2; ++i)
            QCOMPARE(out[i], float(samples[size_t(i)]) / 32768.f);
        QVERIFY(std::all_of(out.begin() + keptFrames * 2, out.end(), [](float v) { return v == 0; }));
    }

    // Seek, pause and play go on from the very frame where the sound was, fading out and in.
    void seeksInWaveFiles()
    {
        // A 44.1 kHz ramp: each frame says where it is.
        const QString path = m_env->path(QStringLiteral("ramp.wav"));
        const std::vector<float> ramp = writeRampWav(path, kRate * 2);
        QVERIFY(!ramp.empty());
        // `frames` frames pulled from the player are the ramp from `from` on, with a fade.
        enum Fade { In, Out, None };
        const auto check = [&](const QVector<float> &out, int from, Fade fade) {
            for (int j = 0; j < out.size() / 2; ++j) {
                float expected = ramp[size_t(from + j)];
                if (fade == In && j < kFadeFrames)
                    expected *= fadeInGain(j);
                if (fade == Out)
                    expected = j < kFadeFrames ? expected * fadeInGain(kFadeFrames - 1 - j) : 0.f;
                if (out[2 * j] != expected || out[2 * j + 1] != expected)
                    return QStringLiteral("frame %1: %2, expected %3").arg(j).arg(out[2 * j]).arg(expected);
            }
            return QString();
        };

        m_player->open(path, MediaPlayer::Kind::Wave);
        QCOMPARE(m_player->length(), 2000);
        m_player->seek(1500);
        QCOMPARE(m_player->position(), 1500);
        m_player->play();
        int at = framesAt(1500);
        QCOMPARE(check(m_player->pullFrames(kFadeFrames + 100), at, In), QString());
        at += kFadeFrames + 100;
        m_player->pause();
        QCOMPARE(check(m_player->pullFrames(kFadeFrames + 100), at, Out), QString());
        at += kFadeFrames;
        QCOMPARE(m_player->position(), qint64(at) * 1000 / kRate);
        m_player->play();
        QCOMPARE(check(m_player->pullFrames(kFadeFrames + 100), at, In), QString());
        at += kFadeFrames + 100;
        m_player->stop();
        QCOMPARE(m_player->position(), 0);
        m_player->play();
        QCOMPARE(check(m_player->pullFrames(kFadeFrames), at, Out), QString());
        QCOMPARE(check(m_player->pullFrames(100), 0, None), QString()); // a start: no fade
    }

    // A MIDI file that the end of the file cuts off plays up to its last whole event, as other
    // players play it, and ends.
    void cutOffMidiFilePlaysWhatIsThere()
    {
        const QByteArray midi = steadySong(1000).bytes();
        const QString path = m_env->path(QStringLiteral("cut.mid"));
        QVERIFY(writeFile(path, midi.left(midi.size() / 2)));
        QSignalSpy done(m_player.get(), &MediaPlayer::finished);
        QVERIFY(m_player->open(path, MediaPlayer::Kind::Midi));
        QVERIFY2(m_player->length() > 0 && m_player->length() < 1000,
                 qPrintable(QString::number(m_player->length())));
        m_player->play();
        QCOMPARE(m_player->state(), MediaPlayer::State::Playing);
        const QVector<float> out = m_player->pullFrames(framesAt(100));
        QVERIFY(rms(out, 0, framesAt(100)) > 1e-3);
        QVERIFY(playToEnd(m_player.get(), 5000));
        QCOMPARE(done.count(), 1);
    }

    // Each file opens to "not playable": the device stays unopened, "play" does nothing.
    void brokenFilesDoNotOpen_data()
    {
        QTest::addColumn<QByteArray>("bytes"); // empty with `missing`: no file at all
        QTest::addColumn<bool>("missing");
        QTest::addColumn<MediaPlayer::Kind>("kind");

        const QByteArray midi = steadySong(1000).bytes();
        // Split where a hex escape would run on into the next letters ("\x00da" is one byte).
        QByteArray riff("RIFF\x24\x00\x00\x00"
                        "WAVE"
                        "fmt \x10\x00\x00\x00\x01\x00\x01\x00"
                        "\x44\xac\x00\x00\x88\x58\x01\x00\x02\x00\x10\x00"
                        "data\x00\x00\x00\x00",
                        44);
        QCOMPARE(riff.mid(36, 8), QByteArray("data\0\0\0\0", 8)); // a data chunk of no frames
        QByteArray brokenFmt = riff;
        brokenFmt[20] = '\x77'; // an encoding that does not exist
        brokenFmt[21] = '\x77';
        QByteArray noChannels = riff;
        noChannels[22] = 0;
        const MediaPlayer::Kind seq = MediaPlayer::Kind::Midi, wav = MediaPlayer::Kind::Wave;
        const auto row = [](const char *name, const QByteArray &bytes, MediaPlayer::Kind kind,
                            bool missing = false) {
            QTest::newRow(name) << bytes << missing << kind;
        };
        row("missing MIDI", {}, seq, true);
        row("missing WAV", {}, wav, true);
        row("empty MIDI", {}, seq);
        row("empty WAV", {}, wav);
        row("garbage MIDI", QByteArray(3000, '\x5a'), seq);
        row("garbage WAV", QByteArray(3000, '\x5a'), wav);
        row("MIDI cut inside its header", midi.left(10), seq);
        row("MIDI header only", midi.left(14), seq);
        row("MIDI with no tracks", QByteArray("MThd\0\0\0\x06\0\x01\0\0\x01\xe0", 14), seq);
        row("WAV header cut off", riff.left(20), wav);
        row("WAV with an unknown encoding", brokenFmt + QByteArray(64, '\0'), wav);
        row("WAV with no channels", noChannels + QByteArray(64, '\0'), wav);
        row("WAV without frames", riff, wav);
        row("a MIDI file on the wave device", midi, wav);
        row("a WAV file on the sequencer", riff + QByteArray(4000, '\x10'), seq);
    }

    void brokenFilesDoNotOpen()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, missing);
        QFETCH(MediaPlayer::Kind, kind);
        const QString path = m_env->path(QStringLiteral("broken-%1").arg(QTest::currentDataTag()));
        if (!missing)
            QVERIFY(writeFile(path, bytes));
        QSignalSpy done(m_player.get(), &MediaPlayer::finished);

        QSignalSpy states(m_player.get(), &MediaPlayer::stateChanged);

        QVERIFY(!m_player->open(path, kind));
        QCOMPARE(m_player->state(), MediaPlayer::State::Closed);
        QCOMPARE(m_player->length(), 0);
        m_player->play();
        QCOMPARE(m_player->state(), MediaPlayer::State::Closed);
        QCOMPARE(peak(m_player->pullFrames(kBlock)), 0.f);
        m_player->seek(500);
        QCOMPARE(m_player->fileName(), path);
        m_player->close();
        QCOMPARE(m_player->fileName(), QString());
        QTest::qWait(10);
        QCOMPARE(done.count(), 0);
        QCOMPARE(states.count(), 0); // it never left Closed
    }

    // The header's rate and channel count size the device's buffers: numbers beyond what is
    // played make the file not playable instead of taking the program's memory.
    void waveHeaderLimits_data()
    {
        QTest::addColumn<int>("channels");
        QTest::addColumn<qint64>("rate");
        QTest::addColumn<bool>("playable");
        QTest::newRow("rate 0x7FFFFFFF") << 2 << qint64(0x7FFFFFFF) << false;
        QTest::newRow("rate 768001") << 2 << qint64(768001) << false;
        QTest::newRow("1024 channels at 192 kHz") << 1024 << qint64(192000) << false;
        QTest::newRow("9 channels") << 9 << qint64(44100) << false;
        QTest::newRow("8 channels at 768 kHz") << 8 << qint64(768000) << true;
        QTest::newRow("mono at 1 Hz") << 1 << qint64(1) << true;
    }

    void waveHeaderLimits()
    {
        QFETCH(int, channels);
        QFETCH(qint64, rate);
        QFETCH(bool, playable);
        const QString path = m_env->path(QStringLiteral("limits.wav"));
        QVERIFY(writeFile(path, waveBytes(quint16(channels), quint32(rate), 400 * 16)));

        m_player->open(path, MediaPlayer::Kind::Wave);
        m_player->play();
        if (!playable) {
            QCOMPARE(m_player->state(), MediaPlayer::State::Closed);
            QCOMPARE(m_player->length(), 0);
            return;
        }
        QCOMPARE(m_player->state(), MediaPlayer::State::Playing);
        // Every sample is 1: resampled, the level stays, with the filter's ripple at the start.
        const float level = peak(m_player->pullFrames(kBlock));
        if (rate == kRate)
            QCOMPARE(level, 1.f / 32768.f);
        else
            QVERIFY2(level > 0.8f / 32768.f && level < 1.2f / 32768.f,
                     qPrintable(QString::number(level * 32768)));
    }

    // Only a regular file is read: a FIFO would block "open" until something writes to it,
    // a device never ends. A link to a song plays the song.
    void onlyRegularFilesOpen_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("midi");
        for (bool midi : {true, false})
            for (const char *kind : {"fifo", "/dev/zero", "folder", "link"})
                QTest::newRow(qPrintable(QStringLiteral("%1 on the %2")
                                             .arg(QLatin1String(kind),
                                                  QLatin1String(midi ? "sequencer" : "wave device"))))
                    << QString::fromLatin1(kind) << midi;
        QTest::newRow("MIDI over 64 MB") << QStringLiteral("huge") << true;
    }

    void onlyRegularFilesOpen()
    {
        QFETCH(QString, kind);
        QFETCH(bool, midi);
        const QString song = midi ? save(QStringLiteral("linked.mid"), steadySong(1000))
                                  : m_env->path(QStringLiteral("linked.wav"));
        if (!midi)
            QVERIFY(writeFile(song, waveBytes(2, kRate, kRate * 4)));
        QString path = m_env->path(QStringLiteral("not-a-song-") + kind.section(QLatin1Char('/'), -1));
        QFile::remove(path);
        if (kind == QLatin1String("fifo"))
            QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == QLatin1String("/dev/zero"))
            path = kind;
        else if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(path));
        else if (kind == QLatin1String("link"))
            QVERIFY(QFile::link(song, path));
        else if (kind == QLatin1String("huge")) {
            // A song that parses, made bigger than any song by a hole in the file.
            QVERIFY(writeFile(path, steadySong(1000).bytes()));
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite) && file.resize((qint64(64) << 20) + 1));
        }

        // Should "open" block on the FIFO after all, a writer that comes and goes lets it
        // return, and the test fails instead of hanging.
        std::mutex lock;
        std::condition_variable opened;
        bool done = false;
        bool rescued = false;
        std::thread watchdog([&] {
            std::unique_lock<std::mutex> guard(lock);
            if (opened.wait_for(guard, std::chrono::seconds(5), [&] { return done; }))
                return;
            rescued = true;
            const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        });
        m_player->open(path, midi ? MediaPlayer::Kind::Midi : MediaPlayer::Kind::Wave);
        {
            std::lock_guard<std::mutex> guard(lock);
            done = true;
        }
        opened.notify_all();
        watchdog.join();
        QVERIFY(!rescued);

        m_player->play();
        if (kind == QLatin1String("link")) {
            QCOMPARE(m_player->state(), MediaPlayer::State::Playing);
            QCOMPARE(m_player->length(), 1000);
        } else {
            QCOMPARE(m_player->state(), MediaPlayer::State::Closed);
        }
        m_player->close();
        if (kind != QLatin1String("/dev/zero"))
            QVERIFY(QDir(path).removeRecursively() || QFile::remove(path));
    }

    // The audio side takes frames from the decoder without waiting for it: a real output's
    // thread that rendered while the decoder copied a chunk used to play the rest of its block
    // as silence. The manual output waits for data, so the device is played here as a real
    // output plays it, many times faster than real time.
    void waveFilesPlayWithoutGaps()
    {
        const QString path = m_env->path(QStringLiteral("long-ramp.wav"));
        const int frames = kRate * 10;
        const std::vector<float> ramp = writeRampWav(path, frames);
        QVERIFY(!ramp.empty());

        QString error;
        std::unique_ptr<WaveAudio> wave = WaveAudio::open(path, &error);
        QVERIFY2(wave, qPrintable(error));
        std::lock_guard<std::mutex> audio(audioLock());
        const int period = 2048; // frames, as the real output asks for them
        std::vector<float> left(period), right(period);
        // The first block waits for the decoder to begin; after it the ring is never empty.
        QVERIFY(wave->render(left.data(), right.data(), 1, 1, true));
        QCOMPARE(left[0], ramp[0]);
        int at = 1;
        while (at < frames) {
            QTest::qWait(1); // a period of the output, scaled down
            const bool more = wave->render(left.data(), right.data(), 1, period, false);
            const int n = std::min(period, frames - at);
            for (int i = 0; i < n; ++i)
                if (left[size_t(i)] != ramp[size_t(at + i)] || right[size_t(i)] != left[size_t(i)])
                    QFAIL(qPrintable(QStringLiteral("frame %1: %2, written %3")
                                         .arg(at + i)
                                         .arg(left[size_t(i)])
                                         .arg(ramp[size_t(at + i)])));
            at += n;
            QCOMPARE(more, at < frames);
        }
    }

    // A real output's thread that finds the lock taken for longer than a moment plays a block
    // of silence rather than wait; the song loses no frame by it and comes back fading in.
    // An output that fades what it has queued (the sound server's) is handed the song as it is:
    // no fade-out rendered at a pause, no fade-in at Play, the first frame after Play the one
    // after the last frame before the pause; a seek still fades its new sound in.
    void anOutputThatFadesItselfGetsTheSongWhole()
    {
        struct FadingOutput : HandOutput {
            using HandOutput::HandOutput;
            bool fadesWhatIsHeard() const override { return true; }
        };
        const QString path = m_env->path(QStringLiteral("whole.wav"));
        const std::vector<float> ramp = writeRampWav(path, kRate);
        QVERIFY(!ramp.empty());
        std::atomic<OutputFeed *> feed{nullptr};
        m_player->setOutputFactory([&] { return std::make_shared<FadingOutput>(feed); });
        m_player->open(path, MediaPlayer::Kind::Wave);
        m_player->play();
        QTRY_VERIFY(feed.load());
        QTRY_COMPARE(m_player->state(), MediaPlayer::State::Playing);
        const auto render = [&] {
            std::vector<float> lr(2 * 512);
            feed.load()->render(lr.data(), lr.data() + 1, 2, 512);
            return lr;
        };
        QTRY_VERIFY(render()[0] != 0.f); // the decoder's head start
        const std::vector<float> before = render();
        const int at = int(std::lround(before[0] * kRate)) - 1;
        QCOMPARE(before[0], ramp[size_t(at)]);
        m_player->pause();
        const std::vector<float> paused = render();
        QVERIFY(std::all_of(paused.begin(), paused.end(), [](float v) { return v == 0.f; }));
        m_player->play();
        const std::vector<float> after = render();
        for (int j = 0; j < 512; ++j)
            QCOMPARE(after[size_t(2 * j)], ramp[size_t(at + 512 + j)]);
        m_player->seek(100);
        const std::vector<float> sought = render();
        QCOMPARE(sought[0], ramp[size_t(framesAt(100))] * fadeInGain(0));
    }

    void busyLockGivesSilenceThenAFadeIn()
    {
        const QString path = m_env->path(QStringLiteral("busy.wav"));
        const std::vector<float> ramp = writeRampWav(path, kRate);
        QVERIFY(!ramp.empty());
        std::atomic<OutputFeed *> feed{nullptr};
        m_player->setOutputFactory([&] { return std::make_shared<HandOutput>(feed); });
        m_player->open(path, MediaPlayer::Kind::Wave);
        m_player->play();
        QTRY_VERIFY(feed.load());
        const auto renderOn = [&](bool otherThread) {
            std::vector<float> lr(2 * 512);
            if (!otherThread) {
                feed.load()->render(lr.data(), lr.data() + 1, 2, 512);
                return lr;
            }
            std::thread output([&] { feed.load()->render(lr.data(), lr.data() + 1, 2, 512); });
            output.join();
            return lr;
        };
        // The decoder gets a head start, as it has in real time.
        QTRY_VERIFY(renderOn(false)[0] != 0.f);
        const std::vector<float> first = renderOn(false);
        const int at = int(std::lround(first[0] * kRate)) - 1; // the ramp says where it is
        QCOMPARE(first[0], ramp[size_t(at)]);
        {
            std::lock_guard<std::mutex> busy(audioLock());
            const std::vector<float> gap = renderOn(true);
            QVERIFY(std::all_of(gap.begin(), gap.end(), [](float v) { return v == 0.f; }));
        }
        const std::vector<float> back = renderOn(false);
        for (int j = 0; j < 512; ++j) {
            const float expected = ramp[size_t(at + 512 + j)] * (j < kFadeFrames ? fadeInGain(j) : 1.f);
            if (back[size_t(2 * j)] != expected)
                QFAIL(qPrintable(QStringLiteral("frame %1: %2, expected %3").arg(j).arg(back[size_t(2 * j)]).arg(expected)));
        }
    }

    // An output whose sound server went away renders nothing more: the song stops where its
    // sound stopped, with no completion, and outputLost() says so once. A play() while the
    // server is still away finds no output and says that; the next one once the server is
    // back goes on from there through a new output. Not a frame is lost or played twice.
    void songStopsWhenTheOutputIsGone()
    {
        const QString path = m_env->path(QStringLiteral("server.wav"));
        const int frames = kRate * 30;
        const std::vector<float> ramp = writeRampWav(path, frames);
        QVERIFY(!ramp.empty());

        FakeServer server;
        m_player->setOutputFactory([&server] { return std::make_unique<FakeOutput>(server); });
        QSignalSpy done(m_player.get(), &MediaPlayer::finished);
        QSignalSpy lost(m_player.get(), &MediaPlayer::outputLost);
        QSignalSpy failed(m_player.get(), &MediaPlayer::outputFailed);
        m_player->open(path, MediaPlayer::Kind::Wave);
        m_player->play();
        QTRY_COMPARE(m_player->state(), MediaPlayer::State::Playing);
        QTRY_VERIFY(server.heardFrames() > 20000);
        QTest::qWait(400); // longer than the output's limit, with frames flowing: still playing
        QCOMPARE(m_player->state(), MediaPlayer::State::Playing);
        QVERIFY(m_player->outputAvailable());

        QSignalSpy states(m_player.get(), &MediaPlayer::stateChanged);
        server.setUp(false);
        QVERIFY(lost.wait());
        QCOMPARE(states.count(), 1);
        QCOMPARE(states.first().first().value<MediaPlayer::State>(), MediaPlayer::State::Stopped);
        QCOMPARE(m_player->state(), MediaPlayer::State::Stopped);
        QVERIFY(!m_player->outputAvailable());
        QTRY_COMPARE(server.alive.load(), 0);
        const qint64 stoppedAt = m_player->position();
        QVERIFY(stoppedAt > 0);
        m_player->play(); // no server yet: nothing plays
        QVERIFY(failed.wait());
        QCOMPARE(m_player->state(), MediaPlayer::State::Stopped);
        QCOMPARE(m_player->position(), stoppedAt);

        server.setUp(true);
        const qsizetype before = server.heardFrames();
        m_player->play();
        QTRY_COMPARE(m_player->state(), MediaPlayer::State::Playing);
        QVERIFY(m_player->outputAvailable());
        QCOMPARE(server.opened, 2);
        QTRY_VERIFY(server.heardFrames() > before + 20000);
        QVERIFY(m_player->position() >= stoppedAt);
        m_player->close();
        QTest::qWait(10);
        QCOMPARE(done.count(), 0);
        QCOMPARE(lost.count(), 1);
        QCOMPARE(failed.count(), 1);
        m_player.reset();
        QTRY_COMPARE(OutputThread::running(), 0);

        QVector<float> song;
        for (float v : server.heard)
            if (v != 0.f)
                song << v;
        QVERIFY(song.size() > 40000);
        // The file frame by frame: faded in where the new output took up the song, faded out
        // at the close.
        const qsizetype n = song.size();
        const auto faded = [&](qsizetype from, bool in) {
            for (int j = 0; j < kFadeFrames; ++j)
                if (song[from + j]
                    != ramp[size_t(from + j)] * fadeInGain(in ? j : kFadeFrames - 1 - j))
                    return false;
            return true;
        };
        bool restarted = false;
        for (qsizetype i = 0; i < n;) {
            if (song[i] == ramp[size_t(i)]) {
                ++i;
            } else if (!restarted && i + kFadeFrames < n && faded(i, true)) {
                restarted = true;
                i += kFadeFrames;
            } else if (i >= n - kFadeFrames && faded(n - kFadeFrames, false)) {
                break;
            } else {
                QFAIL(qPrintable(QStringLiteral("frame %1: %2, written %3")
                                     .arg(i)
                                     .arg(song[i])
                                     .arg(ramp[size_t(i)])));
            }
        }
        QVERIFY(restarted);
    }

    // A sound server that stops answering (stopped mid-song, or before the output could
    // open) holds only the output's own thread: the window's thread never enters a call
    // into it, every command returns, the player can go, and a play() while it hangs says
    // that no output could be opened. Once the server answers again, the threads left
    // behind end on their own.
    void aHungServerNeverHoldsTheWindow_data()
    {
        QTest::addColumn<bool>("hangsMidSong");
        QTest::newRow("stops answering mid-song") << true;
        QTest::newRow("does not answer the open") << false;
    }

    void aHungServerNeverHoldsTheWindow()
    {
        QFETCH(bool, hangsMidSong);
        const QString path = m_env->path(QStringLiteral("hung.wav"));
        QVERIFY(!writeRampWav(path, kRate * 30).empty());

        FakeServer server;
        m_player->setOutputFactory([&server] { return std::make_unique<FakeOutput>(server); });
        QSignalSpy lost(m_player.get(), &MediaPlayer::outputLost);
        QSignalSpy failed(m_player.get(), &MediaPlayer::outputFailed);
        server.setHung(!hangsMidSong);
        QVERIFY(m_player->open(path, MediaPlayer::Kind::Wave)); // the output begins to open
        if (hangsMidSong) {
            m_player->play();
            QTRY_COMPARE(m_player->state(), MediaPlayer::State::Playing);
            QTRY_VERIFY(server.heardFrames() > 0);
            server.setHung(true);
            QVERIFY(lost.wait());
            QCOMPARE(m_player->state(), MediaPlayer::State::Stopped);
        }

        // Play while it hangs: no output opens, and that is said once.
        m_player->play();
        QVERIFY(failed.wait());
        QCOMPARE(m_player->state(), MediaPlayer::State::Stopped);
        QVERIFY(!m_player->outputAvailable());
        m_player->seek(1000);
        m_player->pause();
        m_player->play();
        m_player->stop();
        m_player->close();
        QVERIFY(m_player->open(path, MediaPlayer::Kind::Wave));
        m_player.reset(); // the player goes while its outputs are stuck
        QVERIFY(OutputThread::running() > 0);
        QCOMPARE(server.blockedWindow.load(), 0);
        QCOMPARE(lost.count(), hangsMidSong ? 1 : 0);

        server.setHung(false);
        QTRY_COMPARE(OutputThread::running(), 0);
        QCOMPARE(server.alive.load(), 0);
        QCOMPARE(server.blockedWindow.load(), 0);
    }

    // Every change of state is told once, with the new state, whatever made it: a command,
    // the end of the song. A command that changes nothing tells nothing.
    void eachChangeOfStateIsToldOnce()
    {
        QSignalSpy states(m_player.get(), &MediaPlayer::stateChanged);
        QSignalSpy done(m_player.get(), &MediaPlayer::finished);
        const auto told = [&] {
            QList<MediaPlayer::State> seen;
            for (const QList<QVariant> &args : states)
                seen << args.first().value<MediaPlayer::State>();
            states.clear();
            return seen;
        };
        using S = MediaPlayer::State;
        m_player->pause(); // nothing open: nothing changes
        m_player->play();
        m_player->stop();
        QCOMPARE(told(), QList<S>());

        QVERIFY(m_player->open(save(QStringLiteral("states.mid"), steadySong(3000)),
                               MediaPlayer::Kind::Midi));
        QCOMPARE(told(), QList<S>{S::Stopped});
        m_player->play();
        m_player->play();
        render(framesAt(1000));
        m_player->pause();
        m_player->pause();
        QCOMPARE(told(), (QList<S>{S::Playing, S::Paused}));
        const qint64 pausedAt = m_player->position();
        QVERIFY(pausedAt >= 990);
        m_player->play();
        QCOMPARE(m_player->position(), pausedAt);
        m_player->stop();
        QCOMPARE(m_player->position(), 0);
        m_player->stop();
        QCOMPARE(told(), (QList<S>{S::Playing, S::Stopped}));

        // A seek while paused waits at the new place; play after the end starts from 0.
        m_player->play();
        m_player->pause();
        m_player->seek(2000);
        QCOMPARE(m_player->position(), 2000);
        QCOMPARE(m_player->state(), S::Paused);
        QCOMPARE(told(), (QList<S>{S::Playing, S::Paused}));
        m_player->play();
        renderToEnd(framesAt(6000));
        QTRY_COMPARE(done.count(), 1);
        QCOMPARE(told(), (QList<S>{S::Playing, S::Stopped}));
        QCOMPARE(m_player->position(), m_player->length());
        m_player->play();
        QVERIFY(m_player->position() < 100);
        QCOMPARE(told(), QList<S>{S::Playing});

        m_player->close();
        m_player->close();
        QCOMPARE(told(), QList<S>{S::Closed});
        QCOMPARE(done.count(), 1);
    }

    // The window's status display runs on this tick, song or not: it carries the place.
    void positionIsToldAtTheStatusInterval()
    {
        QCOMPARE(m_player->statusInterval(), 250);
        QSignalSpy status(m_player.get(), &MediaPlayer::positionChanged);
        m_player->setStatusInterval(10);
        QVERIFY(status.wait(500)); // with nothing open
        QCOMPARE(status.last().first().toLongLong(), 0);

        m_player->open(save(QStringLiteral("status.mid"), steadySong(3000)), MediaPlayer::Kind::Midi);
        m_player->play();
        render(framesAt(1500));
        m_player->pause();
        status.clear();
        QVERIFY(status.wait(500));
        QCOMPARE(status.last().first().toLongLong(), m_player->position());
        QVERIFY(m_player->position() >= 1490);

        m_player->setStatusInterval(0);
        QCOMPARE(m_player->statusInterval(), 0);
        status.clear();
        QTest::qWait(40);
        QCOMPARE(status.count(), 0);
    }

    // A MIDI file of more than a megabyte is read off the window's thread: open() returns at
    // once with the player Loading, a play() is remembered, and the song plays once read; one
    // that turns out unplayable goes to Closed, with no finished(), as a failed open leaves it.
    void longSongsAreReadInTheBackground_data()
    {
        QTest::addColumn<bool>("cutOff");
        QTest::newRow("plays once read") << false;
        QTest::newRow("broken near its end: closed") << true;
    }

    void longSongsAreReadInTheBackground()
    {
        QFETCH(bool, cutOff);
        QByteArray song = longSong(600000);
        if (cutOff) // its End of Track becomes a status byte no file may hold
            song.replace(song.size() - 4, 4, QByteArray("\x00\xF4\x00\x00", 4));
        QVERIFY(song.size() > (1 << 20));
        const QString path = m_env->path(QStringLiteral("long.mid"));
        QVERIFY(writeFile(path, song));

        QSignalSpy states(m_player.get(), &MediaPlayer::stateChanged);
        QSignalSpy done(m_player.get(), &MediaPlayer::finished);
        QVERIFY(m_player->open(path, MediaPlayer::Kind::Midi));
        QCOMPARE(m_player->state(), MediaPlayer::State::Loading);
        QCOMPARE(m_player->length(), 0);
        QCOMPARE(m_player->fileName(), path);
        m_player->play();
        const MediaPlayer::State last = cutOff ? MediaPlayer::State::Closed
                                               : MediaPlayer::State::Playing;
        QTRY_COMPARE_WITH_TIMEOUT(m_player->state(), last, 20000);
        QCOMPARE(states.count(), 2);
        QCOMPARE(states.at(0).first().value<MediaPlayer::State>(), MediaPlayer::State::Loading);
        QCOMPARE(states.at(1).first().value<MediaPlayer::State>(), last);
        if (!cutOff) {
            QCOMPARE(m_player->length(), 599999); // one event a millisecond
            QVERIFY(rms(render(framesAt(500)), 0, framesAt(500)) > 1e-3);
        }
        QCOMPARE(done.count(), 0);
    }

    // A close or another open while a long song is read drops it: it never turns up later.
    void aSongReadInTheBackgroundIsDroppedByACloseOrAnotherOpen()
    {
        const QString path = m_env->path(QStringLiteral("long.mid"));
        QVERIFY(writeFile(path, longSong(600000)));
        MidiWriter small(0, 500);
        small.note(small.addTrack(), 0, 400, 0, 60);
        const QString other = save(QStringLiteral("small.mid"), small);

        QVERIFY(m_player->open(path, MediaPlayer::Kind::Midi));
        m_player->play();
        m_player->close();
        QCOMPARE(m_player->state(), MediaPlayer::State::Closed);
        QVERIFY(m_player->open(path, MediaPlayer::Kind::Midi));
        QVERIFY(m_player->open(other, MediaPlayer::Kind::Midi));
        QCOMPARE(m_player->state(), MediaPlayer::State::Stopped);
        QSignalSpy states(m_player.get(), &MediaPlayer::stateChanged);
        // Longer than either read takes: neither shows.
        QTest::qWait(300);
        QCOMPARE(states.count(), 0);
        QCOMPARE(m_player->fileName(), other);
        QCOMPARE(m_player->length(), 400);
    }

    void aNewPlayerHasNothingOpen()
    {
        QCOMPARE(m_player->state(), MediaPlayer::State::Closed);
        QCOMPARE(m_player->fileName(), QString());
        QCOMPARE(m_player->length(), 0);
        QCOMPARE(m_player->position(), 0);
        QCOMPARE(m_player->output(), MediaPlayer::OutputKind::Manual);
        QCOMPARE(MediaPlayer::sampleRate(), kRate);
        QCOMPARE(peak(m_player->pullFrames(kBlock)), 0.f);
    }
};

QTEST_MAIN(TestMedia)
#include "test_media.moc"
