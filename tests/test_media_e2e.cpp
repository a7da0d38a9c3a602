// Sound really leaves the program: songs played through the real output to the sound server's
// default sink, whose monitor the test records with parecord.

#include "platform/media/mediacontrol.h"
#include "support/midiwriter.h"
#include "support/testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <cmath>

#include <sndfile.h>

namespace {

// Runs a short command; its standard output, or a null string when it fails.
QString run(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(3000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return {};
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

// The span of a recording in which something sounds, in ms, found in 10 ms windows above
// -54 dB; -1 when nothing does.
struct Heard {
    double fromMs = -1;
    double toMs = -1;
    double peak = 0;
};

Heard listen(const QString &path)
{
    Heard heard;
    SF_INFO info{};
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return heard;
    const int window = info.samplerate / 100;
    std::vector<float> block(size_t(window) * size_t(info.channels));
    for (qint64 n = 0;; ++n) {
        const sf_count_t got = sf_readf_float(file, block.data(), window);
        if (got <= 0)
            break;
        double sum = 0;
        for (sf_count_t i = 0; i < got * info.channels; ++i) {
            sum += double(block[size_t(i)]) * block[size_t(i)];
            heard.peak = std::max(heard.peak, double(std::fabs(block[size_t(i)])));
        }
        if (std::sqrt(sum / double(got * info.channels)) > 2e-3) {
            if (heard.fromMs < 0)
                heard.fromMs = n * 10.0;
            heard.toMs = (n + 1) * 10.0;
        }
    }
    sf_close(file);
    return heard;
}

} // namespace

class TestMediaEndToEnd : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnvironment> m_env;
    QString m_monitor;
    QString m_skipReason;
    QString m_module; // the index of our null sink's module

private slots:
    void initTestCase()
    {
        // The sound server is found through the user's configuration folder, which the test
        // environment replaces: pin the server (and its cookie) for this process and its
        // children before that happens.
        const QString info = run(QStringLiteral("pactl"), {QStringLiteral("info")});
        const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME",
                                                        QDir::homePath() + QStringLiteral("/.config"));
        m_env = std::make_unique<TestEnvironment>();
        if (info.isNull()) {
            m_skipReason = QStringLiteral("no PulseAudio server answers `pactl info`");
            return;
        }
        for (const QString &line : info.split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("Server String: ")) && qEnvironmentVariableIsEmpty("PULSE_SERVER"))
                qputenv("PULSE_SERVER", line.mid(15).trimmed().toLocal8Bit());
        }
        const QString cookie = configHome + QStringLiteral("/pulse/cookie");
        if (QFileInfo::exists(cookie) && qEnvironmentVariableIsEmpty("PULSE_COOKIE"))
            qputenv("PULSE_COOKIE", QFile::encodeName(cookie));
        // A null sink of our own, so that nothing else that plays on the server (another test
        // run, say) is recorded with our songs; new streams of this process go to it.
        const QString ours = QStringLiteral("lyrette_e2e_%1").arg(QCoreApplication::applicationPid());
        m_module = run(QStringLiteral("pactl"),
                       {QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                        QStringLiteral("sink_name=") + ours});
        QString sink = ours;
        if (m_module.isEmpty())
            sink = run(QStringLiteral("pactl"), {QStringLiteral("get-default-sink")});
        else
            qputenv("PULSE_SINK", ours.toLocal8Bit());
        if (sink.isEmpty())
            m_skipReason = QStringLiteral("the PulseAudio server has no sink");
        else
            m_monitor = sink + QStringLiteral(".monitor");
    }

    // True once a recording stream reads from our monitor.
    bool recorderListens() const
    {
        QString index;
        const QString sources = run(QStringLiteral("pactl"), {QStringLiteral("list"),
                                                             QStringLiteral("short"),
                                                             QStringLiteral("sources")});
        for (const QString &line : sources.split(QLatin1Char('\n'))) {
            const QStringList fields = line.split(QLatin1Char('\t'));
            if (fields.size() > 1 && fields[1] == m_monitor)
                index = fields[0];
        }
        const QString outputs = run(QStringLiteral("pactl"), {QStringLiteral("list"),
                                                             QStringLiteral("short"),
                                                             QStringLiteral("source-outputs")});
        for (const QString &line : outputs.split(QLatin1Char('\n'))) {
            const QStringList fields = line.split(QLatin1Char('\t'));
            if (!index.isEmpty() && fields.size() > 1 && fields[1] == index)
                return true;
        }
        return false;
    }

    void cleanupTestCase()
    {
        if (!m_module.isEmpty())
            run(QStringLiteral("pactl"), {QStringLiteral("unload-module"), m_module});
    }

    void soundReachesTheServer_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<double>("soundMs"); // how long the song sounds
        QTest::newRow("MIDI") << QStringLiteral("sequencer") << 1000.0;
        QTest::newRow("WAV") << QStringLiteral("waveaudio") << 1000.0;
    }

    void soundReachesTheServer()
    {
        if (!m_skipReason.isEmpty())
            QSKIP(qPrintable(m_skipReason));
        QFETCH(QString, device);
        QFETCH(double, soundMs);

        QString song;
        if (device == QLatin1String("sequencer")) {
            // Eight organ notes of 125 ms: one second of sound that stops with the last note.
            MidiWriter midi(0, 480);
            const int t = midi.addTrack();
            midi.programChange(t, 0, 0, 18);
            midi.controlChange(t, 0, 0, 91, 0);
            for (int i = 0; i < 8; ++i)
                midi.note(t, quint32(i * 120), 110, 0, 60 + i, 110);
            song = m_env->path(QStringLiteral("e2e.mid"));
            QVERIFY(midi.save(song));
        } else {
            // One second of a 440 Hz tone at half scale, mono, at a rate the output resamples.
            song = m_env->path(QStringLiteral("e2e.wav"));
            SF_INFO info{};
            info.samplerate = 22050;
            info.channels = 1;
            info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
            SNDFILE *file = sf_open(QFile::encodeName(song).constData(), SFM_WRITE, &info);
            QVERIFY(file);
            std::vector<float> tone(22050);
            for (size_t i = 0; i < tone.size(); ++i)
                tone[i] = float(0.5 * std::sin(2 * M_PI * 440 * double(i) / 22050));
            sf_writef_float(file, tone.data(), sf_count_t(tone.size()));
            sf_close(file);
        }

        const QString recording = m_env->path(QStringLiteral("recording-%1.wav").arg(device));
        QProcess recorder;
        recorder.start(QStringLiteral("parecord"),
                       {QStringLiteral("--device=") + m_monitor, QStringLiteral("--file-format=wav"),
                        QStringLiteral("--rate=44100"), QStringLiteral("--channels=2"),
                        // A recorder of low latency keeps the sink from working in long blocks.
                        QStringLiteral("--latency-msec=20"), recording});
        QVERIFY2(recorder.waitForStarted(3000), qPrintable(recorder.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(recorderListens(), 10000);

        MediaControl mmc;
        mmc.setOutput(MediaControl::Output::Real);
        QSignalSpy done(&mmc, &MediaControl::Done);
        mmc.setFileName(song);
        mmc.setDeviceType(device);
        mmc.setCommand(QStringLiteral("open"));
        QVERIFY(mmc.Mode() == MediaControl::ModeStopped || mmc.Mode() == MediaControl::ModeOpen);
        mmc.setCommand(QStringLiteral("play"));
        QTRY_COMPARE_WITH_TIMEOUT(mmc.Mode(), int(MediaControl::ModePlaying), 5000);
        qint64 last = 0;
        bool positionsOk = true;
        QElapsedTimer playing;
        playing.start();
        while (mmc.Mode() == MediaControl::ModePlaying && playing.elapsed() < 5000) {
            QTest::qWait(20);
            positionsOk = positionsOk && mmc.Position() >= last && mmc.Position() <= mmc.Length();
            last = mmc.Position();
        }
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 5000);
        QVERIFY(positionsOk);
        QVERIFY(last > 0);
        QCOMPARE(done.first().first().toInt(), 1);
        QCOMPARE(mmc.Position(), mmc.Length());
        QTest::qWait(300); // what is still in the server's buffers reaches the recording
        mmc.setCommand(QStringLiteral("close"));

        recorder.terminate();
        QVERIFY(recorder.waitForFinished(3000));
        const Heard heard = listen(recording);
        QVERIFY2(heard.fromMs >= 0, "the recording is silent");
        const double span = heard.toMs - heard.fromMs;
        QVERIFY2(span >= soundMs - 100 && span <= soundMs + 700,
                 qPrintable(QStringLiteral("sound from %1 ms to %2 ms of the recording, peak %3")
                                .arg(heard.fromMs)
                                .arg(heard.toMs)
                                .arg(heard.peak)));
    }
};

QTEST_MAIN(TestMediaEndToEnd)
#include "test_media_e2e.moc"
