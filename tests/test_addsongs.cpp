// Add Songs and Insert Songs through the common dialog.
#include "adding/addsongs.h"
#include "app/frmlyrette.h"
#include "platform/commondialog.h"
#include "media/mediaplayer.h"
#include "playlist/modplaylist.h"
#include "support/testsupport.h"
#include "support/windowfixture.h"

#include <QtTest>
#include <QAction>
#include <QPushButton>
#include <QStandardPaths>
#include <functional>

namespace {

// Scripted dialogs during which something else may happen, as while the user looks for files:
// `whileOpen` runs before the dialog answers.
class BusyFileDialogs : public ScriptedFileDialogs
{
public:
    std::function<void()> whileOpen;

    QStringList getOpenFileNames(QWidget *parent, const FileDialogRequest &request) override
    {
        if (whileOpen)
            whileOpen();
        return ScriptedFileDialogs::getOpenFileNames(parent, request);
    }
};

} // namespace

class TestAddSongs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void threeFilesKeepTheDialogsOrder();
    void dialogIsSetUpForSongs();
    void oneFileFromTheRoot();
    void namesWithBlanksStayWhole();
    void cancelChangesNothing();
    void insertWithoutSelectionAppends();
    void insertBeforeSelectionPlaysFirstInserted();
    void insertGoesBeforeTheEntrySelectedWhenTheDialogCloses();
    void cancelledInsertKeepsTheSongPlaying();
    void cancelledInsertAfterTheNextSongBegan();
    void filesFromSeveralFoldersKeepTheirOwn();
    void folderWithLineBreakIsRefused();
    void firstDialogOpensInTheMusicFolder_data();
    void firstDialogOpensInTheMusicFolder();
    void nextDialogOpensWhereTheLastFileWas();
    void commandsReachAddSongs();

    void resultForms_data();
    void resultForms();

private:
    QStringList paths(const QStringList &names) const;
    QStringList titles() const;
    // Puts an entry at the end of the list as a list file's reading does: nothing selected.
    void addQuietly(const QString &entry)
    {
        m_window->model().insertEntries(m_window->model().count(), {entry});
    }

    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<WindowFixture> m_window;
    ScriptedPrompter m_prompter;
    BusyFileDialogs m_dialogs;
    QString m_dir;
};

void TestAddSongs::initTestCase()
{
    m_env = std::make_unique<TestEnvironment>();
    m_dir = QFileInfo(m_env->path("x")).absolutePath() + QLatin1Char('/');
    for (const char *name : {"a.wav", "b.wav", "c.wav", "x.wav", "y.wav", "my song.wav",
                             "other  one.wav"})
        QVERIFY(writeWav(m_dir + QLatin1String(name), 300));
}

void TestAddSongs::init()
{
    m_prompter.shown.clear();
    m_dialogs = BusyFileDialogs();
    m_window = std::make_unique<WindowFixture>();
    m_window->setPrompter(&m_prompter);
    m_window->dialog().setDriver(&m_dialogs);
    QVERIFY(!m_window->model().isModified());
}

void TestAddSongs::cleanup() { m_window.reset(); }

QStringList TestAddSongs::paths(const QStringList &names) const
{
    QStringList out;
    for (const QString &name : names)
        out << m_dir + name;
    return out;
}

QStringList TestAddSongs::titles() const
{
    QStringList out;
    for (const QString &entry : m_window->model().entries())
        out << EntryTitle(entry);
    return out;
}

void TestAddSongs::threeFilesKeepTheDialogsOrder()
{
    m_dialogs.setNextOpenFiles(paths({"c.wav", "a.wav", "b.wav"}));
    m_window->addSongs().AddSongsClick();
    QCOMPARE(m_window->model().count(), 3);
    QCOMPARE(m_window->model().entry(0), FormatEntry(m_dir, QStringLiteral("c.wav")));
    QCOMPARE(m_window->model().entry(1), FormatEntry(m_dir, QStringLiteral("a.wav")));
    QCOMPARE(m_window->model().entry(2), FormatEntry(m_dir, QStringLiteral("b.wav")));
    QVERIFY(m_window->model().isModified());
    // The first one went into an empty list: selected and playing, its title in the caption.
    QCOMPARE(m_window->model().currentRow(), 0);
    QCOMPARE(m_window->player().fileName(), m_dir + QStringLiteral("c.wav"));
    QCOMPARE(m_window->player().state(), MediaPlayer::State::Playing);
    QCOMPARE(m_window->windowTitle(), QStringLiteral("c - MIDI Lyrette"));
    // Once for the selection of the first song, once at the end of Add Songs.
    QCOMPARE(m_window->resume().updateCount(), 2);

    // More songs are appended; the selection and the song stay.
    m_dialogs.setNextOpenFiles(paths({"x.wav"}));
    m_window->addSongs().AddSongsClick();
    QCOMPARE(titles(), (QStringList{"c", "a", "b", "x"}));
    QCOMPARE(m_window->model().currentRow(), 0);
    QCOMPARE(m_window->player().fileName(), m_dir + QStringLiteral("c.wav"));
}

void TestAddSongs::dialogIsSetUpForSongs()
{
    m_window->addSongs().AddSongsClick();
    QCOMPARE(m_dialogs.openCount, 1);
    // MIDI Files take every name a MIDI song goes by, not *.mid alone.
    QCOMPARE(m_dialogs.lastFilter,
             QStringLiteral("MIDI Files (*.mid *.midi *.kar *.rmi);;WAV Files (*.wav);;"
                            "All Files (*.*)"));
    QCOMPARE(m_dialogs.lastSelectedFilter, QStringLiteral("MIDI Files (*.mid *.midi *.kar *.rmi)"));
    QCOMPARE(AddSongs::Filter, QStringLiteral("MIDI Files (*.mid *.midi *.kar *.rmi)|"
                                              "*.mid;*.midi;*.kar;*.rmi|WAV Files (*.wav)|*.wav|"
                                              "All Files (*.*)|*.*"));
    QVERIFY(m_dialogs.lastMultiSelect);
    QCOMPARE(m_window->dialog().Flags, 516);
    QCOMPARE(m_window->dialog().FilterIndex, 1);
}

void TestAddSongs::oneFileFromTheRoot()
{
    m_dialogs.setNextOpenFiles({QStringLiteral("/song.mid")});
    m_window->addSongs().AddSongsClick();
    QCOMPARE(m_window->model().count(), 1);
    QCOMPARE(m_window->model().entry(0), FormatEntry(QStringLiteral("/"), QStringLiteral("song.mid")));
    QCOMPARE(EntryPath(m_window->model().entry(0)), QStringLiteral("/song.mid"));
}

void TestAddSongs::namesWithBlanksStayWhole()
{
    m_dialogs.setNextOpenFiles(paths({"my song.wav", "other  one.wav"}));
    m_window->addSongs().AddSongsClick();
    // An entry ends its name at two blanks: that name would lead to another file, so it is left
    // out and said so.
    QCOMPARE(m_window->model().count(), 1);
    QCOMPARE(m_window->model().entry(0), FormatEntry(m_dir, QStringLiteral("my song.wav")));
    QCOMPARE(m_prompter.texts(),
             QStringList{AddSongs::RefusedNamesMessage + QStringLiteral("\nother  one.wav")});

    m_dialogs.setNextOpenFiles(paths({"my song.wav"}));
    m_window->addSongs().AddSongsClick();
    QCOMPARE(m_window->model().entry(1), FormatEntry(m_dir, QStringLiteral("my song.wav")));
    QCOMPARE(m_window->player().fileName(), m_dir + QStringLiteral("my song.wav"));
}

void TestAddSongs::cancelChangesNothing()
{
    addQuietly(FormatEntry(m_dir, QStringLiteral("a.wav")));
    m_window->addSongs().AddSongsClick(); // nothing queued: the dialog is cancelled
    QCOMPARE(m_dialogs.openCount, 1);
    QCOMPARE(m_window->model().count(), 1);
    QCOMPARE(m_window->model().currentRow(), -1);
    QVERIFY(!m_window->model().isModified());
    QCOMPARE(m_window->resume().updateCount(), 0);
    QVERIFY(m_window->player().fileName().isEmpty());
}

void TestAddSongs::insertWithoutSelectionAppends()
{
    addQuietly(FormatEntry(m_dir, QStringLiteral("a.wav")));
    m_dialogs.setNextOpenFiles(paths({"x.wav", "y.wav"}));
    m_window->addSongs().InsertSongsClick();
    QCOMPARE(titles(), (QStringList{"a", "x", "y"}));
    QVERIFY(m_window->model().isModified());
    // Appending to a list without a selection selects its first entry, which plays.
    QCOMPARE(m_window->model().currentRow(), 0);
    QCOMPARE(m_window->player().fileName(), m_dir + QStringLiteral("a.wav"));

    // Into an empty list, in the dialog's order, the first one playing.
    m_window->model().clear();
    m_dialogs.setNextOpenFiles(paths({"x.wav", "y.wav", "c.wav"}));
    m_window->addSongs().InsertSongsClick();
    QCOMPARE(titles(), (QStringList{"x", "y", "c"}));
    QCOMPARE(m_window->player().fileName(), m_dir + QStringLiteral("x.wav"));
}

void TestAddSongs::insertBeforeSelectionPlaysFirstInserted()
{
    for (const char *name : {"a.wav", "b.wav", "c.wav"})
        addQuietly(FormatEntry(m_dir, QLatin1String(name)));
    m_window->model().select(1);
    QCOMPARE(m_window->player().fileName(), m_dir + QStringLiteral("b.wav"));

    m_dialogs.setNextOpenFiles(paths({"x.wav", "y.wav"}));
    m_window->addSongs().InsertSongsClick();
    QCOMPARE(titles(), (QStringList{"a", "x", "y", "b", "c"}));
    QCOMPARE(m_window->model().currentRow(), 1);
    QCOMPARE(m_window->player().fileName(), m_dir + QStringLiteral("x.wav"));
    QCOMPARE(m_window->player().state(), MediaPlayer::State::Playing);
    QCOMPARE(m_window->windowTitle(), QStringLiteral("x - MIDI Lyrette"));
}

void TestAddSongs::insertGoesBeforeTheEntrySelectedWhenTheDialogCloses()
{
    // Before, the entry selected when the dialog opened was played again from its start,
    // although the files had gone before the entry selected when it closed.
    for (const char *name : {"a.wav", "b.wav", "c.wav"})
        addQuietly(FormatEntry(m_dir, QLatin1String(name)));
    m_window->model().select(0);
    SelectionRecorder selections(m_window->model());
    // While the dialog is open, the song ends and the one after the next begins.
    m_dialogs.whileOpen = [this] { m_window->model().select(2); };
    m_dialogs.setNextOpenFiles(paths({"x.wav", "y.wav"}));
    m_window->addSongs().InsertSongsClick();
    QCOMPARE(titles(), (QStringList{"a", "b", "x", "y", "c"}));
    QCOMPARE(m_window->model().currentRow(), 2);
    QCOMPARE(selections.rows, (QList<int>{2, 2})); // c while open, then x
    QCOMPARE(m_window->player().fileName(), m_dir + QStringLiteral("x.wav"));
    QCOMPARE(m_window->player().state(), MediaPlayer::State::Playing);
    QCOMPARE(m_window->windowTitle(), QStringLiteral("x - MIDI Lyrette"));
    QVERIFY(m_window->model().isModified());
}

void TestAddSongs::cancelledInsertKeepsTheSongPlaying()
{
    for (const char *name : {"a.wav", "b.wav"})
        addQuietly(FormatEntry(m_dir, QLatin1String(name)));
    m_window->model().select(1);
    pullMs(&m_window->player(), 100);
    const qint64 position = m_window->player().position();
    QVERIFY(position > 0);
    const int updates = m_window->resume().updateCount();
    SelectionRecorder selections(m_window->model());
    m_window->addSongs().InsertSongsClick();
    QCOMPARE(m_dialogs.openCount, 1);
    QCOMPARE(m_window->model().count(), 2);
    QCOMPARE(m_window->model().currentRow(), 1);
    // Nothing is selected again: the song plays on where it was.
    QVERIFY(selections.rows.isEmpty());
    QCOMPARE(m_window->player().position(), position);
    QCOMPARE(m_window->player().state(), MediaPlayer::State::Playing);
    QCOMPARE(m_window->resume().updateCount(), updates);
    QVERIFY(!m_window->model().isModified());
}

void TestAddSongs::cancelledInsertAfterTheNextSongBegan()
{
    // Before, Cancel selected the entry that was selected when the dialog opened: the song
    // that had ended while it was open started again from the beginning.
    for (const char *name : {"a.wav", "b.wav"})
        addQuietly(FormatEntry(m_dir, QLatin1String(name)));
    m_window->model().select(0);
    SelectionRecorder selections(m_window->model());
    m_dialogs.whileOpen = [this] {
        m_window->model().select(1);
        pullMs(&m_window->player(), 100);
    };
    m_window->addSongs().InsertSongsClick(); // nothing queued: cancelled
    const qint64 position = m_window->player().position();
    QVERIFY(position > 0);
    QCOMPARE(selections.rows, QList<int>{1}); // only the song that began while it was open
    QCOMPARE(m_window->model().currentRow(), 1);
    QCOMPARE(m_window->player().fileName(), m_dir + QStringLiteral("b.wav"));
    QCOMPARE(m_window->player().position(), position);
    QCOMPARE(titles(), (QStringList{"a", "b"}));
    QVERIFY(!m_window->model().isModified());
}

void TestAddSongs::filesFromSeveralFoldersKeepTheirOwn()
{
    // Before, every file was given the first file's folder: entries for files that do not exist.
    const QString one = m_dir + QStringLiteral("one/");
    const QString two = m_dir + QStringLiteral("two/");
    QVERIFY(QDir().mkpath(one));
    QVERIFY(QDir().mkpath(two));
    QVERIFY(writeWav(one + "p.wav", 300));
    QVERIFY(writeWav(two + "q.wav", 300));
    m_dialogs.setNextOpenFiles({one + "p.wav", two + "q.wav", m_dir + "a.wav"});
    m_window->addSongs().AddSongsClick();
    QCOMPARE(m_window->model().entries(),
             (QStringList{FormatEntry(one, QStringLiteral("p.wav")),
                          FormatEntry(two, QStringLiteral("q.wav")),
                          FormatEntry(m_dir, QStringLiteral("a.wav"))}));
    for (const QString &entry : m_window->model().entries())
        QVERIFY2(QFileInfo::exists(EntryPath(entry)), qPrintable(entry));
    QCOMPARE(m_window->player().fileName(), one + QStringLiteral("p.wav"));
    QVERIFY(m_prompter.shown.isEmpty());
}

void TestAddSongs::folderWithLineBreakIsRefused()
{
    // Before, such a folder was taken: its rows were twice as high, and a saved list could not
    // be opened again.
    const QString broken = m_dir + QStringLiteral("two\nlines/");
    QVERIFY(QDir().mkpath(broken));
    QVERIFY(writeWav(broken + "p.wav", 300));
    m_dialogs.setNextOpenFiles({broken + "p.wav", m_dir + "a.wav"});
    m_window->addSongs().AddSongsClick();
    QCOMPARE(m_window->model().entries(), QStringList{FormatEntry(m_dir, QStringLiteral("a.wav"))});
    QCOMPARE(m_prompter.shown.size(), 1);
    QCOMPARE(m_prompter.shown[0].icon, QMessageBox::Warning);
    QCOMPARE(m_prompter.shown[0].text,
             AddSongs::RefusedNamesMessage + QLatin1Char('\n') + broken + QStringLiteral("p.wav"));
    QCOMPARE(AddSongs::entryForPath(broken + "p.wav"), QString());
    QCOMPARE(AddSongs::entryForPath(m_dir + "two\rlines/p.wav"), QString());
}

void TestAddSongs::firstDialogOpensInTheMusicFolder_data()
{
    QTest::addColumn<bool>("musicFolder"); // whether the user's music folder exists
    QTest::newRow("music folder") << true;
    QTest::newRow("none: home") << false;
}

void TestAddSongs::firstDialogOpensInTheMusicFolder()
{
    // Before, the first dialog opened in the program's own folder (/usr/bin when installed).
    QFETCH(bool, musicFolder);
    const QString music = QFileInfo(m_env->path("x")).absolutePath() + QStringLiteral("/My Music");
    QDir(music).removeRecursively();
    if (musicFolder)
        QVERIFY(QDir().mkpath(music));
    const QString userDirs = m_env->configDir() + QStringLiteral("/user-dirs.dirs");
    QVERIFY(writeFile(userDirs, "XDG_MUSIC_DIR=\"" + music.toUtf8() + "\"\n"));
    QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::MusicLocation), music);
    // The dialog takes its first folder when the window is made.
    m_window = std::make_unique<WindowFixture>();
    m_window->setPrompter(&m_prompter);
    m_window->dialog().setDriver(&m_dialogs);
    QFile::remove(userDirs);
    m_window->addSongs().AddSongsClick();
    QCOMPARE(m_dialogs.openCount, 1);
    QCOMPARE(m_dialogs.lastDirectory, musicFolder ? music : QDir::homePath());
}

void TestAddSongs::nextDialogOpensWhereTheLastFileWas()
{
    const QString first = m_window->dialog().directory();
    const QString other = m_dir + QStringLiteral("elsewhere");
    QVERIFY(QDir().mkpath(other));
    QVERIFY(writeWav(other + "/z.wav", 300));
    m_window->addSongs().AddSongsClick(); // cancelled: the place stays
    QCOMPARE(m_dialogs.lastDirectory, first);
    m_dialogs.setNextOpenFiles(paths({"a.wav", "b.wav"}));
    m_window->addSongs().AddSongsClick();
    QCOMPARE(m_dialogs.lastDirectory, first);
    m_dialogs.setNextOpenFiles({other + "/z.wav"});
    m_window->addSongs().InsertSongsClick();
    QCOMPARE(m_dialogs.lastDirectory, QFileInfo(m_dir).absolutePath());
    m_window->addSongs().AddSongsClick();
    QCOMPARE(m_dialogs.lastDirectory, other);
    QCOMPARE(m_window->dialog().directory(), other);
}

void TestAddSongs::commandsReachAddSongs()
{
    auto *mnuAddFiles = control<QAction>(*m_window, "mnuAddFiles");
    auto *mnuInsert = control<QAction>(*m_window, "mnuInsert");
    QVERIFY(mnuAddFiles && mnuInsert);
    control<QPushButton>(*m_window, "cmdAddFiles")->click();
    mnuAddFiles->trigger();
    mnuInsert->trigger();
    QCOMPARE(m_dialogs.openCount, 3);
    QCOMPARE(mnuAddFiles->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_A));
    QCOMPARE(mnuInsert->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Insert));
}

void TestAddSongs::resultForms_data()
{
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QStringList>("fileNames");
    QTest::newRow("cancelled") << QStringList() << "" << QStringList();
    QTest::newRow("one file: its full path")
        << QStringList{"/m/one song.mid"} << "/m/one song.mid" << QStringList();
    QTest::newRow("several: the directory, then the names")
        << QStringList{"/m/a b.mid", "/m/c.mid"} << "/m/" << QStringList{"a b.mid", "c.mid"};
    QTest::newRow("several from the root")
        << QStringList{"/a.mid", "/b.mid"} << "/" << QStringList{"a.mid", "b.mid"};
    QTest::newRow("several folders: the first one's, then the names")
        << QStringList{"/m/a.mid", "/n/b.mid"} << "/m/" << QStringList{"a.mid", "b.mid"};
}

void TestAddSongs::resultForms()
{
    QFETCH(QStringList, chosen);
    QFETCH(QString, fileName);
    QFETCH(QStringList, fileNames);
    CommonDialog *cdl1 = &m_window->dialog();
    cdl1->Flags = CommonDialog::AllowMultiselect;
    cdl1->FileName = QStringLiteral("left over");
    cdl1->FileNames = QStringList{"left over"};
    cdl1->Paths = QStringList{"left over"};
    if (!chosen.isEmpty())
        m_dialogs.setNextOpenFiles(chosen);
    cdl1->ShowOpen();
    QCOMPARE(cdl1->FileName, fileName);
    QCOMPARE(cdl1->FileNames, fileNames);
    QCOMPARE(cdl1->Paths, chosen); // every file's own full path
}

QTEST_MAIN(TestAddSongs)
#include "test_addsongs.moc"
