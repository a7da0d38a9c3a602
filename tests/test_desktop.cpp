// The window as the desktop reaches it without D-Bus: files given from outside (the command
// line and a second start end here), drops on the list and pastes of files and folders, Space
// on the list, the media keys and F1.
#include "about/helpwindow.h"
#include "adding/addsongs.h"
#include "app/desktopintegration.h"
#include "app/frmlyrette.h"
#include "media/mediaplayer.h"
#include "playlist/droppedfiles.h"
#include "playlist/editing.h"
#include "playlist/playlistview.h"
#include "support/heldworkers.h"
#include "support/testsupport.h"
#include "support/windowfixture.h"

#include <QtTest>
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QThreadPool>
#include <memory>

#include <sys/stat.h>

namespace {

// How the list stands before a step: three entries, and the first one in this state.
enum class Start { NothingSelected, SelectedNotOpen, Playing, Paused, Stopped };

// Where on the list a drop lands.
enum class DropAt { TopOfRow0, BottomOfRow1, BelowTheRows };

} // namespace

// Makes the enum storable in a QVariant, which QTest::addColumn and QFETCH use to carry the
// columns of a data table. The macro has to stand at global scope, outside the unnamed namespace,
// and ahead of the first function that names the type as a column.
Q_DECLARE_METATYPE(Start)
Q_DECLARE_METATYPE(DropAt)

class TestDesktop : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls these three by name: initTestCase once before the first test, init and cleanup
    // around every test and, where a test has a table, around every row of it. The files on disk
    // are therefore shared by all tests, while window, player and messages start afresh for each
    // row.
    void initTestCase();
    void init();
    void cleanup();

    void aFolderIsWalkedOffTheWindowsThreadAndKeepsItsTurn();
    // A slot whose name ends in _data fills the table for the slot of the same name without the
    // ending; Qt Test pairs them by that name, so both have to be renamed together.
    void openSongs_data();
    void openSongs();

    void droppedPaths_data();
    void droppedPaths();
    void drop_data();
    void drop();
    void dropRefused_data();
    void dropRefused();

    void paste_data();
    void paste();
    void editMenuOffersThePastesForFiles_data();
    void editMenuOffersThePastesForFiles();
    void withoutTheDesktopPasteKeepsItsMessage();

    void spaceOnTheList_data();
    void spaceOnTheList();
    void spaceElsewhereKeepsItsMeaning();
    void mediaKeys_data();
    void mediaKeys();
    void f1OpensHelp();
    void raiseBringsBackAMinimizedWindow();

private:
    // Plain joining, which works because m_dir ends in a slash. Nothing is cleaned, so "album/"
    // keeps its closing slash; callers that compare with a cleaned path clean it themselves.
    QString path(const QString &name) const { return m_dir + name; }
    // Goes through the program's own conversion, so an expected list holds the same text that
    // adding the file is expected to produce.
    QString entry(const QString &name) const { return AddSongs::entryForPath(path(name)); }
    // Keeps the order and the duplicates of `names`, since the tests compare whole lists, position
    // by position.
    QStringList entries(const QStringList &names) const;
    QStringList paths(const QStringList &names) const;
    // The message that names what was left out, one "name: reason" a line.
    static QString skipped(const QStringList &lines);
    // Three entries (one, two, three) with the first in `start`.
    void setUp(Start start);
    // The tests that send keys call this first: setFocus gives a widget the real keyboard focus
    // only while its window is the active one.
    void showActive();

    // Made once in initTestCase and kept for the whole run. As it is declared before m_window, it
    // is also destroyed after it.
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<WindowFixture> m_window;
    // Not owned. It is fetched from the current window in init and is stale once cleanup has
    // destroyed that window, so nothing may use it between two tests.
    DesktopIntegration *m_desktop = nullptr;
    // The window holds a pointer to this object, so it has to stay at one address while a window
    // lives. A new test gives it a new value instead of a new object.
    ScriptedPrompter m_prompter;
    // Absolute and ending in a slash; the test files and folders lie below it.
    QString m_dir;
};

// Builds the one set of files that all tests read. No test changes them, which is what allows them
// to be shared; a test that needed to write or delete should use names of its own.
void TestDesktop::initTestCase()
{
    m_env = std::make_unique<TestEnvironment>();
    // The folder is derived from the path of a made-up name: for "/tmp/t/x" absolutePath gives
    // "/tmp/t", and the slash makes it "/tmp/t/". The file x need not exist for this.
    m_dir = QFileInfo(m_env->path(QStringLiteral("x"))).absolutePath() + QLatin1Char('/');
    // The names are chosen for the cases below: album/b.wav is written before album/A.wav, so
    // creation order differs from the expected name order; album/sub tests the descent into
    // subfolders; and "a  b.wav" has two blanks in a row, the name the tests expect to be refused.
    for (const char *name : {"one.wav", "two.wav", "three.wav", "album/b.wav", "album/A.wav",
                             "album/sub/c.wav", "a  b.wav"}) {
        // Creates the parent folder before the file is written into it. mkpath also succeeds for a
        // folder that is already there, so the repeated calls for one folder do no harm.
        QVERIFY(QDir().mkpath(QFileInfo(m_dir + QLatin1String(name)).absolutePath()));
        QVERIFY(writeWav(m_dir + QLatin1String(name), 400));
    }
    // Lies among the songs of album, so every test that gives the folder also shows that other
    // files are passed over: three songs are expected from it, not four entries.
    QVERIFY(writeFile(m_dir + QStringLiteral("album/notes.txt"), "not a song"));
    QVERIFY(QDir().mkpath(m_dir + QStringLiteral("empty")));
    // Ends in .wav so that the name alone gives no ground for refusal; the kind of file has to be
    // looked at. Opening a FIFO for reading blocks until something writes to it, so code that
    // tried to read this one would hang the test. mkfifo fails if the name exists, hence the check
    // of its result.
    QVERIFY(mkfifo(QFile::encodeName(m_dir + QStringLiteral("fifo.wav")).constData(), 0600) == 0);
}

// Joins the heading and the given lines with line feeds and adds none at the end. The tests
// compare the complete string, so the lines have to be given in the order in which the files were
// handed over.
QString TestDesktop::skipped(const QStringList &lines)
{
    return DesktopIntegration::SkippedMessage + QLatin1Char('\n') + lines.join(QLatin1Char('\n'));
}

// The order matters: the prompter is emptied and handed over before Load, so a question or message
// from loading would already go to the script and not to a dialog that waits for a user.
void TestDesktop::init()
{
    // Drops the texts collected by the previous test, so that each test can compare the complete
    // list of messages and not merely look for one.
    m_prompter = ScriptedPrompter();
    m_window = std::make_unique<WindowFixture>();
    m_window->setPrompter(&m_prompter);
    // Fetching the desktop part is a step of its own: withoutTheDesktopPasteKeepsItsMessage leaves
    // it out for its own window and expects a different result from Paste.
    m_desktop = m_window->desktop();
    m_window->Load();
}

// Qt Test runs this after a failed test too, so what one test leaves behind does not reach the
// next.
void TestDesktop::cleanup()
{
    // The help window is reached through a static function and not through m_window, so it is
    // removed here by itself. f1OpensHelp begins by requiring that none is open.
    if (HelpWindow *help = HelpWindow::openWindow())
        delete help;
    m_window.reset();
    // The clipboard belongs to the application and outlives the window; the files of a paste test
    // would otherwise still be there for the next one.
    QGuiApplication::clipboard()->clear();
}

QStringList TestDesktop::entries(const QStringList &names) const
{
    QStringList out;
    for (const QString &name : names)
        out << entry(name);
    return out;
}

QStringList TestDesktop::paths(const QStringList &names) const
{
    QStringList out;
    for (const QString &name : names)
        out << QDir::cleanPath(path(name));
    return out;
}

// Brings list and player into a known state through the model and the controller, without the step
// under test. Tests make their SelectionRecorder after this call, so the select(0) in here is not
// among the rows they compare.
void TestDesktop::setUp(Start start)
{
    PlaylistModel &model = m_window->model();
    model.setEntries(entries({QStringLiteral("one.wav"), QStringLiteral("two.wav"),
                              QStringLiteral("three.wav")}));
    // Clears the mark after the list is filled, so that isModified later speaks of the tested step
    // alone.
    model.setModified(false);
    switch (start) {
    case Start::NothingSelected:
        return;
    case Start::SelectedNotOpen:
        // Moves the current row without opening the song, in contrast to select(0) below, after
        // which the player is expected to reach Playing.
        model.setCurrentRow(0);
        return;
    case Start::Playing:
    case Start::Paused:
    case Start::Stopped:
        // Paused and Stopped are reached by way of Playing: a song has to be open and running
        // before it can be paused or stopped, so the wait comes before either command.
        model.select(0);
        QTRY_COMPARE(m_window->player().state(), MediaPlayer::State::Playing);
        break;
    }
    if (start == Start::Paused)
        m_window->controller().pause();
    if (start == Start::Stopped)
        m_window->controller().stop();
}

void TestDesktop::showActive()
{
    // Activation is granted by the window system some time after it is asked for, so the call
    // alone is not enough and the wait has to follow.
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
}

// Shows two things with the workers held back: the window's thread stays free while a folder is
// being read, and a later request does not overtake the folder. The list is filled and the first
// song started before the workers are held, so the preparation is not held up.
void TestDesktop::aFolderIsWalkedOffTheWindowsThreadAndKeepsItsTurn()
{
    setUp(Start::Playing);
    PlaylistModel &model = m_window->model();
    // Every worker is held: a walk on the window's thread would bring its songs at once.
    HeldWorkers workers;

    // Zero means that nothing was added at once. The folder's songs come later through the event
    // loop.
    QCOMPARE(m_desktop->openSongs({path(QStringLiteral("album"))}), 0);
    // A file dropped meanwhile waits for the folder given before it.
    QCOMPARE(m_desktop->dropSongs({path(QStringLiteral("two.wav"))}, 0), 0);
    // The timer is queued after both requests, so when it fires the event loop has turned while
    // the walk was still held. A window waiting for the worker would never get here and the check
    // would time out.
    bool answered = false;
    QTimer::singleShot(0, m_window.get(), [&] { answered = true; });
    QTRY_VERIFY(answered);
    const QStringList three = {QStringLiteral("one.wav"), QStringLiteral("two.wav"),
                               QStringLiteral("three.wav")};
    // This is the proof that the dropped file waited. The final list below could not show it: with
    // the drop carried out first, two.wav would still end at the top and the folder's songs at the
    // end.
    QCOMPARE(model.entries(), entries(three));

    workers.release();
    // As when both went in at once: the folder's songs at the end, then the file at the top.
    const QStringList after = QStringList{QStringLiteral("two.wav")} + three
                              + QStringList{QStringLiteral("album/A.wav"),
                                            QStringLiteral("album/b.wav"),
                                            QStringLiteral("album/sub/c.wav")};
    QTRY_COMPARE(model.entries(), entries(after));
    // Compared by entry and not by row: A.wav goes in at row 3 and is selected, then two.wav
    // arrives at row 0 and moves it to row 4. The selection has to follow the song.
    QCOMPARE(model.entry(model.currentRow()), entry(QStringLiteral("album/A.wav")));
}

// Names in `given` and `after` are relative to m_dir, except those in `given` that start with a
// slash or contain a colon, which openSongs passes on as they stand. The list begins with rows 0
// to 2, so the first song that goes in gets row 3, and {3} is the expected selection wherever
// something is added.
void TestDesktop::openSongs_data()
{
    // The values of each row have to follow the order and the exact types of these columns; a
    // mismatch stops the test at run time, not at compile time.
    QTest::addColumn<Start>("start");
    QTest::addColumn<QStringList>("given");
    QTest::addColumn<QStringList>("after");    // the list's names
    QTest::addColumn<QList<int>>("selections"); // every row asked to play
    QTest::addColumn<QString>("message");

    const QStringList three = {QStringLiteral("one.wav"), QStringLiteral("two.wav"),
                               QStringLiteral("three.wav")};
    // Both files are in the list already and go in a second time, in the order given and unsorted:
    // one, two, three, two, one.
    QTest::newRow("a list playing: the first given plays, after the others")
        << Start::Playing << QStringList{QStringLiteral("two.wav"), QStringLiteral("one.wav")}
        << three + QStringList{QStringLiteral("two.wav"), QStringLiteral("one.wav")}
        << QList<int>{3} << QString();
    // A list without a selection would start its own first entry on the way.
    QTest::newRow("a list without a selection: only the first given starts")
        << Start::NothingSelected << QStringList{QStringLiteral("album/b.wav")}
        << three + QStringList{QStringLiteral("album/b.wav")} << QList<int>{3} << QString();
    // Starts paused to show that opening from outside plays even then, unlike a drop on a paused
    // list.
    QTest::newRow("a folder: its songs in name order, the subfolder's last")
        << Start::Paused << QStringList{QStringLiteral("album")}
        << three + QStringList{QStringLiteral("album/A.wav"), QStringLiteral("album/b.wav"),
                               QStringLiteral("album/sub/c.wav")}
        << QList<int>{3} << QString();
    // The refused name comes first, so row 3 falls to the next file that is accepted. This message
    // names the file without its folder, while the one built by skipped() gives the whole path.
    QTest::newRow("a name no entry can hold: refused with Add Songs' message")
        << Start::Playing << QStringList{QStringLiteral("a  b.wav"), QStringLiteral("two.wav")}
        << three + QStringList{QStringLiteral("two.wav")} << QList<int>{3}
        << AddSongs::RefusedNamesMessage + QStringLiteral("\na  b.wav");
    // Finding no song in a folder is no error: there is no message, and the running song is left
    // alone.
    QTest::newRow("an empty folder: nothing changes")
        << Start::Playing << QStringList{QStringLiteral("empty")} << three << QList<int>{}
        << QString();
    // One rule with the command line, Open, OpenUri and drops; one message names them all.
    QTest::newRow("a device, a FIFO and a missing name: named, the list as it was")
        << Start::Playing
        << QStringList{QStringLiteral("/dev/zero"), QStringLiteral("fifo.wav"), QStringLiteral("gone.wav")}
        << three << QList<int>{}
        << skipped({QStringLiteral("/dev/zero: not a file or folder"),
                    path(QStringLiteral("fifo.wav")) + QStringLiteral(": not a file or folder"),
                    path(QStringLiteral("gone.wav")) + QStringLiteral(": no such file or folder")});
    // The colon in the text makes openSongs hand it over untouched, so the host name reaches the
    // code under test.
    QTest::newRow("another computer's file: named, not read as a path here")
        << Start::Playing << QStringList{QStringLiteral("file://otherhost/etc/passwd")} << three
        << QList<int>{} << skipped({QStringLiteral("file://otherhost/etc/passwd: a file of another computer")});
    // The refusal concerns the FIFO alone. two.wav behind it is added at row 3 and played, and one
    // message is still shown.
    QTest::newRow("a FIFO among songs: the songs go in")
        << Start::Playing << QStringList{QStringLiteral("fifo.wav"), QStringLiteral("two.wav")}
        << three + QStringList{QStringLiteral("two.wav")} << QList<int>{3}
        << skipped({path(QStringLiteral("fifo.wav")) + QStringLiteral(": not a file or folder")});
}

// Notes the state before the call, opens the names, waits until no worker has anything left to
// deliver, and then follows one of two branches: with no expected selection everything has to be
// as it was, otherwise the first new song has to be open and playing.
void TestDesktop::openSongs()
{
    QFETCH(Start, start);
    QFETCH(QStringList, given);
    QFETCH(QStringList, after);
    QFETCH(QList<int>, selections);
    QFETCH(QString, message);
    setUp(start);
    PlaylistModel &model = m_window->model();
    // Taken after setUp and before the call, as these values are the measure for "nothing
    // changed".
    const int selectedBefore = model.currentRow();
    const QString openBefore = m_window->player().fileName();
    const int updatesBefore = m_window->resume().updateCount();
    SelectionRecorder recorder(model);

    QStringList names;
    for (const QString &name : given)
        names << (name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char(':'))
                      ? name
                      : QDir::cleanPath(path(name)));
    const int added = m_desktop->openSongs(names);
    // A folder is walked on a worker: its songs come from the event loop, and none are
    // counted at once.
    const bool walked = std::any_of(names.begin(), names.end(),
                                    [](const QString &name) { return QFileInfo(name).isDir(); });
    QTRY_COMPARE(model.entries(), entries(after));
    // Where nothing should change, the wait above succeeds at once, perhaps before a worker has
    // finished. So the pool is emptied, its results are delivered by processEvents, and the list
    // is compared again to catch songs that came late.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCOMPARE(model.entries(), entries(after));
    QCOMPARE(recorder.rows, selections);
    // Compares the complete list, so a second message fails the test as well as a wrong or missing
    // one.
    QCOMPARE(m_prompter.texts(), message.isEmpty() ? QStringList() : QStringList{message});
    if (selections.isEmpty()) {
        QCOMPARE(added, 0);
        QCOMPARE(model.currentRow(), selectedBefore);
        QCOMPARE(m_window->player().fileName(), openBefore);
        QVERIFY(!model.isModified());
        // An attempt that adds nothing must not cause an update here either; the other branch
        // requires at least one.
        QCOMPARE(m_window->resume().updateCount(), updatesBefore);
        return;
    }
    // Files are counted at once: with five names in `after` the result is 5 - 3 = 2. As soon as
    // one of the names is a folder, 0 is expected, whatever comes of it later.
    QCOMPARE(added, walked ? 0 : int(after.size()) - 3);
    QCOMPARE(model.currentRow(), selections.last());
    // Index 3 is the first entry behind the original three, the one expected to play.
    QCOMPARE(m_window->player().fileName(), QDir::cleanPath(path(after.at(3))));
    QTRY_COMPARE(m_window->player().state(), MediaPlayer::State::Playing);
    QVERIFY(model.isModified());
    QVERIFY(m_window->resume().updateCount() > updatesBefore);
}

// The expected lists show what is decided at this early stage: which names are meant, not whether
// they can be added. URLs are passed on even when remote, while text counts as a list of files
// only if every line that is not blank names something on disk.
void TestDesktop::droppedPaths_data()
{
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<QString>("text"); // null: none
    // URLs come as URIs, text lines as they are: each goes through LocalFile's rule later.
    QTest::addColumn<QStringList>("paths");

    const auto url = [this](const char *name) { return QUrl::fromLocalFile(path(QLatin1String(name))); };
    const QString one = path(QStringLiteral("one.wav"));
    const QString two = path(QStringLiteral("two.wav"));
    const QString album = path(QStringLiteral("album"));
    // Full encoding gives the form the result is compared with: the two blanks of "a  b.wav"
    // become "%20%20".
    const auto uri = [&url](const char *name) { return url(name).toString(QUrl::FullyEncoded); };

    QTest::newRow("file URLs, in their order")
        << QList<QUrl>{url("two.wav"), url("one.wav")} << QString()
        << QStringList{uri("two.wav"), uri("one.wav")};
    QTest::newRow("a folder's URL, not scanned here")
        << QList<QUrl>{url("album/")} << QString() << QStringList{uri("album/")};
    QTest::newRow("a name with blanks, encoded in its URL")
        << QList<QUrl>{url("a  b.wav")} << QString() << QStringList{uri("a  b.wav")};
    // Named, so that the drop can say they were left out.
    QTest::newRow("remote URLs are named too")
        << QList<QUrl>{QUrl(QStringLiteral("https://example.org/song.mid")), url("one.wav")}
        << QString() << QStringList{QStringLiteral("https://example.org/song.mid"), uri("one.wav")};
    QTest::newRow("remote URLs only")
        << QList<QUrl>{QUrl(QStringLiteral("sftp://host/song.mid"))} << QString()
        << QStringList{QStringLiteral("sftp://host/song.mid")};
    // The FIFO exists, and that is enough for its line to count as a path. Its kind is judged when
    // it is to be added, so that the user gets a message naming it.
    QTest::newRow("a FIFO's path as text is a name, refused later")
        << QList<QUrl>{} << path(QStringLiteral("fifo.wav")) << QStringList{path(QStringLiteral("fifo.wav"))};
    // The two disagree on purpose: the path in the text is missing from the result, so the text
    // was not read beside the URLs.
    QTest::newRow("URLs come before their text")
        << QList<QUrl>{url("one.wav")} << QStringLiteral("/etc/passwd") << QStringList{uri("one.wav")};
    // The line feed at the end must not yield an empty third path.
    QTest::newRow("plain paths, one a line")
        << QList<QUrl>{} << one + QLatin1Char('\n') + album + QLatin1Char('\n')
        << QStringList{one, album};
    QTest::newRow("plain paths, CR LF and a blank line")
        << QList<QUrl>{} << one + QStringLiteral("\r\n\r\n") + two + QStringLiteral("\r\n")
        << QStringList{one, two};
    QTest::newRow("file URLs as text")
        << QList<QUrl>{} << uri("one.wav") << QStringList{uri("one.wav")};
    QTest::newRow("a relative name: no list of files")
        << QList<QUrl>{} << QStringLiteral("one.wav") << QStringList{};
    // The first line alone would be valid, yet the result is empty: a single line that fails makes
    // the whole text something other than a list of files.
    QTest::newRow("one line not on disk: no list of files")
        << QList<QUrl>{} << one + QStringLiteral("\n/no/such/song.mid") << QStringList{};
    QTest::newRow("any other text") << QList<QUrl>{} << QStringLiteral("Out There") << QStringList{};
    // An entry must not be taken for a path, as Paste has its own handling for it.
    QTest::newRow("the program's own entry text")
        << QList<QUrl>{} << entry(QStringLiteral("one.wav")) << QStringList{};
    QTest::newRow("nothing") << QList<QUrl>{} << QString() << QStringList{};
}

// Asks DroppedPaths directly, with no window or event involved.
void TestDesktop::droppedPaths()
{
    QFETCH(QList<QUrl>, urls);
    QFETCH(QString, text);
    QFETCH(QStringList, paths);
    QMimeData data;
    // Each format is set only when the row has it. A null text leaves the text format out
    // altogether, so the row "nothing" passes data without any format.
    if (!urls.isEmpty())
        data.setUrls(urls);
    if (!text.isNull() && urls.isEmpty())
        data.setText(text);
    else if (!text.isNull())
        data.setData(QStringLiteral("text/plain"), text.toUtf8()); // beside the URLs
    QCOMPARE(DroppedPaths(&data), paths);
}

// Without a song playing or paused, the first dropped song starts; otherwise the open song stays
// open and keeps its state. The columns `playing` and `state` hold these two results.
void TestDesktop::drop_data()
{
    QTest::addColumn<Start>("start");
    QTest::addColumn<QStringList>("dropped");
    QTest::addColumn<DropAt>("at");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QString>("playing"); // the song open afterwards
    QTest::addColumn<MediaPlayer::State>("state");

    const QString one = QStringLiteral("one.wav");
    const QString two = QStringLiteral("two.wav");
    const QString three = QStringLiteral("three.wav");
    const QString a = QStringLiteral("album/A.wav");
    const QString b = QStringLiteral("album/b.wav");
    const QString c = QStringLiteral("album/sub/c.wav");
    // The folder's songs take rows 0 to 2 in name order, and the old entries move down by three.
    QTest::newRow("a folder on the first row, nothing played: its first song plays")
        << Start::NothingSelected << QStringList{QStringLiteral("album")} << DropAt::TopOfRow0
        << QStringList{a, b, c, one, two, three} << a << MediaPlayer::State::Playing;
    // b is given before a and stays before it: dropped files keep their order, and sorting applies
    // within a folder. The lower half of row 1 means insertion at row 2.
    QTest::newRow("on a row's lower half while playing: after it, the song plays on")
        << Start::Playing << QStringList{b, a} << DropAt::BottomOfRow1
        << QStringList{one, two, b, a, three} << one << MediaPlayer::State::Playing;
    QTest::newRow("below the rows: appended")
        << Start::Playing << QStringList{a} << DropAt::BelowTheRows
        << QStringList{one, two, three, a} << one << MediaPlayer::State::Playing;
    QTest::newRow("paused: it stays paused")
        << Start::Paused << QStringList{a} << DropAt::TopOfRow0
        << QStringList{a, one, two, three} << one << MediaPlayer::State::Paused;
    // Stopped counts as not playing although a song is still selected, so the dropped song takes
    // over.
    QTest::newRow("stopped: the first dropped plays")
        << Start::Stopped << QStringList{a, b} << DropAt::BelowTheRows
        << QStringList{one, two, three, a, b} << a << MediaPlayer::State::Playing;
}

// Plays a whole drag through the list as the window system would deliver it, enter, move and drop,
// and then checks list, player and the action reported back to the source.
void TestDesktop::drop()
{
    QFETCH(Start, start);
    QFETCH(QStringList, dropped);
    QFETCH(DropAt, at);
    QFETCH(QStringList, after);
    QFETCH(QString, playing);
    QFETCH(MediaPlayer::State, state);
    setUp(start);
    PlaylistView *view = m_window->playlistView();
    QPoint pos;
    switch (at) {
    case DropAt::TopOfRow0:
        // One pixel inside the upper edge, so that the point lies clearly in the upper half and
        // means "before this row".
        pos = view->visualRect(m_window->model().index(0, 0)).topLeft() + QPoint(4, 1);
        break;
    case DropAt::BottomOfRow1:
        // Close to the lower edge, still inside the row: the lower half means "after this row".
        pos = view->visualRect(m_window->model().index(1, 0)).bottomLeft() + QPoint(4, -1);
        break;
    case DropAt::BelowTheRows:
        // Twenty pixels below the last row. The check after it makes sure that the window is tall
        // enough for the point to lie within the list; outside it the case would test nothing.
        pos = view->visualRect(m_window->model().index(2, 0)).bottomLeft() + QPoint(4, 20);
        QVERIFY(view->viewport()->rect().contains(pos));
        break;
    }
    QList<QUrl> urls;
    for (const QString &name : dropped)
        urls << QUrl::fromLocalFile(path(name));
    QMimeData data;
    data.setUrls(urls);

    // The window system hands drops to the widget under the pointer that takes them.
    QVERIFY(view->viewport()->acceptDrops());
    // As a file manager drags: copy or move offered, move chosen with Shift.
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(pos, offered, &data, Qt::LeftButton, Qt::NoModifier);
    // Sent to the viewport because a scrolling view in Qt receives its drag events there.
    // sendEvent returns after the event has been handled, so an event on the stack is fine and its
    // answer can be read at once.
    QCoreApplication::sendEvent(view->viewport(), &enter);
    QVERIFY(enter.isAccepted());
    QDragMoveEvent move(pos, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &move);
    QVERIFY(move.isAccepted());
    // The row before which the drop goes in: 0 for the top of row 0, 2 for the bottom of row 1,
    // and 3, the number of entries, below the rows.
    QCOMPARE(view->dropRowAt(pos), at == DropAt::TopOfRow0 ? 0 : at == DropAt::BottomOfRow1 ? 2 : 3);
    // Shift makes a move the proposed action, so the Copy expected below has to be set by the list
    // itself.
    QDropEvent dropEvent(pos, offered, &data, Qt::LeftButton, Qt::ShiftModifier);
    QCoreApplication::sendEvent(view->viewport(), &dropEvent);
    QVERIFY(dropEvent.isAccepted());
    // Never a move: the file manager would delete the files.
    QCOMPARE(dropEvent.dropAction(), Qt::CopyAction);

    // Waits because the row with a folder gets its songs from a worker.
    QTRY_COMPARE(m_window->model().entries(), entries(after));
    QCOMPARE(m_window->player().fileName(), QDir::cleanPath(path(playing)));
    // The entry is compared and not the row number: dropping above the open song moves it, as in
    // the paused case, where one.wav goes from row 0 to row 1.
    QCOMPARE(m_window->model().entry(m_window->model().currentRow()), entry(playing));
    QTRY_COMPARE(m_window->player().state(), state);
    QVERIFY(m_window->model().isModified());
    QVERIFY(m_prompter.shown.isEmpty());
}

// `entered` tells the two kinds of refusal apart. Data without files, or without copying on offer,
// is turned away as soon as the drag enters. A file that cannot be added is let in and refused at
// the drop, where a message can say why.
void TestDesktop::dropRefused_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("fileName"); // a file URL instead of the text
    QTest::addColumn<Qt::DropActions>("offered");
    QTest::addColumn<bool>("entered");
    QTest::addColumn<QString>("message");

    QTest::newRow("text that names no files")
        << QStringLiteral("Out There") << QString() << Qt::DropActions(Qt::CopyAction) << false
        << QString();
    // The list takes copies alone, so a source that offers nothing but a move has no action in
    // common with it.
    QTest::newRow("a drag that can only move")
        << QString() << QStringLiteral("one.wav") << Qt::DropActions(Qt::MoveAction) << false
        << QString();
    QTest::newRow("a name no entry can hold")
        << QString() << QStringLiteral("a  b.wav") << Qt::DropActions(Qt::CopyAction) << true
        << AddSongs::RefusedNamesMessage + QStringLiteral("\na  b.wav");
    // "fifo" here and "otherhost" below are short marks that dropRefused replaces with the
    // complete message.
    QTest::newRow("a FIFO: named in the message")
        << QString() << QStringLiteral("fifo.wav") << Qt::DropActions(Qt::CopyAction) << true
        << QStringLiteral("fifo");
    // "url" in the file name column makes dropRefused read the text column as a URL instead of
    // offering it as text.
    QTest::newRow("a file of another computer: named in the message")
        << QStringLiteral("file://otherhost/etc/passwd") << QStringLiteral("url")
        << Qt::DropActions(Qt::CopyAction) << true << QStringLiteral("otherhost");
}

void TestDesktop::dropRefused()
{
    QFETCH(QString, text);
    QFETCH(QString, fileName);
    QFETCH(Qt::DropActions, offered);
    QFETCH(bool, entered);
    QFETCH(QString, message);
    setUp(Start::Playing);
    SelectionRecorder recorder(m_window->model());
    QMimeData data;
    if (fileName.isEmpty())
        data.setText(text);
    else if (fileName == QLatin1String("url"))
        data.setUrls({QUrl(text)});
    else
        data.setUrls({QUrl::fromLocalFile(path(fileName))});
    // Builds the real message from the mark in the table. The line starts with the name as it was
    // dropped: the full path for a local file, the URL text for a remote one.
    if (message == QLatin1String("fifo"))
        message = skipped({path(fileName) + QStringLiteral(": not a file or folder")});
    else if (message == QLatin1String("otherhost"))
        message = skipped({text + QStringLiteral(": a file of another computer")});
    PlaylistView *view = m_window->playlistView();
    const QPoint pos = view->visualRect(m_window->model().index(0, 0)).center();

    QDragEnterEvent enter(pos, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &enter);
    QCOMPARE(enter.isAccepted(), entered);
    // Sent even when the drag was not let in. The drop handler has to refuse by itself and may not
    // rely on the earlier answer.
    QDropEvent dropEvent(pos, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &dropEvent);
    QCOMPARE(dropEvent.isAccepted(), entered);

    // Neither kind of refusal may touch the list, its modified mark or the selection, and a drag
    // refused on entering shows no message.
    QCOMPARE(m_window->model().count(), 3);
    QVERIFY(!m_window->model().isModified());
    QVERIFY(recorder.rows.isEmpty());
    QCOMPARE(m_prompter.texts(), message.isEmpty() ? QStringList() : QStringList{message});
}

// Paste Add appends and leaves two.wav playing; Paste Insert puts the songs before row 1, the
// selected one, and plays the first of them. Where nothing can be inserted, two.wav has to play
// on.
void TestDesktop::paste_data()
{
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("insert"); // Paste Insert, else Paste Add
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QString>("playing");
    QTest::addColumn<QString>("message");

    const QString one = QStringLiteral("one.wav");
    const QString two = QStringLiteral("two.wav");
    const QString three = QStringLiteral("three.wav");
    const QString a = QStringLiteral("album/A.wav");
    const QString b = QStringLiteral("album/b.wav");
    const QString c = QStringLiteral("album/sub/c.wav");
    const auto url = [this](const QString &name) { return QUrl::fromLocalFile(path(name)); };

    // The list: one, two, three with two playing.
    QTest::newRow("Paste Add, file URLs: appended, the song plays on")
        << QList<QUrl>{url(three), url(a)} << QString() << false
        << QStringList{one, two, three, three, a} << two << QString();
    // The songs go in at rows 1 and 2: one, a, one, two, three.
    QTest::newRow("Paste Insert, file URLs: before the selected entry, the first plays")
        << QList<QUrl>{url(a), url(one)} << QString() << true
        << QStringList{one, a, one, two, three} << a << QString();
    QTest::newRow("Paste Add, a folder: its songs in name order")
        << QList<QUrl>{url(QStringLiteral("album"))} << QString() << false
        << QStringList{one, two, three, a, b, c} << two << QString();
    // A file and a folder mixed as text: the folder's line is replaced by its song, in its place.
    QTest::newRow("Paste Insert, plain paths")
        << QList<QUrl>{} << path(b) + QLatin1Char('\n') + path(QStringLiteral("album/sub")) << true
        << QStringList{one, b, c, two, three} << b << QString();
    // Text in the program's own form takes the path for entries, not the one for files, and ends
    // in the same result.
    QTest::newRow("Paste Insert, the program's own entry, as ever")
        << QList<QUrl>{} << entry(a) << true << QStringList{one, a, two, three} << a << QString();
    QTest::newRow("Paste Add, other text: its message, as ever")
        << QList<QUrl>{} << QStringLiteral("Out There") << false << QStringList{one, two, three}
        << two << Editing::InvalidTextMessage;
    // Both lines exist on disk, so the text counts as a list of files. The FIFO is left out after
    // that, which is why the message names it and does not call the whole text invalid.
    QTest::newRow("Paste Add, a FIFO and a song as text: the song goes in, one message")
        << QList<QUrl>{} << path(QStringLiteral("fifo.wav")) + QLatin1Char('\n') + path(a) << false
        << QStringList{one, two, three, a} << two
        << skipped({path(QStringLiteral("fifo.wav")) + QStringLiteral(": not a file or folder")});
    QTest::newRow("Paste Insert, only a name no entry can hold: nothing restarts")
        << QList<QUrl>{url(QStringLiteral("a  b.wav"))} << QString() << true
        << QStringList{one, two, three} << two
        << AddSongs::RefusedNamesMessage + QStringLiteral("\na  b.wav");
}

// Puts the data on the clipboard and triggers the menu's action, so the connection from the menu
// to the command is tested too.
void TestDesktop::paste()
{
    QFETCH(QList<QUrl>, urls);
    QFETCH(QString, text);
    QFETCH(bool, insert);
    QFETCH(QStringList, after);
    QFETCH(QString, playing);
    QFETCH(QString, message);
    setUp(Start::Playing);
    m_window->model().select(1);
    // setUp has left the player in Playing with one.wav, so the state says nothing about the
    // change of song; the file name does.
    QTRY_COMPARE(m_window->player().fileName(), QDir::cleanPath(path(QStringLiteral("two.wav"))));
    // Moves the song off its start. At position 0 a restart could not be told from playing on.
    pullMs(&m_window->player(), 100);
    const qint64 position = m_window->player().position();
    QVERIFY(position > 0);
    // On the heap and not deleted here, because setMimeData hands it to the clipboard, which owns
    // it from then on.
    auto *data = new QMimeData;
    if (!urls.isEmpty())
        data->setUrls(urls);
    else
        data->setText(text);
    QGuiApplication::clipboard()->setMimeData(data);

    auto *action = m_window->findChild<QAction *>(insert ? QStringLiteral("mnuPasteInsert")
                                                         : QStringLiteral("mnuPasteAdd"));
    QVERIFY(action);
    action->trigger();

    QTRY_COMPARE(m_window->model().entries(), entries(after));
    QCOMPARE(m_window->model().entry(m_window->model().currentRow()), entry(playing));
    QCOMPARE(m_window->player().fileName(), QDir::cleanPath(path(playing)));
    QTRY_COMPARE(m_window->player().state(), MediaPlayer::State::Playing);
    // No audio is pulled after the position was read, so an equal value means the song was neither
    // restarted nor opened again.
    if (playing == QLatin1String("two.wav"))
        QCOMPARE(m_window->player().position(), position); // not started again
    QCOMPARE(m_prompter.texts(), message.isEmpty() ? QStringList() : QStringList{message});
}

void TestDesktop::editMenuOffersThePastesForFiles_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("offered");
    QTest::newRow("a path") << path(QStringLiteral("one.wav")) << true;
    QTest::newRow("a folder's path") << path(QStringLiteral("album")) << true;
    QTest::newRow("the program's own entry") << entry(QStringLiteral("one.wav")) << true;
    QTest::newRow("other text") << QStringLiteral("Out There") << false;
    QTest::newRow("a path not on disk") << path(QStringLiteral("gone.wav")) << false;
}

// Both pastes follow the same rule, so one expected value serves for the two actions.
void TestDesktop::editMenuOffersThePastesForFiles()
{
    QFETCH(QString, text);
    QFETCH(bool, offered);
    QGuiApplication::clipboard()->setText(text);
    auto *edit = m_window->findChild<QMenu *>(QStringLiteral("mnuEdit"));
    QVERIFY(edit);
    // Emitting the signal by hand runs what is connected to it without popping up the menu, which
    // would take over the input of the test.
    emit edit->aboutToShow();
    QCOMPARE(m_window->findChild<QAction *>(QStringLiteral("mnuPasteInsert"))->isEnabled(), offered);
    QCOMPARE(m_window->findChild<QAction *>(QStringLiteral("mnuPasteAdd"))->isEnabled(), offered);
    emit edit->aboutToHide();
}

// A counterpart to paste(): the same kind of clipboard data, but a window for which desktop() is
// not called. The file's URL is then not accepted as an entry, the list stays empty, and the
// message is the one for invalid text.
void TestDesktop::withoutTheDesktopPasteKeepsItsMessage()
{
    // The window alone (as the tests of its own commands build it) pastes entries only.
    WindowFixture window;
    // A prompter of its own, so that the messages of this window are kept apart from those of the
    // window made in init.
    ScriptedPrompter prompter;
    window.setPrompter(&prompter);
    auto *data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(path(QStringLiteral("one.wav")))});
    QGuiApplication::clipboard()->setMimeData(data);
    QVERIFY(!window.editing().clipboardHoldsEntry());
    window.editing().PasteAdd();
    QCOMPARE(window.model().count(), 0);
    QCOMPARE(prompter.texts(), QStringList{Editing::InvalidTextMessage});
}

void TestDesktop::spaceOnTheList_data()
{
    QTest::addColumn<Start>("start");
    QTest::addColumn<MediaPlayer::State>("after");
    QTest::newRow("playing: pauses") << Start::Playing << MediaPlayer::State::Paused;
    QTest::newRow("paused: plays on") << Start::Paused << MediaPlayer::State::Playing;
    QTest::newRow("stopped: plays") << Start::Stopped << MediaPlayer::State::Playing;
    QTest::newRow("selected, nothing open: plays it")
        << Start::SelectedNotOpen << MediaPlayer::State::Playing;
    // Closed is the player's state with no song open. Space has no song to start here, so it
    // stays.
    QTest::newRow("nothing selected: nothing") << Start::NothingSelected << MediaPlayer::State::Closed;
}

// Sends a real key to the focused list and follows it with a repeated press, which has to leave
// the state alone.
void TestDesktop::spaceOnTheList()
{
    QFETCH(Start, start);
    QFETCH(MediaPlayer::State, after);
    setUp(start);
    showActive();
    pullMs(&m_window->player(), 100);
    // Read before the key, so that the paused case can show that the song goes on from there and
    // does not begin again.
    const qint64 position = m_window->player().position();
    QWidget *list = m_window->playlistView();
    list->setFocus();

    QTest::keyClick(list, Qt::Key_Space);
    QTRY_COMPARE(m_window->player().state(), after);
    // With nothing selected there is no open file and no row to compare.
    if (after != MediaPlayer::State::Closed) {
        QCOMPARE(m_window->player().fileName(), path(QStringLiteral("one.wav")));
        QCOMPARE(m_window->model().currentRow(), 0);
    }
    if (start == Start::Paused)
        QCOMPARE(m_window->player().position(), position); // on from where it stopped
    // Held down, the key does not toggle on and off.
    QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
    QCoreApplication::sendEvent(list, &repeat);
    QCOMPARE(m_window->player().state(), after);
}

// Guards the limits of the shortcut: it belongs to the list and to Space without modifiers. The
// state is compared once at the end and covers both keys, though two wrong toggles would cancel
// out, so the check box is tested by itself as well.
void TestDesktop::spaceElsewhereKeepsItsMeaning()
{
    setUp(Start::Playing);
    showActive();
    auto *random = m_window->findChild<QCheckBox *>(QStringLiteral("chkRandom"));
    random->setFocus();
    QTest::keyClick(random, Qt::Key_Space);
    QVERIFY(random->isChecked());
    // Ctrl+Space on the list is the list's own (and leaves the highlight, as before).
    QWidget *list = m_window->playlistView();
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Space, Qt::ControlModifier);
    QCOMPARE(m_window->player().state(), MediaPlayer::State::Playing);
    QCOMPARE(m_window->model().currentRow(), 0);
}

// Keys are stored as int and cast back when sent. `row` is the current row after the key; it
// differs from 0 for Next alone.
void TestDesktop::mediaKeys_data()
{
    QTest::addColumn<Start>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<MediaPlayer::State>("after");
    QTest::addColumn<int>("row");

    QTest::newRow("Play, paused") << Start::Paused << int(Qt::Key_MediaPlay)
                                  << MediaPlayer::State::Playing << 0;
    QTest::newRow("Play, selected and nothing open")
        << Start::SelectedNotOpen << int(Qt::Key_MediaPlay) << MediaPlayer::State::Playing << 0;
    // Play acts as a toggle here: the same key that resumes a paused song pauses a running one.
    QTest::newRow("Play, playing: pauses") << Start::Playing << int(Qt::Key_MediaPlay)
                                           << MediaPlayer::State::Paused << 0;
    QTest::newRow("Pause") << Start::Playing << int(Qt::Key_MediaPause)
                           << MediaPlayer::State::Paused << 0;
    QTest::newRow("Play/Pause, playing") << Start::Playing << int(Qt::Key_MediaTogglePlayPause)
                                         << MediaPlayer::State::Paused << 0;
    QTest::newRow("Play/Pause, paused") << Start::Paused << int(Qt::Key_MediaTogglePlayPause)
                                        << MediaPlayer::State::Playing << 0;
    QTest::newRow("Stop") << Start::Playing << int(Qt::Key_MediaStop)
                          << MediaPlayer::State::Stopped << 0;
    QTest::newRow("Next") << Start::Playing << int(Qt::Key_MediaNext)
                          << MediaPlayer::State::Playing << 1;
    // There is no row above the first, and the list does not wrap to the last: the song plays on,
    // and no selection is recorded.
    QTest::newRow("Previous, first row: nothing") << Start::Playing << int(Qt::Key_MediaPrevious)
                                                  << MediaPlayer::State::Playing << 0;
}

// Sends the key to a widget that has nothing to do with playback, to show that the window handles
// it wherever the focus is.
void TestDesktop::mediaKeys()
{
    QFETCH(Start, start);
    QFETCH(int, key);
    QFETCH(MediaPlayer::State, after);
    QFETCH(int, row);
    setUp(start);
    showActive();
    // The focus anywhere in the window: here on a check box, away from the list.
    auto *continuous = m_window->findChild<QCheckBox *>(QStringLiteral("chkContinuous"));
    continuous->setFocus();
    SelectionRecorder recorder(m_window->model());

    // With a text of its own: the test library knows no character for most media keys.
    QTest::sendKeyEvent(QTest::Click, continuous, Qt::Key(key), QString(), Qt::NoModifier);
    QTRY_COMPARE(m_window->player().state(), after);
    QCOMPARE(m_window->model().currentRow(), row);
    // Next selects row 1. Play with nothing open selects row 0, although it was current already,
    // because selecting is what opens the song. The other keys act on the open song, and a
    // recorded selection would mean that it was started anew.
    QCOMPARE(recorder.rows, key == Qt::Key_MediaNext                ? QList<int>{1}
                            : start == Start::SelectedNotOpen        ? QList<int>{0}
                                                                     : QList<int>{});
    // The key must not work as a click on the focused check box.
    QVERIFY(!continuous->isChecked());

    // Previous needs a row above the current one, so its working case is tested from row 1, where
    // Next has just arrived.
    if (key == Qt::Key_MediaNext) {
        // Previous goes back to the first row.
        QTest::sendKeyEvent(QTest::Click, continuous, Qt::Key_MediaPrevious, QString(),
                            Qt::NoModifier);
        QCOMPARE(m_window->model().currentRow(), 0);
        QCOMPARE(m_window->player().fileName(), path(QStringLiteral("one.wav")));
    }
}

void TestDesktop::f1OpensHelp()
{
    showActive();
    // Holds because cleanup deletes an open help window; without this check, one left over would
    // let the test pass even if F1 did nothing.
    QVERIFY(!HelpWindow::openWindow());
    QTest::keyClick(m_window->playlistView(), Qt::Key_F1);
    QTRY_VERIFY(HelpWindow::openWindow());
    QVERIFY(HelpWindow::openWindow()->isVisible());
}

void TestDesktop::raiseBringsBackAMinimizedWindow()
{
    m_window->showMinimized();
    // Minimizing is carried out by the window system and may take a moment, so raising waits until
    // it has happened.
    QTRY_VERIFY(m_window->isMinimized());
    m_desktop->raiseWindow();
    // The minimized state has to be gone as soon as raiseWindow returns, while becoming active is
    // up to the window system and is waited for.
    QVERIFY(!m_window->isMinimized());
    QVERIFY(m_window->isVisible());
    QTRY_VERIFY(m_window->isActiveWindow());
}

// Supplies main with the application object the widgets need and runs the test slots. The include
// after it is required because the class with Q_OBJECT is declared in a source file, so its
// generated code has to be compiled here.
QTEST_MAIN(TestDesktop)
#include "test_desktop.moc"
