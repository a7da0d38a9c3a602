// The sequencer on the manual output: MIDI songs are rendered into memory as fast as the
// synthesizer goes, so minutes of music are checked in moments and sound is compared as sound.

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

class TestSequencer : public QObject, public MediaFixture
{
    Q_OBJECT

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
};

QTEST_MAIN(TestSequencer)
#include "test_sequencer.moc"
