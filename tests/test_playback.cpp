// Playing the selected entry: the selection handler, PlayItem and its start-up watch.
#include "platform/listbox.h"
#include "platform/media/mediacontrol.h"
#include "platform/ticks.h"
#include "playback/player.h"
#include "playlist/modplaylist.h"
#include "support/playbacksupport.h"
#include "support/testsupport.h"

#include <QtTest>
#include <QCheckBox>
#include <QTimer>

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
    void aLongRunOfBadEntriesKeepsTheStackFlat();
    void selectionDuringTheWatchPlaysQuietly();
    void watchCountsFiveShortTicks();

    void lowSelectionAdvancesTopRow();

private:
    QString entryFor(const QString &name) const;
    void addEntries(const QStringList &names);
    // The first play of a run reports a failure; these tests of later plays start after one.
    void playedOnce() { m_window->FirstPlay = false; }

    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<CountingWindow> m_window;
    ScriptedPrompter m_prompter;
    QString m_dir;
};

void TestPlayback::initTestCase()
{
    m_env = std::make_unique<TestEnvironment>();
    m_dir = QFileInfo(m_env->path("x")).absolutePath() + QLatin1Char('/');
    for (const char *name : {"one.wav", "two.wav", "three.wav", "quiet.wav", "Mixed.WaV"})
        QVERIFY(writeWav(m_dir + QLatin1String(name), 400));
    // Not a MIDI file at all, and one that is not there.
    QVERIFY(writeFile(m_dir + QStringLiteral("bad.mid"), "this is not a MIDI file"));
    QVERIFY(writeFile(m_dir + QStringLiteral("worse.mid"), QByteArray(64, '\0')));
}

void TestPlayback::init()
{
    m_prompter.shown.clear();
    m_window = std::make_unique<CountingWindow>();
    m_window->prompter = &m_prompter;
}

void TestPlayback::cleanup() { m_window.reset(); }

QString TestPlayback::entryFor(const QString &name) const { return FormatEntry(m_dir, name); }

void TestPlayback::addEntries(const QStringList &names)
{
    // Straight into the list: no selection, nothing plays.
    for (const QString &name : names)
        m_window->lstFiles->addItem(entryFor(name));
}

void TestPlayback::selectingPlaysIt()
{
    addEntries({"one.wav", "two.wav"});
    m_window->SetListIndex(1);
    MediaControl *mmc1 = m_window->mmc1;
    QCOMPARE(mmc1->FileName(), m_dir + QStringLiteral("two.wav"));
    QCOMPARE(mmc1->Mode(), int(MediaControl::ModePlaying));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("two - MIDI Lyrette"));
    QVERIFY(!m_window->tmrBadFile->isActive());
    QVERIFY(!m_window->FirstPlay);
    QCOMPARE(m_window->resumeUpdates, 1);
    QVERIFY(m_prompter.shown.isEmpty());

    // A user's click runs the same handler.
    const QRect row0 = m_window->lstFiles->visualRect(m_window->lstFiles->model()->index(0, 0));
    QTest::mouseClick(m_window->lstFiles->viewport(), Qt::LeftButton, {}, row0.center());
    QCOMPARE(mmc1->FileName(), m_dir + QStringLiteral("one.wav"));
    QCOMPARE(mmc1->Mode(), int(MediaControl::ModePlaying));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("one - MIDI Lyrette"));
}

void TestPlayback::selectingThePlayingEntryKeepsPlaying()
{
    addEntries({"one.wav"});
    m_window->SetListIndex(0);
    MediaControl *mmc1 = m_window->mmc1;
    pullMs(mmc1, 200);
    const qint64 position = mmc1->Position();
    QVERIFY(position >= 150);
    m_window->SetListIndex(0);
    QCOMPARE(mmc1->Mode(), int(MediaControl::ModePlaying));
    QCOMPARE(mmc1->Position(), position);
    QCOMPARE(m_window->resumeUpdates, 2); // the resume file is rewritten all the same
}

void TestPlayback::selectingItWhilePausedRestarts()
{
    addEntries({"one.wav"});
    m_window->SetListIndex(0);
    MediaControl *mmc1 = m_window->mmc1;
    pullMs(mmc1, 200);
    mmc1->setCommand(QStringLiteral("pause"));
    QCOMPARE(mmc1->Mode(), int(MediaControl::ModePaused));
    m_window->SetListIndex(0);
    QCOMPARE(mmc1->Mode(), int(MediaControl::ModePlaying));
    QCOMPARE(mmc1->Position(), qint64(0));
}

void TestPlayback::deviceFollowsTheName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("device");
    QTest::newRow("midi") << "/m/song.mid" << "sequencer";
    QTest::newRow("upper WAV") << "/m/SONG.WAV" << "waveaudio";
    QTest::newRow("lower wav") << "/m/song.wav" << "waveaudio";
    QTest::newRow("mixed case") << "/m/Song.Wav" << "waveaudio";
    QTest::newRow(".wav inside the name") << "/m/a.wav.mid" << "waveaudio";
    QTest::newRow(".wav in the directory") << "/m.wav/song.mid" << "waveaudio";
    QTest::newRow("anything else") << "/m/notes.txt" << "sequencer";
    QTest::newRow("wav without the dot") << "/m/wav" << "sequencer";
}

void TestPlayback::deviceFollowsTheName()
{
    QFETCH(QString, path);
    QFETCH(QString, device);
    QCOMPARE(Player::deviceFor(path), device);
}

void TestPlayback::lowerCaseWavOpensWaveAudio()
{
    addEntries({"one.wav", "Mixed.WaV"});
    m_window->SetListIndex(1);
    QCOMPARE(m_window->mmc1->DeviceType(), QStringLiteral("waveaudio"));
    QCOMPARE(m_window->mmc1->Mode(), int(MediaControl::ModePlaying));
}

void TestPlayback::firstBadEntryShowsMessageOnce()
{
    addEntries({"bad.mid", "one.wav"});
    QVERIFY(m_window->FirstPlay);
    m_window->SetListIndex(0);
    QCOMPARE(m_prompter.shown.size(), 1);
    QCOMPARE(m_prompter.shown[0].text,
             QStringLiteral("Cannot start sound. Make sure that this computer has sound hardware "
                            "and that it is working properly, or try another MIDI file."));
    QCOMPARE(m_prompter.shown[0].icon, QMessageBox::Warning);
    QCOMPARE(m_prompter.shown[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    // Nothing skipped: the failed entry stays selected, its title in the caption.
    QCOMPARE(m_window->ListIndex(), 0);
    QVERIFY(m_window->mmc1->Mode() != MediaControl::ModePlaying);
    QCOMPARE(m_window->windowTitle(), QStringLiteral("bad - MIDI Lyrette"));
    QVERIFY(!m_window->FirstPlay);
    QVERIFY(!m_window->tmrBadFile->isActive());

    // A second failure is no longer the first play: it is skipped without a word.
    m_window->SetListIndex(0);
    QCOMPARE(m_prompter.shown.size(), 1);
    QCOMPARE(m_window->ListIndex(), 1);
    QCOMPARE(m_window->mmc1->Mode(), int(MediaControl::ModePlaying));
}

void TestPlayback::laterBadEntryIsSkipped()
{
    addEntries({"one.wav", "bad.mid", "missing.mid", "two.wav"});
    playedOnce();
    m_window->SetListIndex(1);
    QCOMPARE(m_window->ListIndex(), 3);
    QCOMPARE(m_window->mmc1->FileName(), m_dir + QStringLiteral("two.wav"));
    QCOMPARE(m_window->mmc1->Mode(), int(MediaControl::ModePlaying));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("two - MIDI Lyrette"));
    QVERIFY(m_prompter.shown.isEmpty());
}

void TestPlayback::badLastEntry_data()
{
    QTest::addColumn<bool>("continuous");
    QTest::addColumn<int>("selected");
    QTest::addColumn<bool>("playing");
    QTest::newRow("continuous off: playback ends") << false << 2 << false;
    QTest::newRow("continuous on: wraps to the first") << true << 0 << true;
}

void TestPlayback::badLastEntry()
{
    QFETCH(bool, continuous);
    QFETCH(int, selected);
    QFETCH(bool, playing);
    addEntries({"one.wav", "two.wav", "bad.mid"});
    m_window->chkContinuous->setChecked(continuous);
    playedOnce();
    m_window->SetListIndex(2);
    QCOMPARE(m_window->ListIndex(), selected);
    QCOMPARE(m_window->mmc1->Mode() == MediaControl::ModePlaying, playing);
    QVERIFY(m_prompter.shown.isEmpty());
}

void TestPlayback::onlyBadEntriesStopAfterOneRound()
{
    addEntries({"bad.mid", "worse.mid", "missing.mid"});
    m_window->chkContinuous->setChecked(true);
    playedOnce();
    QStringList captions;
    connect(m_window.get(), &QWidget::windowTitleChanged, this,
            [&](const QString &title) { captions << title; });
    m_window->SetListIndex(0);
    // Each entry was tried once, in list order, and then playback stopped.
    QCOMPARE(captions, (QStringList{"bad - MIDI Lyrette", "worse - MIDI Lyrette",
                                    "missing - MIDI Lyrette"}));
    QCOMPARE(m_window->ListIndex(), 2);
    QVERIFY(m_window->mmc1->Mode() != MediaControl::ModePlaying);
    QVERIFY(!m_window->tmrBadFile->isActive());
    QVERIFY(m_prompter.shown.isEmpty());

    // The next attempt gets a full round again.
    captions.clear();
    m_window->SetListIndex(1);
    QCOMPARE(captions.size(), 3);

    // A single unplayable entry under Continuous Play is tried once: one watch of five ticks.
    m_window->lstFiles->clear();
    addEntries({"bad.mid"});
    QSignalSpy ticks(m_window->tmrBadFile, &QTimer::timeout);
    m_window->SetListIndex(0);
    QCOMPARE(ticks.count(), 5);
    QCOMPARE(m_window->ListIndex(), 0);
}

void TestPlayback::aLongRunOfBadEntriesKeepsTheStackFlat()
{
    // A window that measures how deep selection handlers nest in one another.
    class DepthWindow : public frmLyrette
    {
    public:
        void SelectionHandler() override
        {
            ++depth;
            deepest = std::max(deepest, depth);
            ++runs;
            frmLyrette::SelectionHandler();
            --depth;
        }
        int depth = 0;
        int deepest = 0;
        int runs = 0;
    };
    // 120 watches of five ticks: the shortest tick, given back however the test ends.
    const struct ShortTicks {
        int saved = Ticks::tickMs();
        ShortTicks() { Ticks::setTickMs(1); }
        ~ShortTicks() { Ticks::setTickMs(saved); }
    } shortTicks;
    DepthWindow w;
    w.prompter = &m_prompter;
    w.FirstPlay = false;
    QStringList names;
    for (int i = 0; i < 60; ++i)
        names << QString("missing%1.mid").arg(i);
    {
        const QSignalBlocker block(w.lstFiles);
        for (const QString &name : names)
            w.lstFiles->addItem(FormatEntry(m_dir, name));
    }
    w.chkContinuous->setChecked(true);
    QStringList captions;
    connect(&w, &QWidget::windowTitleChanged, this,
            [&](const QString &title) { captions << title; });

    w.SetListIndex(0);

    const auto round = [](int first) {
        QStringList out;
        for (int i = 0; i < 60; ++i)
            out << QString("missing%1 - MIDI Lyrette").arg((first + i) % 60);
        return out;
    };
    // One round, in list order, then playback stopped; the nesting stayed bounded.
    QCOMPARE(captions, round(0));
    QCOMPARE(w.runs, 60);
    QCOMPARE(w.ListIndex(), 59);
    QVERIFY2(w.deepest <= 20, qPrintable(QString::number(w.deepest)));
    QVERIFY(w.mmc1->Mode() != MediaControl::ModePlaying);

    // The next attempt gets a full round again.
    captions.clear();
    w.SetListIndex(10);
    QCOMPARE(captions, round(10));
}

void TestPlayback::selectionDuringTheWatchPlaysQuietly()
{
    addEntries({"bad.mid", "one.wav"});
    // The user picks another entry while the bad one is being watched.
    bool picked = false;
    connect(m_window->tmrBadFile, &QTimer::timeout, this, [&] {
        if (!picked) {
            picked = true;
            m_window->SetListIndex(1);
        }
    });
    m_window->SetListIndex(0);
    QVERIFY(picked);
    // The nested play started; the outer watch saw it playing and reported nothing.
    QCOMPARE(m_window->ListIndex(), 1);
    QCOMPARE(m_window->mmc1->FileName(), m_dir + QStringLiteral("one.wav"));
    QCOMPARE(m_window->mmc1->Mode(), int(MediaControl::ModePlaying));
    QVERIFY(m_prompter.shown.isEmpty());
    QVERIFY(!m_window->tmrBadFile->isActive());
}

void TestPlayback::watchCountsFiveShortTicks()
{
    addEntries({"bad.mid"});
    QCOMPARE(m_window->tmrBadFile->interval(), Ticks::tickMs());
    QSignalSpy ticks(m_window->tmrBadFile, &QTimer::timeout);
    QElapsedTimer clock;
    clock.start();
    m_window->SetListIndex(0);
    QCOMPARE(ticks.count(), 5);
    QCOMPARE(m_window->BadFileTicks, qint16(5));
    // Five ticks of the shortened length, not five seconds.
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
}

void TestPlayback::lowSelectionAdvancesTopRow()
{
    QStringList names;
    for (int i = 0; i < 40; ++i)
        names << QStringLiteral("one.wav");
    addEntries(names);
    ListBox *list = m_window->lstFiles;
    // The list brings a new current row into view by itself; without that the handler's own
    // step shows alone.
    list->setAutoScroll(false);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    auto topRow = [list] { return list->indexAt(QPoint(1, 1)).row(); };
    list->scrollToTop();
    QCOMPARE(topRow(), 0);

    m_window->SetListIndex(8); // eight rows below the top: the view stays
    QCOMPARE(topRow(), 0);
    m_window->SetListIndex(9); // the tenth row: one row on
    QCOMPARE(topRow(), 1);
    m_window->SetListIndex(30);
    QCOMPARE(topRow(), 2);
    m_window->SetListIndex(3); // above the top: nothing moves
    QCOMPARE(topRow(), 2);
}

QTEST_MAIN(TestPlayback)
#include "test_playback.moc"
