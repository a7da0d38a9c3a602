// Tools > Lyrics: the window that shows the words of the song that plays, as the song plays,
// pauses, seeks and moves on; its place kept for the next start.
#include "adding/addsongs.h"
#include "app/frmlyrette.h"
#include "app/lyricswindow.h"
#include "app/preferences.h"
#include "media/mediaplayer.h"
#include "support/midiwriter.h"
#include "support/testsupport.h"
#include "support/windowfixture.h"

#include <QtTest>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTextDocument>

namespace {

// Labels hold rich text, with the sung part in a span, so a raw text() comparison would see
// markup. Loading it into a document and reading that back strips tags and decodes entities.
QString plainText(const QLabel *label)
{
    QTextDocument document;
    document.setHtml(label->text());
    return document.toPlainText();
}

// The part of the line shown highlighted: the text of its one highlighted span.
QString highlightedPart(const QLabel *label)
{
    // The captured part is still HTML, so it goes through a document as in plainText(). The match
    // is greedy: with several spans it would run from the first opening tag to the last closing
    // one.
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("<span[^>]*>(.*)</span>")).match(label->text());
    // No span means nothing is highlighted, which the tests read as nothing sung yet or no lyrics.
    if (!match.hasMatch())
        return QString();
    QTextDocument document;
    document.setHtml(match.captured(1));
    return document.toPlainText();
}

} // namespace

// Each test drives a main window of its own, built by init() and dropped by cleanup(), while the
// environment and the two song files last for the whole run. The list holds a karaoke song in row
// 0 and a song without words in row 1; tests select a row, move the player and read the lyrics
// window's two labels.
class TestLyricsWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void opensFromTheToolsMenu();
    void followsPauseAndSeek_data();
    void followsPauseAndSeek();
    void followsPlay();
    void followsTheNextSong();
    void escapeCloses();
    void reopensAtStartWhereItWas();

private:
    QString path(const QString &name) const { return m_dir + name; }
    void playPaused(const QString &file, qint64 ms);
    // Dereferences lyricsWindow(), which is null until the window is first opened, so a test must
    // call showLyrics() or use the menu before current() or next().
    QLabel *current() const { return control<QLabel>(*m_window->lyricsWindow(), "lblCurrentLine"); }
    QLabel *next() const { return control<QLabel>(*m_window->lyricsWindow(), "lblNextLine"); }

    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<WindowFixture> m_window;
    ScriptedPrompter m_prompter;
    QString m_dir;
};

void TestLyricsWindow::initTestCase()
{
    m_env = std::make_unique<TestEnvironment>();
    // The file "x" need not exist; it serves to find the folder. The trailing slash matters
    // because path() just joins the two strings.
    m_dir = QFileInfo(m_env->path(QStringLiteral("x"))).absolutePath() + QLatin1Char('/');
    QFile karaoke(path("karaoke.kar"));
    QVERIFY(karaoke.open(QIODevice::WriteOnly));
    karaoke.write(KaraokeSong());
    karaoke.close();
    // A song without any words: one note of 960 ticks at 480 a quarter, two quarters or 1 s at
    // MIDI's default 120 bpm.
    MidiWriter plain(0, 480);
    plain.note(plain.addTrack(), 0, 960, 0, 60);
    QVERIFY(plain.save(path("plain.mid")));
}

void TestLyricsWindow::init()
{
    // Load() reopens the lyrics window if the preferences say it was open, so a test that left it
    // open would otherwise change the start of the next one.
    QFile::remove(Preferences::defaultPath());
    m_prompter = ScriptedPrompter();
    m_window = std::make_unique<WindowFixture>();
    m_window->setPrompter(&m_prompter);
    m_window->Load();
    // The order is relied on: playPaused() and the tests select these entries by row number.
    m_window->model().setEntries({AddSongs::entryForPath(path("karaoke.kar")),
                                  AddSongs::entryForPath(path("plain.mid"))});
    m_window->model().setModified(false);
}

void TestLyricsWindow::cleanup() { m_window.reset(); }

// Selecting a row is what starts the song. The pause comes before the seek so that the position
// stands still and can be compared exactly.
void TestLyricsWindow::playPaused(const QString &file, qint64 ms)
{
    // Any name other than karaoke.kar gives row 1.
    const int row = file == QLatin1String("karaoke.kar") ? 0 : 1;
    m_window->model().select(row);
    QTRY_COMPARE(m_window->player().state(), MediaPlayer::State::Playing);
    m_window->controller().pause();
    m_window->player().seek(ms);
    QCOMPARE(m_window->player().state(), MediaPlayer::State::Paused);
    QCOMPARE(m_window->player().position(), ms);
}

void TestLyricsWindow::opensFromTheToolsMenu()
{
    m_window->show();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    QVERIFY(!m_window->lyricsWindow());
    // Alt+T, L.
    QTest::keyClick(m_window.get(), Qt::Key_T, Qt::AltModifier);
    auto *tools = control<QMenu>(*m_window, "mnuTools");
    // The menu must be up before L is sent, since that key goes to the menu itself and not to the
    // main window.
    QTRY_VERIFY(tools->isVisible());
    QTest::keyClick(tools, Qt::Key_L);
    QTRY_VERIFY(m_window->lyricsWindow() && m_window->lyricsWindow()->isVisible());
    QCOMPARE(m_window->lyricsWindow()->windowTitle(), QStringLiteral("Lyrics - MIDI Lyrette"));
    // Nothing plays: nothing to sing.
    QCOMPARE(plainText(current()), QStringLiteral("No lyrics"));
    QCOMPARE(next()->text(), QString());
    // For the screen reader: named parts, the current line reachable by the keyboard.
    QCOMPARE(current()->accessibleName(), QStringLiteral("Current line"));
    QCOMPARE(next()->accessibleName(), QStringLiteral("Next line"));
    // A bit test, so a policy that includes tabbing, such as StrongFocus, passes too.
    QVERIFY(current()->focusPolicy() & Qt::TabFocus);
    // The menu again brings the same window back.
    LyricsWindow *first = m_window->lyricsWindow();
    control<QAction>(*m_window, "mnuLyrics")->trigger();
    QCOMPARE(m_window->lyricsWindow(), first);
    // Comparing pointers would miss a second window created beside the first; counting the
    // children catches it.
    QCOMPARE(m_window->findChildren<LyricsWindow *>().size(), 1);
}

void TestLyricsWindow::followsPauseAndSeek_data()
{
    QTest::addColumn<QList<qint64>>("seeks"); // ms, one after another; the last one is checked
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("sung");
    QTest::addColumn<QString>("nextLine");

    // The highlight moves by syllable, so it can stop inside a word.
    QTest::newRow("1.1 s") << QList<qint64>{1100} << "Hello world" << "Hel" << "Second line";
    QTest::newRow("3.6 s") << QList<qint64>{3600} << "Second line" << "Second " << "Café";
    QTest::newRow("back from 3.6 s to 1.1 s")
        << QList<qint64>{3600, 1100} << "Hello world" << "Hel" << "Second line";
    // On the last line the next line is empty, and the whole line can be sung.
    QTest::newRow("from 1.1 s on to 5.5 s") << QList<qint64>{1100, 5500} << "Café" << "Café" << "";
    // Before the first syllable the first line already shows, with no highlight, even after a seek
    // back from a later line.
    QTest::newRow("the start") << QList<qint64>{3600, 0} << "Hello world" << "" << "Second line";
}

void TestLyricsWindow::followsPauseAndSeek()
{
    QFETCH(QList<qint64>, seeks);
    QFETCH(QString, line);
    QFETCH(QString, sung);
    QFETCH(QString, nextLine);
    m_window->showLyrics();
    playPaused(QStringLiteral("karaoke.kar"), seeks.constFirst());
    // The first place is sought a second time here, which changes nothing: for {3600, 1100} the
    // player goes to 3600, 3600, then 1100.
    for (qint64 ms : seeks) {
        m_window->player().seek(ms);
        QCOMPARE(m_window->player().state(), MediaPlayer::State::Paused);
    }
    // The labels may follow the seek with a delay, so these two are polled; once they are right,
    // the rest is compared directly.
    QTRY_COMPARE(plainText(current()), line);
    QTRY_COMPARE(highlightedPart(current()), sung);
    QCOMPARE(next()->text(), nextLine);
    QCOMPARE(current()->accessibleDescription(), QStringLiteral("Sung so far: ") + sung);
    LyricsWindow *window = m_window->lyricsWindow();
    QCOMPARE(window->currentLine(), line);
    QCOMPARE(window->sungPart(), sung);
    QCOMPARE(window->nextLine(), nextLine);
    // The main window's caption is the entry's, as ever.
    QCOMPARE(m_window->windowTitle(), QStringLiteral("karaoke - MIDI Lyrette"));
}

void TestLyricsWindow::followsPlay()
{
    m_window->showLyrics();
    m_window->model().select(0);
    QTRY_COMPARE(m_window->player().state(), MediaPlayer::State::Playing);
    // Playback advances by the sound pulled, so 1600 ms and then 2500 more put the song at known
    // places whatever the machine's speed.
    pullMs(&m_window->player(), 1600);
    QTRY_COMPARE(highlightedPart(current()), QStringLiteral("Hello "));
    pullMs(&m_window->player(), 2500); // 4.1 s
    QTRY_COMPARE(plainText(current()), QStringLiteral("Second line"));
    QTRY_COMPARE(highlightedPart(current()), QStringLiteral("Second line"));
    QCOMPARE(next()->text(), QStringLiteral("Café"));
}

void TestLyricsWindow::followsTheNextSong()
{
    m_window->showLyrics();
    playPaused(QStringLiteral("karaoke.kar"), 1100);
    QTRY_COMPARE(plainText(current()), QStringLiteral("Hello world"));
    m_window->model().select(1);
    // Waits for the player to change files first, so that the label is judged against the new
    // song.
    QTRY_COMPARE(m_window->player().fileName(), path("plain.mid"));
    QTRY_COMPARE(plainText(current()), QStringLiteral("No lyrics"));
    QCOMPARE(next()->text(), QString());
    QCOMPARE(highlightedPart(current()), QString());
    m_window->model().select(0);
    QTRY_COMPARE(plainText(current()), QStringLiteral("Hello world"));
    m_window->controller().stop();
    m_window->New();
    QTRY_COMPARE(plainText(current()), QStringLiteral("No lyrics"));
}

void TestLyricsWindow::escapeCloses()
{
    m_window->showLyrics();
    LyricsWindow *window = m_window->lyricsWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // Being open is stored when the window opens, not when it closes. A fresh Preferences object
    // is used for each check.
    QVERIFY(Preferences().lyricsOpen());
    QTest::keyClick(window, Qt::Key_Escape);
    QTRY_VERIFY(!window->isVisible());
    QVERIFY(!Preferences().lyricsOpen());
    QVERIFY(m_window->isVisible());
}

void TestLyricsWindow::reopensAtStartWhereItWas()
{
    m_window->showLyrics();
    LyricsWindow *window = m_window->lyricsWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    window->setGeometry(QRect(140, 120, 400, 170));
    QTRY_COMPARE(window->geometry().size(), QSize(400, 170));
    // The geometry is read back because the window system may place the window elsewhere than
    // asked; the restart is compared with where it really was.
    const QRect placed = window->geometry();
    // The program ends with the window open: it is open again at the next start, there. The
    // ending application closes every window, this one too, after the main window.
    QVERIFY(m_window->close());
    // The order matters: closed after the main window, the lyrics window must still count as open,
    // whereas Escape with the main window up clears the setting.
    QVERIFY(window->close());
    QVERIFY(Preferences().lyricsOpen());
    // The assignment destroys the old main window and its lyrics window with it, so `window`
    // dangles from here on and lyricsWindow() is asked again.
    m_window = std::make_unique<WindowFixture>();
    m_window->setPrompter(&m_prompter);
    // Constructing the main window opens nothing; Load() does.
    QVERIFY(!m_window->lyricsWindow());
    m_window->Load();
    QVERIFY(m_window->lyricsWindow());
    QVERIFY(m_window->lyricsWindow()->isVisible());
    QCOMPARE(m_window->lyricsWindow()->geometry(), placed);
    // Not in Lyrette.ini: that file keeps its four lines.
    QFile ini(m_env->configDir() + QStringLiteral("Lyrette.ini"));
    // A file that does not exist passes as well. Leaving out the first letter matches both
    // "Lyrics" and "lyrics".
    if (ini.open(QIODevice::ReadOnly))
        QVERIFY(!ini.readAll().contains("yrics"));
    // Closed by the user, it stays closed at the next start.
    m_window->lyricsWindow()->close();
    // The reverse of the order above: the lyrics window went first, with the main window still
    // open, so the setting is cleared and Load() leaves it shut.
    QVERIFY(m_window->close());
    m_window = std::make_unique<WindowFixture>();
    m_window->setPrompter(&m_prompter);
    m_window->Load();
    QVERIFY(!m_window->lyricsWindow());
}

QTEST_MAIN(TestLyricsWindow)
#include "test_lyricswindow.moc"
