// The WAV device on the manual output: files are rendered into memory sample for sample.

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

using namespace mediatest;

class TestWave : public QObject, public MediaFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { m_env = std::make_unique<TestEnvironment>(); }
    void init() { m_player = std::make_unique<MediaPlayer>(); }
    void cleanup() { m_player.reset(); }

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
};

QTEST_MAIN(TestWave)
#include "test_wave.moc"
