// The sound path begun before the window: what a start plays first, the song sounding before
// there is a player, and the player taking it over without loading or connecting again.

#include "app/firstsong.h"
#include "app/startlock.h"
#include "media/earlystart.h"
#include "media/mediaplayer.h"
#include "media/samplereaders.h"
#include "media/soundfonthost.h"
#include "media/soundfontlibrary.h"
#include "media/soundfontsubset.h"
#include "playback/playbackcontroller.h"
#include "playlist/modplaylist.h"
#include "playlist/playlistmodel.h"
#include "support/mediasupport.h"
#include "support/midiwriter.h"
#include "support/testsupport.h"
#include "support/windowfixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// What the early start's outputs did, told to a test that waits for it on its own thread (the
// window's events must not run meanwhile): outputs made and frames of a song played.
struct OutputCounts {
    std::atomic<int> made{0};
    std::atomic<int> played{0};
    std::mutex lock;
    std::condition_variable changed;

    void add(std::atomic<int> &count, int n)
    {
        count += n;
        { std::lock_guard<std::mutex> held(lock); }
        changed.notify_all();
    }
    // Blocks until `count` is above `above`, at most `limit`; true when it is.
    bool waitAbove(const std::atomic<int> &count, int above, std::chrono::milliseconds limit)
    {
        std::unique_lock<std::mutex> held(lock);
        return changed.wait_for(held, limit, [&] { return count > above; });
    }
};

// Sound that goes nowhere and tells `counts` of every period of a song it plays.
class CountingOutput : public NowhereOutput
{
public:
    explicit CountingOutput(OutputCounts &counts) : m_counts(counts) {}

protected:
    void periodPlayed(int frames) override { m_counts.add(m_counts.played, frames); }

private:
    OutputCounts &m_counts;
};

} // namespace


class TestEarlyStart : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnvironment> m_env;
    QString m_song;
    QString m_other;
    OutputCounts m_counts;
    std::atomic<int> &m_made = m_counts.made;     // outputs made
    std::atomic<int> &m_played = m_counts.played; // frames of a song that reached an output

    std::shared_ptr<Output> makeOutput()
    {
        m_counts.add(m_made, 1);
        return std::make_shared<CountingOutput>(m_counts);
    }

    std::unique_ptr<EarlyStart> begin(const QString &song, bool early)
    {
        return EarlyStart::begin([song, early] { return EarlyStart::FirstSong{song, early}; },
                                 [this] { return makeOutput(); });
    }

    // The early thread has asked for its output, at once after it knew its song (polled
    // closely: the SoundFont must still be loading when it comes).
    bool madeOutput()
    {
        m_counts.waitAbove(m_made, 0, std::chrono::seconds(5));
        return m_made == 1;
    }

    // A note of `program` on a fresh synthesizer of `host`, 4096 frames of the left channel.
    static QVector<float> render(SoundFontHost &host, int program, int bank = 0)
    {
        fluid_synth_t *synth = host.newSynth();
        if (!synth)
            return {};
        QVector<float> left(4096), right(4096);
        // A drum kit plays on the drum channel, a snare.
        const int channel = bank == 128 ? 9 : 0;
        fluid_synth_program_change(synth, channel, program);
        fluid_synth_noteon(synth, channel, bank == 128 ? 38 : 60, 100);
        fluid_synth_write_float(synth, 4096, left.data(), 0, 1, right.data(), 0, 1);
        host.deleteSynth(synth);
        return left;
    }

    // The loader thread has the samples of `programs` in.
    static bool waitForPresets(SoundFontHost &host, const QVector<MidiProgram> &programs)
    {
        QSignalSpy done(&host, &SoundFontHost::finished);
        for (int i = 0; i < 100 && !host.presets(programs); ++i)
            done.wait(100);
        return host.presets(programs);
    }

    QString entry(const QString &name) const
    {
        return FormatEntry(QDir::toNativeSeparators(m_env->path(QString())), name);
    }

private slots:
    void initTestCase()
    {
        m_env = std::make_unique<TestEnvironment>();
        MidiWriter song(0, 480);
        const int t = song.addTrack();
        song.programChange(t, 0, 0, 40);
        song.note(t, 0, 480 * 16, 0, 60);
        m_song = m_env->path(QStringLiteral("song.mid"));
        m_other = m_env->path(QStringLiteral("other.mid"));
        QVERIFY(song.save(m_song));
        QVERIFY(song.save(m_other));
    }

    void init()
    {
        m_made = 0;
        m_played = 0;
        // The player takes the early output over only when it plays to a real one.
        MediaPlayer::setDefaultOutput(MediaPlayer::OutputKind::Real);
    }

    void cleanup() { MediaPlayer::setDefaultOutput(MediaPlayer::OutputKind::Manual); }

    // The resume file's place is the one the window finds with its application name.
    void resumePathWithoutApplicationName()
    {
        const QString name = QCoreApplication::applicationName();
        QCoreApplication::setApplicationName(QStringLiteral("Lyrette"));
        const QString expected = QDir::toNativeSeparators(
            QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)
            + QStringLiteral("/LyrtRes.dat"));
        QCoreApplication::setApplicationName(name);
        QCOMPARE(EarlyResumePath(), expected);
    }

    void firstSong_data()
    {
        QTest::addColumn<QStringList>("resume"); // the file's lines; none: no file
        QTest::addColumn<bool>("givenFile");     // the command line names song.mid
        QTest::addColumn<bool>("givenFolder");   // the command line names a folder
        QTest::addColumn<QString>("path");       // a name in the scratch folder, or ""
        QTest::addColumn<bool>("early");

        const QStringList header{"[Index]0", "[Continuous]0", "[Random]0"};
        const QStringList three{entry("a.mid"), entry("b.mid"), entry("c.mid")};
        const auto indexed = [&](const QString &index, const QStringList &entries) {
            return QStringList{"[Index]" + index, "[Continuous]1", "[Random]0"} + entries;
        };
        QTest::newRow("no file, nothing given") << QStringList() << false << false << "" << false;
        QTest::newRow("first selected") << indexed("0", three) << false << false << "a.mid" << true;
        QTest::newRow("third selected: it plays, not at once")
            << indexed("2", three) << false << false << "c.mid" << false;
        QTest::newRow("index beyond the list") << indexed("3", three) << false << false << "a.mid"
                                               << true;
        QTest::newRow("nothing selected") << indexed("-1", three) << false << false << "a.mid"
                                          << true;
        QTest::newRow("index not a number") << indexed("x", three) << false << false << "a.mid"
                                            << true;
        QTest::newRow("blank lines and leading blanks")
            << indexed("1", {"", "  " + entry("a.mid"), "   ", entry("b.mid")}) << false << false
            << "b.mid" << false;
        QTest::newRow("invalid line before the stored entry")
            << indexed("2", {entry("a.mid"), "not an entry", entry("c.mid")}) << false << false
            << "a.mid" << true;
        QTest::newRow("first line invalid") << indexed("0", {"not an entry", entry("a.mid")})
                                            << false << false << "" << false;
        QTest::newRow("header only") << header << false << false << "" << false;
        QTest::newRow("short header") << QStringList{"[Index]0", entry("a.mid")} << false << false
                                      << "" << false;
        QTest::newRow("file given, no resume file")
            << QStringList() << true << false << "song.mid" << true;
        QTest::newRow("file given after a resumed list")
            << indexed("0", three) << true << false << "song.mid" << false;
        QTest::newRow("folder given after a resumed list")
            << indexed("0", three) << false << true << "a.mid" << false;
    }

    void firstSong()
    {
        QFETCH(QStringList, resume);
        QFETCH(bool, givenFile);
        QFETCH(bool, givenFolder);
        QFETCH(QString, path);
        QFETCH(bool, early);
        const QString file = m_env->path(QStringLiteral("LyrtRes.dat"));
        QFile::remove(file);
        if (!resume.isEmpty())
            QVERIFY(writeFile(file, crlf(resume)));
        QStringList given;
        if (givenFile)
            given << m_song;
        if (givenFolder)
            given << m_env->path(QString());
        const EarlyStart::FirstSong song = FindFirstSong(file, given);
        QCOMPARE(song.path, path.isEmpty() ? QString() : QDir::toNativeSeparators(m_env->path(path)));
        QCOMPARE(song.early, early);
    }

    // The running start holds the lock; a later start sees it, and it goes with its holder.
    void startLockSeenWhileHeld()
    {
        QVERIFY(!StartLock::HeldElsewhere());
        {
            StartLock lock;
            QVERIFY(lock.held());
            QVERIFY(StartLock::HeldElsewhere());
            StartLock second;
            QVERIFY(!second.held()); // one holder at a time
        }
        QVERIFY(!StartLock::HeldElsewhere());
    }

    // A stored entry far down a long list is found without the window's reader.
    void storedEntryOfALongList()
    {
        QStringList lines{"[Index]29999", "[Continuous]0", "[Random]0"};
        for (int i = 0; i < 30000; ++i)
            lines << entry(QStringLiteral("song%1.mid").arg(i));
        const QString file = m_env->path(QStringLiteral("long.dat"));
        QVERIFY(writeFile(file, crlf(lines)));
        QCOMPARE(FindFirstSong(file, {}).path,
                 QDir::toNativeSeparators(m_env->path(QStringLiteral("song29999.mid"))));
    }

    // The song sounds before there is a player; the player's open() of it keeps it as it
    // plays, on the same output: nothing is read, loaded or connected again.
    void soundsBeforeThePlayerAndIsKept()
    {
        std::unique_ptr<EarlyStart> early = begin(m_song, true);
        early->allowSound();
        QTRY_VERIFY(m_played > 4096);
        MediaPlayer player(std::move(early));
        QCOMPARE(player.state(), MediaPlayer::State::Closed); // nobody's until a command
        QVERIFY(player.open(m_song, MediaPlayer::Kind::Midi));
        QCOMPARE(player.state(), MediaPlayer::State::Playing);
        QVERIFY(player.position() > 0); // it went on, it did not start again
        QCOMPARE(player.fileName(), m_song);
        player.play();
        QCOMPARE(player.state(), MediaPlayer::State::Playing);
        const int before = m_played;
        QTRY_VERIFY(m_played > before + 4096);
        QCOMPARE(m_made.load(), 1);
    }

    // The start plays on the SoundFont the player would choose (here the listener's), and the
    // player keeps that load as its own: nothing reads the file again, so a file spoilt
    // meanwhile goes unnoticed, and the song goes on where it is.
    void listenersSoundFontLoadedOnce()
    {
        QVERIFY(QDir().mkpath(m_env->path(QStringLiteral("chosen"))));
        const QString chosen = m_env->path(QStringLiteral("chosen/mine.sf2"));
        QFile::remove(chosen);
        QVERIFY(QFile::copy(TestEnvironment::smallSoundFont(), chosen));
        EarlyStart::Choices choices;
        choices.soundFont = chosen;
        std::unique_ptr<EarlyStart> early = EarlyStart::begin(
            [song = m_song] { return EarlyStart::FirstSong{song, true}; },
            [this] { return makeOutput(); },
            choices);
        early->allowSound();
        QTRY_VERIFY(m_played > 4096);
        QVERIFY(writeFile(chosen, QByteArray(4096, 'x')));
        MediaPlayer player(std::move(early));
        QSignalSpy failed(&player, &MediaPlayer::soundFontFailed);
        player.setSoundFont(chosen); // as the window does first
        QVERIFY(player.open(m_song, MediaPlayer::Kind::Midi));
        QCOMPARE(player.state(), MediaPlayer::State::Playing);
        QVERIFY(player.position() > 0);
        QCOMPARE(player.songSoundFont(), SoundFontLibrary::keyOf(chosen));
        const int before = m_played;
        QTRY_VERIFY(m_played > before + 4096);
        QCOMPARE(failed.count(), 0);
        QVERIFY(!player.lacksSoundFont());
        QCOMPARE(m_made.load(), 1);
    }

    // Until it may sound (a start that may yet hand its files over), the song only gets ready.
    void silentUntilAllowed()
    {
        std::unique_ptr<EarlyStart> early = begin(m_song, true);
        QTRY_VERIFY(early->songReady());
        QCOMPARE(m_played.load(), 0);
        QCOMPARE(early->soundedAtMs(), qint64(-1));
        MediaPlayer player(std::move(early));
        QVERIFY(player.open(m_song, MediaPlayer::Kind::Midi));
        QCOMPARE(player.state(), MediaPlayer::State::Stopped); // ready: no loading shown
        player.play();
        QTRY_COMPARE(player.state(), MediaPlayer::State::Playing);
        QTRY_VERIFY(m_played > 0);
        QCOMPARE(m_made.load(), 1);
    }

    // The window's first open() comes while the SoundFont still loads: the song stays in hand
    // and gets ready, and plays after play(), without the window's thread; one output.
    void openedWhileStillLoading_data()
    {
        QTest::addColumn<bool>("early");
        QTest::newRow("its first song") << true;
        QTest::newRow("a song for later") << false;
    }

    void openedWhileStillLoading()
    {
        QFETCH(bool, early);
        const QString large = QStringLiteral("/usr/share/sounds/sf2/FluidR3_GM.sf2");
        if (!QFileInfo(large).isFile())
            QSKIP("needs a SoundFont that takes a while to load");
        MediaPlayer::setSoundFontPath(large);
        std::unique_ptr<EarlyStart> start = begin(m_song, early);
        start->allowSound();
        QVERIFY(madeOutput()); // the song is known, the SoundFont loading
        MediaPlayer player(std::move(start));
        QVERIFY(player.open(m_song, MediaPlayer::Kind::Midi));
        const MediaPlayer::State opened = player.state();
        MediaPlayer::setSoundFontPath(TestEnvironment::smallSoundFont());
        QCOMPARE(opened, MediaPlayer::State::Loading);
        QCOMPARE(player.fileName(), m_song);
        QVERIFY(player.open(m_song, MediaPlayer::Kind::Midi)); // the same again changes nothing
        player.play();
        // No event of the window's thread runs meanwhile: the sound does not need them.
        QVERIFY(m_counts.waitAbove(m_played, 0, std::chrono::seconds(10)));
        QTRY_COMPARE(player.state(), MediaPlayer::State::Playing);
        QCOMPARE(m_made.load(), 1);
        player.stop();
        QCOMPARE(player.state(), MediaPlayer::State::Stopped);
    }

    // Any other command while it gets ready makes it the player's own, as an open() would.
    void commandWhileStillLoading()
    {
        const QString large = QStringLiteral("/usr/share/sounds/sf2/FluidR3_GM.sf2");
        if (!QFileInfo(large).isFile())
            QSKIP("needs a SoundFont that takes a while to load");
        MediaPlayer::setSoundFontPath(large);
        std::unique_ptr<EarlyStart> start = begin(m_song, false);
        QVERIFY(madeOutput());
        MediaPlayer player(std::move(start));
        QVERIFY(player.open(m_song, MediaPlayer::Kind::Midi));
        player.seek(1000);
        MediaPlayer::setSoundFontPath(TestEnvironment::smallSoundFont());
        QCOMPARE(player.fileName(), m_song);
        QVERIFY(player.state() != MediaPlayer::State::Closed);
        player.play();
        QTRY_COMPARE_WITH_TIMEOUT(player.state(), MediaPlayer::State::Playing, 10000);
        QCOMPARE(m_made.load(), 1);
    }

    // A song prepared for later (not the first the window opens) never sounds by itself.
    void preparedSongWaitsForTheWindow()
    {
        std::unique_ptr<EarlyStart> early = begin(m_song, false);
        early->allowSound();
        QTRY_VERIFY(early->songReady());
        MediaPlayer player(std::move(early));
        QCOMPARE(m_played.load(), 0);
        QVERIFY(player.open(m_song, MediaPlayer::Kind::Midi));
        QCOMPARE(player.state(), MediaPlayer::State::Stopped);
    }

    // Another song, or any other first command, lets the early song go.
    void otherCommandsLetItGo_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("open another") << "open";
        QTest::newRow("stop") << "stop";
        QTest::newRow("close") << "close";
        QTest::newRow("play") << "play";
    }

    void otherCommandsLetItGo()
    {
        QFETCH(QString, command);
        std::unique_ptr<EarlyStart> early = begin(m_song, true);
        early->allowSound();
        QTRY_VERIFY(m_played > 0);
        MediaPlayer player(std::move(early));
        if (command == QLatin1String("open")) {
            QVERIFY(player.open(m_other, MediaPlayer::Kind::Midi));
            QCOMPARE(player.fileName(), m_other);
            QCOMPARE(player.position(), qint64(0));
            player.play();
            QTRY_COMPARE(player.state(), MediaPlayer::State::Playing);
            QCOMPARE(m_made.load(), 1); // the same output plays the next song
            return;
        }
        if (command == QLatin1String("stop"))
            player.stop();
        else if (command == QLatin1String("close"))
            player.close();
        else
            player.play();
        QCOMPARE(player.state(), MediaPlayer::State::Closed);
        QCOMPARE(player.fileName(), QString());
    }

    // The first song's presets alone, read first, play as the whole SoundFont plays them; a song
    // beyond them moves every new synthesizer to the whole SoundFont, which plays the first
    // ones too.
    void firstPresetsPlayAsTheWhole()
    {
        const QString font = TestEnvironment::smallSoundFont();
        const std::shared_ptr<SoundFontSubset> subset =
            MakeSoundFontSubset(font, [](const QVector<int> &) { return QVector<int>{40, 73}; });
        QVERIFY(subset);
        QCOMPARE(subset->chosenKeys.size(), 2);
        QVERIFY(subset->chosenKeys.contains(40) && subset->chosenKeys.contains(73));
        QVERIFY(subset->keys.size() > 100);
        SoundFontHost whole(font);
        whole.startLoading();
        QVERIFY(whole.waitUntilLoaded());
        SoundFontHost first(font);
        first.startLoading({{0, 40}, {0, 73}});
        QVERIFY(first.waitUntilLoaded());
        QVERIFY(waitForPresets(first, {{0, 40}, {0, 73}}));
        QCOMPARE(render(first, 40), render(whole, 40));
        QVERIFY(waitForPresets(whole, {{0, 40}, {0, 56}}));

        // A trumpet is not among the first: asked for, it comes from the whole SoundFont.
        QVERIFY(!first.presets({{0, 40}, {0, 56}}));
        QVERIFY(waitForPresets(first, {{0, 40}, {0, 56}}));
        QCOMPARE(render(first, 56), render(whole, 56));
        QCOMPARE(render(first, 40), render(whole, 40));
    }

    // The first song's presets are read several at a time, on threads of their own: once the
    // host is Ready every one of them is in, more of them than readers, and each sounds as
    // the whole SoundFont plays it.
    void firstPresetsAreInWhenReady()
    {
        const QString font = TestEnvironment::smallSoundFont();
        const QVector<MidiProgram> programs{{0, 0},  {0, 33}, {0, 48},   {0, 25},
                                            {0, 73}, {0, 56}, {128, 0}};
        SoundFontHost whole(font);
        whole.startLoading();
        QVERIFY(whole.waitUntilLoaded());
        QVERIFY(waitForPresets(whole, programs));
        SoundFontHost first(font);
        first.startLoading(programs);
        QVERIFY(first.waitUntilLoaded());
        for (const MidiProgram &program : programs) {
            QVERIFY(first.loaded(first.resolve(program.bank, program.program)));
            const QVector<float> sound = render(first, program.program, program.bank);
            QVERIFY(std::any_of(sound.begin(), sound.end(), [](float v) { return v != 0.f; }));
            QCOMPARE(sound, render(whole, program.program, program.bank));
        }
    }

    // The first presets go to the readers in shares of about as many bytes each, the largest
    // first; presets that use a sample in common stay in one share, where it is read once.
    void sharesOfTheFirstPresets_data()
    {
        QTest::addColumn<QVector<int>>("keys");
        QTest::addColumn<QVector<qint64>>("bytes");
        QTest::addColumn<QVector<QVector<int>>>("samples");
        QTest::addColumn<int>("count");
        QTest::addColumn<QVector<QVector<int>>>("shares");
        QTest::newRow("nothing shared")
            << QVector<int>{0, 33, 48, 25, 73, 16384} << QVector<qint64>{5, 1, 4, 2, 1, 11}
            << QVector<QVector<int>>{{1}, {2}, {3}, {4}, {5}, {6}} << 3
            << QVector<QVector<int>>{{16384}, {0, 33, 73}, {48, 25}};
        // Alone, 1 would go to the second share and 48 to the third.
        QTest::newRow("a sample in common")
            << QVector<int>{0, 1, 48, 16384} << QVector<qint64>{5, 4, 4, 11}
            << QVector<QVector<int>>{{1, 2}, {2, 3}, {7}, {9}} << 3
            << QVector<QVector<int>>{{16384}, {0, 1}, {48}};
        QTest::newRow("linked through a third")
            << QVector<int>{0, 1, 2} << QVector<qint64>{3, 3, 3}
            << QVector<QVector<int>>{{1}, {2}, {1, 2}} << 3
            << QVector<QVector<int>>{{0, 1, 2}, {}, {}};
        QTest::newRow("fewer presets than readers")
            << QVector<int>{0} << QVector<qint64>{5} << QVector<QVector<int>>{{1}} << 3
            << QVector<QVector<int>>{{0}, {}, {}};
    }

    void sharesOfTheFirstPresets()
    {
        QFETCH(QVector<int>, keys);
        QFETCH(QVector<qint64>, bytes);
        QFETCH(QVector<QVector<int>>, samples);
        QFETCH(int, count);
        QFETCH(QVector<QVector<int>>, shares);
        SoundFontSubset subset;
        subset.chosenKeys = keys;
        subset.chosenBytes = bytes;
        subset.chosenSamples = samples;
        const std::vector<QVector<int>> divided = DivideIntoShares(subset, count);
        QCOMPARE(QVector<QVector<int>>(divided.begin(), divided.end()), shares);
    }

    // In a General MIDI SoundFont the grand and the bright piano are made of the same samples:
    // the subset knows which each reads, so they go to one reader.
    void presetsOfTheSameSamplesShareAReader()
    {
        const QString font = QStringLiteral("/usr/share/sounds/sf2/FluidR3_GM.sf2");
        if (!QFileInfo(font).isFile())
            QSKIP("needs FluidR3_GM");
        const auto subset = MakeSoundFontSubset(font, [](const QVector<int> &) {
            return QVector<int>{0, 1, 48, 16384};
        });
        QVERIFY(subset);
        const std::vector<QVector<int>> shares = DivideIntoShares(*subset, 3);
        const auto together = std::find_if(shares.begin(), shares.end(),
                                           [](const QVector<int> &share) { return share.contains(0); });
        QVERIFY(together != shares.end());
        QVERIFY(together->contains(1));
    }

    // Readers started for a first song that does not come (the song could not be read) stop
    // once the load starts without it; the SoundFont loads whole, its presets as before.
    void readersWithoutAFirstSongStop()
    {
        const QString font = TestEnvironment::smallSoundFont();
        SoundFontHost host(font);
        host.prepareFirstSamples();
        host.startLoading();
        QVERIFY(host.waitUntilLoaded());
        QVERIFY(waitForPresets(host, {{0, 25}}));
        const QVector<float> sound = render(host, 25);
        QVERIFY(std::any_of(sound.begin(), sound.end(), [](float v) { return v != 0.f; }));
    }

    // A share whose file is no SoundFont any more (it changed after its presets were chosen)
    // gives no SoundFont back, and readers given nothing give nothing back; the host then
    // loads the whole file, or fails.
    void unreadableShareGivesNoSoundFont()
    {
        const std::atomic<bool> quit{false};
        const auto settings = [] {
            fluid_settings_t *made = new_fluid_settings();
            fluid_settings_setint(made, "synth.dynamic-sample-loading", 1);
            return made;
        };
        const auto all = [](const QVector<int> &keys) { return keys; };
        {
            // Not beside the songs: a song plays on the one SoundFont of its folder.
            QVERIFY(QDir().mkpath(m_env->path(QStringLiteral("fonts"))));
            const QString font = m_env->path(QStringLiteral("fonts/changing.sf2"));
            QVERIFY(QFile::copy(TestEnvironment::smallSoundFont(), font));
            const std::shared_ptr<const SoundFontSubset> subset = MakeSoundFontSubset(font, all);
            QVERIFY(subset);
            QVERIFY(writeFile(font, QByteArray("RIFF\x04\0\0\0sfbkLIST", 16)));
            SampleReaders readers(2, settings);
            readers.give(subset, {{0}, {128 * 128}}, quit);
            std::vector<SampleReaders::Font> fonts = readers.takeFonts();
            QCOMPARE(int(fonts.size()), 2);
            for (SampleReaders::Font &font : fonts) {
                QVERIFY(!font.sfont);
                SampleReaders::deleteFont(font);
            }
        }
        {
            SampleReaders readers(3, settings);
            readers.give(MakeSoundFontSubset(TestEnvironment::smallSoundFont(), all), {{}, {}}, quit);
            QVERIFY(readers.takeFonts().empty());
        }
        // Never given anything: they stop when they go.
        SampleReaders idle(3, settings);
    }

    void subsetOfWhatIsNoSoundFont()
    {
        // Not beside the songs: a song plays on the one SoundFont of its folder.
        QVERIFY(QDir().mkpath(m_env->path(QStringLiteral("fonts"))));
        const QString text = m_env->path(QStringLiteral("fonts/not.sf2"));
        QVERIFY(writeFile(text, QByteArray("RIFF\x04\0\0\0sfbkLIST", 16)));
        const auto all = [](const QVector<int> &keys) { return keys; };
        QVERIFY(!MakeSoundFontSubset(text, all));
        QVERIFY(!MakeSoundFontSubset(m_song, all));
        QVERIFY(!MakeSoundFontSubset(m_env->path(QStringLiteral("missing.sf2")), all));
        // A broken subset or SoundFont still loads the whole one, or fails as before.
        SoundFontHost host(text);
        host.startLoading({{0, 40}});
        QVERIFY(!host.waitUntilLoaded());
        QCOMPARE(host.state(), SoundFontHost::Failed);
    }

    // A resumed start through the early path, as main() makes it: the window shows the list,
    // the selected row and the caption as ever, and its first song is the one already sounding.
    void resumedWindowTakesTheSoundingSong_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("early");
        QTest::newRow("the first selected") << 0 << true;
        QTest::newRow("the second selected") << 1 << false;
    }

    void resumedWindowTakesTheSoundingSong()
    {
        QFETCH(int, index);
        QFETCH(bool, early);
        const QString resume = m_env->dataDir() + QStringLiteral("/LyrtRes.dat");
        const QStringList entries{entry(QStringLiteral("song.mid")), entry(QStringLiteral("other.mid"))};
        QVERIFY(writeFile(resume, crlf(QStringList{QStringLiteral("[Index]%1").arg(index),
                                                   "[Continuous]0", "[Random]0"}
                                       + entries)));
        QCOMPARE(EarlyResumePath(), QDir::toNativeSeparators(resume));
        const EarlyStart::FirstSong first = FindFirstSong(EarlyResumePath(), {});
        QCOMPARE(first.early, early);
        std::unique_ptr<EarlyStart> start =
            EarlyStart::begin([first] { return first; }, [this] { return makeOutput(); });
        start->allowSound();
        // Before there is a window: the first song sounds, or the selected one is ready. (The
        // tests' ticks are short: a start still loading would be given up at once.)
        if (early)
            QTRY_VERIFY(m_played > 0);
        else
            QTRY_VERIFY(start->songReady());
        ScriptedPrompter prompter;
        {
            WindowFixture window(std::make_unique<MediaPlayer>(std::move(start)));
            window.setPrompter(&prompter);
            window.Load();
            QCOMPARE(window.model().entries(), entries);
            QCOMPARE(window.model().currentRow(), index);
            QTRY_COMPARE(window.controller().state(), PlaybackController::State::Playing);
            QCOMPARE(window.player().fileName(), EntryPath(entries.at(index)));
            QCOMPARE(window.windowTitle(), EntryTitle(entries.at(index)) + " - MIDI Lyrette");
            if (early)
                QVERIFY(window.player().position() > 0); // it went on
            QCOMPARE(m_made.load(), 1);
            QVERIFY(prompter.shown.isEmpty());
            window.close();
        }
        QFile::remove(resume);
    }

    // A start that hands its files over drops it all, unheard, without waiting for the sound.
    void droppedUnheard()
    {
        std::unique_ptr<EarlyStart> early = begin(m_song, true);
        QTRY_VERIFY(early->songReady());
        early.reset();
        QCOMPARE(m_played.load(), 0);
    }

    // With no SoundFont anywhere nothing sounds and nothing is in hand; the reader made for the
    // load that never comes goes with the start.
    void noSoundFontAnywhere()
    {
        SoundFontHost::setOverridePath(m_env->path(QStringLiteral("missing.sf2")));
        std::unique_ptr<EarlyStart> early = begin(m_song, true);
        early->allowSound();
        QTRY_VERIFY(!early->working());
        SoundFontHost::setOverridePath(TestEnvironment::smallSoundFont());
        QVERIFY(!early->songReady());
        QVERIFY(!early->takeHost());
        early.reset();
        QCOMPARE(m_played.load(), 0);
    }

    // A song that cannot be read leaves nothing in hand; the player opens it and says so.
    void unreadableSong()
    {
        const QString broken = m_env->path(QStringLiteral("broken.mid"));
        QVERIFY(writeFile(broken, "MThd garbage"));
        std::unique_ptr<EarlyStart> early = begin(broken, true);
        early->allowSound();
        // Once the start has given up on it (before, the player would take it in hand first).
        QTRY_VERIFY(!early->working());
        MediaPlayer player(std::move(early));
        QVERIFY(!player.open(broken, MediaPlayer::Kind::Midi));
        QCOMPARE(player.state(), MediaPlayer::State::Closed);
        QCOMPARE(m_played.load(), 0);
    }
};

QTEST_MAIN(TestEarlyStart)
#include "test_earlystart.moc"
