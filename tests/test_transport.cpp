// The player's commands on the manual output: play, pause, stop, seek, close and the state
// and place they leave, rendered into memory and checked as sound.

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

class TestTransport : public QObject, public MediaFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { m_env = std::make_unique<TestEnvironment>(); }
    void init() { m_player = std::make_unique<MediaPlayer>(); }
    void cleanup() { m_player.reset(); }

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
};

QTEST_MAIN(TestTransport)
#include "test_transport.moc"
