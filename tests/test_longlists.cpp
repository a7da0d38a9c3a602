// Long lists: Open List, Sort, Save List and the resume file at start-up done on workers while
// the window goes on, and what happens when the list changes meanwhile. Every fixture is small:
// the work is sent to a worker whatever its size, as a long list's is.
#include "app/frmlyrette.h"
#include "app/resumewriter.h"
#include "platform/commondialog.h"
#include "playlist/background.h"
#include "playlist/editing.h"
#include "playlist/listfiles.h"
#include "playlist/modplaylist.h"
#include "playlist/playlistmodel.h"
#include "playlist/playlistview.h"
#include "support/mediasupport.h"
#include "support/heldworkers.h"
#include "support/testsupport.h"
#include "support/windowfixture.h"

#include <QCheckBox>
#include <QSemaphore>
#include <memory>
#include <QtTest>

namespace {

QString g_dir;

QString entry(const QString &name) { return FormatEntry(g_dir, name); }

QStringList entries(std::initializer_list<const char *> names)
{
    QStringList out;
    for (const char *name : names)
        out << entry(QString::fromLatin1(name));
    return out;
}

const QString kSaveChanges = QStringLiteral("Save changes?");

} // namespace

namespace {

// The messages shown, in turn, each beginning as `beginnings` says.
void expectMessages(const QStringList &shown, const QStringList &beginnings)
{
    QCOMPARE(shown.size(), beginnings.size());
    for (int i = 0; i < shown.size(); ++i)
        QVERIFY2(shown.at(i).startsWith(beginnings.at(i)), qPrintable(shown.at(i)));
}

} // namespace

class TestLongLists : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void openOnAWorker_data();
    void openOnAWorker();
    void aLaterOpenWins();
    void changesMadeWhileAFileIsReadAreAskedAbout_data();
    void changesMadeWhileAFileIsReadAreAskedAbout();
    void sortOnAWorkerKeepsThePlayingEntry();
    void aListChangedWhileSortingIsSortedAgain();
    void saveOnAWorker_data();
    void saveOnAWorker();
    void closeWithYesSavesOnAWorker_data();
    void closeWithYesSavesOnAWorker();
    void openAndNewWithYesSaveOnAWorker_data();
    void openAndNewWithYesSaveOnAWorker();
    void closeWaitsForTheResumeFileOffTheWindowsThread_data();
    void closeWaitsForTheResumeFileOffTheWindowsThread();
    void switchingResumeOnWritesOffTheWindowsThread_data();
    void switchingResumeOnWritesOffTheWindowsThread();
    void switchingResumeOffDuringARewriteLeavesNoFile_data();
    void switchingResumeOffDuringARewriteLeavesNoFile();
    void resumeFileReadOnAWorker();
    void closingBeforeTheResumeFileIsReadRestoresNothing();
    void theSelectedRowIsScrolledToOnceLaidOut();

private:
    void makeWindow();
    void fill(const QStringList &list);
    PlaylistModel &model() { return m_window->model(); }
    QString resumePath() const { return m_env->dataDir() + "/LyrtRes.dat"; }

    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<WindowFixture> m_window;
    std::unique_ptr<SelectionRecorder> m_selected;
    ScriptedPrompter m_prompter;
    ScriptedFileDialogs m_dialogs;
    bool m_wasOnWorker = false;
};

void TestLongLists::initTestCase()
{
    m_env = std::make_unique<TestEnvironment>();
    g_dir = m_env->path("songs/");
    QVERIFY(QDir().mkpath(g_dir));
    for (const char *name : {"a", "b", "c", "d", "x"})
        QVERIFY(writeWav(g_dir + name + ".wav", 300));
}

void TestLongLists::init()
{
    m_wasOnWorker = SetAlwaysOnWorker(true);
    m_prompter = ScriptedPrompter();
    m_dialogs = ScriptedFileDialogs();
    QFile::remove(resumePath());
    makeWindow();
}

void TestLongLists::cleanup()
{
    m_selected.reset();
    m_window.reset();
    // What a worker still sends to a window that is gone goes nowhere.
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    SetAlwaysOnWorker(m_wasOnWorker);
}

void TestLongLists::makeWindow()
{
    m_selected.reset();
    m_window = std::make_unique<WindowFixture>();
    m_window->setPrompter(&m_prompter);
    m_window->dialog().setDriver(&m_dialogs);
    m_window->settings().setPath(m_env->configDir() + "/Lyrette.ini");
    m_window->resume().setPath(resumePath());
    m_selected = std::make_unique<SelectionRecorder>(m_window->model());
}

void TestLongLists::fill(const QStringList &list)
{
    for (const QString &e : list)
        model().addEntry(e);
    m_selected->rows.clear();
}

void TestLongLists::openOnAWorker_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("opened");
    QTest::addColumn<bool>("invalid");
    const QStringList three = entries({"a.wav", "b.wav", "c.wav"});
    QTest::newRow("valid") << crlf(three) << three << false;
    QTest::newRow("third line a plain word")
        << crlf({three.at(0), three.at(1), "word", three.at(2)}) << three.mid(0, 2) << true;
}

void TestLongLists::openOnAWorker()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, opened);
    QFETCH(bool, invalid);
    fill(entries({"d.wav"}));
    model().setModified(false);
    m_window->findChild<QCheckBox *>("chkResume")->setChecked(true);
    m_window->resume().flush(); // the notice, once the file is written
    m_prompter.shown.clear();
    const QString path = m_env->path("open.sav");
    QVERIFY(writeFile(path, text));
    m_dialogs.setNextOpenFiles({path});
    QSignalSpy done(&m_window->listFiles(), &ListFiles::listOpened);

    m_window->listFiles().Open();
    // The window goes on with the old list while the file is read.
    QCOMPARE(model().entries(), entries({"d.wav"}));

    QVERIFY(done.wait());
    QCOMPARE(model().entries(), opened);
    QCOMPARE(m_selected->rows, QList<int>{0}); // the first entry plays, once
    QCOMPARE(model().currentRow(), 0);
    QCOMPARE(model().isModified(), invalid);
    QCOMPARE(m_prompter.texts(),
             invalid ? QStringList{ListFiles::InvalidFileMessage} : QStringList());
    // The resume file holds what was read.
    m_window->resume().flush();
    QStringList lines = QString::fromUtf8(readFile(resumePath())).split("\r\n");
    lines.removeLast();
    QCOMPARE(lines.mid(3), opened);
    QCOMPARE(done.count(), 1);
}

void TestLongLists::aLaterOpenWins()
{
    const QString first = m_env->path("first.sav");
    const QString second = m_env->path("second.sav");
    QVERIFY(writeFile(first, crlf(entries({"a.wav", "b.wav"}))));
    QVERIFY(writeFile(second, crlf(entries({"c.wav"}))));
    QSignalSpy done(&m_window->listFiles(), &ListFiles::listOpened);
    m_dialogs.setNextOpenFiles({first});
    m_window->listFiles().Open();
    m_dialogs.setNextOpenFiles({second});
    m_window->listFiles().Open();

    QTRY_COMPARE(done.count(), 1);
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCOMPARE(done.count(), 1);
    QCOMPARE(model().entries(), entries({"c.wav"}));
    QCOMPARE(m_selected->rows, QList<int>{0});
}

void TestLongLists::changesMadeWhileAFileIsReadAreAskedAbout_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("after");
    QTest::newRow("No: the file's list") << int(QMessageBox::No) << entries({"a.wav", "b.wav"});
    QTest::newRow("Cancel: the list as changed")
        << int(QMessageBox::Cancel) << entries({"c.wav", "x.wav"});
}

void TestLongLists::changesMadeWhileAFileIsReadAreAskedAbout()
{
    QFETCH(int, answer);
    QFETCH(QStringList, after);
    fill(entries({"c.wav"}));
    model().setModified(false); // nothing to ask about when Open List starts
    const QString path = m_env->path("open.sav");
    QVERIFY(writeFile(path, crlf(entries({"a.wav", "b.wav"}))));
    m_dialogs.setNextOpenFiles({path});
    QSignalSpy done(&m_window->listFiles(), &ListFiles::listOpened);
    m_window->listFiles().Open();
    QVERIFY(m_prompter.shown.isEmpty());

    model().addEntry(entry("x.wav")); // before the file is in
    m_prompter.setNextAnswer(QMessageBox::StandardButton(answer));
    QTRY_COMPARE(m_prompter.texts(), QStringList{kSaveChanges});
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCOMPARE(model().entries(), after);
    QCOMPARE(done.count(), answer == QMessageBox::No ? 1 : 0);
    QCOMPARE(model().isModified(), answer != QMessageBox::No);
}

void TestLongLists::sortOnAWorkerKeepsThePlayingEntry()
{
    fill(entries({"d.wav", "B.wav", "c.wav", "a.wav"}));
    model().select(2);
    QTRY_COMPARE(m_window->player().state(), MediaPlayer::State::Playing);
    const QString playing = m_window->player().fileName();
    m_selected->rows.clear();
    QSignalSpy edited(&m_window->editing(), &Editing::listEdited);

    m_window->editing().Sort();
    QCOMPARE(model().entry(0), entry("d.wav")); // not yet

    QVERIFY(edited.wait());
    QCOMPARE(model().entries(), entries({"a.wav", "B.wav", "c.wav", "d.wav"}));
    QCOMPARE(model().currentRow(), 2);
    QCOMPARE(m_selected->rows, QList<int>{2});
    QCOMPARE(m_window->player().fileName(), playing);
    QCOMPARE(m_window->player().state(), MediaPlayer::State::Playing);
}

void TestLongLists::aListChangedWhileSortingIsSortedAgain()
{
    fill(entries({"d.wav", "c.wav"}));
    QSignalSpy edited(&m_window->editing(), &Editing::listEdited);
    m_window->editing().Sort();
    model().addEntry(entry("b.wav"));

    QVERIFY(edited.wait());
    QCOMPARE(model().entries(), entries({"b.wav", "c.wav", "d.wav"}));
    QCOMPARE(model().entry(model().currentRow()), entry("d.wav")); // still the playing one
}

void TestLongLists::saveOnAWorker_data()
{
    QTest::addColumn<bool>("changedMeanwhile");
    QTest::newRow("unchanged") << false;
    QTest::newRow("changed before the file is in") << true;
}

void TestLongLists::saveOnAWorker()
{
    QFETCH(bool, changedMeanwhile);
    const QStringList two = entries({"a.wav", "b.wav"});
    fill(two);
    const QString path = m_env->path("saved.sav");
    QFile::remove(path);
    m_dialogs.setNextSaveFile(path);
    QSignalSpy saved(&m_window->listFiles(), &ListFiles::listSaved);

    m_window->listFiles().Save();
    if (changedMeanwhile)
        model().addEntry(entry("c.wav"));

    QVERIFY(saved.wait());
    QCOMPARE(saved.first().first().toBool(), true);
    QCOMPARE(readFile(path), crlf(two)); // the list as it was when the user saved it
    // The entry added since is not in the file: the list still holds unsaved changes.
    QCOMPARE(model().isModified(), changedMeanwhile);
    QVERIFY(m_prompter.shown.isEmpty());
}

void TestLongLists::closeWithYesSavesOnAWorker_data()
{
    QTest::addColumn<QString>("path");          // the file chosen after "Yes"
    QTest::addColumn<bool>("changeMeanwhile");  // an entry added while the file is written
    QTest::addColumn<bool>("ends");
    QTest::addColumn<QStringList>("messages");  // how each message shown begins, in turn
    const QString path = m_env->path("closed.sav");
    const QString nowhere = m_env->path("nowhere/closed.sav");
    QTest::newRow("saved, the window ends") << path << false << true << QStringList{kSaveChanges};
    // The file does not hold the entry added since: the close asks again (Cancel this time).
    QTest::newRow("changed while written, asked again")
        << path << true << false << QStringList{kSaveChanges, kSaveChanges};
    QTest::newRow("the save fails, the window stays")
        << nowhere << false << false
        << QStringList{kSaveChanges,
                       QStringLiteral("Cannot save the list to %1:\n").arg(QDir::toNativeSeparators(nowhere))};
}

void TestLongLists::closeWithYesSavesOnAWorker()
{
    QFETCH(QString, path);
    QFETCH(bool, changeMeanwhile);
    QFETCH(bool, ends);
    QFETCH(QStringList, messages);
    const QStringList two = entries({"a.wav", "b.wav"});
    fill(two);
    m_window->show();
    QFile::remove(path);
    m_prompter.setNextAnswer(QMessageBox::Yes);
    m_prompter.setNextAnswer(changeMeanwhile ? QMessageBox::Cancel : QMessageBox::Ok);
    m_dialogs.setNextSaveFile(path);
    QSignalSpy ended(m_window.get(), &frmLyrette::Ended);
    QSignalSpy cancelled(m_window.get(), &frmLyrette::closeCancelled);

    // Every worker is held, so that the save cannot be done before the window has shown that it
    // goes on answering.
    HeldWorkers workers;

    QVERIFY(!m_window->close()); // it waits for the file
    bool answered = false;
    QTimer::singleShot(0, m_window.get(), [&] { answered = true; });
    QTRY_VERIFY(answered);
    QVERIFY(!m_window->close()); // a second close while it waits asks nothing
    if (changeMeanwhile)
        model().addEntry(entry("c.wav"));
    QVERIFY(ended.isEmpty());
    QVERIFY(cancelled.isEmpty());
    QVERIFY(!QFile::exists(path));
    QVERIFY(m_window->isVisible());

    workers.release();
    if (ends) {
        QVERIFY(ended.wait());
        QVERIFY(!m_window->isVisible());
    } else {
        QVERIFY(cancelled.wait());
        QVERIFY(ended.isEmpty());
        QVERIFY(m_window->isVisible());
        // Nothing the user had is lost: the list as it is, still unsaved.
        QCOMPARE(model().entries(), changeMeanwhile ? two + entries({"c.wav"}) : two);
        QVERIFY(model().isModified());
    }
    const bool fails = path.contains(QLatin1String("nowhere"));
    QCOMPARE(QFile::exists(path), !fails);
    if (!fails)
        QCOMPARE(readFile(path), crlf(two)); // the list as it was at "Yes"
    expectMessages(m_prompter.texts(), messages);
}

void TestLongLists::openAndNewWithYesSaveOnAWorker_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("path");          // the file chosen after "Yes"
    QTest::addColumn<bool>("changeMeanwhile");  // an entry added while the file is written
    QTest::addColumn<bool>("goesOn");           // the command replaces the list
    QTest::addColumn<QStringList>("messages");  // how each message shown begins, in turn
    const QString path = m_env->path("kept.sav");
    const QString nowhere = m_env->path("nowhere/kept.sav");
    const QString failed =
        QStringLiteral("Cannot save the list to %1:\n").arg(QDir::toNativeSeparators(nowhere));
    for (const char *command : {"mnuOpen", "mnuNew"}) {
        const QString name = QString::fromLatin1(command);
        QTest::addRow("%s: saved, it goes on", command)
            << name << path << false << true << QStringList{kSaveChanges};
        // The file does not hold the entry added since: asked again (Cancel this time).
        QTest::addRow("%s: changed while written, asked again", command)
            << name << path << true << false << QStringList{kSaveChanges, kSaveChanges};
        QTest::addRow("%s: the save fails, the list stays", command)
            << name << nowhere << false << false << QStringList{kSaveChanges, failed};
    }
}

void TestLongLists::openAndNewWithYesSaveOnAWorker()
{
    QFETCH(QString, command);
    QFETCH(QString, path);
    QFETCH(bool, changeMeanwhile);
    QFETCH(bool, goesOn);
    QFETCH(QStringList, messages);
    const QStringList two = entries({"a.wav", "b.wav"});
    fill(two);
    m_window->show();
    QFile::remove(path);
    const QString listFile = m_env->path("other.sav");
    const QStringList other = entries({"c.wav", "d.wav", "x.wav"});
    QVERIFY(writeFile(listFile, crlf(other)));
    m_dialogs.setNextSaveFile(path);
    m_dialogs.setNextOpenFiles({listFile});
    m_prompter.setNextAnswer(QMessageBox::Yes);
    m_prompter.setNextAnswer(changeMeanwhile ? QMessageBox::Cancel : QMessageBox::Ok);
    QSignalSpy saved(&m_window->listFiles(), &ListFiles::listSaved);
    QAction *action = m_window->findChild<QAction *>(command);
    QVERIFY(action);

    // Every worker is held, so that the save cannot be done before the window has shown that it
    // goes on answering.
    HeldWorkers workers;

    action->trigger();
    bool answered = false;
    QTimer::singleShot(0, m_window.get(), [&] { answered = true; });
    QTRY_VERIFY(answered);
    // The list is as it was until the file is in place; a second command meanwhile asks nothing.
    action->trigger();
    if (changeMeanwhile)
        model().addEntry(entry("c.wav"));
    const QStringList before = changeMeanwhile ? two + entries({"c.wav"}) : two;
    QCOMPARE(model().entries(), before);
    QCOMPARE(m_prompter.texts(), QStringList{kSaveChanges});
    QCOMPARE(m_dialogs.openCount, 0);
    QVERIFY(!QFile::exists(path));

    workers.release();
    QVERIFY(saved.wait());
    const QStringList after = !goesOn ? before : command == "mnuNew" ? QStringList() : other;
    QTRY_COMPARE(model().entries(), after);
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    QCOMPARE(model().entries(), after);
    QCOMPARE(model().isModified(), !goesOn); // nothing the user had is lost
    QCOMPARE(m_dialogs.openCount, goesOn && command == "mnuOpen" ? 1 : 0);
    const bool fails = path.contains(QLatin1String("nowhere"));
    QCOMPARE(QFile::exists(path), !fails);
    if (!fails)
        QCOMPARE(readFile(path), crlf(two)); // the list as it was at "Yes"
    expectMessages(m_prompter.texts(), messages);
}

void TestLongLists::closeWaitsForTheResumeFileOffTheWindowsThread_data()
{
    QTest::addColumn<bool>("writable");
    QTest::addColumn<bool>("changeMeanwhile"); // an entry added while the file is written
    QTest::addColumn<QStringList>("messages"); // how each message shown begins, in turn
    QTest::newRow("written, the window ends") << true << false << QStringList();
    QTest::newRow("changed while written, written again") << true << true << QStringList();
    // As with a short list: the failure is told, then the unsaved list asked about (Cancel).
    QTest::newRow("cannot be written, asked about the list")
        << false << false
        << QStringList{QStringLiteral("The resume file could not be saved:"), kSaveChanges};
}

void TestLongLists::closeWaitsForTheResumeFileOffTheWindowsThread()
{
    QFETCH(bool, writable);
    QFETCH(bool, changeMeanwhile);
    QFETCH(QStringList, messages);
    const QStringList two = entries({"a.wav", "b.wav"});
    fill(two);
    m_window->show();
    m_window->findChild<QCheckBox *>("chkResume")->setChecked(true);
    m_window->resume().flush();
    m_prompter.shown.clear();
    if (!writable) {
        // A folder that is a file: no rewrite can go through.
        const QString blocker = m_env->path("blocker");
        QVERIFY(writeFile(blocker, "x"));
        m_window->resume().setPath(blocker + "/LyrtRes.dat");
        m_prompter.setNextAnswer(QMessageBox::Ok);
        m_prompter.setNextAnswer(QMessageBox::Cancel);
    }
    QSignalSpy ended(m_window.get(), &frmLyrette::Ended);
    QSignalSpy cancelled(m_window.get(), &frmLyrette::closeCancelled);

    // The window's thread only hands the list over: the close ends from the event loop.
    QVERIFY(!m_window->close());
    QVERIFY(ended.isEmpty());
    QVERIFY(m_window->isVisible());
    QVERIFY(!m_window->close()); // a second close while it waits does nothing more
    if (changeMeanwhile)
        model().addEntry(entry("c.wav"));
    const QStringList list = changeMeanwhile ? two + entries({"c.wav"}) : two;

    if (writable) {
        QVERIFY(ended.wait());
        QVERIFY(!m_window->isVisible());
        // Whole, and the list as it was when the window ended.
        QCOMPARE(readFile(resumePath()),
                 crlf(QStringList{"[Index]0", "[Continuous]0", "[Random]0"} + list));
    } else {
        QVERIFY(cancelled.wait());
        QVERIFY(ended.isEmpty());
        QVERIFY(m_window->isVisible());
        QCOMPARE(model().entries(), list);
    }
    QCOMPARE(ended.count(), writable ? 1 : 0);
    expectMessages(m_prompter.texts(), messages);
}

namespace {

// Holds the resume file's writing thread before its next job until release() (or the end of the
// scope), and says when it is held.
class WriterGate
{
public:
    WriterGate()
    {
        ResumeWriter::SetBeforeEachJob([held = m_held, gate = m_gate] {
            held->release();
            gate->acquire();
        });
    }
    ~WriterGate() { release(); }
    // The writer has taken a job and waits.
    bool held() { return m_held->tryAcquire(1, 5000); }
    void release()
    {
        if (m_released)
            return;
        m_released = true;
        ResumeWriter::SetBeforeEachJob({});
        m_gate->release(1000); // every job already held, and any that comes
    }

private:
    std::shared_ptr<QSemaphore> m_held = std::make_shared<QSemaphore>();
    std::shared_ptr<QSemaphore> m_gate = std::make_shared<QSemaphore>();
    bool m_released = false;
};

} // namespace

void TestLongLists::switchingResumeOnWritesOffTheWindowsThread_data()
{
    QTest::addColumn<bool>("writable");
    QTest::newRow("written, then the notice") << true;
    QTest::newRow("cannot be written, the box goes off") << false;
}

void TestLongLists::switchingResumeOnWritesOffTheWindowsThread()
{
    QFETCH(bool, writable);
    const QStringList two = entries({"a.wav", "b.wav"});
    fill(two);
    m_window->show();
    QString path = resumePath();
    if (!writable) {
        // A folder that is a file: the rewrite cannot go through.
        const QString blocker = m_env->path("blocker");
        QVERIFY(writeFile(blocker, "x"));
        path = blocker + "/LyrtRes.dat";
        m_window->resume().setPath(path);
    }
    QCheckBox *box = m_window->findChild<QCheckBox *>("chkResume");
    WriterGate gate;

    box->click();
    QVERIFY(gate.held());
    // The window answers while the file is written; the box is on, nothing said yet.
    bool answered = false;
    QTimer::singleShot(0, m_window.get(), [&] { answered = true; });
    QTRY_VERIFY(answered);
    QVERIFY(box->isChecked());
    QVERIFY(m_prompter.shown.isEmpty());
    QVERIFY(!QFile::exists(path));

    gate.release();
    QTRY_COMPARE(m_prompter.shown.size(), 1);
    const QString said = m_prompter.texts().constFirst();
    if (writable) {
        QCOMPARE(said, Resume::ResumeNotice());
        QVERIFY(box->isChecked());
        QVERIFY(m_window->resume().isEnabled());
        // Whole: the header, then every entry.
        QCOMPARE(readFile(path), crlf(QStringList{"[Index]0", "[Continuous]0", "[Random]0"} + two));
    } else {
        QVERIFY2(said.startsWith("The resume file could not be saved:"), qPrintable(said));
        QVERIFY(!box->isChecked());
        QVERIFY(!m_window->resume().isEnabled());
        // Off: a later selection change writes nothing, and tells nothing.
        m_window->resume().ResumeUpdate();
        m_window->resume().flush();
        QCOMPARE(m_prompter.shown.size(), 1);
    }
}

void TestLongLists::switchingResumeOffDuringARewriteLeavesNoFile_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("unchecked") << QStringLiteral("box");
    QTest::newRow("New") << QStringLiteral("mnuNew");
}

void TestLongLists::switchingResumeOffDuringARewriteLeavesNoFile()
{
    QFETCH(QString, how);
    fill(entries({"a.wav", "b.wav"}));
    model().setModified(false);
    m_window->show();
    QCheckBox *box = m_window->findChild<QCheckBox *>("chkResume");
    box->click();
    m_window->resume().flush();
    QVERIFY(QFile::exists(resumePath()));
    m_prompter.shown.clear();
    WriterGate gate;
    // A rewrite under way, held before its file is in place.
    m_window->resume().ResumeUpdate();
    QVERIFY(gate.held());

    if (how == "box")
        box->click();
    else
        m_window->findChild<QAction *>(how)->trigger();
    // Back at once: the window answers while the rewrite is still held.
    bool answered = false;
    QTimer::singleShot(0, m_window.get(), [&] { answered = true; });
    QTRY_VERIFY(answered);
    QVERIFY(!box->isChecked());

    gate.release();
    QTRY_VERIFY(!QFile::exists(resumePath()));
    // The rewrite did not bring it back, and nothing was said.
    m_window->resume().flush();
    QCoreApplication::processEvents();
    QVERIFY(!QFile::exists(resumePath()));
    QVERIFY(m_prompter.shown.isEmpty());
}

void TestLongLists::resumeFileReadOnAWorker()
{
    QVERIFY(QDir().mkpath(m_env->dataDir()));
    QVERIFY(writeFile(resumePath(),
                      crlf(QStringList{"[Index]2", "[Continuous]1", "[Random]0"}
                           + entries({"a.wav", "b.wav", "c.wav", "d.wav"}))));
    int countWhenResumed = -1;
    m_window->whenResumed([&] { countWhenResumed = model().count(); });

    m_window->Load();
    QCOMPARE(model().count(), 0); // the window answers while the file is read
    QCOMPARE(countWhenResumed, -1);

    QTRY_COMPARE(model().count(), 4);
    QCOMPARE(countWhenResumed, 4); // what comes after the resumed list waited for it
    QCOMPARE(model().currentRow(), 2);
    QCOMPARE(m_selected->rows, (QList<int>{0, 2}));
    QVERIFY(m_window->findChild<QCheckBox *>("chkResume")->isChecked());
    QVERIFY(m_window->findChild<QCheckBox *>("chkContinuous")->isChecked());
    QVERIFY(!m_window->findChild<QCheckBox *>("chkRandom")->isChecked());
    bool ranAtOnce = false;
    m_window->whenResumed([&] { ranAtOnce = true; });
    QVERIFY(ranAtOnce);
}

void TestLongLists::closingBeforeTheResumeFileIsReadRestoresNothing()
{
    QVERIFY(QDir().mkpath(m_env->dataDir()));
    const QByteArray text = crlf(QStringList{"[Index]1", "[Continuous]0", "[Random]0"}
                                 + entries({"a.wav", "b.wav"}));
    QVERIFY(writeFile(resumePath(), text));
    bool resumed = false;
    m_window->whenResumed([&] { resumed = true; });

    m_window->Load();
    m_window->close();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();

    QCOMPARE(model().count(), 0);
    QVERIFY(!resumed);
    QVERIFY(m_selected->rows.isEmpty());
    QCOMPARE(readFile(resumePath()), text); // the next start finds the list
}

void TestLongLists::theSelectedRowIsScrolledToOnceLaidOut()
{
    // More rows than one turn of the event loop lays out: the row far down is not laid out yet
    // when it is selected.
    PlaylistModel list;
    PlaylistView view(&list);
    view.resize(300, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QStringList rows;
    for (int i = 0; i < 150000; ++i)
        rows << QStringLiteral("%1.wav").arg(i, 6, 10, QLatin1Char('0')).leftJustified(20)
                    + g_dir;
    list.setEntries(rows);
    list.setCurrentRow(140000);

    QTRY_VERIFY(view.viewport()->rect().contains(
        view.visualRect(list.index(140000)).center()));
    QCOMPARE(view.currentIndex().row(), 140000);
}

QTEST_MAIN(TestLongLists)
#include "test_longlists.moc"
