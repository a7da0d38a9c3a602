// Position, length, slider and total: the status event and seeking with the slider.
#include "media/mediaplayer.h"
#include "playback/statusdisplay.h"
#include "playlist/modplaylist.h"
#include "platform/numbertext.h"
#include "playlist/playlistmodel.h"
#include "support/testsupport.h"
#include "support/windowfixture.h"

#include <QtTest>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QToolButton>

// Drives a real player inside a window fixture and checks what the status fields and the seek
// slider show. One environment and one 12000 ms WAV serve the whole run, while each test gets a
// new window. Nothing advances by itself: pullMs moves the playing position, status() then raises
// positionChanged, and only after that do the tests read the position, length, slider and total.
// Seeking goes the other way, from a slider release to the player's position. The slider has 50
// steps, so one step of the long file is 240 ms.
class TestStatus : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void rightAligned_data();
    void rightAligned();
    void numericValue_data();
    void numericValue();
    void sliderValue_data();
    void sliderValue();

    void statusShowsPositionLengthSliderTotal();
    void lengthIsWrittenOnlyWhenItChanges();
    void noFileMovesSliderToZero();
    void totalChangesOnlyOnStatusEvent();
    void heldSliderStaysAndReleaseSeeks();
    void releaseAtTheEndSeeksToTheEnd();
    void clickOnTheGrooveSeeks();

private:
    void playLong();
    // A status tick of the player, as its timer raises them.
    void status() { emit player().positionChanged(player().position()); }
    // Valid only between init() and cleanup(), since it dereferences the current window.
    MediaPlayer &player() { return m_window->player(); }
    template <typename T>
    T *find(const char *name) { return control<T>(*m_window, name); }

    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<WindowFixture> m_window;
    // Shared by all the windows, which are given its address, so it has to outlive each of them.
    ScriptedPrompter m_prompter;
    // Ends in a slash, because file names are appended to it directly.
    QString m_dir;
};

void TestStatus::initTestCase()
{
    m_env = std::make_unique<TestEnvironment>();
    m_dir = QFileInfo(m_env->path("x")).absolutePath() + QLatin1Char('/');
    QVERIFY(writeWav(m_dir + QStringLiteral("long.wav"), 12000));
}

void TestStatus::init()
{
    m_window = std::make_unique<WindowFixture>();
    m_window->setPrompter(&m_prompter);
    // The test raises the status events itself.
    player().setStatusInterval(0);
}

// Drops the window while m_prompter still exists. Left to the destructor, the members would go in
// reverse order and the prompter would be destroyed before the window that points to it.
void TestStatus::cleanup() { m_window.reset(); }

// Selecting the entry is enough to start it, so no play button is pressed. The interval is set to
// 0 again after that start, which keeps status() the only source of ticks.
void TestStatus::playLong()
{
    m_window->model().insertEntries(0, {FormatEntry(m_dir, QStringLiteral("long.wav"))});
    m_window->model().select(0);
    player().setStatusInterval(0);
    QCOMPARE(player().state(), MediaPlayer::State::Playing);
    QCOMPARE(player().length(), qint64(12000));
}

// The text is padded with blanks to six characters; a longer number is never cut.
void TestStatus::rightAligned_data()
{
    QTest::addColumn<qint64>("n");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << "     0";
    QTest::newRow("four digits: two blanks") << qint64(1234) << "  1234";
    QTest::newRow("five digits: one blank") << qint64(12345) << " 12345";
    QTest::newRow("six digits: none") << qint64(999999) << "999999";
    QTest::newRow("seven digits: shown whole") << qint64(1234567) << "1234567";
}

void TestStatus::rightAligned()
{
    QFETCH(qint64, n);
    QFETCH(QString, text);
    QCOMPARE(RightAligned(n), text);
}

// Leading blanks are skipped and reading stops at the first character that is not part of the
// number, so "12x" gives 12. Text that starts with no number gives 0.
void TestStatus::numericValue_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("value");
    QTest::newRow("plain") << "42" << qint64(42);
    QTest::newRow("leading blanks") << "     7" << qint64(7);
    QTest::newRow("countdown field") << " 3" << qint64(3);
    QTest::newRow("trailing text") << "12x" << qint64(12);
    QTest::newRow("negative") << "-1" << qint64(-1);
    QTest::newRow("word") << "Delay" << qint64(0);
    QTest::newRow("empty") << "" << qint64(0);
    QTest::newRow("seven digits") << "1000000" << qint64(1000000);
}

void TestStatus::numericValue()
{
    QFETCH(QString, text);
    QFETCH(qint64, value);
    QCOMPARE(NumericValue(text), value);
}

void TestStatus::sliderValue_data()
{
    QTest::addColumn<qint64>("position");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<int>("value");
    QTest::newRow("start") << qint64(0) << qint64(12000) << 0;
    QTest::newRow("half") << qint64(6000) << qint64(12000) << 25;
    // 479 * 50 / 12000 is 1.996, which must be cut to 1 and not rounded to 2.
    QTest::newRow("just under the next step") << qint64(479) << qint64(12000) << 1;
    QTest::newRow("end") << qint64(12000) << qint64(12000) << 50;
    // A length of 0 must give 0 and not be divided by.
    QTest::newRow("no length") << qint64(0) << qint64(0) << 0;
}

void TestStatus::sliderValue()
{
    QFETCH(qint64, position);
    QFETCH(qint64, length);
    QFETCH(int, value);
    QCOMPARE(StatusDisplay::sliderValue(position, length), value);
}

void TestStatus::statusShowsPositionLengthSliderTotal()
{
    playLong();
    pullMs(&player(), 1500);
    status();
    QCOMPARE(find<QLineEdit>("txtPosition")->text(), QStringLiteral("  1500"));
    QCOMPARE(find<QLineEdit>("txtLength")->text(), QStringLiteral(" 12000"));
    // 1500 ms at 240 ms a step is 6.25, cut to 6.
    QCOMPARE(find<QSlider>("sld1")->value(), 6);
    QCOMPARE(find<QLabel>("lblTotal")->text(), QStringLiteral("Total: 1"));

    pullMs(&player(), 4500);
    status();
    QCOMPARE(find<QLineEdit>("txtPosition")->text(), QStringLiteral("  6000"));
    QCOMPARE(find<QSlider>("sld1")->value(), 25);
}

void TestStatus::lengthIsWrittenOnlyWhenItChanges()
{
    playLong();
    status();
    QCOMPARE(find<QLineEdit>("txtLength")->text(), QStringLiteral(" 12000"));
    // Attached after the first tick, so the change to 12000 is not counted.
    QSignalSpy written(find<QLineEdit>("txtLength"), &QLineEdit::textChanged);
    pullMs(&player(), 500);
    status();
    status();
    QCOMPARE(written.count(), 0);
    // Closing the file brings the length to 0, a real change that the next tick has to write.
    player().close();
    status();
    QCOMPARE(find<QLineEdit>("txtLength")->text(), QStringLiteral("     0"));
}

void TestStatus::noFileMovesSliderToZero()
{
    playLong();
    pullMs(&player(), 6000);
    status();
    QCOMPARE(find<QSlider>("sld1")->value(), 25);
    player().close();
    status();
    QCOMPARE(find<QSlider>("sld1")->value(), 0);
    QCOMPARE(find<QLineEdit>("txtPosition")->text(), QStringLiteral("     0"));
}

// Inserting and clearing entries leave the label alone; the count is picked up at the next tick.
// The .mid files are never created, as the entries are only listed and not selected.
void TestStatus::totalChangesOnlyOnStatusEvent()
{
    QLabel *total = find<QLabel>("lblTotal");
    QCOMPARE(total->text(), QStringLiteral("Total: "));
    PlaylistModel &model = m_window->model();
    for (int i = 0; i < 3; ++i)
        model.insertEntries(model.count(), {FormatEntry(m_dir, QStringLiteral("x%1.mid").arg(i))});
    QCOMPARE(total->text(), QStringLiteral("Total: "));
    status();
    QCOMPARE(total->text(), QStringLiteral("Total: 3"));
    model.clear();
    QCOMPARE(total->text(), QStringLiteral("Total: 3"));
    status();
    QCOMPARE(total->text(), QStringLiteral("Total: 0"));
}

void TestStatus::heldSliderStaysAndReleaseSeeks()
{
    playLong();
    QSlider *sld1 = find<QSlider>("sld1");
    m_window->show();
    // The slider's width and height are used for the mouse points below, so the window must be
    // laid out and on screen first.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));

    // Take hold of the handle at the start of the groove.
    const QPoint handle = QPoint(4, sld1->height() / 2);
    QTest::mousePress(sld1, Qt::LeftButton, {}, handle);
    QVERIFY(sld1->isSliderDown());
    QVERIFY(!m_window->statusDisplay().sliderFollows());
    const int held = sld1->value();

    pullMs(&player(), 3000);
    status();
    // A slider that followed would now stand at 3000 / 240, rounded down to 12.
    QCOMPARE(sld1->value(), held); // playback does not pull it away from the user
    QCOMPARE(find<QLineEdit>("txtPosition")->text(), QStringLiteral("  3000"));

    // Drag it along to the middle and let go there.
    const QPoint middle(sld1->width() / 2, sld1->height() / 2);
    // A move has no button that caused it, but the left one must be reported as still held for
    // this to be a drag.
    QMouseEvent move(QEvent::MouseMove, middle, sld1->mapToGlobal(middle), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(sld1, &move);
    const int dropped = sld1->value();
    // The middle is about 25. The range is wide because handle size and margins depend on the
    // style, so later checks use the value really reached.
    QVERIFY2(dropped > 15 && dropped < 35, qPrintable(QString::number(dropped)));
    QTest::mouseRelease(sld1, Qt::LeftButton, {}, middle);
    QVERIFY(m_window->statusDisplay().sliderFollows());
    // The song goes on from the place the slider shows.
    QCOMPARE(player().position(), qint64(dropped * (12000.0 / 50)));
    QCOMPARE(player().state(), MediaPlayer::State::Playing);

    // It follows playback again (after the 5 ms fade-out of the sound before the seek).
    pullMs(&player(), 2400 + 5);
    status();
    // 2400 ms is exactly ten steps. Without the extra 5 ms the position would fall just short and
    // be cut to dropped + 9.
    QCOMPARE(sld1->value(), dropped + 10);
}

void TestStatus::releaseAtTheEndSeeksToTheEnd()
{
    playLong();
    find<QToolButton>("pause")->click();
    QCOMPARE(player().state(), MediaPlayer::State::Paused);
    // The press, the new value and the release are given in the order a user's drag would produce
    // them, without mouse events. Step 50 times 240 ms is the full 12000.
    m_window->statusDisplay().sliderPressed();
    find<QSlider>("sld1")->setValue(50);
    m_window->statusDisplay().sliderReleased();
    QCOMPARE(player().position(), qint64(12000));
    // A paused song plays on from there: it ends and the next song follows.
    QSignalSpy done(&player(), &MediaPlayer::finished);
    pullMs(&player(), 100);
    // Waits with the event loop running, for up to two seconds, so the signal need not come during
    // the pull itself.
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 2000);
    QCOMPARE(find<QLineEdit>("txtSongsPlayed")->text(), QStringLiteral("     1"));
}

void TestStatus::clickOnTheGrooveSeeks()
{
    playLong();
    QSlider *sld1 = find<QSlider>("sld1");
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));

    // A plain click three quarters along: the handle goes there and the song follows.
    const QPoint spot(sld1->width() * 3 / 4, sld1->height() / 2);
    QTest::mouseClick(sld1, Qt::LeftButton, {}, spot);
    const int value = sld1->value();
    // Three quarters of 50 is 37.5, again with room for the style.
    QVERIFY2(value > 30 && value < 45, qPrintable(QString::number(value)));
    QVERIFY(m_window->statusDisplay().sliderFollows());
    // No sound is pulled after the click, so the position is exactly the seek target: a value of
    // 37 gives 8880 ms.
    QCOMPARE(player().position(), qint64(value * (12000.0 / 50)));
    QCOMPARE(player().state(), MediaPlayer::State::Playing);
}

QTEST_MAIN(TestStatus)
#include "test_status.moc"
