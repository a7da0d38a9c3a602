// Resume at Startup: the resume file written while the option is on, read back at the next start.
#include "app/frmlyrette.h"
#include "app/resume.h"
#include "platform/listbox.h"
#include "platform/media/mediacontrol.h"
#include "playlist/modplaylist.h"
#include "support/filesizelimit.h"
#include "support/midiwriter.h"
#include "support/testsupport.h"

#include <QtTest>
#include <QCheckBox>
#include <QLineEdit>

namespace {

// A window that remembers every run of its selection handler: which row was selected and
// whether the list accepted input at that moment.
class RecordingWindow : public frmLyrette
{
public:
    struct Run {
        int index;
        bool listEnabled;
    };
    QList<Run> runs;
    QList<int> indexes() const
    {
        QList<int> out;
        for (const Run &r : runs)
            out << r.index;
        return out;
    }
    void SelectionHandler() override
    {
        runs << Run{ListIndex(), lstFiles->isEnabled()};
        frmLyrette::SelectionHandler();
    }
};

// The smallest song: one quarter note.
QByteArray tinyMidi()
{
    MidiWriter writer(0);
    writer.note(writer.addTrack(), 0, 480, 0, 60);
    return writer.bytes();
}

QByteArray crlf(const QStringList &lines)
{
    QByteArray out;
    for (const QString &line : lines)
        out += line.toUtf8() + "\r\n";
    return out;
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
    void selectionZeroSelectsFirstAgain();
    void unplayableFirstEntryIsReportedNotSkipped();
    void uncheckingRemovesFileAndNextStartIsEmpty();
    void staleResumeFileAsksOnClose();
    void startupReads_data();
    void startupReads();
    void invalidLineKeepsEntriesBeforeIt();
    void headerValue_data();
    void headerValue();
    void failedWriteKeepsPreviousFileAndTellsOnce();
    void settingsWriteFailureKeepsPreviousFile();
    void folderInPlaceOfTheFile();

private:
    RecordingWindow &startWindow();
    void restart();
    QString resumePath() const { return m_env->dataDir() + "/LyrtRes.dat"; }
    QString song(int n) const;

    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<RecordingWindow> m_window;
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

void TestResume::cleanup() { m_window.reset(); }

QString TestResume::song(int n) const { return m_songs.at(n); }

RecordingWindow &TestResume::startWindow()
{
    m_window = std::make_unique<RecordingWindow>();
    m_window->prompter = &m_prompter;
    m_window->Load();
    return *m_window;
}

// Closes the window as the user does, then starts a new one from the same files.
void TestResume::restart()
{
    m_window->close();
    m_window.reset();
    startWindow();
}

void TestResume::roundTripAfterRestart()
{
    RecordingWindow &w = startWindow();
    QCOMPARE(w.ResumePath, QDir::toNativeSeparators(resumePath()));
    QVERIFY(!w.chkResume->isChecked());
    for (const QString &entry : m_songs)
        w.AddListItem(entry);
    w.SetListIndex(3);
    w.chkContinuous->click();
    QVERIFY(!QFileInfo::exists(resumePath()));

    w.chkResume->click();
    QCOMPARE(m_prompter.shown.size(), 1);
    QCOMPARE(m_prompter.shown[0].icon, QMessageBox::Information);
    QCOMPARE(m_prompter.shown[0].text,
             QString("Resume at Startup will begin playing the next time the program is started.\n"
                     "In order to resume when Windows is restarted, you must place a shortcut to\n"
                     "this program in the Startup group."));
    QCOMPARE(readFile(resumePath()),
             crlf(QStringList{"[Index]3", "[Continuous]1", "[Random]0"} + m_songs));

    restart();
    RecordingWindow &again = *m_window;
    QStringList items;
    for (int i = 0; i < again.ListCount(); ++i)
        items << again.ListItem(i);
    QCOMPARE(items, m_songs);
    // The first entry starts while the list loads, then the stored one is selected.
    QCOMPARE(again.indexes(), (QList<int>{0, 3}));
    QCOMPARE(again.ListIndex(), 3);
    QCOMPARE(again.mmc1->FileName(), EntryPath(m_songs[3]));
    QCOMPARE(again.mmc1->Mode(), int(MediaControl::ModePlaying));
    QVERIFY(again.chkContinuous->isChecked());
    QVERIFY(!again.chkRandom->isChecked());
    QVERIFY(again.chkResume->isChecked());
    QVERIFY(again.lstFiles->isEnabled());
    QVERIFY(!again.LoadingResume);
    QVERIFY(m_prompter.shown.size() == 1); // checking the box while loading shows no notice
}

void TestResume::selectionZeroSelectsFirstAgain()
{
    QVERIFY(writeFile(resumePath(), crlf(QStringList{"[Index]0", "[Continuous]0", "[Random]1"}
                                         + m_songs.mid(0, 2))));
    m_window = std::make_unique<RecordingWindow>();
    RecordingWindow &w = *m_window;
    w.prompter = &m_prompter;
    QSignalSpy modes(w.mmc1, &MediaControl::ModeChange);
    w.Load();
    // Loading selects the first entry, then selecting the stored 0 finds it playing already.
    QCOMPARE(w.indexes(), (QList<int>{0, 0}));
    int starts = 0;
    for (const QList<QVariant> &change : modes)
        starts += change.at(0).toInt() == MediaControl::ModePlaying;
    QCOMPARE(starts, 1);
    QCOMPARE(w.mmc1->FileName(), EntryPath(m_songs[0]));
    QCOMPARE(w.ListCount(), 2);
    QVERIFY(w.chkRandom->isChecked());
    QVERIFY(!w.chkContinuous->isChecked());
    QVERIFY(w.chkResume->isChecked());
}

void TestResume::unplayableFirstEntryIsReportedNotSkipped()
{
    const QString missing = FormatEntry(m_env->path("gone"), "MISSING.MID");
    QVERIFY(writeFile(resumePath(), crlf(QStringList{"[Index]0", "[Continuous]0", "[Random]0",
                                                     missing, m_songs[1]})));
    RecordingWindow &w = startWindow();
    QCOMPARE(m_prompter.texts(),
             QStringList{"Cannot start sound. Make sure that this computer has sound hardware and "
                         "that it is working properly, or try another MIDI file."});
    QCOMPARE(w.ListIndex(), 0);
    QCOMPARE(w.mmc1->FileName(), EntryPath(missing)); // not tried again, not skipped
    QVERIFY(w.mmc1->Mode() != MediaControl::ModePlaying);
    QVERIFY(w.chkResume->isChecked());
}

void TestResume::uncheckingRemovesFileAndNextStartIsEmpty()
{
    QVERIFY(writeFile(resumePath(), crlf(QStringList{"[Index]1", "[Continuous]1", "[Random]1"}
                                         + m_songs.mid(0, 3))));
    RecordingWindow &w = startWindow();
    QVERIFY(w.chkResume->isChecked());
    w.chkResume->click();
    QVERIFY(!QFileInfo::exists(resumePath()));

    // The program unchecking the box (as New does) reacts the same; a file already gone is fine.
    w.chkResume->setChecked(true);
    QVERIFY(QFileInfo::exists(resumePath()));
    QFile::remove(resumePath());
    w.chkResume->setChecked(false);
    QCOMPARE(m_prompter.shown.size(), 1); // the notice only, no error

    m_prompter.setNextAnswer(QMessageBox::No); // the list has unsaved changes
    restart();
    QCOMPARE(m_window->ListCount(), 0);
    QVERIFY(!m_window->chkResume->isChecked());
    QVERIFY(m_window->runs.isEmpty());
}

void TestResume::staleResumeFileAsksOnClose()
{
    RecordingWindow &w = startWindow();
    // A regular file stands where the resume file's folder should be: no write can succeed,
    // for root neither.
    QVERIFY(writeFile(m_env->path("blocker"), "x"));
    w.ResumePath = m_env->path("blocker/LyrtRes.dat");
    w.AddListItem(m_songs[0]);
    w.chkResume->click();
    QCOMPARE(m_prompter.shown.size(), 2); // the failure, then the notice
    QVERIFY(m_prompter.shown[0].text.contains(w.ResumePath));

    // The resume file does not hold the list: closing asks, and Cancel keeps the window.
    m_prompter.setNextAnswer(QMessageBox::Cancel);
    QVERIFY(!w.close());
    QCOMPARE(m_prompter.shown.last().text, QStringLiteral("Save changes?"));
    QCOMPARE(w.mmc1->Mode(), int(MediaControl::ModePlaying));
    QVERIFY(!w.Unloaded);
}

void TestResume::startupReads_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QList<int>>("selections"); // the rows the selection handler ran for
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
    QTest::newRow("value cut to six characters")
        << file(QStringList{"[Index]0000001", "[Continuous]1", "[Random]1"} + two)
        << QList<int>{0, 0} << 2 << true << true << true;
    QTest::newRow("header values that are no number count as 0")
        << file(QStringList{"[Index]x", "[Continuous]on", "[Random]1x"} + two) << QList<int>{0, 0}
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

    RecordingWindow &w = startWindow();
    QCOMPARE(w.indexes(), selections);
    QCOMPARE(w.ListIndex(), selections.isEmpty() ? -1 : selections.last());
    for (const RecordingWindow::Run &run : w.runs)
        QVERIFY(!run.listEnabled); // the list takes no input while it loads
    QStringList items;
    for (int i = 0; i < w.ListCount(); ++i)
        items << w.ListItem(i);
    QCOMPARE(items, m_songs.mid(0, entries));
    QCOMPARE(w.chkResume->isChecked(), resumeOn);
    QCOMPARE(w.chkContinuous->isChecked(), continuous);
    QCOMPARE(w.chkRandom->isChecked(), random);
    QVERIFY(w.lstFiles->isEnabled());
    QVERIFY(!w.LoadingResume);
    QVERIFY(m_prompter.shown.isEmpty());
    // Reading never rewrites the file.
    QCOMPARE(readFile(resumePath()), file);
}

void TestResume::invalidLineKeepsEntriesBeforeIt()
{
    QVERIFY(writeFile(resumePath(),
                      crlf(QStringList{"[Index]2", "[Continuous]1", "[Random]1"} + m_songs.mid(0, 2)
                           + QStringList{"SONG3.MID /no/double/blank/", m_songs[3]})));
    RecordingWindow &w = startWindow();
    QCOMPARE(m_prompter.shown.size(), 1);
    QCOMPARE(m_prompter.shown[0].icon, QMessageBox::Warning);
    QCOMPARE(m_prompter.shown[0].text,
             QString("Invalid file.  A valid save file is a text list of filenames and paths "
                     "separated by at least two spaces."));
    QCOMPARE(w.ListCount(), 2);
    QCOMPARE(w.ListItem(1), m_songs[1]);
    QCOMPARE(w.indexes(), QList<int>{0}); // the stored selection is not restored
    QVERIFY(!w.chkResume->isChecked());
    QVERIFY(!w.chkContinuous->isChecked());
    QVERIFY(!w.chkRandom->isChecked());
    QVERIFY(w.lstFiles->isEnabled());
    QVERIFY(!w.LoadingResume);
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
    RecordingWindow &w = startWindow();
    for (const QString &entry : m_songs.mid(0, 2))
        w.AddListItem(entry);
    w.chkResume->click();
    const QByteArray previous = readFile(resumePath());
    QVERIFY(!previous.isEmpty());
    m_prompter.shown.clear();

    {
        const FileSizeLimit fullDisk(64); // the new file would hold six entries
        for (const QString &entry : m_songs.mid(2))
            w.AddListItem(entry);
        w.SetListIndex(4); // a selection change rewrites the file
        w.ResumeUpdate();
        w.ResumeUpdate();
    }
    QCOMPARE(readFile(resumePath()), previous);
    QCOMPARE(QDir(m_env->dataDir()).entryList(QDir::Files), QStringList{"LyrtRes.dat"});
    QCOMPARE(m_prompter.shown.size(), 1);
    QCOMPARE(m_prompter.shown[0].icon, QMessageBox::Warning);
    const QStringList told = m_prompter.shown[0].text.split('\n');
    QCOMPARE(told.size(), 3); // what, where, why
    QCOMPARE(told[1], w.ResumePath);
    QVERIFY(!told[2].isEmpty());
    QCOMPARE(w.ListCount(), 6);
    QCOMPARE(w.ListIndex(), 4);
    QVERIFY(w.chkResume->isChecked());

    // Once the disk has room again, the file follows the list; still no second message.
    w.ResumeUpdate();
    QCOMPARE(readFile(resumePath()),
             crlf(QStringList{"[Index]4", "[Continuous]0", "[Random]0"} + m_songs));
    QCOMPARE(m_prompter.shown.size(), 1);
}

void TestResume::settingsWriteFailureKeepsPreviousFile()
{
    const QString ini = m_env->configDir() + "/Lyrette.ini";
    const QByteArray previous = "Top=1500\r\nLeft=1200\r\nDelay=45\r\nStartupMinimized=0\r\n";
    QVERIFY(writeFile(ini, previous));
    RecordingWindow &w = startWindow();
    w.txtDelay->setText("7");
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
    RecordingWindow &w = startWindow();
    QCOMPARE(m_prompter.shown.size(), 1); // it cannot be read
    QCOMPARE(m_prompter.shown[0].icon, QMessageBox::Warning);
    QVERIFY(m_prompter.shown[0].text.contains(w.ResumePath));
    QVERIFY(!w.chkResume->isChecked());
    QVERIFY(!w.LoadingResume);

    w.AddListItem(m_songs[0]);
    w.chkResume->click(); // cannot be written: told, then the notice as usual
    QCOMPARE(m_prompter.shown.size(), 3);
    QCOMPARE(m_prompter.shown[1].icon, QMessageBox::Warning);
    QCOMPARE(m_prompter.shown[2].icon, QMessageBox::Information);
    w.chkResume->click(); // cannot be deleted: told
    QCOMPARE(m_prompter.shown.size(), 4);
    QVERIFY(m_prompter.shown[3].text.contains(w.ResumePath));
    QCOMPARE(w.ListCount(), 1);
}

QTEST_MAIN(TestResume)
#include "test_resume.moc"
