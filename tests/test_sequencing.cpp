// Song sequencing: what plays next, the between-songs countdown, the counter, Next and Prev, the
// delay spinner and the pause-resume click; and a whole playlist played through.
#include "adding/addsongs.h"
#include "platform/listbox.h"
#include "platform/media/mediacontrol.h"
#include "platform/spinbutton.h"
#include "platform/ticks.h"
#include "playlist/numbertext.h"
#include "playback/sequencing.h"
#include "playlist/modplaylist.h"
#include "support/midiwriter.h"
#include "support/playbacksupport.h"
#include "support/testsupport.h"

#include <QtTest>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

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
    void songStartedDuringCountdownEndsIt();
    void closingDuringCountdownStartsNothing();

    void counterCountsCompletedSongsOnly();
    void counterGrowsPastSixCharacters();

    void spinnerStaysWithinRange();
    void playButtonResumesPausedSong();
    void playOptionsRewriteResumeFile();

    void wholePlaylistPlaysThrough();

private:
    void addEntries(const QStringList &names);
    Sequencing &seq() { return m_window->sequencing(); }
    QString path(const QString &name) const { return m_dir + name; }

    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<CountingWindow> m_window;
    ScriptedPrompter m_prompter;
    QString m_dir;
};

void TestSequencing::initTestCase()
{
    m_env = std::make_unique<TestEnvironment>();
    m_dir = QFileInfo(m_env->path("x")).absolutePath() + QLatin1Char('/');
    for (const char *name : {"a.wav", "b.wav", "c.wav"})
        QVERIFY(writeWav(path(QLatin1String(name)), 300));

    // A short MIDI song: a few notes, 0.75 s at the default tempo.
    MidiWriter midi(0, 480);
    const int track = midi.addTrack();
    midi.programChange(track, 0, 0, 0);
    for (int i = 0; i < 3; ++i)
        midi.note(track, quint32(i * 240), 240, 0, 60 + 4 * i);
    QVERIFY(midi.save(path(QStringLiteral("tune.mid"))));
}

void TestSequencing::init()
{
    m_prompter.shown.clear();
    m_window = std::make_unique<CountingWindow>();
    m_window->prompter = &m_prompter;
}

void TestSequencing::cleanup() { m_window.reset(); }

void TestSequencing::addEntries(const QStringList &names)
{
    for (const QString &name : names)
        m_window->lstFiles->addItem(FormatEntry(m_dir, name));
}

void TestSequencing::randomNeverRepeatsWithTwo()
{
    addEntries({"a.wav", "b.wav"});
    m_window->chkRandom->setChecked(true);
    m_window->SetListIndex(0);
    for (int i = 0; i < 40; ++i) {
        const int before = m_window->ListIndex();
        seq().PlayNextItem(false);
        QCOMPARE(m_window->ListIndex(), 1 - before);
        QCOMPARE(m_window->mmc1->Mode(), int(MediaControl::ModePlaying));
    }
}

void TestSequencing::randomWithoutSelectionMayPickFirst()
{
    QSet<int> picked;
    for (int i = 0; i < 200 && picked.size() < 3; ++i) {
        const int c = Sequencing::RandomIndex(3, -1);
        QVERIFY(c >= 0 && c < 3);
        picked << c;
    }
    QCOMPARE(picked, (QSet<int>{0, 1, 2}));

    // Through the window: some entry is selected and plays.
    addEntries({"a.wav", "b.wav", "c.wav"});
    m_window->chkRandom->setChecked(true);
    QCOMPARE(m_window->ListIndex(), -1);
    seq().PlayNextItem(false);
    QVERIFY(m_window->ListIndex() >= 0);
    QCOMPARE(m_window->mmc1->Mode(), int(MediaControl::ModePlaying));
}

void TestSequencing::nextWithRandomPicksAnother()
{
    addEntries({"a.wav", "b.wav", "c.wav"});
    m_window->chkRandom->setChecked(true);
    m_window->txtDelay->setText(QStringLiteral("3"));
    m_window->SetListIndex(1);
    QStringList positions;
    connect(m_window->txtPosition, &QLineEdit::textChanged, this,
            [&](const QString &t) { positions << t; });
    m_window->cmdNext->click();
    QVERIFY(m_window->ListIndex() != 1);
    QVERIFY(!positions.contains(QStringLiteral("Delay"))); // Next never waits
    QCOMPARE(m_window->txtSongsPlayed->text(), QStringLiteral("     0"));
}

void TestSequencing::afterTheLast_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<bool>("continuous");
    QTest::addColumn<bool>("random");
    QTest::addColumn<int>("selected");
    QTest::addColumn<bool>("playing");
    QTest::addColumn<int>("afterNext");
    const QStringList three{"a.wav", "b.wav", "c.wav"};
    const QStringList one{"a.wav"};
    QTest::newRow("continuous off: stops on the last") << three << false << false << 2 << false
                                                       << 2;
    QTest::newRow("continuous on: wraps to the first") << three << true << false << 0 << true << 1;
    QTest::newRow("one entry, continuous: repeats") << one << true << false << 0 << true << 0;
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
    m_window->chkContinuous->setChecked(continuous);
    m_window->chkRandom->setChecked(random);
    m_window->SetListIndex(names.size() - 1);

    QVERIFY(playToEnd(m_window->mmc1));
    QCOMPARE(m_window->ListIndex(), selected);
    QCOMPARE(m_window->mmc1->Mode() == MediaControl::ModePlaying, playing);
    QCOMPARE(m_window->mmc1->Position(), playing ? qint64(0) : m_window->mmc1->Length());
    QCOMPARE(m_window->txtSongsPlayed->text(), QStringLiteral("     1"));

    // Next by the same rules: nothing after the last, and no restart of a playing single song.
    const qint64 position = m_window->mmc1->Position();
    m_window->cmdNext->click();
    QCOMPARE(m_window->ListIndex(), afterNext);
    QCOMPARE(m_window->mmc1->Mode() == MediaControl::ModePlaying, playing);
    if (afterNext == selected)
        QCOMPARE(m_window->mmc1->Position(), position);
    QCOMPARE(m_window->txtSongsPlayed->text(), QStringLiteral("     1"));
}

void TestSequencing::nextAndPrev()
{
    addEntries({"a.wav", "b.wav", "c.wav"});
    m_window->chkRandom->setChecked(true); // Prev ignores it
    m_window->SetListIndex(0);
    m_window->cmdPrev->click();
    QCOMPARE(m_window->ListIndex(), 0); // never wraps
    m_window->SetListIndex(2);
    m_window->cmdPrev->click();
    QCOMPARE(m_window->ListIndex(), 1);
    QCOMPARE(m_window->mmc1->FileName(), path(QStringLiteral("b.wav")));
    QCOMPARE(m_window->mmc1->Mode(), int(MediaControl::ModePlaying));

    m_window->chkRandom->setChecked(false);
    m_window->cmdNext->click();
    QCOMPARE(m_window->ListIndex(), 2);
    QCOMPARE(m_window->mmc1->FileName(), path(QStringLiteral("c.wav")));
}

void TestSequencing::countdownShowsEachSecond()
{
    addEntries({"a.wav", "b.wav"});
    m_window->txtDelay->setText(QStringLiteral("3"));
    m_window->SetListIndex(0);
    MediaControl *mmc1 = m_window->mmc1;

    QStringList lengths;
    QStringList positions;
    QList<int> intervals;
    QStringList lengthsWhenNextStarted;
    connect(m_window->txtLength, &QLineEdit::textChanged, this, [&](const QString &t) {
        lengths << t;
        intervals << mmc1->UpdateInterval();
    });
    connect(m_window->txtPosition, &QLineEdit::textChanged, this,
            [&](const QString &t) { positions << t; });
    connect(mmc1, &MediaControl::ModeChange, this, [&](int mode) {
        if (mode == MediaControl::ModePlaying && lengthsWhenNextStarted.isEmpty())
            lengthsWhenNextStarted = lengths.isEmpty() ? QStringList{"-"} : lengths;
    });
    mmc1->setUpdateInterval(0); // only the countdown writes the fields
    lengths.clear();
    positions.clear();

    QElapsedTimer clock;
    clock.start();
    QVERIFY(playToEnd(mmc1));
    const qint64 waited = clock.elapsed();

    QCOMPARE(lengthsWhenNextStarted, (QStringList{" 3", " 2", " 1", " 0", ""}));
    QCOMPARE(positions.mid(0, 2), (QStringList{"Delay", ""}));
    QCOMPARE(intervals.mid(0, 4), (QList<int>{0, 0, 0, 0})); // no status events meanwhile
    QCOMPARE(mmc1->UpdateInterval(), 250);
    QCOMPARE(m_window->ListIndex(), 1);
    QCOMPARE(mmc1->Mode(), int(MediaControl::ModePlaying));
    // Three ticks of the shortened length.
    QVERIFY2(waited >= 3 * Ticks::tickMs(), qPrintable(QString::number(waited)));
}

void TestSequencing::noDelayStartsAtOnce()
{
    addEntries({"a.wav", "b.wav"});
    m_window->SetListIndex(0);
    MediaControl *mmc1 = m_window->mmc1;
    mmc1->setUpdateInterval(0);
    QStringList positions;
    connect(m_window->txtPosition, &QLineEdit::textChanged, this,
            [&](const QString &t) { positions << t; });
    QVERIFY(playToEnd(mmc1));
    QVERIFY(positions.isEmpty());
    QCOMPARE(m_window->ListIndex(), 1);
    QCOMPARE(mmc1->Mode(), int(MediaControl::ModePlaying));
}

void TestSequencing::songStartedDuringCountdownEndsIt()
{
    addEntries({"a.wav", "b.wav", "c.wav"});
    m_window->txtDelay->setText(QStringLiteral("5"));
    m_window->SetListIndex(0);
    MediaControl *mmc1 = m_window->mmc1;
    mmc1->setUpdateInterval(0);

    QStringList lengths;
    connect(m_window->txtLength, &QLineEdit::textChanged, this, [&](const QString &t) {
        lengths << t;
        // While the countdown shows 4, the user presses the Play button of the finished song;
        // the countdown's pass of events handles the click.
        if (t == QStringLiteral(" 4")) {
            QTimer::singleShot(0, this, [mmc1] {
                QVERIFY(mmc1->Mode() != MediaControl::ModePlaying);
                mmc1->setCommand(QStringLiteral("play"));
            });
        }
    });
    QVERIFY(playToEnd(mmc1));
    // The click ran at once; the countdown saw the song at its next check and ended.
    QCOMPARE(lengths, (QStringList{" 5", " 4", ""}));
    QCOMPARE(m_window->ListIndex(), 1);
    QCOMPARE(mmc1->FileName(), path(QStringLiteral("b.wav")));
}

void TestSequencing::closingDuringCountdownStartsNothing()
{
    addEntries({"a.wav", "b.wav"});
    m_window->txtDelay->setText(QStringLiteral("5"));
    m_window->SetListIndex(0);
    MediaControl *mmc1 = m_window->mmc1;
    mmc1->setUpdateInterval(0);
    bool closed = false;
    connect(m_window->txtLength, &QLineEdit::textChanged, this, [&](const QString &t) {
        if (t == QStringLiteral(" 4") && !closed) {
            closed = true;
            QTimer::singleShot(0, this, [this] { m_window->close(); });
        }
    });
    const int rewritesBefore = m_window->resumeUpdates;
    QVERIFY(playToEnd(mmc1));
    QVERIFY(closed);
    // The window unloaded during the countdown: the next song never starts and the resume file
    // is not rewritten with an index the user never saw.
    QCOMPARE(m_window->ListIndex(), 0);
    QVERIFY(mmc1->Mode() != MediaControl::ModePlaying);
    QCOMPARE(m_window->resumeUpdates - rewritesBefore, 0);
}

void TestSequencing::counterCountsCompletedSongsOnly()
{
    addEntries({"a.wav", "b.wav", "c.wav"});
    m_window->chkContinuous->setChecked(true);
    m_window->SetListIndex(0);
    QLineEdit *counter = m_window->txtSongsPlayed;
    QCOMPARE(counter->text(), QStringLiteral("     0"));

    QVERIFY(playToEnd(m_window->mmc1));
    QCOMPARE(counter->text(), QStringLiteral("     1"));
    m_window->cmdNext->click(); // skipping is not playing
    QCOMPARE(counter->text(), QStringLiteral("     1"));
    emit m_window->mmc1->Done(4); // an aborted command
    QCOMPARE(counter->text(), QStringLiteral("     1"));
    // Closing the device while a song plays raises no completion that counts.
    pullMs(m_window->mmc1, 50);
    m_window->mmc1->setCommand(QStringLiteral("close"));
    QTest::qWait(20);
    QCOMPARE(counter->text(), QStringLiteral("     1"));
    m_window->SetListIndex(0);
    QVERIFY(playToEnd(m_window->mmc1));
    QCOMPARE(counter->text(), QStringLiteral("     2"));
}

void TestSequencing::counterGrowsPastSixCharacters()
{
    m_window->txtSongsPlayed->setText(QStringLiteral("999999"));
    emit m_window->mmc1->Done(1);
    QCOMPARE(m_window->txtSongsPlayed->text(), QStringLiteral("1000000"));
    emit m_window->mmc1->Done(1);
    QCOMPARE(m_window->txtSongsPlayed->text(), QStringLiteral("1000001"));
}

void TestSequencing::spinnerStaysWithinRange()
{
    QLineEdit *txtDelay = m_window->txtDelay;
    QToolButton *up = m_window->spbDelay->upButton();
    QToolButton *down = m_window->spbDelay->downButton();
    QCOMPARE(txtDelay->text(), QStringLiteral("0"));
    down->click();
    QCOMPARE(txtDelay->text(), QStringLiteral("0"));
    up->click();
    up->click();
    QCOMPARE(txtDelay->text(), QStringLiteral("2"));
    down->click();
    QCOMPARE(txtDelay->text(), QStringLiteral("1"));
    txtDelay->setText(QStringLiteral("59"));
    up->click();
    up->click();
    QCOMPARE(txtDelay->text(), QStringLiteral("60"));

    // Holding a button repeats it, and the value still stops at its end.
    txtDelay->setText(QStringLiteral("3"));
    down->setAutoRepeatDelay(5);
    down->setAutoRepeatInterval(5);
    QSignalSpy downs(m_window->spbDelay, &SpinButton::SpinDown);
    QTest::mousePress(down, Qt::LeftButton);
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
    m_window->SetListIndex(0);
    MediaControl *mmc1 = m_window->mmc1;
    pullMs(mmc1, 100);
    mmc1->setCommand(QStringLiteral("pause"));
    const qint64 position = mmc1->Position();
    QVERIFY(position > 0);

    bool cancel = false;
    emit mmc1->PlayClick(cancel);
    QVERIFY(cancel); // the button's own action is not run
    QCOMPARE(mmc1->Mode(), int(MediaControl::ModePlaying));
    QCOMPARE(mmc1->Position(), position); // resumed where it stopped

    cancel = false;
    emit mmc1->PlayClick(cancel); // not paused: the button acts as usual
    QVERIFY(!cancel);
}

void TestSequencing::playOptionsRewriteResumeFile()
{
    m_window->chkRandom->click();
    QCOMPARE(m_window->resumeUpdates, 1);
    m_window->chkContinuous->click();
    QCOMPARE(m_window->resumeUpdates, 2);
    QVERIFY(m_window->lstFiles->count() == 0 && m_window->mmc1->FileName().isEmpty());
}

void TestSequencing::wholePlaylistPlaysThrough()
{
    // Added the way a user does, through Add Songs: a MIDI song between two WAV files.
    ScriptedFileDialogs dialogs;
    m_window->cdl1->setDriver(&dialogs);
    dialogs.setNextOpenFiles({path(QStringLiteral("a.wav")), path(QStringLiteral("tune.mid")),
                              path(QStringLiteral("c.wav"))});
    m_window->txtDelay->setText(QStringLiteral("1"));
    QStringList captions;
    connect(m_window.get(), &QWidget::windowTitleChanged, this,
            [&](const QString &t) { captions << t; });

    m_window->cmdAddFiles->click();
    MediaControl *mmc1 = m_window->mmc1;
    QCOMPARE(m_window->ListCount(), 3);
    QCOMPARE(m_window->ListIndex(), 0);
    QCOMPARE(mmc1->Mode(), int(MediaControl::ModePlaying));

    const QStringList expected{"a - MIDI Lyrette", "tune - MIDI Lyrette", "c - MIDI Lyrette"};
    for (int song = 0; song < 3; ++song) {
        QCOMPARE(m_window->windowTitle(), expected[song]);
        QCOMPARE(mmc1->FileName(), EntryPath(m_window->ListItem(song)));
        QTRY_COMPARE_WITH_TIMEOUT(mmc1->Mode(), int(MediaControl::ModePlaying), 5000);
        QVERIFY(mmc1->Length() > 0);
        QVERIFY(playToEnd(mmc1));
        QCOMPARE(m_window->txtSongsPlayed->text(), RightAligned(song + 1));
    }
    QCOMPARE(captions, expected);
    // Continuous Play is off: the last entry stays selected and nothing plays.
    QCOMPARE(m_window->ListIndex(), 2);
    QVERIFY(mmc1->Mode() != MediaControl::ModePlaying);
    QCOMPARE(m_window->txtSongsPlayed->text(), QStringLiteral("     3"));
    QVERIFY(m_prompter.shown.isEmpty());
}

QTEST_MAIN(TestSequencing)
#include "test_sequencing.moc"
