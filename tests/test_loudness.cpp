// What comes between the devices and the output: the volume and its law, the ramps, the limiter
// that keeps every sample within full scale, the loudness measurement and its cache file, and
// Even Loudness on the player.
#include "media/gainstage.h"
#include "media/loudness.h"
#include "media/mediaplayer.h"
#include "media/soundfonthost.h"
#include "support/mediasupport.h"
#include "support/testsupport.h"

#include <QtTest>
#include <cmath>
#include <vector>

#include <sndfile.h>

namespace {

// How long a test lets a measurement take before it gives up (a limit, not a wait): a song is
// rendered as fast as the machine goes, at the lowest priority, which on a loaded machine under
// the sanitizers takes several seconds.
constexpr int kMeasureCapMs = 60000;

double db(double gain) { return 20 * std::log10(gain); }

// Left and right of a block, as a device renders them (interleaved).
struct Block {
    std::vector<float> samples;
    explicit Block(int frames) : samples(size_t(frames) * 2) {}
    int frames() const { return int(samples.size() / 2); }
    float &left(int i) { return samples[size_t(i) * 2]; }
    float &right(int i) { return samples[size_t(i) * 2 + 1]; }
    void process(GainStage &stage) { stage.process(&left(0), &right(0), 2, frames()); }
};

double peakOf(const QVector<float> &frames)
{
    double peak = 0;
    for (float s : frames)
        peak = std::max(peak, double(std::fabs(s)));
    return peak;
}

// The level of the parts that sound: 100 ms blocks above -60 dBFS, in dBFS RMS.
double activeRms(const QVector<float> &frames)
{
    const int block = MediaPlayer::sampleRate() / 10 * 2;
    double sum = 0;
    qint64 count = 0;
    for (int from = 0; from + block <= frames.size(); from += block) {
        double part = 0;
        for (int i = from; i < from + block; ++i)
            part += double(frames[i]) * frames[i];
        if (part / block > 1e-6) {
            sum += part;
            count += block;
        }
    }
    return count ? 10 * std::log10(sum / count) : -HUGE_VAL;
}

QVector<float> renderWhole(MediaPlayer &player, int maxSeconds = 30)
{
    QVector<float> all;
    QSignalSpy done(&player, &MediaPlayer::finished);
    player.play();
    const int chunk = 4096;
    for (int pulled = 0; done.isEmpty() && pulled < maxSeconds * MediaPlayer::sampleRate();
         pulled += chunk) {
        all += player.pullFrames(chunk);
        QCoreApplication::processEvents();
    }
    return all;
}

} // namespace

class TestLoudness : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { m_env = std::make_unique<TestEnvironment>(); }

    void volumeLaw_data();
    void volumeLaw();
    void unitGainsLeaveTheSoundAlone();
    void limiterKeepsFullScale_data();
    void limiterKeepsFullScale();
    void limiterComesBackUp();
    void gainChangesRamp_data();
    void gainChangesRamp();
    void gainForLoudness_data();
    void gainForLoudness();
    void measuresWaveFiles_data();
    void measuresWaveFiles();
    void cacheRoundTrip();
    void cacheKeyFollowsTheFile();
    void badCacheFiles_data();
    void badCacheFiles();
    void cacheThatCannotBeWritten();
    void meterMeasuresAndRemembers();
    void denseSongStaysWithinFullScale();
    void evenLoudnessBringsSongsTogether();
    void unmeasuredSongStartsAtTheTypicalGain();

private:
    std::unique_ptr<TestEnvironment> m_env;
};

void TestLoudness::volumeLaw_data()
{
    QTest::addColumn<int>("percent");
    QTest::addColumn<double>("lowDb");
    QTest::addColumn<double>("highDb");
    QTest::newRow("full") << 100 << 0.0 << 0.0;
    // MPRIS Volume 0.5: between 3 and 13 dB down.
    QTest::newRow("half") << 50 << -13.0 << -3.0;
    QTest::newRow("5 %") << 5 << -44.0 << -43.0;
    QTest::newRow("above 100") << 150 << 0.0 << 0.0;
}

void TestLoudness::volumeLaw()
{
    QFETCH(int, percent);
    QFETCH(double, lowDb);
    QFETCH(double, highDb);
    const double gain = db(GainStage::volumeGain(percent));
    QVERIFY2(gain >= lowDb - 1e-9 && gain <= highDb + 1e-9, qPrintable(QString::number(gain)));
    QCOMPARE(GainStage::volumeGain(0), 0.f);
    // Every step of the slider is a step down.
    for (int p = 5; p <= 100; p += 5)
        QVERIFY(GainStage::volumeGain(p - 5) < GainStage::volumeGain(p));
}

void TestLoudness::unitGainsLeaveTheSoundAlone()
{
    // Full volume, no loudness gain: a sound within full scale comes out sample for sample,
    // its extremes too.
    GainStage stage;
    Block block(5000);
    for (int i = 0; i < block.frames(); ++i) {
        block.left(i) = float(std::sin(i * 0.01));
        block.right(i) = i % 2 ? 1.f : -1.f;
    }
    const std::vector<float> before = block.samples;
    block.process(stage);
    QVERIFY(block.samples == before);
    QCOMPARE(stage.limitedFrames(), quint64(0));
}

void TestLoudness::limiterKeepsFullScale_data()
{
    QTest::addColumn<QString>("signal");
    QTest::addColumn<float>("songGain");
    for (const char *signal : {"sine", "spike", "square", "noise", "not a number"})
        QTest::newRow(signal) << QString(signal) << 1.f;
    QTest::newRow("sine, +24 dB song gain") << QStringLiteral("sine") << 15.85f;
}

void TestLoudness::limiterKeepsFullScale()
{
    QFETCH(QString, signal);
    QFETCH(float, songGain);
    GainStage stage;
    stage.setSongGain(songGain, 0);
    std::srand(7);
    double inPower = 0, outPower = 0;
    for (int round = 0; round < 20; ++round) {
        Block block(1024);
        for (int i = 0; i < block.frames(); ++i) {
            const int n = round * 1024 + i;
            float v = 0;
            if (signal == "sine")
                v = 4.f * float(std::sin(n * 2 * M_PI * 220 / 44100)); // +12 dBFS
            else if (signal == "spike")
                v = n == 3000 ? 100.f : 0.1f;
            else if (signal == "square")
                v = (n / 100) % 2 ? 3.f : -3.f;
            else if (signal == "noise")
                v = 8.f * (float(std::rand()) / RAND_MAX - 0.5f);
            else
                v = n % 7 ? 0.5f : std::nanf("");
            block.left(i) = v;
            block.right(i) = -v * 0.5f;
            if (!std::isnan(v))
                inPower += double(v) * v * songGain * songGain;
        }
        block.process(stage);
        for (float s : block.samples) {
            QVERIFY2(s >= -1.f && s <= 1.f, qPrintable(QString::number(s)));
            QVERIFY(!std::isnan(s));
        }
        for (int i = 0; i < block.frames(); ++i)
            outPower += double(block.left(i)) * block.left(i);
    }
    if (signal == "sine") {
        // Lowered, not clipped: the wave keeps its shape at full scale, so it loses only what
        // takes it down there (sine RMS -3 dBFS, less what the attack of the first wave takes).
        const double out = 10 * std::log10(outPower / (20 * 1024));
        QVERIFY2(std::abs(out - -3.01) < 0.5, qPrintable(QString::number(out)));
    }
}

void TestLoudness::limiterComesBackUp()
{
    // After a loud moment the limiter lets go: a quiet tone 0.5 s later is back at its level,
    // and the way back up has no steps.
    GainStage stage;
    Block loud(4410);
    for (int i = 0; i < loud.frames(); ++i)
        loud.left(i) = loud.right(i) = 2.f * float(std::sin(i * 0.05));
    loud.process(stage);
    float last = std::nanf("");
    double biggestStep = 0;
    for (int round = 0; round < 20; ++round) {
        Block quiet(1102);
        for (int i = 0; i < quiet.frames(); ++i)
            quiet.left(i) = quiet.right(i) = 0.25f;
        quiet.process(stage);
        for (int i = 0; i < quiet.frames(); ++i) {
            if (!std::isnan(last))
                biggestStep = std::max(biggestStep, double(std::fabs(quiet.left(i) - last)));
            last = quiet.left(i);
        }
    }
    QVERIFY2(std::abs(last - 0.25f) < 0.0025, qPrintable(QString::number(last))); // 0.1 dB
    QVERIFY2(biggestStep < 0.01 || last == 0, qPrintable(QString::number(biggestStep)));
}

void TestLoudness::gainChangesRamp_data()
{
    QTest::addColumn<bool>("volume");
    QTest::addColumn<float>("to");
    QTest::addColumn<int>("frames");
    QTest::newRow("volume down") << true << GainStage::volumeGain(50) << 882;
    QTest::newRow("volume to silence") << true << 0.f << 882;
    QTest::newRow("song gain down 12 dB in 4 s") << false << 0.25f << 4 * 44100;
    QTest::newRow("song gain up 6 dB in 0.25 s") << false << 2.f << 44100 / 4;
}

void TestLoudness::gainChangesRamp()
{
    QFETCH(bool, volume);
    QFETCH(float, to);
    QFETCH(int, frames);
    GainStage stage;
    Block warm(64);
    for (int i = 0; i < warm.frames(); ++i)
        warm.left(i) = warm.right(i) = 0.25f;
    warm.process(stage);
    if (volume)
        stage.setVolume(to);
    else
        stage.setSongGain(to, frames);
    // A steady level: every frame shows the gain, and no step between two is large.
    float previous = 0.25f;
    double biggestDbStep = 0, biggestStep = 0;
    int reached = -1;
    for (int done = 0; done < frames + 2000; done += 500) {
        Block block(500);
        for (int i = 0; i < block.frames(); ++i)
            block.left(i) = block.right(i) = 0.25f;
        block.process(stage);
        for (int i = 0; i < block.frames(); ++i) {
            const float now = block.left(i);
            biggestStep = std::max(biggestStep, double(std::fabs(now - previous)));
            if (now > 0 && previous > 0)
                biggestDbStep = std::max(biggestDbStep, std::abs(db(now / previous)));
            if (reached < 0 && std::fabs(now - 0.25f * to) < 1e-6f)
                reached = done + i + 1;
            previous = now;
        }
    }
    QVERIFY2(std::abs(reached - frames) <= 2, qPrintable(QString::number(reached)));
    // The volume in straight steps (none above 1/800 of the level), the song's gain in steps of
    // equal dB.
    if (volume)
        QVERIFY2(biggestStep <= 0.25 / 800, qPrintable(QString::number(biggestStep)));
    else
        QVERIFY2(biggestDbStep <= std::abs(db(to)) / frames * 1.01 + 1e-4,
                 qPrintable(QString::number(biggestDbStep)));
}

void TestLoudness::gainForLoudness_data()
{
    QTest::addColumn<double>("lufs");
    QTest::addColumn<double>("peak");
    QTest::addColumn<double>("expectedDb");
    QTest::newRow("quiet, room to spare") << -30.0 << 0.1 << 12.0;
    QTest::newRow("loud") << -8.0 << 1.0 << -10.0;
    QTest::newRow("loud and over full scale: capped") << -8.0 << 4.0 << db(0.891 / 4.0);
    QTest::newRow("quiet but peaky: capped at -1 dBFS") << -30.0 << 0.5 << db(0.891 / 0.5);
    QTest::newRow("whisper: at most +45 dB") << -69.0 << 0.0001 << 45.0;
    QTest::newRow("at the target") << -18.0 << 0.5 << 0.0;
    QTest::newRow("silent") << -HUGE_VAL << 0.0 << 0.0;
    QTest::newRow("not a number") << std::nan("") << 0.3 << 0.0;
}

void TestLoudness::gainForLoudness()
{
    QFETCH(double, lufs);
    QFETCH(double, peak);
    QFETCH(double, expectedDb);
    const double gain = db(loudnessGain(Loudness{lufs, peak}));
    QVERIFY2(std::abs(gain - expectedDb) < 0.01, qPrintable(QString::number(gain)));
}

void TestLoudness::measuresWaveFiles_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<double>("amplitude");
    QTest::addColumn<double>("expectedLufs");
    // A 1 kHz sine at full scale on both channels reads -0.0 LUFS... by definition a 997 Hz
    // sine of -3.01 dBFS RMS in one channel is -3.01 LUFS; two channels add 3 dB.
    QTest::newRow("stereo -20 dBFS") << 2 << 0.1 << -20.0;
    QTest::newRow("mono plays on both") << 1 << 0.1 << -20.0;
    QTest::newRow("stereo -6 dBFS") << 2 << 0.5 << -6.0;
}

void TestLoudness::measuresWaveFiles()
{
    QFETCH(int, channels);
    QFETCH(double, amplitude);
    QFETCH(double, expectedLufs);
    const QString path = m_env->path(QStringLiteral("tone.wav"));
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    QVERIFY(file);
    std::vector<float> samples;
    for (int i = 0; i < 48000 * 5; ++i)
        for (int c = 0; c < channels; ++c)
            samples.push_back(float(amplitude * std::sin(2 * M_PI * 997 * i / 48000.0)));
    sf_writef_float(file, samples.data(), 48000 * 5);
    sf_close(file);
    int early = 0;
    const std::optional<Loudness> loudness = measureWaveFile(
        path, [] { return false; }, [&early](const Loudness &) { ++early; });
    QVERIFY(loudness);
    // A sine of peak A in each of two channels: 20 log A + 3.01 - 3.01.
    QVERIFY2(std::abs(loudness->lufs - expectedLufs) < 0.1, qPrintable(QString::number(loudness->lufs)));
    QVERIFY(std::abs(loudness->peak - amplitude) < 1e-3);
    QCOMPARE(early, 1);
    // A stop asked for ends it without a result; a file that is none gives none.
    QVERIFY(!measureWaveFile(path, [] { return true; }));
    QVERIFY(writeFile(path, "RIFF nonsense"));
    QVERIFY(!measureWaveFile(path, [] { return false; }));
    QVERIFY(!measureWaveFile(m_env->path(QStringLiteral("missing.wav")), [] { return false; }));
}

void TestLoudness::cacheRoundTrip()
{
    const QString file = m_env->path(QStringLiteral("cache/round.txt"));
    const QString song = m_env->path(QStringLiteral("song, with\ttab and %.mid"));
    QVERIFY(writeFile(song, "x"));
    const QString wav = m_env->path(QStringLiteral("sound.wav"));
    QVERIFY(writeFile(wav, "yy"));
    LoudnessCache cache;
    const LoudnessKey midiKey = LoudnessKey::of(song, QStringLiteral("/fonts/a font.sf2"));
    const LoudnessKey waveKey = LoudnessKey::of(wav, QString());
    cache.insert(midiKey, Loudness{-23.5, 1.75});
    cache.insert(waveKey, Loudness{-HUGE_VAL, 0});
    QVERIFY(cache.save(file));
    LoudnessCache again;
    QVERIFY(again.load(file));
    QCOMPARE(again.size(), 2);
    QCOMPARE(again.find(midiKey)->lufs, -23.5);
    QCOMPARE(again.find(midiKey)->peak, 1.75);
    QVERIFY(std::isinf(again.find(waveKey)->lufs));
    // The same song on another SoundFont is another measurement.
    QVERIFY(!again.find(LoudnessKey::of(song, QStringLiteral("/fonts/other.sf2"))));
    // The typical gain is the kind's own.
    QCOMPARE(again.typicalGain(true), loudnessGain(Loudness{-23.5, 1.75}));
    QCOMPARE(again.typicalGain(false), 1.f);
}

void TestLoudness::cacheKeyFollowsTheFile()
{
    const QString song = m_env->path(QStringLiteral("changes.wav"));
    QVERIFY(writeFile(song, "abc"));
    LoudnessCache cache;
    cache.insert(LoudnessKey::of(song, QString()), Loudness{-20, 0.5});
    QVERIFY(cache.find(LoudnessKey::of(song, QString())));
    // Another size, or the same size written later: not the song that was measured.
    QVERIFY(writeFile(song, "abcd"));
    QVERIFY(!cache.find(LoudnessKey::of(song, QString())));
    cache.insert(LoudnessKey::of(song, QString()), Loudness{-20, 0.5});
    QFile f(song);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
    f.close();
    QVERIFY(!cache.find(LoudnessKey::of(song, QString())));
    QVERIFY(!LoudnessKey::of(m_env->path(QStringLiteral("gone.wav")), QString()).valid());
}

void TestLoudness::badCacheFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("kept");
    const QByteArray header = "Lyrette loudness 1\n";
    const QByteArray good = "-20.5\t0.5\t10\t1000\t\t/music/a.wav\n";
    QTest::newRow("empty") << QByteArray() << 0;
    QTest::newRow("another header") << QByteArray("Lyrette loudness 9\n") + good << 0;
    QTest::newRow("no header") << good << 0;
    QTest::newRow("binary") << QByteArray("\x00\xff\x13\x88garbage\x00", 12) << 0;
    QTest::newRow("bad lines among good ones")
        << header + "nonsense\n" + good + "-20\tx\t10\t1000\t\t/b.wav\n"
               + "nan\t0.5\t10\t1000\t\t/c.wav\n" + "-20\t0.5\t-1\t1000\t\t/d.wav\n"
               + "-20\t0.5\t10\t1000\t\t\n" + "-20\t0.5\t10\t1000\t/e.wav\n"
               + "-20\t0.5\t10\t1000\t\t/f.wav\n"
        << 2;
    QTest::newRow("cut off in a line") << header + good + "-20.5\t0.5\t1" << 1;
    QTest::newRow("CR LF lines") << QByteArray("Lyrette loudness 1\r\n-20.5\t0.5\t10\t1000\t\t/a.wav\r\n")
                                 << 1;
}

void TestLoudness::badCacheFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(int, kept);
    const QString file = m_env->path(QStringLiteral("bad.txt"));
    QVERIFY(writeFile(file, content));
    LoudnessCache cache;
    QCOMPARE(cache.load(file), kept > 0);
    QCOMPARE(cache.size(), kept);
    // And it can be written over with a good one.
    cache.insert(LoudnessKey::of(file, QString()), Loudness{-18, 0.25});
    QVERIFY(cache.save(file));
    LoudnessCache again;
    QVERIFY(again.load(file));
    QCOMPARE(again.size(), kept + 1);
}

void TestLoudness::cacheThatCannotBeWritten()
{
    // Missing, a folder, too big: an empty cache. Not writable: save() says so.
    LoudnessCache cache;
    QVERIFY(!cache.load(m_env->path(QStringLiteral("none.txt"))));
    QVERIFY(!cache.load(m_env->dataDir()));
    const QString big = m_env->path(QStringLiteral("big.txt"));
    QVERIFY(writeFile(big, "Lyrette loudness 1\n" + QByteArray(int(LoudnessCache::kMaxFileBytes), '-')));
    QVERIFY(!cache.load(big));
    QCOMPARE(cache.size(), 0);
    cache.insert(LoudnessKey::of(big, QString()), Loudness{-18, 0.25});
    QVERIFY(!cache.save(m_env->dataDir())); // a folder where the file would go
    const QString readOnly = m_env->path(QStringLiteral("ro"));
    QVERIFY(QDir().mkpath(readOnly));
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    if (QFileInfo(readOnly).isWritable())
        QSKIP("running as root: folders are always writable");
    QVERIFY(!cache.save(readOnly + QStringLiteral("/loudness.txt")));
}

void TestLoudness::meterMeasuresAndRemembers()
{
    const QString cacheFile = m_env->path(QStringLiteral("meter/loudness.txt"));
    const QString wav = m_env->path(QStringLiteral("meter.wav"));
    QVERIFY(writeWav(wav, 4000));
    const LoudnessKey key = LoudnessKey::of(wav, QString());
    {
        LoudnessMeter meter(cacheFile);
        QTRY_VERIFY(meter.cacheLoaded());
        QVERIFY(!meter.cached(key));
        QSignalSpy measured(&meter, &LoudnessMeter::measured);
        meter.measure(key);
        QTRY_VERIFY_WITH_TIMEOUT(!measured.isEmpty() && measured.last().at(2).toBool(), kMeasureCapMs);
        // The early word of its first seconds came first.
        QCOMPARE(measured.size(), 2);
        QVERIFY(!measured.first().at(2).toBool());
        QVERIFY(meter.cached(key));
        // The quiet tone of writeWav: 2000 of 32768 in both channels.
        // K-weighting takes 0.66 dB off a 440 Hz tone.
        const double lufs = meter.cached(key)->lufs;
        QVERIFY2(std::abs(lufs - (db(2000 / 32768.0) - 0.66)) < 0.2, qPrintable(QString::number(lufs)));
    }
    // The next run reads it back.
    LoudnessMeter meter(cacheFile);
    QTRY_VERIFY(meter.cacheLoaded());
    QVERIFY(meter.cached(key));
    // A request that is taken back reports nothing.
    const QString other = m_env->path(QStringLiteral("other.wav"));
    QVERIFY(writeWav(other, 60000));
    QSignalSpy measured(&meter, &LoudnessMeter::measured);
    meter.measure(LoudnessKey::of(other, QString()));
    meter.cancel();
    QTest::qWait(20);
    QVERIFY(measured.isEmpty() || measured.size() == 1); // at most its early word, before
}

void TestLoudness::denseSongStaysWithinFullScale()
{
    // Even Loudness off, full volume: the synthesizer's own gain sends the dense song far over
    // full scale, and the limiter takes it back.
    const QString song = m_env->path(QStringLiteral("dense.mid"));
    QVERIFY(writeDenseSong(song, 6));
    MediaPlayer player;
    QVERIFY(player.open(song, MediaPlayer::Kind::Midi));
    const QVector<float> out = renderWhole(player);
    QVERIFY(out.size() > 5 * 44100 * 2);
    QVERIFY2(peakOf(out) <= 1.0, qPrintable(QString::number(peakOf(out))));
    QVERIFY(peakOf(out) > 0.99); // it was over
}

void TestLoudness::evenLoudnessBringsSongsTogether()
{
    // A soft song and then a dense one, each once measured, come out within 3 dB.
    const QString soft = m_env->path(QStringLiteral("soft.mid"));
    const QString dense = m_env->path(QStringLiteral("dense2.mid"));
    QVERIFY(writeSoftSong(soft, 6));
    QVERIFY(writeDenseSong(dense, 6));
    MediaPlayer player;
    player.setEvenLoudness(true);
    QTRY_VERIFY(player.loudnessMeter()->cacheLoaded());
    double levels[2] = {};
    double peaks[2] = {};
    const QString songs[2] = {soft, dense};
    for (int i = 0; i < 2; ++i) {
        QVERIFY(player.open(songs[i], MediaPlayer::Kind::Midi));
        QTRY_VERIFY_WITH_TIMEOUT(player.loudnessKnown(), kMeasureCapMs);
        pullMs(&player, 0);
        const QVector<float> out = renderWhole(player);
        levels[i] = activeRms(out);
        peaks[i] = peakOf(out);
    }
    QVERIFY2(std::abs(levels[0] - levels[1]) < 3,
             qPrintable(QStringLiteral("%1 and %2 dBFS").arg(levels[0]).arg(levels[1])));
    QVERIFY(peaks[1] <= 1.0);
    // Brought down by its measured peak, the dense song leaves the limiter nothing to do.
    QVERIFY2(peaks[1] < 0.9, qPrintable(QString::number(peaks[1])));

    // Without it they lie far apart.
    player.setEvenLoudness(false);
    QCOMPARE(player.loudnessGain(), 1.f);
    double apart[2] = {};
    for (int i = 0; i < 2; ++i) {
        QVERIFY(player.open(songs[i], MediaPlayer::Kind::Midi));
        apart[i] = activeRms(renderWhole(player));
    }
    QVERIFY2(apart[1] - apart[0] > 15, qPrintable(QStringLiteral("%1 and %2").arg(apart[0]).arg(apart[1])));
}

void TestLoudness::unmeasuredSongStartsAtTheTypicalGain()
{
    const QString known = m_env->path(QStringLiteral("known.mid"));
    const QString fresh = m_env->path(QStringLiteral("fresh.mid"));
    QVERIFY(writeSoftSong(known, 4));
    QVERIFY(writeDenseSong(fresh, 4));
    MediaPlayer player;
    player.setEvenLoudness(true);
    QTRY_VERIFY(player.loudnessMeter()->cacheLoaded());
    QVERIFY(player.open(known, MediaPlayer::Kind::Midi));
    QTRY_VERIFY_WITH_TIMEOUT(player.loudnessKnown(), kMeasureCapMs);
    const float knownGain = player.loudnessGain();
    QVERIFY(knownGain > 1.f);

    // Not measured yet: it starts where the songs measured so far lie, and is brought to its own
    // gain once measured, without waiting for a play.
    QSignalSpy changes(&player, &MediaPlayer::loudnessGainChanged);
    QVERIFY(player.open(fresh, MediaPlayer::Kind::Midi));
    QCOMPARE(player.loudnessGain(), std::min(1.f, player.loudnessMeter()->typicalGain(true)));
    QVERIFY(!player.loudnessKnown());
    QTRY_VERIFY_WITH_TIMEOUT(player.loudnessKnown(), kMeasureCapMs);
    QVERIFY(player.loudnessGain() < 0.5f);
    QVERIFY(changes.size() >= 2);

    // Opened again, it is known at once.
    QVERIFY(player.open(known, MediaPlayer::Kind::Midi));
    QVERIFY(player.loudnessKnown());
    QCOMPARE(player.loudnessGain(), knownGain);
}

QTEST_MAIN(TestLoudness)
#include "test_loudness.moc"
