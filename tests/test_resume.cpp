// Resume at Startup: the resume file written while the option is on, read back at the next start.
#include "app/frmlyrette.h"
#include "app/resume.h"
#include "media/mediaplayer.h"
#include "platform/ticks.h"
#include "playlist/listfiles.h"
#include "playlist/modplaylist.h"
#include "playlist/playlistview.h"
#include "support/filesizelimit.h"
#include "support/midiwriter.h"
#include "support/testsupport.h"
#include "support/windowfixture.h"

#include <QtTest>
#include <QCheckBox>
#include <QLineEdit>

namespace {

// The smallest song: one quarter note.
QByteArray tinyMidi()
{
    MidiWriter writer(0);
    writer.note(writer.addTrack(), 0, 480, 0, 60);
    return writer.bytes();
}

} // namespace

class TestResume : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void roundTripAfterRestart();
    void storedSelectionZeroPlaysTheFirstOnce();
    void unplayableFirstEntryIsReportedNotSkipped();
    void unplayableFirstEntryIsReportedThenTheStoredOnePlays();
    void uncheckingRemovesFileAndNextStartIsEmpty();
    void staleResumeFileAsksOnClose();
    void burstOfSelectionsLeavesTheLast();
    void closeWritesWhatTheListHoldsNow();
    void checkingWhenTheFileCannotBeWritten();
    void startupReads_data();
    void startupReads();
    void invalidLineKeepsEntriesBeforeIt();
    void headerValue_data();
    void headerValue();
    void failedWriteKeepsPreviousFileAndTellsOnce();
    void settingsWriteFailureKeepsPreviousFile();
    void folderInPlaceOfTheFile();

private:
    WindowFixture &startWindow();
    void restart();
    // The Resume box reacts to the user again once the start-up is over: unchecked it deletes
    // the file, checked it writes the file and gives the notice.
    void verifyResumeBoxReacts();
    QString resumePath() const { return m_env->dataDir() + "/LyrtRes.dat"; }
    QString song(int n) const;
    QCheckBox *box(const char *name) const { return control<QCheckBox>(*m_window, name); }
    QStringList entries() const { return m_window->model().entries(); }

    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<WindowFixture> m_window;
    std::unique_ptr<SelectionRecorder> m_selections; // every row the window's list was asked to play
    ScriptedPrompter m_prompter;
    QStringList m_songs; // six entries of songs that exist
};

void TestResume::initTestCase()
{
    m_env = std::make_unique<TestEnvironment>();
    for (int n = 1; n <= 6; ++n) {
        const QString name = QString("SONG%1.MID").arg(n);
        QVERIFY(writeFile(m_env->path(name), tinyMidi()));
        m_songs << FormatEntry(QFileInfo(m_env->path(name)).absolutePath(), name);
    }
}

void TestResume::init()
{
    QDir(m_env->dataDir()).removeRecursively(); // the first write must create the folder
    QFile::remove(m_env->configDir() + "/Lyrette.ini");
    m_prompter = ScriptedPrompter();
}

void TestResume::cleanup()
{
    m_selections.reset();
    m_window.reset();
}

QString TestResume::song(int n) const { return m_songs.at(n); }

WindowFixture &TestResume::startWindow()
{
    m_selections.reset();
    m_window = std::make_unique<WindowFixture>();
    m_selections = std::make_unique<SelectionRecorder>(m_window->model());
    m_window->setPrompter(&m_prompter);
    m_window->Load();
    return *m_window;
}

// Closes the window as the user does, then starts a new one from the same files.
void TestResume::restart()
{
    m_window->close();
    m_selections.reset();
    m_window.reset();
    startWindow();
}

void TestResume::verifyResumeBoxReacts()
{
    QCheckBox *resume = box("chkResume");
    const qsizetype shown = m_prompter.shown.size();
    const bool wasOn = resume->isChecked();
    resume->click();
    QCOMPARE(resume->isChecked(), !wasOn);
    QCOMPARE(QFileInfo::exists(resumePath()), !wasOn);
    QCOMPARE(m_prompter.shown.size(), shown + (wasOn ? 0 : 1));
    if (!wasOn)
        QCOMPARE(m_prompter.shown.last().text, Resume::ResumeNotice());
}

void TestResume::roundTripAfterRestart()
{
    WindowFixture &w = startWindow();
    QCOMPARE(w.resume().path(), QDir::toNativeSeparators(resumePath()));
    QVERIFY(!box("chkResume")->isChecked());
    for (const QString &entry : m_songs)
        w.model().addEntry(entry);
    w.model().select(3);
    box("chkContinuous")->click();
    QVERIFY(!QFileInfo::exists(resumePath()));

    box("chkResume")->click();
    QCOMPARE(m_prompter.shown.size(), 1);
    QCOMPARE(m_prompter.shown[0].icon, QMessageBox::Information);
    // The notice speaks of the desktop's autostart, where the program once named Windows' Startup
    // group.
    QCOMPARE(m_prompter.shown[0].text,
             QString("Resume at Startup will begin playing the next time the program is started.\n"
                     "In order to resume when you log in, you must add this program to the\n"
                     "autostart applications of your desktop."));
    QCOMPARE(Resume::ResumeNotice(), m_prompter.shown[0].text);
    QCOMPARE(readFile(resumePath()),
             crlf(QStringList{"[Index]3", "[Continuous]1", "[Random]0"} + m_songs));

    restart();
    WindowFixture &again = *m_window;
    QCOMPARE(entries(), m_songs);
    // The first entry starts while the list loads, then the stored one is selected.
    QCOMPARE(m_selections->rows, (QList<int>{0, 3}));
    QCOMPARE(again.model().currentRow(), 3);
    QCOMPARE(again.player().fileName(), EntryPath(m_songs[3]));
    QTRY_COMPARE(again.player().state(), MediaPlayer::State::Playing);
    QVERIFY(box("chkContinuous")->isChecked());
    QVERIFY(!box("chkRandom")->isChecked());
    QVERIFY(box("chkResume")->isChecked());
    QVERIFY(again.playlistView()->isEnabled());
    QCOMPARE(m_prompter.shown.size(), 1); // checking the box while loading shows no notice
    verifyResumeBoxReacts();
}

void TestResume::storedSelectionZeroPlaysTheFirstOnce()
{
    QVERIFY(writeFile(resumePath(), crlf(QStringList{"[Index]0", "[Continuous]0", "[Random]1"}
                                         + m_songs.mid(0, 2))));
    m_window = std::make_unique<WindowFixture>();
    WindowFixture &w = *m_window;
    m_selections = std::make_unique<SelectionRecorder>(w.model());
    w.setPrompter(&m_prompter);
    QSignalSpy states(&w.player(), &MediaPlayer::stateChanged);
    w.Load();
    // Loading selects the first entry, which starts; the stored 0 is not selected again.
    QCOMPARE(m_selections->rows, QList<int>{0});
    QTRY_COMPARE(w.player().state(), MediaPlayer::State::Playing);
    int starts = 0;
    for (const QList<QVariant> &change : states)
        starts += change.at(0).value<MediaPlayer::State>() == MediaPlayer::State::Playing;
    QCOMPARE(starts, 1);
    QCOMPARE(w.player().fileName(), EntryPath(m_songs[0]));
    QCOMPARE(w.model().count(), 2);
    QCOMPARE(w.model().currentRow(), 0);
    QVERIFY(box("chkRandom")->isChecked());
    QVERIFY(!box("chkContinuous")->isChecked());
    QVERIFY(box("chkResume")->isChecked());
    QVERIFY(m_prompter.shown.isEmpty());
}

void TestResume::unplayableFirstEntryIsReportedNotSkipped()
{
    const QString missing = FormatEntry(m_env->path("gone"), "MISSING.MID");
    QVERIFY(writeFile(resumePath(), crlf(QStringList{"[Index]0", "[Continuous]0", "[Random]0",
                                                     missing, m_songs[1]})));
    WindowFixture &w = startWindow();
    QSignalSpy selections(&w.model(), &PlaylistModel::selected);
    QTRY_COMPARE(m_prompter.texts(),
                 QStringList{"Cannot start sound. Make sure that this computer has sound hardware "
                             "and that it is working properly, or try another MIDI file."});
    // Not tried again, not skipped: nothing more is selected, and the second song never opens.
    QVERIFY(!selections.wait(Ticks::tickMs() * 4 * PlaybackController::kStartTicks));
    QCOMPARE(m_selections->rows, QList<int>{0});
    QCOMPARE(w.model().currentRow(), 0);
    QVERIFY(w.player().fileName() != EntryPath(m_songs[1]));
    QVERIFY(w.player().state() != MediaPlayer::State::Playing);
    QCOMPARE(m_prompter.shown.size(), 1);
    QVERIFY(box("chkResume")->isChecked());
}

void TestResume::unplayableFirstEntryIsReportedThenTheStoredOnePlays()
{
    // The stored selection is another entry: the first one's start is still watched to its
    // end and reported, and only then the stored one plays.
    const QString missing = FormatEntry(m_env->path("gone"), "MISSING.MID");
    QVERIFY(writeFile(resumePath(), crlf(QStringList{"[Index]2", "[Continuous]1", "[Random]0",
                                                     missing, m_songs[1], m_songs[2]})));
    WindowFixture &w = startWindow();
    QList<int> boxesAtSelection;
    connect(&w.model(), &PlaylistModel::selected, this,
            [this, &boxesAtSelection] { boxesAtSelection << int(m_prompter.shown.size()); });
    QTRY_COMPARE(w.player().fileName(), EntryPath(m_songs[2]));
    QTRY_COMPARE(w.player().state(), MediaPlayer::State::Playing);
    QCOMPARE(m_prompter.texts(),
             QStringList{"Cannot start sound. Make sure that this computer has sound hardware "
                         "and that it is working properly, or try another MIDI file."});
    QCOMPARE(m_selections->rows, (QList<int>{0, 2}));
    QCOMPARE(boxesAtSelection, QList<int>{1}); // the stored entry was selected after the box
    QCOMPARE(w.model().currentRow(), 2);
    QVERIFY(box("chkContinuous")->isChecked());
    QVERIFY(box("chkResume")->isChecked());
    // And the resume file points at it.
    w.resume().flush();
    QVERIFY(readFile(resumePath()).startsWith("[Index]2\r\n[Continuous]1\r\n"));
}

void TestResume::uncheckingRemovesFileAndNextStartIsEmpty()
{
    QVERIFY(writeFile(resumePath(), crlf(QStringList{"[Index]1", "[Continuous]1", "[Random]1"}
                                         + m_songs.mid(0, 3))));
    startWindow();
    QVERIFY(box("chkResume")->isChecked());
    box("chkResume")->click();
    QVERIFY(!QFileInfo::exists(resumePath()));

    // The program unchecking the box (as New does) reacts the same; a file already gone is fine.
    box("chkResume")->setChecked(true);
    QVERIFY(QFileInfo::exists(resumePath()));
    QFile::remove(resumePath());
    box("chkResume")->setChecked(false);
    QCOMPARE(m_prompter.shown.size(), 1); // the notice only, no error

    m_prompter.setNextAnswer(QMessageBox::No); // the list has unsaved changes
    restart();
    QCOMPARE(m_window->model().count(), 0);
    QVERIFY(!box("chkResume")->isChecked());
    QVERIFY(m_selections->rows.isEmpty());
}

void TestResume::burstOfSelectionsLeavesTheLast()
{
    WindowFixture &w = startWindow();
    // A long list, so that rewrites are still on their way while the selection moves on.
    QStringList many;
    for (int i = 0; i < 20000; ++i)
        many << m_songs[i % m_songs.size()];
    w.model().insertEntries(0, many);
    box("chkResume")->click();
    for (int row = 0; row < 40; ++row)
        w.model().select(row); // each selection rewrites the file
    // The close waits for the last rewrite (a long list's from the event loop): the next start
    // finds the selection as it was left.
    QSignalSpy ended(&w, &frmLyrette::Ended);
    w.close();
    QTRY_VERIFY(!ended.isEmpty());
    const QByteArray file = readFile(resumePath());
    QVERIFY(file.startsWith("[Index]39\r\n"));
    QCOMPARE(file.count('\n'), 3 + 20000);
}

void TestResume::closeWritesWhatTheListHoldsNow()
{
    // Entries that came in without a rewrite of their own (a scan's batches are written when
    // it ends; the close can come first) are in the file the next start reads.
    WindowFixture &w = startWindow();
    w.model().addEntry(m_songs[0]);
    box("chkResume")->click();
    w.model().insertEntries(1, m_songs.mid(1, 2));
    w.close();
    QCOMPARE(readFile(resumePath()),
             crlf(QStringList{"[Index]0", "[Continuous]0", "[Random]0"} + m_songs.mid(0, 3)));
}

void TestResume::staleResumeFileAsksOnClose()
{
    WindowFixture &w = startWindow();
    w.model().addEntry(m_songs[0]);
    w.model().addEntry(m_songs[1]);
    box("chkResume")->click();
    QCOMPARE(m_prompter.shown.size(), 1); // the notice
    // A regular file then stands where the resume file's folder should be: no rewrite can
    // succeed, for root neither.
    QVERIFY(writeFile(m_env->path("blocker"), "x"));
    w.resume().setPath(m_env->path("blocker/LyrtRes.dat"));
    w.model().select(1);
    w.resume().flush(); // the file is rewritten on a thread of its own
    QCOMPARE(m_prompter.shown.size(), 2);
    QVERIFY(m_prompter.shown[1].text.contains(w.resume().path()));
    QVERIFY(box("chkResume")->isChecked());

    // The resume file does not hold the list: closing asks, and Cancel keeps the window.
    m_prompter.setNextAnswer(QMessageBox::Cancel);
    QVERIFY(!w.close());
    QCOMPARE(m_prompter.shown.last().text, QStringLiteral("Save changes?"));
    QTRY_COMPARE(w.player().state(), MediaPlayer::State::Playing);
    QCOMPARE(w.player().fileName(), EntryPath(m_songs[1]));
    QVERIFY(w.isVisible());
    QVERIFY(!w.controller().isShutDown());
}

void TestResume::checkingWhenTheFileCannotBeWritten()
{
    // Before, the failure was followed at once by the notice that Resume at Startup would begin
    // playing, and the box stayed checked.
    WindowFixture &w = startWindow();
    w.model().addEntry(m_songs[0]);
    QVERIFY(writeFile(m_env->path("blocker"), "x"));
    w.resume().setPath(m_env->path("blocker/LyrtRes.dat"));
    box("chkResume")->click();
    QCOMPARE(m_prompter.shown.size(), 1); // the failure only
    QCOMPARE(m_prompter.shown[0].icon, QMessageBox::Warning);
    const QStringList told = m_prompter.shown[0].text.split('\n');
    QCOMPARE(told.size(), 3); // what, where, why
    QCOMPARE(told[0], QStringLiteral("The resume file could not be saved:"));
    QCOMPARE(told[1], w.resume().path());
    QVERIFY(!box("chkResume")->isChecked());
    QVERIFY(!w.resume().isEnabled());

    // The option is off: selections write nothing and say nothing; closing asks about the list.
    w.model().addEntry(m_songs[1]);
    w.model().select(1);
    QCOMPARE(m_prompter.shown.size(), 1);
    // Asked again, the user is told again.
    box("chkResume")->click();
    QCOMPARE(m_prompter.shown.size(), 2);
    QCOMPARE(m_prompter.shown[1].icon, QMessageBox::Warning);
    QVERIFY(!box("chkResume")->isChecked());
    m_prompter.setNextAnswer(QMessageBox::Cancel);
    QVERIFY(!w.close());
    QCOMPARE(m_prompter.shown.last().text, QStringLiteral("Save changes?"));
}

void TestResume::startupReads_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QList<int>>("selections"); // the rows the list was asked to play
    QTest::addColumn<int>("entries");           // how many of the songs were restored
    QTest::addColumn<bool>("resumeOn");
    QTest::addColumn<bool>("continuous");
    QTest::addColumn<bool>("random");

    const QStringList two = m_songs.mid(0, 2);
    auto file = [](const QStringList &lines) { return crlf(lines); };
    QTest::newRow("changed tag read by position")
        << file(QStringList{"[Index]1", "[Loop]1", "[Random]0"} + two) << QList<int>{0, 1} << 2
        << true << true << false;
    QTest::newRow("no tags at all")
        << file(QStringList{"]1", "]0", "]1"} + two) << QList<int>{0, 1} << 2 << true << false << true;
    // A stored 0 is the first entry, which is starting already: it is not selected again.
    QTest::newRow("value cut to six characters")
        << file(QStringList{"[Index]0000001", "[Continuous]1", "[Random]1"} + two)
        << QList<int>{0} << 2 << true << true << true;
    QTest::newRow("header values that are no number count as 0")
        << file(QStringList{"[Index]x", "[Continuous]on", "[Random]1x"} + two) << QList<int>{0}
        << 2 << true << false << false;
    QTest::newRow("values other than 1 leave the boxes off")
        << file(QStringList{"[Index]1", "[Continuous]2", "[Random]-1"} + two) << QList<int>{0, 1}
        << 2 << true << false << false;
    QTest::newRow("index beyond the list keeps the first")
        << file(QStringList{"[Index]2", "[Continuous]0", "[Random]0"} + two) << QList<int>{0} << 2
        << true << false << false;
    QTest::newRow("index -1 keeps the first")
        << file(QStringList{"[Index]-1", "[Continuous]0", "[Random]0"} + two) << QList<int>{0} << 2
        << true << false << false;
    QTest::newRow("LF lines, blanks before entries, blank lines between")
        << QByteArray("[Index]1\n[Continuous]1\n[Random]0\n\n   " + two[0].toUtf8() + "\n  \n"
                      + two[1].toUtf8())
        << QList<int>{0, 1} << 2 << true << true << false;
    QTest::newRow("headers and no entry")
        << file({"[Index]0", "[Continuous]1", "[Random]1"}) << QList<int>{} << 0 << false << false
        << false;
    QTest::newRow("headers and blank lines only")
        << file({"[Index]0", "[Continuous]1", "[Random]1", "", "   "}) << QList<int>{} << 0
        << false << false << false;
    QTest::newRow("two lines") << file({"[Index]0", "[Continuous]1"}) << QList<int>{} << 0 << false
                               << false << false;
    QTest::newRow("empty file") << QByteArray() << QList<int>{} << 0 << false << false << false;
}

void TestResume::startupReads()
{
    QFETCH(QByteArray, file);
    QFETCH(QList<int>, selections);
    QFETCH(int, entries);
    QFETCH(bool, resumeOn);
    QFETCH(bool, continuous);
    QFETCH(bool, random);
    QVERIFY(writeFile(resumePath(), file));

    WindowFixture &w = startWindow();
    QCOMPARE(m_selections->rows, selections);
    QCOMPARE(w.model().currentRow(), selections.isEmpty() ? -1 : selections.last());
    QCOMPARE(this->entries(), m_songs.mid(0, entries));
    QCOMPARE(box("chkResume")->isChecked(), resumeOn);
    QCOMPARE(box("chkContinuous")->isChecked(), continuous);
    QCOMPARE(box("chkRandom")->isChecked(), random);
    QVERIFY(w.playlistView()->isEnabled());
    QVERIFY(m_prompter.shown.isEmpty());
    // Reading never rewrites the file.
    QCOMPARE(readFile(resumePath()), file);
    verifyResumeBoxReacts();
}

void TestResume::invalidLineKeepsEntriesBeforeIt()
{
    QVERIFY(writeFile(resumePath(),
                      crlf(QStringList{"[Index]2", "[Continuous]1", "[Random]1"} + m_songs.mid(0, 2)
                           + QStringList{"SONG3.MID /no/double/blank/", m_songs[3]})));
    WindowFixture &w = startWindow();
    QCOMPARE(m_prompter.shown.size(), 1);
    QCOMPARE(m_prompter.shown[0].icon, QMessageBox::Warning);
    QCOMPARE(m_prompter.shown[0].text,
             QString("Invalid file.  A valid save file is a text list of filenames and paths "
                     "separated by at least two spaces."));
    QCOMPARE(w.model().count(), 2);
    QCOMPARE(w.model().entry(1), m_songs[1]);
    QCOMPARE(m_selections->rows, QList<int>{0}); // the stored selection is not restored
    QVERIFY(!box("chkResume")->isChecked());
    QVERIFY(!box("chkContinuous")->isChecked());
    QVERIFY(!box("chkRandom")->isChecked());
    QVERIFY(w.playlistView()->isEnabled());
    verifyResumeBoxReacts();
}

void TestResume::headerValue_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("value");
    QTest::newRow("plain") << "[Index]42" << 42;
    QTest::newRow("negative") << "[Index]-1" << -1;
    QTest::newRow("blanks around") << "[Index]  7 " << 7;
    QTest::newRow("first bracket counts") << "[Index]]5" << 0;
    QTest::newRow("six characters") << "[Index]123456789" << 123456;
    QTest::newRow("not a number") << "[Index]seven" << 0;
    QTest::newRow("number then text") << "[Index]4abc" << 0;
    QTest::newRow("empty") << "[Index]" << 0;
    QTest::newRow("no bracket: from the start") << "12" << 12;
}

void TestResume::headerValue()
{
    QFETCH(QString, line);
    QFETCH(int, value);
    QCOMPARE(Resume::HeaderValue(line), value);
}

void TestResume::failedWriteKeepsPreviousFileAndTellsOnce()
{
    WindowFixture &w = startWindow();
    for (const QString &entry : m_songs.mid(0, 2))
        w.model().addEntry(entry);
    box("chkResume")->click();
    const QByteArray previous = readFile(resumePath());
    QVERIFY(!previous.isEmpty());
    m_prompter.shown.clear();

    {
        const FileSizeLimit fullDisk(64); // the new file would hold six entries
        for (const QString &entry : m_songs.mid(2))
            w.model().addEntry(entry);
        w.model().select(4); // a selection change rewrites the file
        w.resume().ResumeUpdate();
        w.resume().ResumeUpdate();
        w.resume().flush(); // while the disk is still full
    }
    QCOMPARE(readFile(resumePath()), previous);
    QCOMPARE(QDir(m_env->dataDir()).entryList(QDir::Files), QStringList{"LyrtRes.dat"});
    QCOMPARE(m_prompter.shown.size(), 1);
    QCOMPARE(m_prompter.shown[0].icon, QMessageBox::Warning);
    const QStringList told = m_prompter.shown[0].text.split('\n');
    QCOMPARE(told.size(), 3); // what, where, why
    QCOMPARE(told[1], w.resume().path());
    QVERIFY(!told[2].isEmpty());
    QCOMPARE(w.model().count(), 6);
    QCOMPARE(w.model().currentRow(), 4);
    QVERIFY(box("chkResume")->isChecked());
    QVERIFY(!w.resume().LastWriteSucceeded());

    // Once the disk has room again, the file follows the list; still no second message.
    w.resume().ResumeUpdate();
    w.resume().flush();
    QCOMPARE(readFile(resumePath()),
             crlf(QStringList{"[Index]4", "[Continuous]0", "[Random]0"} + m_songs));
    QCOMPARE(m_prompter.shown.size(), 1);
    QVERIFY(w.resume().LastWriteSucceeded());
}

void TestResume::settingsWriteFailureKeepsPreviousFile()
{
    const QString ini = m_env->configDir() + "/Lyrette.ini";
    const QByteArray previous = "Top=1500\r\nLeft=1200\r\nDelay=45\r\nStartupMinimized=0\r\n";
    QVERIFY(writeFile(ini, previous));
    WindowFixture &w = startWindow();
    control<QLineEdit>(w, "txtDelay")->setText("7");
    {
        const FileSizeLimit fullDisk(8);
        w.close();
    }
    QVERIFY(!w.isVisible()); // the program still ends
    QCOMPARE(readFile(ini), previous);
    QVERIFY(m_prompter.shown.isEmpty()); // the settings give up without a word
}

void TestResume::folderInPlaceOfTheFile()
{
    QVERIFY(QDir().mkpath(resumePath() + "/inside"));
    WindowFixture &w = startWindow();
    QCOMPARE(m_prompter.shown.size(), 1); // it cannot be read
    QCOMPARE(m_prompter.shown[0].icon, QMessageBox::Warning);
    QVERIFY(m_prompter.shown[0].text.contains(w.resume().path()));
    QVERIFY(!box("chkResume")->isChecked());

    w.model().addEntry(m_songs[0]);
    box("chkResume")->click(); // cannot be written: told, and the box stays off
    QCOMPARE(m_prompter.shown.size(), 2);
    QCOMPARE(m_prompter.shown[1].icon, QMessageBox::Warning);
    QVERIFY(m_prompter.shown[1].text.contains(w.resume().path()));
    QVERIFY(!box("chkResume")->isChecked());

    // Switched on elsewhere, then pointed at the folder: unchecking cannot delete it, and says so.
    const QString folder = w.resume().path();
    w.resume().setPath(m_env->path("LyrtRes.dat"));
    box("chkResume")->click();
    QCOMPARE(m_prompter.shown.size(), 3);
    QCOMPARE(m_prompter.shown[2].icon, QMessageBox::Information);
    QVERIFY(box("chkResume")->isChecked());
    w.resume().setPath(folder);
    box("chkResume")->click();
    QCOMPARE(m_prompter.shown.size(), 4);
    QCOMPARE(m_prompter.shown[3].icon, QMessageBox::Warning);
    QVERIFY(m_prompter.shown[3].text.contains(folder));
    QVERIFY(QFileInfo(folder).isDir());
    QCOMPARE(w.model().count(), 1);
}

QTEST_MAIN(TestResume)
#include "test_resume.moc"
