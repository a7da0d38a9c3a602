// Playing the selected entry: the controller's handling of a selection, the start-up watch, the
// skips after entries that do not start, and a start-up from the resume file that the user ends.
#include "media/audiooutput.h"
#include "media/mediaplayer.h"
#include "platform/ticks.h"
#include "playback/playbackcontroller.h"
#include "playlist/modplaylist.h"
#include "playlist/playlistmodel.h"
#include "playlist/playlistview.h"
#include "support/mediasupport.h"
#include "support/testsupport.h"
#include "support/windowfixture.h"

#include <QtTest>
#include <QPushButton>
#include <QToolButton>
#include <chrono>
#include <thread>
#include <QCheckBox>
#include <QTimer>
#include <QToolButton>

namespace {

const QString kCannotStart =
    QStringLiteral("Cannot start sound. Make sure that this computer has sound hardware and that "
                   "it is working properly, or try another MIDI file.");

// A sound server that does not answer while `up` is false: an output's open waits for it (far
// longer than the start-up watch), so a song opens but does not start.
class SilentServerOutput : public NowhereOutput
{
public:
    explicit SilentServerOutput(const std::atomic<bool> &up) : m_up(up) {}
    bool open(OutputFeed &feed) override
    {
        while (!m_up && !feed.quitRequested())
            std::this_thread::sleep_for(kDevicePace / 2);
        return m_up;
    }
    int openTimeoutMs() const override { return 600000; }

private:
    const std::atomic<bool> &m_up;
};

// A player whose sound goes to a sound server that does not answer while `up` is false.
std::unique_ptr<MediaPlayer> playerOn(const std::atomic<bool> &up)
{
    auto player = std::make_unique<MediaPlayer>();
    player->setOutputFactory([&up] { return std::make_shared<SilentServerOutput>(up); });
    return player;
}

// A player whose sound server refuses at once while `up` is false (none runs), and whose
// output goes away while a song plays when `lose` is set.
class RefusingServerOutput : public NowhereOutput
{
public:
    RefusingServerOutput(const std::atomic<bool> &up, const std::atomic<bool> &lose)
        : NowhereOutput(nullptr, &up), m_lose(lose)
    {
    }
    void run(OutputFeed &feed) override
    {
        float lr[2 * 256];
        while (!feed.quitRequested() && !m_lose) {
            feed.render(lr, lr + 1, 2, 256);
            std::this_thread::sleep_for(kDevicePace);
        }
    }
    int deadAfterMs() const override { return 50; }

private:
    const std::atomic<bool> &m_lose;
};

} // namespace

class TestPlayback : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void selectingPlaysIt();
    void selectingThePlayingEntryKeepsPlaying();
    void selectingItWhilePausedRestarts();
    void deviceFollowsTheName_data();
    void deviceFollowsTheName();
    void lowerCaseWavOpensWaveAudio();

    void firstBadEntryShowsMessageOnce();
    void laterBadEntryIsSkipped();
    void badLastEntry_data();
    void badLastEntry();
    void onlyBadEntriesStopAfterOneRound();
    void aLongRunOfBadEntriesNeverNests();
    void failedOpenEndsTheWatchAtOnce();
    void longBrokenSongEndsItsStartAsAFailedOpen();
    void theWatchWaitsForALongSongToBeRead();
    void selectionDuringASkipChainStartsAFreshChain();
    void selectionDuringTheWatchPlaysQuietly();
    void watchCountsFiveShortTicks();
    void noSoundServerAtTheFirstStart();
    void noOutputAtAllLeavesNoWatchAndNoTitle();
    void stopWhileStartingReportsAndSkipsNothing_data();
    void stopWhileStartingReportsAndSkipsNothing();
    void noSoundServerLaterIsToldOnceAndWalksNothing();
    void soundServerGoneMidSongIsToldAndPlayGoesOn();
    void closingDuringAResumedStartUpEndsAtOnce_data();
    void closingDuringAResumedStartUpEndsAtOnce();

    void lowSelectionAdvancesTopRow();

private:
    QString entryFor(const QString &name) const { return FormatEntry(m_dir, name); }
    // Straight into the list: nothing selected, nothing plays.
    void addEntries(const QStringList &names);
    // The first play of a run reports a failure; tests of later plays start after one: a song
    // started, then File > New (which also leaves the play options off).
    void playedOnce();
    QTimer *watch() { return control<QTimer>(m_window->controller(), "tmrBadFile"); }
    QString resumePath() const { return m_env->dataDir() + QStringLiteral("/LyrtRes.dat"); }
    // A window whose player's sound goes to a server that is up while m_soundServerUp is.
    void useSwitchableSoundServer();
    // A sound server that refuses while m_serverUp is false and goes away mid-song once
    // m_serverLost is set.
    void useRefusingSoundServer();

    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<WindowFixture> m_window;
    ScriptedPrompter m_prompter;
    QString m_dir;
    std::atomic<bool> m_soundServerUp{true};
    // Members, not a test's locals: an output's thread is let go of, never joined, and may
    // still look at them after the test function has returned and before the window goes.
    std::atomic<bool> m_serverUp{true};
    std::atomic<bool> m_serverLost{false};
};

void TestPlayback::initTestCase()
{
    m_env = std::make_unique<TestEnvironment>();
    m_dir = QFileInfo(m_env->path("x")).absolutePath() + QLatin1Char('/');
    for (const char *name : {"one.wav", "two.wav", "three.wav", "quiet.wav", "Mixed.WaV"})
        QVERIFY(writeWav(m_dir + QLatin1String(name), 400));
    // Not a MIDI file at all, and zeros under a MIDI name; the missing files are never written.
    QVERIFY(writeFile(m_dir + QStringLiteral("bad.mid"), "this is not a MIDI file"));
    QVERIFY(writeFile(m_dir + QStringLiteral("worse.mid"), QByteArray(64, '\0')));
}

void TestPlayback::init()
{
    m_prompter = ScriptedPrompter();
    m_soundServerUp = true;
    m_serverUp = true;
    m_serverLost = false;
    m_window = std::make_unique<WindowFixture>();
    m_window->setPrompter(&m_prompter);
}

void TestPlayback::cleanup()
{
    m_window.reset();
    QFile::remove(resumePath());
}

void TestPlayback::useRefusingSoundServer()
{
    auto player = std::make_unique<MediaPlayer>();
    player->setOutputFactory(
        [this] { return std::make_shared<RefusingServerOutput>(m_serverUp, m_serverLost); });
    m_window = std::make_unique<WindowFixture>(std::move(player));
    m_window->setPrompter(&m_prompter);
}

void TestPlayback::useSwitchableSoundServer()
{
    m_window = std::make_unique<WindowFixture>(playerOn(m_soundServerUp));
    m_window->setPrompter(&m_prompter);
}

void TestPlayback::addEntries(const QStringList &names)
{
    PlaylistModel &model = m_window->model();
    for (const QString &name : names)
        model.insertEntries(model.count(), {entryFor(name)});
}

void TestPlayback::playedOnce()
{
    addEntries({"quiet.wav"});
    m_window->model().select(0);
    QCOMPARE(m_window->player().state(), MediaPlayer::State::Playing);
    m_window->New();
    QCOMPARE(m_window->model().count(), 0);
    QCOMPARE(m_window->windowTitle(), QStringLiteral("MIDI Lyrette"));
}

void TestPlayback::selectingPlaysIt()
{
    addEntries({"one.wav", "two.wav"});
    m_window->model().select(1);
    MediaPlayer &player = m_window->player();
    QCOMPARE(player.fileName(), m_dir + QStringLiteral("two.wav"));
    QCOMPARE(player.state(), MediaPlayer::State::Playing);
    QCOMPARE(m_window->controller().state(), PlaybackController::State::Playing);
    QCOMPARE(m_window->windowTitle(), QStringLiteral("two - MIDI Lyrette"));
    QVERIFY(!watch()->isActive());
    QCOMPARE(m_window->resume().updateCount(), 1);
    QVERIFY(m_prompter.shown.isEmpty());

    // A user's click runs the same handler.
    PlaylistView *list = m_window->playlistView();
    const QRect row0 = list->visualRect(m_window->model().index(0, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row0.center());
    QCOMPARE(player.fileName(), m_dir + QStringLiteral("one.wav"));
    QCOMPARE(player.state(), MediaPlayer::State::Playing);
    QCOMPARE(m_window->windowTitle(), QStringLiteral("one - MIDI Lyrette"));

    // That start was the run's first play: a failure after it is skipped without a word.
    addEntries({"bad.mid", "three.wav"});
    m_window->model().select(2);
    QTRY_COMPARE(m_window->model().currentRow(), 3);
    QCOMPARE(player.state(), MediaPlayer::State::Playing);
    QVERIFY(m_prompter.shown.isEmpty());
}

void TestPlayback::selectingThePlayingEntryKeepsPlaying()
{
    addEntries({"one.wav"});
    m_window->model().select(0);
    MediaPlayer &player = m_window->player();
    pullMs(&player, 200);
    const qint64 position = player.position();
    QVERIFY(position >= 150);
    m_window->model().select(0);
    QCOMPARE(player.state(), MediaPlayer::State::Playing);
    QCOMPARE(player.position(), position);
    QCOMPARE(m_window->resume().updateCount(), 2); // the resume file is rewritten all the same
}

void TestPlayback::selectingItWhilePausedRestarts()
{
    addEntries({"one.wav"});
    m_window->model().select(0);
    MediaPlayer &player = m_window->player();
    pullMs(&player, 200);
    control<QToolButton>(*m_window, "pause")->click();
    QCOMPARE(player.state(), MediaPlayer::State::Paused);
    QVERIFY(player.position() > 0);
    m_window->model().select(0);
    QCOMPARE(player.state(), MediaPlayer::State::Playing);
    QCOMPARE(player.position(), qint64(0));
}

void TestPlayback::deviceFollowsTheName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<MediaPlayer::Kind>("kind");
    const auto midi = MediaPlayer::Kind::Midi;
    const auto wave = MediaPlayer::Kind::Wave;
    QTest::newRow("midi") << "/m/song.mid" << midi;
    QTest::newRow("upper WAV") << "/m/SONG.WAV" << wave;
    QTest::newRow("lower wav") << "/m/song.wav" << wave;
    QTest::newRow("mixed case") << "/m/Song.Wav" << wave;
    QTest::newRow(".wav inside the name") << "/m/a.wav.mid" << wave;
    QTest::newRow(".wav in the directory") << "/m.wav/song.mid" << wave;
    QTest::newRow("anything else") << "/m/notes.txt" << midi;
    QTest::newRow("wav without the dot") << "/m/wav" << midi;
}

void TestPlayback::deviceFollowsTheName()
{
    QFETCH(QString, path);
    QFETCH(MediaPlayer::Kind, kind);
    QCOMPARE(PlaybackController::kindFor(path), kind);
}

void TestPlayback::lowerCaseWavOpensWaveAudio()
{
    addEntries({"one.wav", "Mixed.WaV"});
    m_window->model().select(1);
    // Opened on the MIDI device it would not even open: it plays, as the sound it is.
    QCOMPARE(m_window->player().state(), MediaPlayer::State::Playing);
    QCOMPARE(m_window->player().length(), qint64(400));
}

void TestPlayback::firstBadEntryShowsMessageOnce()
{
    addEntries({"bad.mid", "one.wav"});
    m_window->model().select(0);
    QTRY_COMPARE(m_prompter.shown.size(), 1);
    QCOMPARE(m_prompter.shown[0].text, kCannotStart);
    QCOMPARE(m_prompter.shown[0].icon, QMessageBox::Warning);
    QCOMPARE(m_prompter.shown[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    // Nothing skipped: the failed entry stays selected, its title in the caption.
    QCOMPARE(m_window->model().currentRow(), 0);
    QVERIFY(m_window->player().state() != MediaPlayer::State::Playing);
    QCOMPARE(m_window->controller().state(), PlaybackController::State::Idle);
    QCOMPARE(m_window->windowTitle(), QStringLiteral("bad - MIDI Lyrette"));
    QVERIFY(!watch()->isActive());

    // A second failure is no longer the first play: it is skipped without a word.
    m_window->model().select(0);
    QTRY_COMPARE(m_window->model().currentRow(), 1);
    QCOMPARE(m_window->player().state(), MediaPlayer::State::Playing);
    QCOMPARE(m_prompter.shown.size(), 1);
}

void TestPlayback::laterBadEntryIsSkipped()
{
    playedOnce();
    addEntries({"one.wav", "bad.mid", "missing.mid", "two.wav"});
    m_window->model().select(1);
    QTRY_COMPARE(m_window->model().currentRow(), 3);
    QCOMPARE(m_window->player().fileName(), m_dir + QStringLiteral("two.wav"));
    QCOMPARE(m_window->player().state(), MediaPlayer::State::Playing);
    QCOMPARE(m_window->windowTitle(), QStringLiteral("two - MIDI Lyrette"));
    QVERIFY(m_prompter.shown.isEmpty());
}

void TestPlayback::badLastEntry_data()
{
    QTest::addColumn<bool>("continuous");
    QTest::addColumn<QList<int>>("selections");
    QTest::addColumn<bool>("playing");
    QTest::newRow("continuous off: playback ends") << false << QList<int>{2} << false;
    QTest::newRow("continuous on: wraps to the first") << true << QList<int>{2, 0} << true;
}

void TestPlayback::badLastEntry()
{
    QFETCH(bool, continuous);
    QFETCH(QList<int>, selections);
    QFETCH(bool, playing);
    playedOnce();
    addEntries({"one.wav", "two.wav", "bad.mid"});
    control<QCheckBox>(*m_window, "chkContinuous")->setChecked(continuous);
    SelectionRecorder recorder(m_window->model());
    QSignalSpy selected(&m_window->model(), &PlaylistModel::selected);
    m_window->model().select(2);
    // The skip, if there is one, comes well within a few ticks; then nothing more happens.
    QTRY_COMPARE(recorder.rows, selections);
    selected.clear();
    QVERIFY(!selected.wait(10 * Ticks::tickMs()));
    QCOMPARE(m_window->model().currentRow(), selections.last());
    QCOMPARE(m_window->player().state() == MediaPlayer::State::Playing, playing);
    QVERIFY(!watch()->isActive());
    QVERIFY(m_prompter.shown.isEmpty());
}

void TestPlayback::onlyBadEntriesStopAfterOneRound()
{
    playedOnce();
    addEntries({"bad.mid", "worse.mid", "missing.mid"});
    control<QCheckBox>(*m_window, "chkContinuous")->setChecked(true);
    QStringList captions;
    connect(m_window.get(), &QWidget::windowTitleChanged, this,
            [&](const QString &title) { captions << title; });
    QSignalSpy selected(&m_window->model(), &PlaylistModel::selected);
    m_window->model().select(0);
    // Each entry was tried once, in list order, and then playback stopped.
    const QStringList round{"bad - MIDI Lyrette", "worse - MIDI Lyrette", "missing - MIDI Lyrette"};
    QTRY_COMPARE(captions, round);
    selected.clear();
    QVERIFY(!selected.wait(10 * Ticks::tickMs()));
    QCOMPARE(captions, round);
    QCOMPARE(m_window->model().currentRow(), 2);
    QVERIFY(m_window->player().state() != MediaPlayer::State::Playing);
    QCOMPARE(m_window->controller().state(), PlaybackController::State::Idle);
    QVERIFY(!watch()->isActive());
    QVERIFY(m_prompter.shown.isEmpty());

    // The next attempt gets a full round again.
    captions.clear();
    m_window->model().select(1);
    QTRY_COMPARE(captions.size(), 3);
    QVERIFY(!selected.wait(10 * Ticks::tickMs()));
    QCOMPARE(captions, (QStringList{"worse - MIDI Lyrette", "missing - MIDI Lyrette",
                                    "bad - MIDI Lyrette"}));

    // A single unplayable entry under Continuous Play is tried once: one watch, which ends at its
    // first check since the file did not even open.
    m_window->model().clear();
    addEntries({"bad.mid"});
    QSignalSpy ticks(watch(), &QTimer::timeout);
    SelectionRecorder recorder(m_window->model());
    m_window->model().select(0);
    QTRY_VERIFY(!watch()->isActive());
    QVERIFY(!selected.wait(10 * Ticks::tickMs()));
    QCOMPARE(recorder.rows, QList<int>{0});
    QCOMPARE(ticks.count(), 1);
    QCOMPARE(m_window->model().currentRow(), 0);
}

void TestPlayback::aLongRunOfBadEntriesNeverNests()
{
    playedOnce();
    QStringList names;
    for (int i = 0; i < 60; ++i)
        names << QString("missing%1.mid").arg(i);
    addEntries(names);
    control<QCheckBox>(*m_window, "chkContinuous")->setChecked(true);
    // Every start and the end of every selection's handling, in the order they happen: a
    // selection handled inside another one would show as two starts in a row.
    QStringList log;
    connect(m_window.get(), &QWidget::windowTitleChanged, this,
            [&](const QString &title) { log << title; });
    connect(&m_window->controller(), &PlaybackController::selectionHandled, this,
            [&](int row) { log << QString("handled %1").arg(row); });
    QSignalSpy selected(&m_window->model(), &PlaylistModel::selected);

    const auto round = [](int first) {
        QStringList out;
        for (int i = 0; i < 60; ++i) {
            const int row = (first + i) % 60;
            out << QString("missing%1 - MIDI Lyrette").arg(row) << QString("handled %1").arg(row);
        }
        return out;
    };

    m_window->model().select(0);
    // One round, in list order, each selection over before the next began; then playback
    // stopped.
    QTRY_COMPARE(log.size(), 120);
    QVERIFY(!selected.wait(10 * Ticks::tickMs()));
    QCOMPARE(log, round(0));
    QCOMPARE(selected.count(), 60);
    QCOMPARE(m_window->model().currentRow(), 59);
    QVERIFY(m_window->player().state() != MediaPlayer::State::Playing);
    QVERIFY(!watch()->isActive());

    // The next attempt gets a full round again.
    log.clear();
    selected.clear();
    m_window->model().select(10);
    QTRY_COMPARE(log.size(), 120);
    QVERIFY(!selected.wait(10 * Ticks::tickMs()));
    QCOMPARE(log, round(10));
    QCOMPARE(selected.count(), 60);
    QVERIFY(m_prompter.shown.isEmpty());
}

void TestPlayback::longBrokenSongEndsItsStartAsAFailedOpen()
{
    // Over a megabyte, read in the background: it opens, and only the read finds it broken (a
    // status byte no file may hold, after its notes).
    // The user sees what a file that does not open gives: the message for the first play, a
    // skip for a later one.
    QByteArray track;
    for (int i = 0; i < 500000; ++i)
        track.append(i == 0 ? QByteArray("\x00\x90\x3C\x50", 4) : QByteArray("\x01\x3C\x00", 3));
    track.append("\x00\xF4", 2);
    QByteArray bytes("MThd\x00\x00\x00\x06\x00\x00\x00\x01\x01\xE0MTrk\x7F\x00\x00\x00", 22);
    QVERIFY(writeFile(m_dir + QStringLiteral("long.mid"), bytes + track));
    addEntries({"long.mid", "one.wav", "long.mid", "two.wav"});
    QSignalSpy finished(&m_window->player(), &MediaPlayer::finished);
    m_window->model().select(0);
    QCOMPARE(m_window->player().state(), MediaPlayer::State::Loading);
    QTRY_COMPARE(m_prompter.texts(), QStringList{kCannotStart});
    QCOMPARE(m_window->model().currentRow(), 0);
    QCOMPARE(m_window->controller().state(), PlaybackController::State::Idle);
    QCOMPARE(m_window->windowTitle(), QStringLiteral("long - MIDI Lyrette"));
    QVERIFY(!watch()->isActive());

    m_window->model().select(2);
    QTRY_COMPARE(m_window->model().currentRow(), 3);
    QTRY_COMPARE(m_window->player().state(), MediaPlayer::State::Playing);
    QCOMPARE(m_prompter.texts(), QStringList{kCannotStart});
    QCOMPARE(finished.count(), 0);
}

void TestPlayback::theWatchWaitsForALongSongToBeRead()
{
    // The read is part of the open, which the start's five ticks follow: however long it
    // takes, the song is not given up for it.
    QVERIFY(writeFile(m_dir + QStringLiteral("long.mid"), mediatest::longSong(1500000)));
    addEntries({"long.mid", "one.wav"});
    QSignalSpy ticks(watch(), &QTimer::timeout);
    m_window->model().select(0);
    QCOMPARE(m_window->player().state(), MediaPlayer::State::Loading);
    QTRY_COMPARE_WITH_TIMEOUT(m_window->player().state(), MediaPlayer::State::Playing, 20000);
    QVERIFY2(ticks.count() >= PlaybackController::kStartTicks,
             qPrintable(QStringLiteral("read within %1 ticks: the test proves nothing")
                            .arg(ticks.count())));
    QCOMPARE(m_prompter.shown.size(), 0);
    QCOMPARE(m_window->model().currentRow(), 0);
    QCOMPARE(m_window->controller().state(), PlaybackController::State::Playing);
}

void TestPlayback::failedOpenEndsTheWatchAtOnce()
{
    // A file that cannot even be opened will not start: its watch ends at its first check
    // instead of waiting out its five ticks.
    addEntries({"bad.mid", "one.wav", "worse.mid", "missing.mid", "two.wav"});
    QSignalSpy ticks(watch(), &QTimer::timeout);
    m_window->model().select(0);
    QTRY_COMPARE(m_prompter.texts(), QStringList{kCannotStart}); // the first play: reported
    QVERIFY2(ticks.count() <= 1, qPrintable(QString::number(ticks.count())));
    QCOMPARE(m_window->model().currentRow(), 0);

    // Later failures are skipped, each at its first check, in the order they always were.
    m_window->model().select(1);
    QCOMPARE(m_window->player().state(), MediaPlayer::State::Playing);
    QStringList captions;
    connect(m_window.get(), &QWidget::windowTitleChanged, this,
            [&](const QString &title) { captions << title; });
    ticks.clear();
    m_window->model().select(2);
    QTRY_COMPARE(m_window->model().currentRow(), 4);
    QCOMPARE(captions, (QStringList{"worse - MIDI Lyrette", "missing - MIDI Lyrette",
                                    "two - MIDI Lyrette"}));
    QVERIFY2(ticks.count() <= 2, qPrintable(QString::number(ticks.count())));
    QCOMPARE(m_window->player().fileName(), m_dir + QStringLiteral("two.wav"));
    QCOMPARE(m_window->player().state(), MediaPlayer::State::Playing);
    QCOMPARE(m_prompter.shown.size(), 1);
}

void TestPlayback::selectionDuringASkipChainStartsAFreshChain()
{
    // Five entries that do not play around one that does, under Continuous Play. The user starts
    // at the first, and while the skips run picks the last. Counted together, the failures of
    // both chains made a whole round before the playable entry came, and playback stopped for
    // good on the third entry.
    playedOnce();
    addEntries({"gone0.mid", "gone1.mid", "gone2.mid", "gone3.mid", "one.wav", "gone5.mid"});
    control<QCheckBox>(*m_window, "chkContinuous")->setChecked(true);
    SelectionRecorder recorder(m_window->model());
    bool picked = false;
    connect(&m_window->controller(), &PlaybackController::captionChanged, this,
            [&](const QString &caption) {
                if (caption.startsWith(QLatin1String("gone2")) && !picked) {
                    picked = true;
                    QTimer::singleShot(0, this, [this] {
                        const QRect last = m_window->playlistView()->visualRect(
                            m_window->model().index(5, 0));
                        QTest::mouseClick(m_window->playlistView()->viewport(), Qt::LeftButton,
                                          {}, last.center());
                    });
                }
            });
    m_window->model().select(0);
    QTRY_COMPARE(m_window->player().state(), MediaPlayer::State::Playing);
    QVERIFY(picked);
    QCOMPARE(m_window->player().fileName(), m_dir + QStringLiteral("one.wav"));
    QCOMPARE(m_window->model().currentRow(), 4);
    // The old chain ended at the user's pick; the new one went round from there.
    QCOMPARE(recorder.rows, (QList<int>{0, 1, 2, 5, 0, 1, 2, 3, 4}));
    QVERIFY(m_prompter.shown.isEmpty());
}

void TestPlayback::selectionDuringTheWatchPlaysQuietly()
{
    // No sound server while the first entry is watched; the user picks another entry once it
    // is back.
    m_soundServerUp = false;
    useSwitchableSoundServer();
    addEntries({"one.wav", "two.wav"});
    bool picked = false;
    connect(watch(), &QTimer::timeout, this, [&] {
        if (!picked) {
            picked = true;
            m_soundServerUp = true;
            m_window->model().select(1);
        }
    });
    QSignalSpy ticks(watch(), &QTimer::timeout);
    m_window->model().select(0);
    QCOMPARE(m_window->controller().state(), PlaybackController::State::Starting);
    QTRY_VERIFY(picked);
    // The pick played; the watch of the first entry ended with it and reported nothing.
    QCOMPARE(m_window->model().currentRow(), 1);
    QCOMPARE(m_window->player().fileName(), m_dir + QStringLiteral("two.wav"));
    QCOMPARE(m_window->player().state(), MediaPlayer::State::Playing);
    QVERIFY(!watch()->isActive());
    QVERIFY(!ticks.wait(2 * PlaybackController::kStartTicks * Ticks::tickMs()));
    QCOMPARE(ticks.count(), 1);
    QVERIFY(m_prompter.shown.isEmpty());
}

void TestPlayback::watchCountsFiveShortTicks()
{
    // A file that opens but cannot start (there is no sound server) is watched for five ticks.
    m_soundServerUp = false;
    useSwitchableSoundServer();
    addEntries({"one.wav"});
    QSignalSpy ticks(watch(), &QTimer::timeout);
    QElapsedTimer clock;
    clock.start();
    m_window->model().select(0);
    QCOMPARE(watch()->interval(), Ticks::tickMs());
    QTRY_COMPARE(m_prompter.texts(), QStringList{kCannotStart});
    QCOMPARE(ticks.count(), 5);
    QVERIFY(!watch()->isActive());
    // Five ticks of the shortened length, not five seconds.
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
}

void TestPlayback::noSoundServerAtTheFirstStart()
{
    // Used to show the song's title for five seconds as if it played, then the message, and the
    // caption kept naming the song.
    m_serverUp = false;
    useRefusingSoundServer();
    addEntries({"one.wav", "two.wav"});
    m_window->model().select(0);
    QTRY_COMPARE(m_prompter.texts(), QStringList{kCannotStart});
    QCOMPARE(m_window->windowTitle(), QStringLiteral("MIDI Lyrette"));
    QCOMPARE(m_window->controller().state(), PlaybackController::State::Idle);
    QCOMPARE(m_window->model().currentRow(), 0); // nothing skipped
    // Once the server is there, Play starts the song that was chosen.
    m_serverUp = true;
    control<QToolButton>(*m_window, "play")->click();
    QTRY_COMPARE(m_window->player().state(), MediaPlayer::State::Playing);
    QCOMPARE(m_window->player().fileName(), m_dir + QStringLiteral("one.wav"));
}

void TestPlayback::noOutputAtAllLeavesNoWatchAndNoTitle()
{
    // An output that cannot even be made fails inside the play itself: the message comes, and
    // afterwards neither a watch nor a caption claims that the song is starting.
    auto player = std::make_unique<MediaPlayer>();
    player->setOutputFactory([] { return std::shared_ptr<Output>(); });
    m_window = std::make_unique<WindowFixture>(std::move(player));
    m_window->setPrompter(&m_prompter);
    addEntries({"one.wav", "two.wav"});
    m_window->model().select(0);
    QCOMPARE(m_prompter.texts(), QStringList{kCannotStart});
    QCOMPARE(m_window->windowTitle(), QStringLiteral("MIDI Lyrette"));
    QCOMPARE(m_window->controller().state(), PlaybackController::State::Idle);
    QVERIFY(!watch()->isActive());
}

void TestPlayback::stopWhileStartingReportsAndSkipsNothing_data()
{
    QTest::addColumn<bool>("firstStart");
    QTest::newRow("the first start") << true;
    QTest::newRow("a later start") << false;
}

void TestPlayback::stopWhileStartingReportsAndSkipsNothing()
{
    // Stop (a media key) while the sound server has not answered yet: the watch used to run on
    // to a "Cannot start sound", or skip to the next entry, which then played.
    QFETCH(bool, firstStart);
    m_soundServerUp = false;
    useSwitchableSoundServer();
    addEntries({"gone.wav", "one.wav", "two.wav"});
    if (!firstStart) {
        // A first start that failed (a missing file) and was reported: later ones are skips.
        m_window->model().select(0);
        QTRY_COMPARE(m_prompter.texts(), QStringList{kCannotStart});
        m_prompter.shown.clear();
    }
    SelectionRecorder recorder(m_window->model());
    m_window->model().select(1);
    QCOMPARE(m_window->controller().state(), PlaybackController::State::Starting);
    m_window->controller().stop();
    QCOMPARE(m_window->controller().state(), PlaybackController::State::Idle);
    QVERIFY(!watch()->isActive());
    QTest::qWait(3 * PlaybackController::kStartTicks * Ticks::tickMs());
    QVERIFY(m_prompter.shown.isEmpty());
    QCOMPARE(recorder.rows, QList<int>{1});
    QCOMPARE(m_window->model().currentRow(), 1);
}

void TestPlayback::noSoundServerLaterIsToldOnceAndWalksNothing()
{
    // Used to walk the whole list, an entry every five seconds, without a word.
    m_serverUp = true;
    useRefusingSoundServer();
    addEntries({"one.wav", "two.wav", "one.wav", "two.wav"});
    SelectionRecorder recorder(m_window->model());
    m_window->model().select(0);
    QTRY_COMPARE(m_window->player().state(), MediaPlayer::State::Playing);
    // The server goes away; the next songs cannot start.
    m_serverLost = true;
    QTRY_COMPARE(m_window->controller().state(), PlaybackController::State::Idle);
    m_prompter.shown.clear();
    m_serverUp = false;
    m_serverLost = false;
    control<QPushButton>(*m_window, "cmdNext")->click();
    QTRY_COMPARE(m_prompter.shown.size(), 1);
    QVERIFY(m_prompter.shown[0].text.startsWith(QStringLiteral("Cannot start sound: no sound output")));
    control<QPushButton>(*m_window, "cmdNext")->click();
    // Each Next is the user's own step: the list is not walked behind it, and it is said once.
    QTest::qWait(20 * Ticks::tickMs());
    QCOMPARE(recorder.rows, (QList<int>{0, 1, 2}));
    QCOMPARE(m_prompter.shown.size(), 1);
    QCOMPARE(m_window->windowTitle(), QStringLiteral("MIDI Lyrette"));
}

void TestPlayback::soundServerGoneMidSongIsToldAndPlayGoesOn()
{
    m_serverUp = true;
    useRefusingSoundServer();
    addEntries({"one.wav", "two.wav"});
    m_window->model().select(0);
    QTRY_COMPARE(m_window->player().state(), MediaPlayer::State::Playing);
    m_serverLost = true;
    QTRY_COMPARE(m_prompter.shown.size(), 1);
    QVERIFY(m_prompter.shown[0].text.startsWith(QStringLiteral("The sound server went away")));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("MIDI Lyrette"));
    QCOMPARE(m_window->model().currentRow(), 0); // the list did not run on
    // Back again: Play carries on with the same song.
    m_serverLost = false;
    control<QToolButton>(*m_window, "play")->click();
    QTRY_COMPARE(m_window->player().state(), MediaPlayer::State::Playing);
    QCOMPARE(m_window->player().fileName(), m_dir + QStringLiteral("one.wav"));
    QCOMPARE(m_prompter.shown.size(), 1);
}

void TestPlayback::closingDuringAResumedStartUpEndsAtOnce_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<bool>("soundServer");
    QTest::newRow("first entry missing") << "gone.mid" << true;
    QTest::newRow("no sound server") << "one.wav" << false;
}

void TestPlayback::closingDuringAResumedStartUpEndsAtOnce()
{
    // The start-up waited for the first entry before the program's event loop ran: a close in
    // that wait was lost, the program went on without a window, and the message came after.
    QFETCH(QString, first);
    QFETCH(bool, soundServer);
    QVERIFY(writeFile(resumePath(), crlf({"[Index]0", "[Continuous]1", "[Random]0",
                                          entryFor(first), entryFor("two.wav")})));
    m_soundServerUp = soundServer;
    useSwitchableSoundServer();
    QSignalSpy ended(m_window.get(), &frmLyrette::Ended);
    QSignalSpy ticks(watch(), &QTimer::timeout);

    m_window->Load();
    // Load is back while the first entry is still being watched.
    QCOMPARE(m_window->model().count(), 2);
    QCOMPARE(m_window->model().currentRow(), 0);
    QVERIFY(watch()->isActive());
    QCOMPARE(ticks.count(), 0);
    QVERIFY(control<QCheckBox>(*m_window, "chkResume")->isChecked());

    QVERIFY(m_window->close());
    QCOMPARE(ended.count(), 1);
    QVERIFY(!watch()->isActive());
    // Longer than the watch would have lasted: nothing is reported, tried or skipped after it.
    QSignalSpy selected(&m_window->model(), &PlaylistModel::selected);
    QVERIFY(!ticks.wait(2 * PlaybackController::kStartTicks * Ticks::tickMs()));
    QVERIFY(m_prompter.shown.isEmpty());
    QCOMPARE(selected.count(), 0);
    QVERIFY(m_window->player().state() != MediaPlayer::State::Playing);
    QCOMPARE(ended.count(), 1);
}

void TestPlayback::lowSelectionAdvancesTopRow()
{
    QStringList names;
    for (int i = 0; i < 40; ++i)
        names << QStringLiteral("one.wav");
    addEntries(names);
    PlaylistView *list = m_window->playlistView();
    // The list brings a new current row into view by itself; without that the handler's own
    // step shows alone.
    list->setAutoScroll(false);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    auto topRow = [list] { return list->indexAt(QPoint(1, 1)).row(); };
    list->scrollToTop();
    QCOMPARE(topRow(), 0);

    PlaylistModel &model = m_window->model();
    model.select(8); // eight rows below the top: the view stays
    QCOMPARE(topRow(), 0);
    model.select(9); // the tenth row: one row on
    QCOMPARE(topRow(), 1);
    model.select(30);
    QCOMPARE(topRow(), 2);
    model.select(3); // above the top: nothing moves
    QCOMPARE(topRow(), 2);
}

QTEST_MAIN(TestPlayback)
#include "test_playback.moc"
