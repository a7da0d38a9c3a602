// Sound really leaves the program: songs played through the real output to the sound server's
// default sink, whose monitor the test records with parecord.

#include "media/mediaplayer.h"
#include "support/midiwriter.h"
#include "support/sinkrecorder.h"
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
#include <functional>
#include <vector>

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

// Writes a mono 16-bit WAV at 44.1 kHz: `toneMs` of a 440 Hz tone at half scale, then
// `silenceMs` of silence. False on failure.
bool writeToneWav(const QString &path, int toneMs, int silenceMs, double hz = 440)
{
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file)
        return false;
    const size_t toneFrames = size_t(toneMs) * 441 / 10;
    std::vector<float> frames(toneFrames + size_t(silenceMs) * 441 / 10, 0.f);
    for (size_t i = 0; i < toneFrames; ++i)
        frames[i] = float(0.5 * std::sin(2 * M_PI * hz * double(i) / 44100));
    const bool written = sf_writef_float(file, frames.data(), sf_count_t(frames.size()))
                         == sf_count_t(frames.size());
    sf_close(file);
    return written;
}

constexpr float kSilent = 1e-3f; // -60 dBFS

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
                        QStringLiteral("sink_name=") + ours,
                        // Float, as the player writes: steps are measured on the samples as
                        // played, not on a 16-bit copy.
                        QStringLiteral("format=float32le")});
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

    // Starts recording our sink's monitor and waits until frames come.
    void startRecording(SinkRecorder &recorder, int latencyMs = 5)
    {
        QVERIFY(recorder.start(m_monitor, latencyMs));
        QTRY_VERIFY_WITH_TIMEOUT(recorder.frames() > 4410, 10000);
    }

    // Whatever stops the sound of a song that plays (a pause, a stop, Next, a seek into a
    // silent stretch) is heard at the sink within 50 ms of the command, though the output
    // keeps far more than that queued.
    void commandsAreHeardAtOnce_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("pause") << QStringLiteral("pause");
        QTest::newRow("stop") << QStringLiteral("stop");
        QTest::newRow("next") << QStringLiteral("next");
        QTest::newRow("seek") << QStringLiteral("seek");
    }

    void commandsAreHeardAtOnce()
    {
        if (!m_skipReason.isEmpty())
            QSKIP(qPrintable(m_skipReason));
        QFETCH(QString, command);
        const QString song = m_env->path(QStringLiteral("tone.wav"));
        const QString quiet = m_env->path(QStringLiteral("quiet.wav"));
        QVERIFY(writeToneWav(song, 4000, 4000));
        QVERIFY(writeToneWav(quiet, 0, 2000));

        SinkRecorder recorder;
        startRecording(recorder);
        if (QTest::currentTestFailed())
            return;
        MediaPlayer player;
        player.setOutput(MediaPlayer::OutputKind::Real);
        QVERIFY(player.open(song, MediaPlayer::Kind::Wave));
        player.play();
        QTRY_COMPARE_WITH_TIMEOUT(player.state(), MediaPlayer::State::Playing, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(recorder.soundFrom(0, 0.1f) >= 0, 5000);
        const int soundAt = recorder.soundFrom(0, 0.1f);
        QTRY_VERIFY_WITH_TIMEOUT(recorder.frames() > soundAt + 44100, 5000);

        const qint64 commandUs = SinkRecorder::nowUs();
        if (command == QLatin1String("pause"))
            player.pause();
        else if (command == QLatin1String("stop"))
            player.stop();
        else if (command == QLatin1String("seek"))
            player.seek(6000);
        else {
            player.close();
            QVERIFY(player.open(quiet, MediaPlayer::Kind::Wave));
            player.play();
        }
        QTest::qWait(300);
        recorder.stop();

        const int silentAt = recorder.silentFrom(soundAt, kSilent);
        QVERIFY2(silentAt < recorder.frames() - 4410, "the sound did not stop");
        const double latencyMs = double(recorder.frameTimeUs(silentAt) - commandUs) / 1000;
        QVERIFY2(latencyMs <= 50, qPrintable(QStringLiteral("silent %1 ms after the command")
                                                 .arg(latencyMs, 0, 'f', 1)));
        // And not long before it: the recording's clock is right (the sink mixes a few ms
        // ahead, and its monitor hands them on at once).
        QVERIFY2(latencyMs >= -20, qPrintable(QStringLiteral("silent %1 ms before the command")
                                                  .arg(-latencyMs, 0, 'f', 1)));
        qInfo("silent %.1f ms after the command", latencyMs);
    }

    // A pause keeps what the output had queued and Play plays on from there: of a tone of
    // 3 s paused twice, 3 s are heard, neither the queue (186 ms) dropped nor played twice.
    void pauseLosesNothing()
    {
        if (!m_skipReason.isEmpty())
            QSKIP(qPrintable(m_skipReason));
        const QString song = m_env->path(QStringLiteral("paused.wav"));
        QVERIFY(writeToneWav(song, 3000, 0));

        SinkRecorder recorder;
        startRecording(recorder);
        if (QTest::currentTestFailed())
            return;
        MediaPlayer player;
        player.setOutput(MediaPlayer::OutputKind::Real);
        QSignalSpy done(&player, &MediaPlayer::finished);
        const int from = recorder.frames();
        QVERIFY(player.open(song, MediaPlayer::Kind::Wave));
        player.play();
        for (int pause = 0; pause < 2; ++pause) {
            QTest::qWait(800);
            player.pause();
            QTest::qWait(300);
            player.play();
        }
        QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 10000);
        QTest::qWait(400);
        recorder.stop();

        // The tone's frames, counted in 1 ms windows that sound.
        int sounding = 0;
        for (int at = from; at + 44 <= recorder.frames(); at += 44)
            if (recorder.energy(at, at + 44) > 44 * 2 * 0.125 * 0.5)
                ++sounding;
        const double heardMs = sounding * 44 / 44.1;
        QVERIFY2(std::fabs(heardMs - 3000) <= 40,
                 qPrintable(QStringLiteral("%1 ms of the tone heard").arg(heardMs, 0, 'f', 1)));
    }

    // The first sound after the output opens is heard whole, from its first frame: a 10 ms
    // tone burst as the first thing a new player plays, and again after a stop has let the
    // output rest.
    // No command clicks where it is heard: on steady tones at half scale, the largest step from
    // one sample to the next around each command stays near the tones' own (0.031 at 440 Hz,
    // 0.047 at 660 Hz); and a pause is the one silent stretch between Pause and Play, the song
    // going on after it without a hole.
    void commandsDoNotClick()
    {
        if (!m_skipReason.isEmpty())
            QSKIP(qPrintable(m_skipReason));
        const QString first = m_env->path(QStringLiteral("steady440.wav"));
        const QString second = m_env->path(QStringLiteral("steady660.wav"));
        QVERIFY(writeToneWav(first, 8000, 0, 440));
        QVERIFY(writeToneWav(second, 2000, 0, 660));

        SinkRecorder recorder;
        startRecording(recorder);
        if (QTest::currentTestFailed())
            return;
        MediaPlayer player;
        player.setOutput(MediaPlayer::OutputKind::Real);
        QVERIFY(player.open(first, MediaPlayer::Kind::Wave));
        player.play();
        QTRY_VERIFY_WITH_TIMEOUT(recorder.soundFrom(0, 0.1f) >= 0, 5000);
        const int soundAt = recorder.soundFrom(0, 0.1f);
        QTRY_VERIFY_WITH_TIMEOUT(recorder.frames() > soundAt + 4410 * 3, 5000);

        struct Command {
            const char *name;
            std::function<void()> act;
            int thenMs; // the sound after it that is recorded
        };
        const std::vector<Command> commands{
            {"pause", [&] { player.pause(); }, 250},
            {"play", [&] { player.play(); }, 300},
            {"seek +5 s", [&] { player.seek(player.position() + 5000); }, 300},
            {"stop", [&] { player.stop(); }, 250},
            {"play", [&] { player.play(); }, 300},
            {"next", [&] {
                 player.close();
                 QVERIFY(player.open(second, MediaPlayer::Kind::Wave));
                 player.play();
             }, 300},
            {"stop", [&] { player.stop(); }, 250},
        };
        std::vector<qint64> at;
        for (const Command &command : commands) {
            at.push_back(SinkRecorder::nowUs());
            command.act();
            QTest::qWait(command.thenMs);
        }
        at.push_back(SinkRecorder::nowUs());
        recorder.stop();

        const float own = recorder.largestStep(soundAt + 441, recorder.frameAt(at[0]) - 441);
        QVERIFY2(own > 0.025f && own < 0.035f, qPrintable(QStringLiteral("the tone steps %1").arg(own)));
        QString steps;
        float largest = 0;
        for (size_t i = 0; i < commands.size(); ++i) {
            const float step = recorder.largestStep(recorder.frameAt(at[i]) - 441,
                                                    recorder.frameAt(at[i + 1]));
            largest = std::max(largest, step);
            steps += QStringLiteral(" %1 %2,").arg(QLatin1String(commands[i].name)).arg(step, 0, 'f', 3);
        }
        qInfo("largest step: the tone %.3f;%s", double(own), qPrintable(steps));
        QVERIFY2(largest <= 0.07f, qPrintable(steps));

        // Stretches of 1 ms blocks below -20 dBFS from the first sound to the seek: the pause.
        int stretches = 0;
        bool silent = false;
        for (int block = soundAt; block + 44 <= recorder.frameAt(at[2]); block += 44) {
            const bool quiet = recorder.energy(block, block + 44) < 44 * 2 * 0.01;
            if (quiet && !silent)
                ++stretches;
            silent = quiet;
        }
        QCOMPARE(stretches, 1);
    }

    // Commands that come faster than their fades are heard (a held key, a busy desktop) click
    // no more than one by one: pause, play, seek, another song, stop and play, over and over,
    // a few ms apart.
    void quickCommandsDoNotClick_data()
    {
        QTest::addColumn<int>("apartMs");
        QTest::newRow("2 ms apart") << 2;
        QTest::newRow("9 ms apart") << 9;
        QTest::newRow("15 ms apart") << 15;
    }

    void quickCommandsDoNotClick()
    {
        if (!m_skipReason.isEmpty())
            QSKIP(qPrintable(m_skipReason));
        QFETCH(int, apartMs);
        const QString first = m_env->path(QStringLiteral("steady440.wav"));
        const QString second = m_env->path(QStringLiteral("steady660.wav"));
        QVERIFY(writeToneWav(first, 8000, 0, 440));
        QVERIFY(writeToneWav(second, 8000, 0, 660));

        SinkRecorder recorder;
        startRecording(recorder);
        if (QTest::currentTestFailed())
            return;
        MediaPlayer player;
        player.setOutput(MediaPlayer::OutputKind::Real);
        QVERIFY(player.open(first, MediaPlayer::Kind::Wave));
        player.play();
        QTRY_VERIFY_WITH_TIMEOUT(recorder.soundFrom(0, 0.1f) >= 0, 5000);
        const int soundAt = recorder.soundFrom(0, 0.1f);
        QTRY_VERIFY_WITH_TIMEOUT(recorder.frames() > soundAt + 4410, 5000);
        for (int i = 0; i < 24; ++i) {
            switch (i % 6) {
            case 0: player.pause(); break;
            case 1: player.play(); break;
            case 2: player.seek(player.position() + 300); break;
            case 3:
                player.close();
                QVERIFY(player.open(i % 12 == 3 ? second : first, MediaPlayer::Kind::Wave));
                player.play();
                break;
            case 4: player.stop(); break;
            case 5: player.play(); break;
            }
            QTest::qWait(apartMs);
        }
        QTest::qWait(300);
        player.stop();
        QTest::qWait(50);
        recorder.stop();
        const float largest = recorder.largestStep(soundAt, recorder.frames());
        qInfo("largest step %.3f", double(largest));
        QVERIFY2(largest <= 0.07f, qPrintable(QString::number(largest)));
    }

    void firstSoundIsHeardWhole_data()
    {
        // The sink's latency, which the recorder sets: the lead of silence follows it.
        QTest::addColumn<int>("sinkLatencyMs");
        QTest::newRow("sink at 25 ms") << 25;
        QTest::newRow("sink at 10 ms") << 10;
    }

    void firstSoundIsHeardWhole()
    {
        if (!m_skipReason.isEmpty())
            QSKIP(qPrintable(m_skipReason));
        QFETCH(int, sinkLatencyMs);
        const QString burst = m_env->path(QStringLiteral("burst.wav"));
        QVERIFY(writeToneWav(burst, 10, 200, 1000));
        // Both channels of the mono burst: 441 frames of a sine at 0.5.
        const double expected = 2 * 441 * 0.25 / 2;

        // A recorder that leaves the sink at about the latency the player's stream asks for:
        // a null sink has that much mixed ahead when a stream starts, and never hears it.
        SinkRecorder recorder;
        startRecording(recorder, sinkLatencyMs);
        if (QTest::currentTestFailed())
            return;
        MediaPlayer player;
        player.setOutput(MediaPlayer::OutputKind::Real);
        QSignalSpy done(&player, &MediaPlayer::finished);
        for (int round = 0; round < 2; ++round) {
            const int from = recorder.frames();
            QVERIFY(player.open(burst, MediaPlayer::Kind::Wave));
            player.play();
            QTRY_COMPARE_WITH_TIMEOUT(done.count(), round + 1, 5000);
            QTest::qWait(400); // what is queued reaches the recording
            const double heard = recorder.energy(from, recorder.frames());
            QVERIFY2(heard > 0.95 * expected && heard < 1.05 * expected,
                     qPrintable(QStringLiteral("round %1: %2 of the burst's energy heard")
                                    .arg(round)
                                    .arg(heard / expected, 0, 'f', 3)));
            player.stop(); // the output rests
            QTest::qWait(50);
        }
        recorder.stop();
    }

    void soundReachesTheServer_data()
    {
        QTest::addColumn<MediaPlayer::Kind>("kind");
        QTest::addColumn<double>("soundMs"); // how long the song sounds
        QTest::newRow("MIDI") << MediaPlayer::Kind::Midi << 1000.0;
        QTest::newRow("MIDI format 2") << MediaPlayer::Kind::Midi << 2000.0;
        QTest::newRow("WAV") << MediaPlayer::Kind::Wave << 1000.0;
    }

    void soundReachesTheServer()
    {
        if (!m_skipReason.isEmpty())
            QSKIP(qPrintable(m_skipReason));
        QFETCH(MediaPlayer::Kind, kind);
        QFETCH(double, soundMs);

        QString song;
        if (QTest::currentDataTag() == QLatin1String("MIDI format 2")) {
            // Two sequences of one organ note of 1 s, the second after the first.
            MidiWriter midi(2, 480);
            for (int key : {60, 67}) {
                const int t = midi.addTrack();
                midi.programChange(t, 0, 0, 18);
                midi.controlChange(t, 0, 0, 91, 0);
                midi.note(t, 0, 960, 0, key, 110);
            }
            song = m_env->path(QStringLiteral("e2e2.mid"));
            QVERIFY(midi.save(song));
        } else if (kind == MediaPlayer::Kind::Midi) {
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
        qInfo("sound heard for %.0f ms", span);
        QVERIFY2(span >= soundMs - 100 && span <= soundMs + 700,
                 qPrintable(QStringLiteral("sound from %1 ms to %2 ms of the recording, peak %3")
                                .arg(heard.fromMs)
                                .arg(heard.toMs)
                                .arg(heard.peak)));
    }
};

QTEST_MAIN(TestMediaEndToEnd)
#include "test_media_e2e.moc"
