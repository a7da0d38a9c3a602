// The SoundFont a song plays on, heard: the listener's, the one beside the song, the system's
// when one cannot be read, and a change while a song plays. Rendered on the manual output and
// compared with the same note played by FluidSynth alone on each SoundFont.

#include "media/audiooutput.h"
#include "media/mediaplayer.h"
#include "media/soundfontlibrary.h"
#include "media/transport.h"
#include "support/mediasupport.h"
#include "support/midiwriter.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <fluidsynth.h>

#include <cmath>

namespace {

const QString kBigSoundFont = QStringLiteral("/usr/share/sounds/sf2/FluidR3_GM.sf2");

int framesAt(int ms) { return int(qint64(MediaPlayer::sampleRate()) * ms / 1000); }

double rms(const QVector<float> &lr, int from, int frames)
{
    double sum = 0;
    for (int i = 2 * from; i < 2 * (from + frames) && i < lr.size(); ++i)
        sum += double(lr[i]) * lr[i];
    return std::sqrt(sum / (2.0 * frames));
}

// A church organ note held on channel 0 from 0 to `ms`, dry, at 1 tick a millisecond.
MidiWriter organSong(int ms)
{
    MidiWriter song(0, 500);
    const int t = song.addTrack();
    song.programChange(t, 0, 0, 19);
    song.controlChange(t, 0, 0, 91, 0);
    song.controlChange(t, 0, 0, 93, 0);
    song.note(t, 0, quint32(ms), 0, 60, 100);
    return song;
}

// The organ note as FluidSynth alone plays it on `font`: `frames` frames, interleaved.
QVector<float> referenceOrgan(const QString &font, int frames)
{
    fluid_settings_t *settings = new_fluid_settings();
    fluid_settings_setnum(settings, "synth.sample-rate", MediaPlayer::sampleRate());
    fluid_synth_t *synth = new_fluid_synth(settings);
    QVector<float> lr(2 * frames);
    if (fluid_synth_sfload(synth, QFile::encodeName(font).constData(), 1) != FLUID_FAILED) {
        fluid_synth_program_change(synth, 0, 19);
        fluid_synth_cc(synth, 0, 91, 0);
        fluid_synth_cc(synth, 0, 93, 0);
        fluid_synth_noteon(synth, 0, 60, 100);
        fluid_synth_write_float(synth, frames, lr.data(), 0, 2, lr.data(), 1, 2);
    }
    delete_fluid_synth(synth);
    delete_fluid_settings(settings);
    return lr;
}

} // namespace

class TestSoundFonts : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<MediaPlayer> m_player;
    QString m_organ;
    QVector<float> m_small; // the organ on the small SoundFont, the tests' system default
    QVector<float> m_big;   // and on FluidR3

    QVector<float> pull(int frames)
    {
        QVector<float> out;
        while (out.size() / 2 < frames) {
            out += m_player->pullFrames(std::min(1024, frames - int(out.size() / 2)));
            QCoreApplication::processEvents();
        }
        return out;
    }

    // Which of the two SoundFonts the steady part of the note at `from` in `heard` sounds
    // like: 1 the small one, 2 FluidR3, 0 neither clearly.
    int soundsLike(const QVector<float> &heard, int from)
    {
        const int steady = framesAt(400);
        const double small = spectrumLikeness(heard, from, m_small, steady);
        const double big = spectrumLikeness(heard, from, m_big, steady);
        qDebug("like the small SoundFont %.3f, like FluidR3 %.3f", small, big);
        if (small > 0.95 && small > big + 0.05)
            return 1;
        if (big > 0.95 && big > small + 0.05)
            return 2;
        return 0;
    }

    void requireBigSoundFont()
    {
        if (!QFileInfo(kBigSoundFont).isFile())
            QSKIP("FluidR3_GM.sf2 (fluid-soundfont-gm) is not installed");
    }

private slots:
    void initTestCase()
    {
        m_env = std::make_unique<TestEnvironment>();
        m_organ = m_env->path(QStringLiteral("organ.mid"));
        QVERIFY(organSong(4000).save(m_organ));
        m_small = referenceOrgan(TestEnvironment::smallSoundFont(), framesAt(1000));
        m_big = referenceOrgan(kBigSoundFont, framesAt(1000));
    }

    void init() { m_player = std::make_unique<MediaPlayer>(); }
    void cleanup()
    {
        m_player.reset();
        MediaPlayer::setSoundFontPath(TestEnvironment::smallSoundFont());
        QTRY_COMPARE(OutputThread::running(), 0);
    }

    // The two SoundFonts sound apart: the checks below can tell which one plays.
    void theTwoSoundFontsDiffer()
    {
        requireBigSoundFont();
        QCOMPARE(soundsLike(m_small, framesAt(400)), 1);
        QCOMPARE(soundsLike(m_big, framesAt(400)), 2);
    }

    void playsOnTheSystemsByDefault()
    {
        requireBigSoundFont();
        QVERIFY(m_player->open(m_organ, MediaPlayer::Kind::Midi));
        m_player->play();
        QCOMPARE(soundsLike(pull(framesAt(600)), framesAt(400)), 1);
        QCOMPARE(m_player->songSoundFont(), TestEnvironment::smallSoundFont());
    }

    void playsOnTheChosenOne()
    {
        requireBigSoundFont();
        m_player->setSoundFont(kBigSoundFont);
        QVERIFY(m_player->open(m_organ, MediaPlayer::Kind::Midi));
        m_player->play();
        QCOMPARE(soundsLike(pull(framesAt(600)), framesAt(400)), 2);
    }

    // organ.sf2 beside organ.mid plays it, whatever is chosen; the next song, with none
    // beside it, plays on the chosen one again.
    void theOneBesideTheSongComesFirst()
    {
        requireBigSoundFont();
        const QString folder = m_env->path(QStringLiteral("own"));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QFile::copy(m_organ, folder + QStringLiteral("/organ.mid")));
        QVERIFY(QFile::link(TestEnvironment::smallSoundFont(), folder + QStringLiteral("/organ.sf2")));
        m_player->setSoundFont(kBigSoundFont);
        QVERIFY(m_player->open(folder + QStringLiteral("/organ.mid"), MediaPlayer::Kind::Midi));
        m_player->play();
        QCOMPARE(soundsLike(pull(framesAt(600)), framesAt(400)), 1);

        QVERIFY(m_player->open(m_organ, MediaPlayer::Kind::Midi));
        m_player->play();
        QCOMPARE(soundsLike(pull(framesAt(600)), framesAt(400)), 2);
    }

    // A change while the song plays: it goes on at its place, the held note struck again on
    // the new SoundFont, and back.
    void aChangeGoesOnAtThePlace()
    {
        requireBigSoundFont();
        QVERIFY(m_player->open(m_organ, MediaPlayer::Kind::Midi));
        m_player->play();
        pull(framesAt(1000));
        m_player->setSoundFont(kBigSoundFont);
        QCOMPARE(m_player->state(), MediaPlayer::State::Playing);
        QVERIFY(std::abs(m_player->position() - 1000) <= 30);
        QVector<float> heard = pull(framesAt(600));
        QVERIFY(rms(heard, kFadeFrames, framesAt(100)) > 1e-3); // the note, struck again
        QCOMPARE(soundsLike(heard, framesAt(400)), 2);
        QVERIFY(std::abs(m_player->position() - 1600) <= 30);

        m_player->setSoundFont(QString());
        heard = pull(framesAt(600));
        QCOMPARE(soundsLike(heard, framesAt(400)), 1);
        QVERIFY(std::abs(m_player->position() - 2200) <= 30);
    }

    // On a real output's thread the new SoundFont loads in the background: the song plays on
    // the old one meanwhile, and goes on on the new one once it is in.
    void aChangeLoadsInTheBackground()
    {
        requireBigSoundFont();
        std::atomic<OutputFeed *> feed{nullptr};
        m_player->setOutputFactory([&feed] { return std::make_shared<HandOutput>(feed); });
        QVERIFY(m_player->open(m_organ, MediaPlayer::Kind::Midi));
        m_player->play();
        QTRY_COMPARE_WITH_TIMEOUT(m_player->state(), MediaPlayer::State::Playing, 5000);
        QTRY_VERIFY(feed.load());
        const auto take = [&](int frames) {
            QVector<float> lr(2 * frames);
            for (int at = 0; at < frames; at += 1024)
                feed.load()->render(lr.data() + 2 * at, lr.data() + 2 * at + 1, 2,
                                    std::min(1024, frames - at));
            return lr;
        };
        take(framesAt(500));
        m_player->setSoundFont(kBigSoundFont);
        QCOMPARE(m_player->songSoundFont(), TestEnvironment::smallSoundFont()); // not yet
        QCOMPARE(soundsLike(take(framesAt(500)), framesAt(50)), 1);
        QTRY_COMPARE_WITH_TIMEOUT(m_player->songSoundFont(), kBigSoundFont, 10000);
        QCOMPARE(soundsLike(take(framesAt(600)), framesAt(400)), 2);
        QCOMPARE(m_player->state(), MediaPlayer::State::Playing);
    }

    // A SoundFont that cannot be read is said once, by name, and the song plays on the next
    // one down: the system's after the chosen one, the chosen one after the one beside it.
    void aBadOneFallsToTheNext_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("beside");
        for (bool beside : {false, true}) {
            for (const char *kind : {"missing", "empty", "garbage", "cut short", "a folder"}) {
                if (beside && QByteArray(kind) == "missing")
                    continue; // nothing beside then
                if (beside && QByteArray(kind) == "a folder")
                    continue; // a folder is never one beside a song
                QTest::newRow(qPrintable(QString::fromLatin1(kind) + (beside ? " beside" : " chosen")))
                    << QString::fromLatin1(kind) << beside;
            }
        }
    }

    void aBadOneFallsToTheNext()
    {
        QFETCH(QString, kind);
        QFETCH(bool, beside);
        const QString folder =
            m_env->path(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
        QVERIFY(QDir().mkpath(folder));
        const QString song = folder + QStringLiteral("/organ.mid");
        QVERIFY(QFile::copy(m_organ, song));
        const QString bad = folder + (beside ? QStringLiteral("/organ.sf2") : QStringLiteral("/fonts/bad.sf2"));
        if (kind == "empty")
            QVERIFY(writeFile(bad, QByteArray()));
        else if (kind == "garbage")
            QVERIFY(writeFile(bad, QByteArray("RIFF\x10\0\0\0sfbkLIST", 16) + QByteArray(5000, '\x7f')));
        else if (kind == "cut short")
            QVERIFY(writeFile(bad, readFile(TestEnvironment::smallSoundFont()).left(300000)));
        else if (kind == "a folder")
            QVERIFY(QDir().mkpath(bad));
        const QString next = beside ? kBigSoundFont : TestEnvironment::smallSoundFont();
        if (beside) {
            requireBigSoundFont();
            m_player->setSoundFont(kBigSoundFont);
        } else {
            m_player->setSoundFont(bad);
        }
        QSignalSpy failed(m_player.get(), &MediaPlayer::soundFontFailed);
        QVERIFY(m_player->open(song, MediaPlayer::Kind::Midi));
        m_player->play();
        QCOMPARE(m_player->state(), MediaPlayer::State::Playing);
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().toString(), bad);
        QCOMPARE(m_player->songSoundFont(), next);
        if (QFileInfo(kBigSoundFont).isFile())
            QCOMPARE(soundsLike(pull(framesAt(600)), framesAt(400)), beside ? 2 : 1);

        // Said once: the next song on it is not told about again ...
        QVERIFY(m_player->open(song, MediaPlayer::Kind::Midi));
        m_player->play();
        QCOMPARE(m_player->state(), MediaPlayer::State::Playing);
        QCOMPARE(failed.size(), 1);
        // ... until it is chosen again: it is read anew, and said again.
        if (!beside) {
            m_player->setSoundFont(bad);
            QCOMPARE(failed.size(), 2);
            QCOMPARE(m_player->state(), MediaPlayer::State::Playing);
        }
    }

    // Each file is one host, under whatever name; of those nothing keeps, the two asked for
    // last stay loaded, and one that failed goes (it is read anew when asked for again).
    void theLibraryKeepsEachFileOnce()
    {
        SoundFontLibrary fonts;
        const QString small = TestEnvironment::smallSoundFont();
        const QString link = m_env->path(QStringLiteral("library/link.sf2"));
        QVERIFY(QDir().mkpath(QFileInfo(link).absolutePath()));
        QVERIFY(QFile::link(small, link));
        SoundFontHost &kept = fonts.host(small);
        QCOMPARE(&fonts.host(link), &kept);
        QCOMPARE(fonts.find(link), &kept);
        kept.load(true);
        QCOMPARE(kept.state(), SoundFontHost::Ready);

        QStringList copies;
        for (const char *name : {"a.sf2", "b.sf2", "c.sf2"}) {
            copies << m_env->path(QStringLiteral("library/") + QLatin1String(name));
            QVERIFY(QFile::copy(small, copies.last()));
            fonts.host(copies.last()).load(true);
            QCOMPARE(fonts.host(copies.last()).state(), SoundFontHost::Ready);
        }
        const QString bad = m_env->path(QStringLiteral("library/bad.sf2"));
        QVERIFY(writeFile(bad, "no SoundFont"));
        fonts.host(bad).load(true);
        QCOMPARE(fonts.host(bad).state(), SoundFontHost::Failed);
        fonts.host(copies[0]); // asked for again: now the last but the failed one

        fonts.trim([&](const SoundFontHost *host) { return host == &kept; });
        QCOMPARE(fonts.find(small), &kept);
        QVERIFY(fonts.find(copies[0]));
        QVERIFY(!fonts.find(copies[1]));
        QVERIFY(fonts.find(copies[2]));
        QVERIFY(!fonts.find(bad));
        QCOMPARE(fonts.count(), 3);
    }

    // With no SoundFont at all, a MIDI song does not open and says why; a WAV file still plays.
    void noSoundFontAtAll()
    {
        MediaPlayer::setSoundFontPath(m_env->path(QStringLiteral("nowhere/default-GM.sf2")));
        m_player = std::make_unique<MediaPlayer>();
        QSignalSpy failed(m_player.get(), &MediaPlayer::soundFontFailed);
        QVERIFY(!m_player->open(m_organ, MediaPlayer::Kind::Midi));
        QCOMPARE(m_player->state(), MediaPlayer::State::Closed);
        QVERIFY(m_player->lacksSoundFont());
        QCOMPARE(failed.size(), 0); // nothing to name

        const QString wav = m_env->path(QStringLiteral("tone.wav"));
        QVERIFY(writeWav(wav, 300));
        QVERIFY(m_player->open(wav, MediaPlayer::Kind::Wave));
        QVERIFY(!m_player->lacksSoundFont());

        // The only one there is cannot be read: said, and none is left.
        const QString bad = m_env->path(QStringLiteral("broken.sf2"));
        QVERIFY(writeFile(bad, "not a SoundFont"));
        m_player->setSoundFont(bad);
        QVERIFY(!m_player->open(m_organ, MediaPlayer::Kind::Midi));
        QVERIFY(m_player->lacksSoundFont());
        QCOMPARE(failed.size(), 1);
    }
};

QTEST_MAIN(TestSoundFonts)
#include "test_soundfonts.moc"
