// List files: Save List, Open List, New, and the "Save changes?" question before the list is
// replaced or the window closes.
#include "app/frmlyrette.h"
#include "platform/commondialog.h"
#include "media/audiooutput.h"
#include "media/mediaplayer.h"
#include "platform/ticks.h"
#include "playlist/listfiles.h"
#include "playlist/modplaylist.h"
#include "playlist/playlistmodel.h"
#include "support/filesizelimit.h"
#include "support/midiwriter.h"
#include "support/testsupport.h"
#include "support/windowfixture.h"

#include <QtTest>
#include <sys/stat.h>
#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSlider>

namespace {

// The folder of the playable files that the entries name.
QString g_dir;

// This needs g_dir, which initTestCase() sets. QtTest runs that before the _data functions, so
// they can build entries too.
QString entry(const QString &name) { return FormatEntry(g_dir, name); }

// The resume file's entries (after its three header lines).
QStringList resumeEntries(const QString &path)
{
    // A file that ends in CR LF leaves an empty last piece after the split. Three header lines and
    // one entry give five pieces; dropping the last and skipping three leaves the one entry.
    QStringList lines = QString::fromUtf8(readFile(path)).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines.mid(3);
}

const QString kSaveChanges = QStringLiteral("Save changes?");
const QString kInvalidFile = QStringLiteral("Invalid file.  A valid save file is a text list of "
                                            "filenames and paths separated by at least two spaces.");
const QString kCannotStart = QStringLiteral(
    "Cannot start sound. Make sure that this computer has sound hardware and that it is working "
    "properly, or try another MIDI file.");

} // namespace

// Each test drives a real window whose questions and file dialogs are answered from a script. A
// test queues the answers, triggers a menu action or calls the list file methods, and then
// compares the model, the player, the files on disk and what the prompter and dialogs recorded.
// init() gives each test and data row a fresh window and empty scripts, while the test folders
// last for the whole run, so a test that needs a file absent must remove it first.
class TestListFiles : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void saveWritesOneCrLfLinePerEntry();
    void saveGivesANameWithoutExtensionTheListExtension_data();
    void saveGivesANameWithoutExtensionTheListExtension();
    void saveOnAnEmptyListDoesNothing();
    void saveCancelledChangesNothing();
    void open_data();
    void open();
    void openReplacesTheListAndPlaysTheFirstEntry();
    void entriesAddedDuringTheFirstStartAreKept_data();
    void entriesAddedDuringTheFirstStartAreKept();
    void resumeFileMirrorsTheList_data();
    void resumeFileMirrorsTheList();
    void entriesWithCommasAndOtherScriptsRoundTrip();
    void fileSystemErrorsChangeNothing_data();
    void fileSystemErrorsChangeNothing();
    void fullDiskKeepsThePreviousListFile_data();
    void fullDiskKeepsThePreviousListFile();
    void confirmDiscard_data();
    void confirmDiscard();
    void yesThenCancellingTheSaveDialogCancelsTheCommand();
    void newEmptiesTheListAndUnchecksTheOptions();
    void closingAsksUnlessResumeIsOn();

private:
    // A fresh window with `player` (its own when null), scripted, its files in the test folders.
    void makeWindow(std::unique_ptr<MediaPlayer> player = nullptr);
    void fill(const QStringList &entries);
    PlaylistModel &model() { return m_window->model(); }
    MediaPlayer &player() { return m_window->player(); }
    QStringList items() { return model().entries(); }
    QAction *action(const char *name) { return control<QAction>(*m_window, name); }
    QCheckBox *box(const char *name) { return control<QCheckBox>(*m_window, name); }
    QString resumePath() const { return m_env->dataDir() + "/LyrtRes.dat"; }

    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<WindowFixture> m_window;
    // Built on the window's model, so it has to go before the window does; being declared after it
    // gives that order on destruction as well.
    std::unique_ptr<SelectionRecorder> m_selected;
    // The window is given the addresses of these two, so tests assign new values to them in place
    // and cleanup() destroys the window while they still exist.
    ScriptedPrompter m_prompter;
    ScriptedFileDialogs m_dialogs;
};

void TestListFiles::initTestCase()
{
    m_env = std::make_unique<TestEnvironment>();
    // The closing slash matters, because file names are appended to this string directly.
    g_dir = m_env->path("songs/");
    QVERIFY(QDir().mkpath(g_dir));
    for (const char *name : {"a", "b", "c", "n1", "n2", "n3", "old1", "old2"})
        QVERIFY(writeWav(g_dir + name + ".wav", 300));
    MidiWriter song(0, 480);
    const int track = song.addTrack();
    song.note(track, 0, 4 * 480, 0, 60);
    QVERIFY(song.save(g_dir + "song.mid"));
}

void TestListFiles::init()
{
    // A fresh value drops the answers left unused and the counts and messages recorded by the test
    // before.
    m_prompter = ScriptedPrompter();
    m_dialogs = ScriptedFileDialogs();
    makeWindow();
    // The tests share one resume path, so a file left by an earlier test must not be taken for
    // this one's.
    QFile::remove(resumePath());
}

void TestListFiles::cleanup()
{
    m_selected.reset();
    m_window.reset();
}

// Tests also call this midway to swap the window, so the old recorder goes first. The new window
// is built before the assignment destroys the old one, so for a moment both exist.
void TestListFiles::makeWindow(std::unique_ptr<MediaPlayer> player)
{
    m_selected.reset();
    m_window = std::make_unique<WindowFixture>(std::move(player));
    m_window->setPrompter(&m_prompter);
    m_window->dialog().setDriver(&m_dialogs);
    // Settings and resume data are kept in the test folders, away from the user's own files.
    m_window->settings().setPath(m_env->configDir() + "/Lyrette.ini");
    m_window->resume().setPath(resumePath());
    m_selected = std::make_unique<SelectionRecorder>(m_window->model());
}

// Adding to an empty list selects and plays its first entry, so the recorded rows are cleared to
// leave only what the test itself causes. The list counts as modified afterwards, and Open, New or
// closing will then ask "Save changes?" unless the test resets the flag.
void TestListFiles::fill(const QStringList &entries)
{
    for (const QString &e : entries)
        model().addEntry(e);
    m_selected->rows.clear();
}

void TestListFiles::saveWritesOneCrLfLinePerEntry()
{
    fill({entry("a.wav"), entry("b.wav"), entry("c.wav")});
    const QString path = m_env->path("three.sav");
    // The old content is there to show up as a tail of x bytes if the file were not replaced
    // whole.
    QVERIFY(writeFile(path, QByteArray(1000, 'x'))); // replaced whole, not overwritten in part
    m_dialogs.setNextSaveFile(path);

    action("mnuSave")->trigger();

    QCOMPARE(readFile(path), (entry("a.wav") + "\r\n" + entry("b.wav") + "\r\n" + entry("c.wav")
                              + "\r\n").toUtf8());
    QVERIFY(!model().isModified());
    QCOMPARE(m_dialogs.saveCount, 1);
    QCOMPARE(m_dialogs.lastFilter, QString("Carolet Save Files (*.SAV)"));
    QCOMPARE(m_dialogs.lastDefaultSuffix, QString("sav"));
    QVERIFY(m_dialogs.lastConfirmOverwrite);
    QCOMPARE(m_window->dialog().Flags, 2054);
    // The dialog object keeps the description and the pattern with a bar between them, while the
    // driver above received the description alone.
    QCOMPARE(m_window->dialog().Filter, QString("Carolet Save Files (*.SAV)|*.sav"));
    QVERIFY(m_prompter.shown.isEmpty());
}

// The folder row guards against looking for the dot in the whole path: "dir.d/mylist" has one, but
// its last part does not and so still gets ".sav".
void TestListFiles::saveGivesANameWithoutExtensionTheListExtension_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    QTest::newRow("no extension") << "mylist" << "mylist.sav";
    QTest::newRow("a dot in the folder's name only") << "dir.d/mylist" << "dir.d/mylist.sav";
    QTest::newRow("the list extension already") << "mylist.sav" << "mylist.sav";
    QTest::newRow("an extension of its own") << "mylist.txt" << "mylist.txt";
}

void TestListFiles::saveGivesANameWithoutExtensionTheListExtension()
{
    // Open List's filter shows *.SAV files only: a list saved without the extension could not be
    // opened again from the dialog.
    QFETCH(QString, typed);
    QFETCH(QString, written);
    const QString folder = m_env->path("named");
    // Three of the rows write a mylist.sav, so the folder is emptied first; otherwise a file from
    // the row before could pass for this one's.
    QVERIFY(QDir(folder).removeRecursively() && QDir().mkpath(folder + "/dir.d"));
    fill({entry("a.wav"), entry("b.wav")});
    m_dialogs.setNextSaveFile(folder + "/" + typed);

    action("mnuSave")->trigger();

    QCOMPARE(m_dialogs.lastDefaultSuffix, QString("sav"));
    QCOMPARE(m_window->dialog().FileName, QDir::toNativeSeparators(folder + "/" + written));
    QCOMPARE(readFile(folder + "/" + written),
             (entry("a.wav") + "\r\n" + entry("b.wav") + "\r\n").toUtf8());
    // The list must not be left under the bare typed name as well.
    if (typed != written)
        QVERIFY(!QFileInfo::exists(folder + "/" + typed));
    QVERIFY(!model().isModified());
    QVERIFY(m_prompter.shown.isEmpty());

    // Open List's dialog is not given the extension to add.
    m_dialogs.setNextOpenFiles({});
    // The save cleared the modified flag, so Open goes to its dialog without a question.
    action("mnuOpen")->trigger();
    QCOMPARE(m_dialogs.openCount, 1);
    // Save and Open share one dialog object, so the suffix set for the save must not carry over to
    // this.
    QCOMPARE(m_dialogs.lastDefaultSuffix, QString());
}

void TestListFiles::saveOnAnEmptyListDoesNothing()
{
    // An empty list is not otherwise modified here, and the flag still being set afterwards shows
    // that Save() did not count as a save.
    model().setModified(true);
    m_window->listFiles().Save();
    QCOMPARE(m_dialogs.saveCount, 0);
    QVERIFY(model().isModified());
}

void TestListFiles::saveCancelledChangesNothing()
{
    fill({entry("a.wav")});
    // No file name was queued, so the scripted dialog answers as if cancelled, and the false
    // return reports that nothing was saved.
    QVERIFY(!m_window->listFiles().SaveFileList());
    QCOMPARE(m_dialogs.saveCount, 1);
    QVERIFY(model().isModified());
    QCOMPARE(m_window->dialog().FileName, QString());
}

// The entries column is what the list holds afterwards, and the invalid column says whether the
// warning is due. A bad line ends the reading but keeps the entries before it, so a list can be
// partly filled and still warn.
void TestListFiles::open_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<bool>("invalid");
    const QByteArray a = entry("a.wav").toUtf8();
    const QByteArray b = entry("b.wav").toUtf8();
    QTest::newRow("CR LF lines") << a + "\r\n" + b + "\r\n" << QStringList{entry("a.wav"), entry("b.wav")} << false;
    QTest::newRow("LF lines, no end on the last") << a + "\n" + b << QStringList{entry("a.wav"), entry("b.wav")} << false;
    QTest::newRow("blank lines skipped")
        << "\r\n" + a + "\r\n\r\n   \r\n\t\n" + b + "\r\n\r\n" << QStringList{entry("a.wav"), entry("b.wav")} << false;
    // The tab and space before x.mid go, while the space after "/a, b/" stays part of the entry.
    // Trimming both ends would fail here.
    QTest::newRow("leading blanks skipped, the rest kept")
        << "   " + a + "\r\n\t x.mid    /a, b/ \r\n"
        << QStringList{entry("a.wav"), "x.mid    /a, b/ "} << false;
    QTest::newRow("a drive path is an entry") << a + "\r\nSONG.MID  C:\\MIDI\\\r\n"
                                              << QStringList{entry("a.wav"), "SONG.MID  C:\\MIDI\\"} << false;
    // The entry after "word" is a good one, yet two entries are expected and not three, because
    // reading stops at the bad line.
    QTest::newRow("third line a plain word")
        << a + "\r\n" + b + "\r\nword\r\n" + a + "\r\n" << QStringList{entry("a.wav"), entry("b.wav")} << true;
    // A single space separates name and path here, one short of the two that an entry needs.
    QTest::newRow("first line invalid") << QByteArray("song.mid /m/\r\n") + a << QStringList{} << true;
    // No entries and no bad line: the list ends up empty without a warning.
    QTest::newRow("empty file") << QByteArray() << QStringList{} << false;
}

void TestListFiles::open()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, entries);
    QFETCH(bool, invalid);
    const QString path = m_env->path("open.sav");
    QVERIFY(writeFile(path, bytes));
    m_dialogs.setNextOpenFiles({path});

    action("mnuOpen")->trigger();

    QCOMPARE(m_dialogs.openCount, 1);
    QCOMPARE(m_window->dialog().Flags, 4);
    QCOMPARE(m_dialogs.lastFilter, QString("Carolet Save Files (*.SAV)"));
    QCOMPARE(items(), entries);
    // Opening makes the first entry current; with nothing read there is no current row.
    QCOMPARE(model().currentRow(), entries.isEmpty() ? -1 : 0);
    if (invalid) {
        QCOMPARE(m_prompter.texts(), QStringList{kInvalidFile});
        QCOMPARE(m_prompter.shown.first().icon, QMessageBox::Warning);
        QCOMPARE(model().isModified(), !entries.isEmpty()); // as the added entries left it
    } else {
        QVERIFY(m_prompter.shown.isEmpty());
        QVERIFY(!model().isModified());
    }
}

void TestListFiles::openReplacesTheListAndPlaysTheFirstEntry()
{
    fill({entry("old1.wav"), entry("old2.wav")});
    // Row 1 is made current so that the selection of row 0 by Open is a real change, and the
    // record is then cleared to hold only that.
    model().select(1);
    m_selected->rows.clear();
    const int updates = m_window->resume().updateCount();
    // Clearing the flag that fill() left set keeps Open from asking "Save changes?", for which no
    // answer is queued.
    model().setModified(false);
    const QString path = m_env->path("new.sav");
    QVERIFY(writeFile(path, (entry("n1.wav") + "\r\n" + entry("n2.wav") + "\r\n" + entry("n3.wav"))
                                .toUtf8()));
    m_dialogs.setNextOpenFiles({path});

    m_window->listFiles().Open();

    QCOMPARE(items(), (QStringList{entry("n1.wav"), entry("n2.wav"), entry("n3.wav")}));
    // One selection only: neither the removal of the old entries nor the later additions may
    // report a row.
    QCOMPARE(m_selected->rows, QList<int>{0});
    QCOMPARE(player().fileName(), EntryPath(entry("n1.wav")));
    QCOMPARE(player().state(), MediaPlayer::State::Playing);
    // By the first selection, then at the end.
    QCOMPARE(m_window->resume().updateCount(), updates + 2);
    QVERIFY(!model().isModified());
}

// Both rows keep the controller in its Starting state for a while, one ending in playback and the
// other in an error message, so that a paste can fall in between.
void TestListFiles::entriesAddedDuringTheFirstStartAreKept_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<bool>("plays");
    QTest::newRow("a MIDI song while the SoundFont loads") << "song.mid" << true;
    // initTestCase() makes no missing.wav, so this start has to fail.
    QTest::newRow("a missing file, watched until it fails") << "missing.wav" << false;
}

void TestListFiles::entriesAddedDuringTheFirstStartAreKept()
{
    QFETCH(QString, first);
    QFETCH(bool, plays);
    if (plays) {
        // The player is set up before the window takes it over, so the output factory is in place
        // before anything plays.
        auto loading = std::make_unique<MediaPlayer>();
        // Sound that goes nowhere, as the real output's would, so that a MIDI song's SoundFont
        // loads on its own thread while the window runs (the manual output waits for it).
        loading->setOutputFactory([] { return std::make_shared<NowhereOutput>(); });
        makeWindow(std::move(loading));
        // Long enough a watch for the SoundFont's load, which ends it at once.
        Ticks::setTickMs(1000);
    }
    // The tick length is shared by all tests, and a failed check returns early, so a guard puts
    // back 5 ms on every way out.
    const auto shortTicks = qScopeGuard([] { Ticks::setTickMs(5); });
    const QStringList listed{entry(first), entry("n2.wav"), entry("n3.wav")};
    const QString path = m_env->path("first.sav");
    QVERIFY(writeFile(path, (listed.join("\r\n") + "\r\n").toUtf8()));
    m_dialogs.setNextOpenFiles({path});
    // Paste Add takes its entry from the clipboard.
    QGuiApplication::clipboard()->setText(entry("c.wav"));

    // The user's Paste Add, the moment the window takes events again.
    PlaybackController::State stateAtPaste = PlaybackController::State::Idle;
    // A zero timer fires as soon as events are handled again, whether inside the trigger below or
    // in the wait after it. With the window as its context it cannot fire once the window is gone.
    // The state is noted before the paste, to be checked later.
    QTimer::singleShot(0, m_window.get(), [this, &stateAtPaste] {
        stateAtPaste = m_window->controller().state();
        action("mnuPasteAdd")->trigger();
    });
    // Open List used to put in the file's other entries after the first start, over the paste.
    action("mnuOpen")->trigger();
    // The wait handles events, so the load and the timer can proceed, and it ends on success or
    // failure alike.
    QTRY_VERIFY_WITH_TIMEOUT(m_window->controller().state() != PlaybackController::State::Starting,
                             10000);

    // Without this the test could pass with a paste that came before or after the start and so
    // prove nothing.
    QCOMPARE(stateAtPaste, PlaybackController::State::Starting);
    // All three entries of the file come first and the paste is fourth, so the list was complete
    // before the first entry started.
    QCOMPARE(items(), listed + QStringList{entry("c.wav")});
    QCOMPARE(model().currentRow(), 0);
    QCOMPARE(m_selected->rows, QList<int>{0}); // the pasted entry went in behind, unplayed
    QVERIFY(model().isModified());             // the paste came after the list file was read
    if (plays) {
        QCOMPARE(m_window->controller().state(), PlaybackController::State::Playing);
        QCOMPARE(player().fileName(), EntryPath(entry(first)));
        QVERIFY(m_prompter.shown.isEmpty());
    } else {
        // The failed start is reported once, and the checks above show that the list and its
        // current row outlast it.
        QCOMPARE(m_prompter.texts(), QStringList{kCannotStart});
    }
}

void TestListFiles::resumeFileMirrorsTheList_data()
{
    QTest::addColumn<bool>("deleteLast");
    QTest::addColumn<QStringList>("kept");
    QTest::newRow("Delete of the last entry") << true << QStringList{};
    QTest::newRow("Open List stopped by an invalid line")
        << false << QStringList{entry("n1.wav"), entry("n2.wav")};
}

void TestListFiles::resumeFileMirrorsTheList()
{
    QFETCH(bool, deleteLast);
    QFETCH(QStringList, kept);
    // The first case needs a single entry, so that deleting it empties the list; the second needs
    // old entries that must not survive in the resume file.
    fill(deleteLast ? QStringList{entry("a.wav")}
                    : QStringList{entry("old1.wav"), entry("old2.wav")});
    box("chkResume")->click();
    // Turning the option on writes the list at once, which gives a known state before the change
    // under test.
    QCOMPARE(resumeEntries(resumePath()), items());
    m_prompter.shown.clear(); // the notice that the option went on

    // The resume file used to keep the deleted entry, or only the first entry that was read, and
    // the next start played what the list no longer held.
    if (deleteLast) {
        action("mnuDel")->trigger();
    } else {
        const QString path = m_env->path("broken.sav");
        QVERIFY(writeFile(path, (entry("n1.wav") + "\r\n" + entry("n2.wav") + "\r\nword\r\n"
                                 + entry("n3.wav") + "\r\n").toUtf8()));
        m_prompter.setNextAnswer(QMessageBox::No); // to "Save changes?"
        m_dialogs.setNextOpenFiles({path});
        action("mnuOpen")->trigger();
        // The order matters: the question comes before the old list is given up, the warning after
        // the bad line is met.
        QCOMPARE(m_prompter.texts(), (QStringList{kSaveChanges, kInvalidFile}));
    }
    QCOMPARE(items(), kept);
    m_window->resume().flush(); // the file is rewritten on a thread of its own
    QCOMPARE(resumeEntries(resumePath()), kept);

    // The next start restores exactly that.
    makeWindow();
    // Assigned in place, as the new window already holds this object's address; it only empties
    // the record before Load().
    m_prompter = ScriptedPrompter();
    m_window->Load();
    QCOMPARE(items(), kept);
    // With nothing to restore, the option comes back unchecked and no song is loaded.
    QCOMPARE(box("chkResume")->isChecked(), !kept.isEmpty());
    QCOMPARE(player().fileName(), kept.isEmpty() ? QString() : EntryPath(kept.first()));
    QVERIFY(m_prompter.shown.isEmpty());
}

void TestListFiles::entriesWithCommasAndOtherScriptsRoundTrip()
{
    // Playable files, so that the first entry starts without a message.
    const QString bach = g_dir + "Bach, J. S.";
    QVERIFY(QDir().mkpath(bach));
    QVERIFY(writeWav(bach + "/Air, on G.wav", 300));
    // Commas in both folder and file name, letters outside ASCII, and leading blanks. The first
    // two must return unchanged and the third loses its two blanks on reading.
    const QStringList entries{FormatEntry(bach, "Air, on G.wav"),
                              FormatEntry("/música/日本", "Größe.mid"),
                              "  leading blanks are not kept.mid  /m/"};
    fill(entries);
    const QString path = m_env->path("commas.sav");
    m_dialogs.setNextSaveFile(path);
    QVERIFY(m_window->listFiles().SaveFileList());

    // A fresh window stands in for a later run of the program. init() removes only the resume
    // file, so commas.sav is still there to open.
    cleanup();
    init();
    m_dialogs.setNextOpenFiles({path});
    m_window->listFiles().Open();
    QCOMPARE(items(),
             (QStringList{entries[0], entries[1], "leading blanks are not kept.mid  /m/"}));
    // The player's path shows that the entry was split back into folder and name at the right
    // place, despite the commas in each.
    QCOMPARE(player().fileName(), bach + "/Air, on G.wav");
    QVERIFY(m_prompter.shown.isEmpty());
}

// The save column picks the command, and name is the path that must fail, relative to the test
// folder.
void TestListFiles::fileSystemErrorsChangeNothing_data()
{
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("name");
    QTest::newRow("open a missing file") << false << "missing.sav";
    QTest::newRow("open a directory") << false << "adir";
    QTest::newRow("open a pipe (would wait for ever)") << false << "apipe";
    QTest::newRow("save into a missing directory") << true << "nowhere/list.sav";
    // With the list extension: a name without one would be given it, and saved beside.
    QTest::newRow("save over a directory") << true << "adir.sav";
}

void TestListFiles::fileSystemErrorsChangeNothing()
{
    QFETCH(bool, save);
    QFETCH(QString, name);
    QVERIFY(QDir().mkpath(m_env->path("adir")));
    QVERIFY(QDir().mkpath(m_env->path("adir.sav")));
    // The folder outlives a data row and mkfifo() fails on a name that exists, so the pipe is made
    // only once.
    if (!QFileInfo::exists(m_env->path("apipe")))
        QCOMPARE(mkfifo(QFile::encodeName(m_env->path("apipe")).constData(), 0600), 0);
    const QString path = m_env->path(name);
    fill({entry("a.wav"), entry("b.wav")});
    // Row 1 rather than the first, so that a list that was reloaded or reselected from the top
    // would be noticed.
    model().select(1);
    m_selected->rows.clear();
    if (save) {
        m_dialogs.setNextSaveFile(path);
    } else {
        m_prompter.setNextAnswer(QMessageBox::No); // to "Save changes?"
        m_dialogs.setNextOpenFiles({path});
    }

    if (save)
        QVERIFY(!m_window->listFiles().SaveFileList());
    else
        m_window->listFiles().Open();

    QCOMPARE(items(), (QStringList{entry("a.wav"), entry("b.wav")}));
    QCOMPARE(model().currentRow(), 1);
    QVERIFY(m_selected->rows.isEmpty());
    QVERIFY(model().isModified());
    // A failed save shows 2 - 1 = 1 message, the error itself; a failed open shows 2, the question
    // and then the error.
    QCOMPARE(m_prompter.shown.size(), 2 - int(save)); // Open asked "Save changes?" first
    const ScriptedPrompter::Shown &error = m_prompter.shown.last();
    QCOMPARE(error.icon, QMessageBox::Warning);
    QVERIFY2(error.text.contains(QDir::toNativeSeparators(path)), qPrintable(error.text));
    // section('\n', 1) is all that follows the first line break. A message without a second line
    // gives an empty string here and fails.
    QVERIFY2(error.text.section('\n', 1).size() > 3, qPrintable(error.text)); // the reason
}

// 400 lines pass the limit of 20,000 bytes only if they average more than 50 bytes each, folder
// path included. Shorter entries or a higher limit would let the save succeed.
void TestListFiles::fullDiskKeepsThePreviousListFile_data()
{
    QTest::addColumn<int>("entries");
    QTest::addColumn<int>("limit");
    // A short list is held whole in a write buffer and only reaches the disk when the file is
    // committed; a long one is cut while it is written.
    QTest::newRow("cut inside the first entry") << 3 << 64;
    QTest::newRow("cut after 20,000 bytes") << 400 << 20000;
}

void TestListFiles::fullDiskKeepsThePreviousListFile()
{
    QFETCH(int, entries);
    QFETCH(int, limit);
    const QString folder = m_env->path("full");
    // The folder starts with nothing but the old list, so that the listing afterwards would show
    // any file left behind by the failed save.
    QVERIFY(QDir(folder).removeRecursively() && QDir().mkpath(folder));
    const QString path = folder + "/list.sav";
    const QByteArray previous = (entry("old1.wav") + "\r\n" + entry("old2.wav") + "\r\n").toUtf8();
    QVERIFY(writeFile(path, previous));
    QStringList list;
    for (int i = 0; i < entries; ++i)
        list << entry(QStringLiteral("song%1.wav").arg(i));
    // The list is set directly and not through fill(): these calls report no selection, and the
    // recorder is expected to be empty below without having been cleared.
    model().setEntries(list);
    model().setCurrentRow(1);
    model().setModified(true);
    m_dialogs.setNextSaveFile(path);

    // Starts as true, so that only the false returned by the save can satisfy the check.
    bool saved = true;
    {
        // The inner block ends the limit's life right after the save, before the checks below read
        // files and write the test's log.
        const FileSizeLimit fullDisk{rlim_t(limit)};
        saved = m_window->listFiles().SaveFileList();
    }

    QVERIFY(!saved);
    QCOMPARE(readFile(path), previous);
    // A partly written file must not stay beside the old one.
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{"list.sav"});
    QCOMPARE(items(), list);
    QCOMPARE(model().currentRow(), 1);
    QVERIFY(m_selected->rows.isEmpty());
    QVERIFY(model().isModified());
    QCOMPARE(m_prompter.shown.size(), 1);
    const ScriptedPrompter::Shown &error = m_prompter.shown.first();
    QCOMPARE(error.icon, QMessageBox::Warning);
    QVERIFY2(error.text.contains(QDir::toNativeSeparators(path)), qPrintable(error.text));
    QVERIFY2(error.text.section('\n', 1).size() > 3, qPrintable(error.text)); // the reason
}

// An answer of 0 means that no question is expected, so none is queued. The saveTo column says
// whether the save dialog is given a name or left to cancel, and result is true when the command
// may go on.
void TestListFiles::confirmDiscard_data()
{
    QTest::addColumn<bool>("changed");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("saveTo");
    QTest::addColumn<bool>("result");
    QTest::newRow("nothing unsaved: no question") << false << 0 << false << true;
    QTest::newRow("No") << true << int(QMessageBox::No) << false << true;
    QTest::newRow("Cancel") << true << int(QMessageBox::Cancel) << false << false;
    QTest::newRow("Yes, saved") << true << int(QMessageBox::Yes) << true << true;
    QTest::newRow("Yes, save dialog cancelled") << true << int(QMessageBox::Yes) << false << false;
}

void TestListFiles::confirmDiscard()
{
    QFETCH(bool, changed);
    QFETCH(int, answer);
    QFETCH(bool, saveTo);
    QFETCH(bool, result);
    fill({entry("a.wav")});
    model().setModified(changed);
    if (answer)
        m_prompter.setNextAnswer(QMessageBox::StandardButton(answer));
    const QString path = m_env->path("confirm.sav");
    // The rows share this path, and the check on its existence below would otherwise see the file
    // of the row that saved.
    QFile::remove(path);
    if (saveTo)
        m_dialogs.setNextSaveFile(path);

    QCOMPARE(m_window->listFiles().ConfirmDiscard(), result);

    if (!changed) {
        QVERIFY(m_prompter.shown.isEmpty());
        return;
    }
    QCOMPARE(m_prompter.texts(), QStringList{kSaveChanges});
    QCOMPARE(m_prompter.shown.first().icon, QMessageBox::Warning);
    QCOMPARE(m_prompter.shown.first().buttons,
             QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    QCOMPARE(m_dialogs.saveCount, answer == QMessageBox::Yes ? 1 : 0);
    QCOMPARE(QFile::exists(path), saveTo);
    // Only a real save clears the flag. After No the command may go on, but the list itself still
    // counts as modified.
    QCOMPARE(model().isModified(), !saveTo);
}

void TestListFiles::yesThenCancellingTheSaveDialogCancelsTheCommand()
{
    for (const char *command : {"mnuOpen", "mnuNew"}) {
        fill({entry("a.wav"), entry("b.wav")});
        model().select(1);
        // New counters for each command, and no name queued, so the save dialog that follows Yes
        // is cancelled.
        m_dialogs = ScriptedFileDialogs();
        m_prompter.setNextAnswer(QMessageBox::Yes);

        action(command)->trigger();

        QCOMPARE(m_dialogs.saveCount, 1);
        // Open must stop before its own dialog: a cancelled save counts as Cancel, not as No.
        QCOMPARE(m_dialogs.openCount, 0);
        QCOMPARE(model().count(), 2);
        QCOMPARE(model().currentRow(), 1);
        QVERIFY(model().isModified());
        // Without this the second round would add to the first one's entries and find four instead
        // of two.
        model().clear();
    }
}

void TestListFiles::newEmptiesTheListAndUnchecksTheOptions()
{
    fill({entry("a.wav"), entry("b.wav")});
    // With the flag cleared, New has nothing to ask about, and the last check expects no message.
    model().setModified(false);
    auto *txtPosition = control<QLineEdit>(*m_window, "txtPosition");
    auto *txtLength = control<QLineEdit>(*m_window, "txtLength");
    auto *sld1 = control<QSlider>(*m_window, "sld1");
    // The title, times and slider are given values by hand, so that their reset by New can be
    // seen.
    m_window->setWindowTitle("a - MIDI Lyrette");
    txtPosition->setText("0:12");
    txtLength->setText("3:00");
    sld1->setValue(20);
    for (const char *name : {"chkResume", "chkContinuous", "chkRandom"})
        box(name)->setChecked(true);
    // This box is apart from the three above because New must leave it checked.
    box("chkMinimized")->setChecked(true);
    QVERIFY(QFile::exists(resumePath())); // written when Resume at Startup went on
    m_prompter.shown.clear();             // its notice
    // The boxes' own reactions run as for a click: unchecking Resume deletes the resume file.
    QSignalSpy continuousClicks(box("chkContinuous"), &QCheckBox::clicked);

    // fill() started the first entry; without a song playing, the Closed state below would prove
    // nothing.
    QCOMPARE(player().state(), MediaPlayer::State::Playing);

    action("mnuNew")->trigger();

    QCOMPARE(player().state(), MediaPlayer::State::Closed); // the song stopped
    QCOMPARE(model().count(), 0);
    QCOMPARE(m_window->windowTitle(), QString("MIDI Lyrette"));
    QCOMPARE(txtPosition->text(), QString());
    QCOMPARE(txtLength->text(), QString());
    QCOMPARE(sld1->value(), 0);
    for (const char *name : {"chkResume", "chkContinuous", "chkRandom"})
        QVERIFY2(!box(name)->isChecked(), name);
    QVERIFY(box("chkMinimized")->isChecked());
    QVERIFY(!QFile::exists(resumePath()));
    // Qt emits clicked for a click() but not for setChecked(), so the count of one shows that New
    // unchecks the box as a user would.
    QCOMPARE(continuousClicks.size(), 1);
    QVERIFY(!model().isModified());
    QVERIFY(m_prompter.shown.isEmpty());
}

// The list stays modified throughout. The first close is refused by Cancel; the second goes
// through without a question because Resume at Startup is on.
void TestListFiles::closingAsksUnlessResumeIsOn()
{
    fill({entry("a.wav")});
    m_prompter.setNextAnswer(QMessageBox::Cancel);
    // close() returns false when the window turns the request down, so the window is still there
    // for the second attempt.
    QVERIFY(!m_window->close());
    QCOMPARE(m_prompter.texts(), QStringList{kSaveChanges});

    box("chkResume")->setChecked(true);
    m_prompter.shown.clear(); // the notice that the option went on
    QSignalSpy ended(m_window.get(), &frmLyrette::Ended);
    QVERIFY(m_window->close());
    QVERIFY(m_prompter.shown.isEmpty());
    // Ended comes once, for the close that went through; the spy was made after the refused one.
    QCOMPARE(ended.size(), 1);
}

QTEST_MAIN(TestListFiles)
#include "test_listfiles.moc"
