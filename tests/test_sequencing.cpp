// Song sequencing: what plays next, the between-songs countdown, the counter, Next and Prev, the
// delay spinner and the transport's buttons; and a whole playlist played through.
#include "platform/commondialog.h"
#include "media/mediaplayer.h"
#include "platform/spinbutton.h"
#include "platform/ticks.h"
#include "playback/playbackcontroller.h"
#include "playlist/modplaylist.h"
#include "platform/numbertext.h"
#include "playlist/playlistmodel.h"
#include "playlist/playlistview.h"
#include "support/midiwriter.h"
#include "support/testsupport.h"
#include "support/windowfixture.h"

#include <QtTest>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

// Drives a whole window through its controls and checks which row, song and player state come out.
// initTestCase() writes the sound files once; init() builds a new window for each test and
// cleanup() destroys it, so the counter, options and list start afresh. A test fills the model
// directly, selects a row, which starts that song, and lets playToEnd() finish it, after which the
// controller decides what follows. Where the order of events matters, lambdas on the text fields
// and signals record each change, and those connections must be made before the song is played to
// its end.
class TestSequencing : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void randomNeverRepeatsWithTwo();
    void randomWithoutSelectionMayPickFirst();
    void nextWithRandomPicksAnother();
    void afterTheLast_data();
    void afterTheLast();
    void nextAndPrev();

    void countdownShowsEachSecond();
    void noDelayStartsAtOnce();
    void songStartedDuringCountdownKeepsPlaying_data();
    void songStartedDuringCountdownKeepsPlaying();
    void closingDuringCountdownStartsNothing();

    void counterCountsCompletedSongsOnly();
    void counterGrowsPastSixCharacters();

    void spinnerStaysWithinRange();
    void playButtonResumesPausedSong();
    void playOptionsRewriteResumeFile();

    void wholePlaylistPlaysThrough();

private:
    // Straight into the list: nothing selected, nothing plays.
    void addEntries(const QStringList &names);
    QString path(const QString &name) const { return m_dir + name; }
    PlaylistModel &model() { return m_window->model(); }
    MediaPlayer &player() { return m_window->player(); }
    template <typename T>
    T *find(const char *name) { return control<T>(*m_window, name); }

    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<WindowFixture> m_window;
    // The window is given this object's address. As it is declared after m_window it would be
    // destroyed first, so cleanup() has to drop the window earlier.
    ScriptedPrompter m_prompter;
    // Ends in a slash, since path() only joins the two strings.
    QString m_dir;
};

void TestSequencing::initTestCase()
{
    m_env = std::make_unique<TestEnvironment>();
    // The file "x" need not exist: absolutePath() just cuts off the last part of the name. It
    // returns no slash at the end, so one is added.
    m_dir = QFileInfo(m_env->path("x")).absolutePath() + QLatin1Char('/');
    // A failed write fails initTestCase(), and QtTest then runs none of the tests that need the
    // files.
    for (const char *name : {"a.wav", "b.wav", "c.wav"})
        QVERIFY(writeWav(path(QLatin1String(name)), 300));

    // A short MIDI song: a few notes, 0.75 s at the default tempo.
    MidiWriter midi(0, 480);
    const int track = midi.addTrack();
    midi.programChange(track, 0, 0, 0);
    // The notes start at ticks 0, 240 and 480 and last 240 each, so the last one ends at 720. With
    // 480 ticks to a quarter note that is one and a half quarters, at half a second each. The keys
    // are 60, 64 and 68.
    for (int i = 0; i < 3; ++i)
        midi.note(track, quint32(i * 240), 240, 0, 60 + 4 * i);
    QVERIFY(midi.save(path(QStringLiteral("tune.mid"))));
}

void TestSequencing::init()
{
    // Assigning a new value empties what an earlier test recorded, while the address handed to the
    // window stays the same.
    m_prompter = ScriptedPrompter();
    m_window = std::make_unique<WindowFixture>();
    m_window->setPrompter(&m_prompter);
}

// QtTest calls this after a failed test too, so a song or countdown still running there cannot
// reach into the next test.
void TestSequencing::cleanup() { m_window.reset(); }

void TestSequencing::addEntries(const QStringList &names)
{
    // The count is read again for each name, so every entry goes to the end and the rows follow
    // the order of the names.
    for (const QString &name : names)
        model().insertEntries(model().count(), {FormatEntry(m_dir, name)});
}

void TestSequencing::randomNeverRepeatsWithTwo()
{
    addEntries({"a.wav", "b.wav"});
    find<QCheckBox>("chkRandom")->setChecked(true);
    model().select(0);
    // With two rows the only other one is 1 - before: 0 gives 1 and 1 gives 0. A fair pick that
    // could also return the current row would get through 40 rounds with a chance of 1 in 2^40.
    for (int i = 0; i < 40; ++i) {
        const int before = model().currentRow();
        m_window->controller().playNext(false);
        QCOMPARE(model().currentRow(), 1 - before);
        QCOMPARE(player().state(), MediaPlayer::State::Playing);
    }
}

void TestSequencing::randomWithoutSelectionMayPickFirst()
{
    QSet<int> picked;
    // With -1 as the current row no index is left out, so 0 must turn up as well. The loop stops
    // as soon as all three were seen; with a fair pick, 200 draws that miss one are practically
    // impossible.
    for (int i = 0; i < 200 && picked.size() < 3; ++i) {
        const int c = PlaybackController::randomIndex(3, -1);
        QVERIFY(c >= 0 && c < 3);
        picked << c;
    }
    QCOMPARE(picked, (QSet<int>{0, 1, 2}));

    // Through the window: some entry is selected and plays.
    addEntries({"a.wav", "b.wav", "c.wav"});
    find<QCheckBox>("chkRandom")->setChecked(true);
    QCOMPARE(model().currentRow(), -1);
    m_window->controller().playNext(false);
    QVERIFY(model().currentRow() >= 0);
    QCOMPARE(player().state(), MediaPlayer::State::Playing);
}

void TestSequencing::nextWithRandomPicksAnother()
{
    addEntries({"a.wav", "b.wav", "c.wav"});
    find<QCheckBox>("chkRandom")->setChecked(true);
    // A delay is set so that a countdown would have something to show if Next wrongly went through
    // it.
    find<QLineEdit>("txtDelay")->setText(QStringLiteral("3"));
    model().select(1);
    QStringList positions;
    // Each text is kept, because a look at the field after the click would miss a word that was
    // shown and then overwritten. The connection comes after select(1), so that song's own texts
    // stay out.
    connect(find<QLineEdit>("txtPosition"), &QLineEdit::textChanged, this,
            [&](const QString &t) { positions << t; });
    find<QPushButton>("cmdNext")->click();
    QVERIFY(model().currentRow() != 1);
    QCOMPARE(player().state(), MediaPlayer::State::Playing);
    QVERIFY(!positions.contains(QStringLiteral("Delay"))); // Next never waits
    QCOMPARE(m_window->controller().state(), PlaybackController::State::Playing);
    QCOMPARE(find<QLineEdit>("txtSongsPlayed")->text(), QStringLiteral("     0"));
}

void TestSequencing::afterTheLast_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("continuous");
    QTest::addColumn<bool>("random");
    // The row after the song ended by itself; afterNext is the row after a click on Next that
    // follows. The column playing holds for both moments.
    QTest::addColumn<int>("selected");
    QTest::addColumn<bool>("playing");
    QTest::addColumn<int>("afterNext");
    const QStringList three{"a.wav", "b.wav", "c.wav"};
    const QStringList one{"a.wav"};
    QTest::newRow("continuous off: stops on the last") << three << false << false << 2 << false
                                                       << 2;
    // Row 2 ends and the list wraps to row 0, then Next moves on to row 1. This is the one case in
    // the table where Next changes the row.
    QTest::newRow("continuous on: wraps to the first") << three << true << false << 0 << true << 1;
    QTest::newRow("one entry, continuous: repeats") << one << true << false << 0 << true << 0;
    // Random has no other row to pick here, so the single song is repeated just as with
    // Continuous.
    QTest::newRow("one entry, random: repeats") << one << false << true << 0 << true << 0;
    QTest::newRow("one entry, neither: stops") << one << false << false << 0 << false << 0;
}

void TestSequencing::afterTheLast()
{
    QFETCH(QStringList, names);
    QFETCH(bool, continuous);
    QFETCH(bool, random);
    QFETCH(int, selected);
    QFETCH(bool, playing);
    QFETCH(int, afterNext);
    addEntries(names);
    find<QCheckBox>("chkContinuous")->setChecked(continuous);
    find<QCheckBox>("chkRandom")->setChecked(random);
    // The last row: 2 for three names, 0 for one.
    model().select(int(names.size()) - 1);

    // Without a delay the next song starts as the last one ends.
    QVERIFY(playToEnd(&player()));
    QCOMPARE(model().currentRow(), selected);
    QCOMPARE(player().state() == MediaPlayer::State::Playing, playing);
    // A song that follows or repeats stands at its beginning. When nothing follows, the finished
    // song is left at its end and not rewound.
    QCOMPARE(player().position(), playing ? qint64(0) : player().length());
    QCOMPARE(find<QLineEdit>("txtSongsPlayed")->text(), QStringLiteral("     1"));

    // Next by the same rules: nothing after the last, and no restart of a playing single song.
    const qint64 position = player().position();
    find<QPushButton>("cmdNext")->click();
    QCOMPARE(model().currentRow(), afterNext);
    QCOMPARE(player().state() == MediaPlayer::State::Playing, playing);
    // If Next changed the row, the position belongs to another song and cannot be compared with
    // the old one.
    if (afterNext == selected)
        QCOMPARE(player().position(), position);
    QCOMPARE(find<QLineEdit>("txtSongsPlayed")->text(), QStringLiteral("     1"));
}

void TestSequencing::nextAndPrev()
{
    addEntries({"a.wav", "b.wav", "c.wav"});
    find<QCheckBox>("chkRandom")->setChecked(true); // Prev ignores it
    model().select(0);
    find<QPushButton>("cmdPrev")->click();
    QCOMPARE(model().currentRow(), 0); // never wraps
    // From row 2 Prev must give exactly row 1. A random pick could also land on row 0.
    model().select(2);
    find<QPushButton>("cmdPrev")->click();
    QCOMPARE(model().currentRow(), 1);
    QCOMPARE(player().fileName(), path(QStringLiteral("b.wav")));
    QCOMPARE(player().state(), MediaPlayer::State::Playing);

    find<QCheckBox>("chkRandom")->setChecked(false);
    find<QPushButton>("cmdNext")->click();
    QCOMPARE(model().currentRow(), 2);
    QCOMPARE(player().fileName(), path(QStringLiteral("c.wav")));
}

void TestSequencing::countdownShowsEachSecond()
{
    addEntries({"a.wav", "b.wav"});
    find<QLineEdit>("txtDelay")->setText(QStringLiteral("3"));
    model().select(0);

    QStringList lengths;
    QStringList positions;
    QList<int> intervals;
    QStringList lengthsWhenNextStarted;
    connect(find<QLineEdit>("txtLength"), &QLineEdit::textChanged, this, [&](const QString &t) {
        lengths << t;
        // The interval is read at the moment of each change, since it is set back once the
        // countdown is over. Entry i here belongs to entry i in lengths.
        intervals << player().statusInterval();
    });
    connect(find<QLineEdit>("txtPosition"), &QLineEdit::textChanged, this,
            [&](const QString &t) { positions << t; });
    // Copies the texts seen so far when the next song starts, and only the first time. If none was
    // seen, "-" is stored: the list is then no longer empty, a later start cannot replace it, and
    // the comparison below fails.
    connect(&player(), &MediaPlayer::stateChanged, this, [&](MediaPlayer::State state) {
        if (state == MediaPlayer::State::Playing && lengthsWhenNextStarted.isEmpty())
            lengthsWhenNextStarted = lengths.isEmpty() ? QStringList{"-"} : lengths;
    });
    player().setStatusInterval(0); // only the countdown writes the fields
    // Drops whatever select(0) and the change of interval left behind, so the lists begin with the
    // countdown.
    lengths.clear();
    positions.clear();

    QElapsedTimer clock;
    clock.start();
    QVERIFY(playToEnd(&player()));
    QCOMPARE(m_window->controller().state(), PlaybackController::State::CountingDown);
    QTRY_COMPARE(model().currentRow(), 1);
    // Taken before the other checks so that it covers little more than the countdown. Only a lower
    // limit is tested, as a busy machine can lengthen the wait but not shorten it.
    const qint64 waited = clock.elapsed();

    // A delay of 3 shows four numbers, 3 to 0, with three ticks between them. The field is then
    // emptied, and all of that comes before the next song starts.
    QCOMPARE(lengthsWhenNextStarted, (QStringList{" 3", " 2", " 1", " 0", ""}));
    // Only the first two texts are compared, because the next song may write its own position
    // afterwards.
    QCOMPARE(positions.mid(0, 2), (QStringList{"Delay", ""}));
    QCOMPARE(intervals.mid(0, 4), (QList<int>{0, 0, 0, 0})); // no status events meanwhile
    // The test had set 0 by hand, so the countdown's end does not bring that value back but sets
    // 250.
    QCOMPARE(player().statusInterval(), 250);
    QCOMPARE(player().state(), MediaPlayer::State::Playing);
    QCOMPARE(m_window->controller().state(), PlaybackController::State::Playing);
    // Three ticks of the shortened length.
    QVERIFY2(waited >= 3 * Ticks::tickMs(), qPrintable(QString::number(waited)));
}

void TestSequencing::noDelayStartsAtOnce()
{
    addEntries({"a.wav", "b.wav"});
    model().select(0);
    // With status events off, a text in the position field could only come from a countdown.
    player().setStatusInterval(0);
    QStringList positions;
    connect(find<QLineEdit>("txtPosition"), &QLineEdit::textChanged, this,
            [&](const QString &t) { positions << t; });
    QVERIFY(playToEnd(&player()));
    QVERIFY(positions.isEmpty());
    // Compared at once and not with QTRY_COMPARE: the next song must already be selected when
    // playToEnd() returns.
    QCOMPARE(model().currentRow(), 1);
    QCOMPARE(player().state(), MediaPlayer::State::Playing);
}

void TestSequencing::songStartedDuringCountdownKeepsPlaying_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("row");        // the entry that plays in the end
    QTest::addColumn<QString>("song");
    QTest::addColumn<QList<int>>("selections"); // the rows selected after the first song ended
    // Play restarts the row that is still selected, so no selection is expected. For the other two
    // exactly one is: a second would be the countdown's own step to the next row.
    QTest::newRow("Play on the finished song") << "play" << 0 << "a.wav" << QList<int>{};
    QTest::newRow("a click on a row") << "click" << 1 << "b.wav" << QList<int>{1};
    QTest::newRow("Next") << "next" << 1 << "b.wav" << QList<int>{1};
}

void TestSequencing::songStartedDuringCountdownKeepsPlaying()
{
    // After the countdown the entry after the selected one was selected although a song
    // already played: the song the user started was cut off, and Next skipped two songs.
    QFETCH(QString, how);
    QFETCH(int, row);
    QFETCH(QString, song);
    QFETCH(QList<int>, selections);
    addEntries({"a.wav", "b.wav", "c.wav"});
    find<QLineEdit>("txtDelay")->setText(QStringLiteral("5"));
    m_window->show();
    // The simulated click needs a list that is laid out and on screen, since it aims at the middle
    // of a row's rectangle.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    model().select(0);
    player().setStatusInterval(0);

    QStringList lengths;
    QStringList lengthsWhenOver;
    connect(&m_window->controller(), &PlaybackController::countdownFinished, this,
            [&] { lengthsWhenOver = lengths; });
    connect(find<QLineEdit>("txtLength"), &QLineEdit::textChanged, this, [&](const QString &t) {
        lengths << t;
        // While the countdown shows 4, the user starts a song.
        if (t != QStringLiteral(" 4"))
            return;
        // The action is put off until control is back in the event loop. Run directly from
        // textChanged, it would start a song while the code that wrote the field is still in the
        // middle of its step.
        QTimer::singleShot(0, this, [this, how] {
            QVERIFY(player().state() != MediaPlayer::State::Playing);
            if (how == QLatin1String("play")) {
                QToolButton *play = find<QToolButton>("play");
                // No song is playing during the countdown, so Play has to be available.
                QVERIFY(play->isEnabled());
                play->click();
            } else if (how == QLatin1String("click")) {
                PlaylistView *list = m_window->playlistView();
                const QRect rect = list->visualRect(model().index(1, 0));
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
            } else {
                find<QPushButton>("cmdNext")->click();
            }
        });
    });
    QVERIFY(playToEnd(&player()));
    // Made only after the first song has ended, so that select(0) above is not among the recorded
    // rows.
    SelectionRecorder recorder(model());
    QSignalSpy over(&m_window->controller(), &PlaybackController::countdownFinished);
    QVERIFY(over.wait());
    // The song started at once and the countdown ended with it.
    QCOMPARE(lengthsWhenOver, (QStringList{" 5", " 4", ""}));
    QCOMPARE(recorder.rows, selections);
    // The rest of the countdown's time passes: nothing more is selected.
    QSignalSpy selected(&model(), &PlaylistModel::selected);
    // Eight ticks are more than the whole countdown of five, so a step still pending would happen
    // within this time. wait() returns false when the signal does not come.
    QVERIFY(!selected.wait(8 * Ticks::tickMs()));
    QCOMPARE(model().currentRow(), row);
    QCOMPARE(player().fileName(), path(song));
    QCOMPARE(player().state(), MediaPlayer::State::Playing);
    QCOMPARE(m_window->controller().state(), PlaybackController::State::Playing);
    // The song that ended counts once; the one the user started has not ended yet.
    QCOMPARE(find<QLineEdit>("txtSongsPlayed")->text(), QStringLiteral("     1"));
}

void TestSequencing::closingDuringCountdownStartsNothing()
{
    addEntries({"a.wav", "b.wav"});
    find<QLineEdit>("txtDelay")->setText(QStringLiteral("5"));
    model().select(0);
    player().setStatusInterval(0);
    bool closed = false;
    QSignalSpy ended(m_window.get(), &frmLyrette::Ended);
    connect(find<QLineEdit>("txtLength"), &QLineEdit::textChanged, this, [&](const QString &t) {
        // The flag makes sure that the close is scheduled only once. As above, it runs from the
        // event loop and not from within the field's signal.
        if (t == QStringLiteral(" 4") && !closed) {
            closed = true;
            QTimer::singleShot(0, this, [this] { m_window->close(); });
        }
    });
    // Taken after the selection and the setup, so only rewrites from the song's end onwards are
    // counted.
    const int rewritesBefore = m_window->resume().updateCount();
    QVERIFY(playToEnd(&player()));
    QVERIFY(ended.wait());
    QVERIFY(closed);
    // The window unloaded during the countdown: the next song never starts and the resume file
    // is not rewritten with an index the user never saw.
    QSignalSpy selected(&model(), &PlaylistModel::selected);
    QVERIFY(!selected.wait(8 * Ticks::tickMs()));
    // Closing does not delete the window, which m_window still owns, so its model, player and
    // resume object can be asked afterwards.
    QCOMPARE(model().currentRow(), 0);
    QVERIFY(player().state() != MediaPlayer::State::Playing);
    QCOMPARE(m_window->resume().updateCount() - rewritesBefore, 0);
}

void TestSequencing::counterCountsCompletedSongsOnly()
{
    addEntries({"a.wav", "b.wav", "c.wav"});
    // With Continuous on there is always a following song, so none of the steps below can come to
    // the end of the list.
    find<QCheckBox>("chkContinuous")->setChecked(true);
    model().select(0);
    QLineEdit *counter = find<QLineEdit>("txtSongsPlayed");
    QCOMPARE(counter->text(), QStringLiteral("     0"));

    QVERIFY(playToEnd(&player()));
    QCOMPARE(counter->text(), QStringLiteral("     1"));
    find<QPushButton>("cmdNext")->click(); // skipping is not playing
    QCOMPARE(counter->text(), QStringLiteral("     1"));
    // Neither is a song stopped, nor one closed while it plays.
    QSignalSpy counted(&m_window->controller(), &PlaybackController::songsPlayedChanged);
    // Some sound is played before Stop and again before close(), so both cut a song off in the
    // middle.
    pullMs(&player(), 50);
    find<QToolButton>("stop")->click();
    QCOMPARE(player().state(), MediaPlayer::State::Stopped);
    find<QToolButton>("play")->click();
    pullMs(&player(), 50);
    player().close();
    // The wait lets the event loop run for 20 ms, so a count delivered late would be noticed too.
    QVERIFY(!counted.wait(20));
    QCOMPARE(counter->text(), QStringLiteral("     1"));
    model().select(0);
    QVERIFY(playToEnd(&player()));
    QCOMPARE(counter->text(), QStringLiteral("     2"));
    QCOMPARE(m_window->controller().songsPlayed(), 2);
}

void TestSequencing::counterGrowsPastSixCharacters()
{
    // 999,999 songs ended without the window seeing each count, then two more that it shows.
    {
        // Blocks what the controller sends, not what it receives: it still counts each finished(),
        // but the window hears nothing. That avoids 999,999 updates of the field, and the end of
        // this block lifts it again.
        const QSignalBlocker quiet(&m_window->controller());
        // The list is empty, so a finished song has no successor to start.
        for (int i = 0; i < 999999; ++i)
            emit player().finished();
    }
    QLineEdit *counter = find<QLineEdit>("txtSongsPlayed");
    emit player().finished();
    // One more than 999,999 has seven digits, so the text outgrows the six places it is normally
    // padded to and must not be cut.
    QCOMPARE(counter->text(), QStringLiteral("1000000"));
    emit player().finished();
    QCOMPARE(counter->text(), QStringLiteral("1000001"));
}

void TestSequencing::spinnerStaysWithinRange()
{
    QLineEdit *txtDelay = find<QLineEdit>("txtDelay");
    SpinButton *spbDelay = find<SpinButton>("spbDelay");
    QToolButton *up = spbDelay->upButton();
    QToolButton *down = spbDelay->downButton();
    QCOMPARE(txtDelay->text(), QStringLiteral("0"));
    down->click();
    QCOMPARE(txtDelay->text(), QStringLiteral("0"));
    up->click();
    up->click();
    QCOMPARE(txtDelay->text(), QStringLiteral("2"));
    down->click();
    QCOMPARE(txtDelay->text(), QStringLiteral("1"));
    // The first click gives 60, the second must leave it there.
    txtDelay->setText(QStringLiteral("59"));
    up->click();
    up->click();
    QCOMPARE(txtDelay->text(), QStringLiteral("60"));

    // Holding a button repeats it, and the value still stops at its end.
    txtDelay->setText(QStringLiteral("3"));
    // Both times are in milliseconds and much shorter than Qt's defaults, which keeps the test
    // quick.
    down->setAutoRepeatDelay(5);
    down->setAutoRepeatInterval(5);
    QSignalSpy downs(spbDelay, &SpinButton::SpinDown);
    QTest::mousePress(down, Qt::LeftButton);
    // From 3 the value needs three steps to 0, so with five or more at least two of them arrive at
    // the lower end.
    QTRY_VERIFY_WITH_TIMEOUT(downs.count() >= 5, 2000);
    QTest::mouseRelease(down, Qt::LeftButton);
    QCOMPARE(txtDelay->text(), QStringLiteral("0"));
    // The spinner never takes the focus from the list.
    QCOMPARE(up->focusPolicy(), Qt::NoFocus);
    QCOMPARE(down->focusPolicy(), Qt::NoFocus);
}

void TestSequencing::playButtonResumesPausedSong()
{
    addEntries({"a.wav"});
    model().select(0);
    QToolButton *play = find<QToolButton>("play");
    QToolButton *pause = find<QToolButton>("pause");
    QToolButton *stop = find<QToolButton>("stop");
    QVERIFY(!play->isEnabled()); // playing already
    pullMs(&player(), 100);
    pause->click();
    // Read after the pause and checked to be above 0; otherwise resuming and starting again would
    // look the same.
    const qint64 position = player().position();
    QVERIFY(position > 0);

    QVERIFY(play->isEnabled());
    play->click();
    QCOMPARE(player().state(), MediaPlayer::State::Playing);
    QCOMPARE(player().position(), position); // resumed where it stopped
    QCOMPARE(m_window->controller().state(), PlaybackController::State::Playing);

    // Not paused but stopped: Play starts the song from its beginning, as usual.
    stop->click();
    QCOMPARE(player().position(), qint64(0));
    play->click();
    QCOMPARE(player().state(), MediaPlayer::State::Playing);
    QCOMPARE(player().position(), qint64(0));
}

void TestSequencing::playOptionsRewriteResumeFile()
{
    // click() emits clicked() as a user's click does, which setChecked() would not. Each box must
    // cause exactly one rewrite, even with an empty list and no song.
    find<QCheckBox>("chkRandom")->click();
    QCOMPARE(m_window->resume().updateCount(), 1);
    find<QCheckBox>("chkContinuous")->click();
    QCOMPARE(m_window->resume().updateCount(), 2);
    QVERIFY(model().count() == 0 && player().fileName().isEmpty());
}

void TestSequencing::wholePlaylistPlaysThrough()
{
    // Added the way a user does, through Add Songs: a MIDI song between two WAV files.
    ScriptedFileDialogs dialogs;
    m_window->dialog().setDriver(&dialogs);
    dialogs.setNextOpenFiles({path(QStringLiteral("a.wav")), path(QStringLiteral("tune.mid")),
                              path(QStringLiteral("c.wav"))});
    find<QLineEdit>("txtDelay")->setText(QStringLiteral("1"));
    QStringList captions;
    // Connected before the files are added, so that the first song's caption is recorded as well.
    connect(m_window.get(), &QWidget::windowTitleChanged, this,
            [&](const QString &t) { captions << t; });

    find<QPushButton>("cmdAddFiles")->click();
    QCOMPARE(model().count(), 3);
    // Unlike addEntries(), adding through the button selects the first new row and plays it.
    QCOMPARE(model().currentRow(), 0);
    QCOMPARE(player().state(), MediaPlayer::State::Playing);

    const QStringList expected{"a - MIDI Lyrette", "tune - MIDI Lyrette", "c - MIDI Lyrette"};
    for (int song = 0; song < 3; ++song) {
        // After the one-second countdown between songs.
        QTRY_COMPARE(m_window->windowTitle(), expected[song]);
        QCOMPARE(model().currentRow(), song);
        QCOMPARE(player().fileName(), EntryPath(model().entry(song)));
        // The caption alone does not prove that the song is running, so the state is waited for
        // separately.
        QTRY_COMPARE_WITH_TIMEOUT(player().state(), MediaPlayer::State::Playing, 5000);
        QVERIFY(player().length() > 0);
        QVERIFY(playToEnd(&player()));
        QCOMPARE(find<QLineEdit>("txtSongsPlayed")->text(), RightAligned(song + 1));
    }
    // Exactly three changes: a caption set twice with another in between, or one just for the
    // countdown, would make the list longer.
    QCOMPARE(captions, expected);
    // Continuous Play is off: the last entry stays selected and nothing plays.
    QCOMPARE(m_window->controller().state(), PlaybackController::State::Idle);
    QCOMPARE(model().currentRow(), 2);
    QVERIFY(player().state() != MediaPlayer::State::Playing);
    QCOMPARE(find<QLineEdit>("txtSongsPlayed")->text(), QStringLiteral("     3"));
    QVERIFY(m_prompter.shown.isEmpty());
}

// The class with Q_OBJECT is in a .cpp file, so the moc output has to be included after it;
// without that its meta-object code would be missing.
QTEST_MAIN(TestSequencing)
#include "test_sequencing.moc"
