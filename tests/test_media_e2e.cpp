// Sound really leaves the program: songs played through the real output to the sound server's
// default sink, whose monitor the test records with parecord.

#include "platform/media/mediaplayer.h"
#include "support/midiwriter.h"
#include "support/testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include <signal.h>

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

// Our null sinks are named with the process's id, so that a run that died before it could
// unload its sink (killed, crashed) leaves one that the next run recognises and unloads.
const QString kSinkPrefix = QStringLiteral("lyrette_e2e_");

bool processAlive(qint64 pid)
{
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

// Unloads the null sinks of runs of this test that are gone.
void unloadLeftoverSinks()
{
    const QString modules = run(QStringLiteral("pactl"), {QStringLiteral("list"),
                                                         QStringLiteral("short"),
                                                         QStringLiteral("modules")});
    const QRegularExpression ours(QStringLiteral("\\bsink_name=") + kSinkPrefix
                                  + QStringLiteral("(\\d+)\\b"));
    for (const QString &line : modules.split(QLatin1Char('\n'))) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() < 3 || fields[1] != QLatin1String("module-null-sink"))
            continue;
        const QRegularExpressionMatch match = ours.match(fields[2]);
        if (!match.hasMatch())
            continue;
        const qint64 pid = match.captured(1).toLongLong();
        if (pid == QCoreApplication::applicationPid() || !processAlive(pid))
            run(QStringLiteral("pactl"), {QStringLiteral("unload-module"), fields[0]});
    }
}

// The module of our own sink while it is loaded; unloaded by whichever way the run ends
// first: the end of the test case, or exit() (a failure that ends the program early).
QString g_module;

void unloadOurSink()
{
    if (g_module.isEmpty())
        return;
    run(QStringLiteral("pactl"), {QStringLiteral("unload-module"), g_module});
    g_module.clear();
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
        unloadLeftoverSinks();
        const QString ours = kSinkPrefix + QString::number(QCoreApplication::applicationPid());
        g_module = run(QStringLiteral("pactl"),
                       {QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                        QStringLiteral("sink_name=") + ours});
        if (!g_module.isEmpty())
            std::atexit(unloadOurSink);
        QString sink = ours;
        if (g_module.isEmpty())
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

    void cleanupTestCase() { unloadOurSink(); }

    void soundReachesTheServer_data()
    {
        QTest::addColumn<MediaPlayer::Kind>("kind");
        QTest::addColumn<double>("soundMs"); // how long the song sounds
        QTest::newRow("MIDI") << MediaPlayer::Kind::Midi << 1000.0;
        QTest::newRow("WAV") << MediaPlayer::Kind::Wave << 1000.0;
    }

    void soundReachesTheServer()
    {
        if (!m_skipReason.isEmpty())
            QSKIP(qPrintable(m_skipReason));
        QFETCH(MediaPlayer::Kind, kind);
        QFETCH(double, soundMs);

        QString song;
        if (kind == MediaPlayer::Kind::Midi) {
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

        const QString recording = m_env->path(QStringLiteral("recording-%1.wav").arg(QTest::currentDataTag()));
        QProcess recorder;
        recorder.start(QStringLiteral("parecord"),
                       {QStringLiteral("--device=") + m_monitor, QStringLiteral("--file-format=wav"),
                        QStringLiteral("--rate=44100"), QStringLiteral("--channels=2"),
                        // A recorder of low latency keeps the sink from working in long blocks.
                        QStringLiteral("--latency-msec=20"), recording});
        QVERIFY2(recorder.waitForStarted(3000), qPrintable(recorder.errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(recorderListens(), 10000);

        MediaPlayer player;
        player.setOutput(MediaPlayer::OutputKind::Real);
        QSignalSpy done(&player, &MediaPlayer::finished);
        QVERIFY(player.open(song, kind));
        QVERIFY(player.state() == MediaPlayer::State::Stopped
                || player.state() == MediaPlayer::State::Loading);
        player.play();
        QTRY_COMPARE_WITH_TIMEOUT(player.state(), MediaPlayer::State::Playing, 5000);
        qint64 last = 0;
        bool positionsOk = true;
        QElapsedTimer playing;
        playing.start();
        while (player.state() == MediaPlayer::State::Playing && playing.elapsed() < 5000) {
            QTest::qWait(20);
            positionsOk = positionsOk && player.position() >= last && player.position() <= player.length();
            last = player.position();
        }
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 5000);
        QVERIFY(positionsOk);
        QVERIFY(last > 0);
        QCOMPARE(player.position(), player.length());
        QTest::qWait(300); // what is still in the server's buffers reaches the recording
        player.close();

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
