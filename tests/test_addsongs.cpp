// Add Songs and Insert Songs through the common dialog.
#include "adding/addsongs.h"
#include "platform/commondialog.h"
#include "platform/listbox.h"
#include "platform/media/mediacontrol.h"
#include "playlist/modplaylist.h"
#include "support/playbacksupport.h"
#include "support/testsupport.h"

#include <QtTest>
#include <QAction>
#include <QPushButton>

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
    void cancelledInsertKeepsTheSongPlaying();
    void commandsReachAddSongs();

    void resultForms_data();
    void resultForms();

private:
    QStringList paths(const QStringList &names) const;
    QStringList titles() const;

    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<CountingWindow> m_window;
    ScriptedPrompter m_prompter;
    ScriptedFileDialogs m_dialogs;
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
    m_dialogs = ScriptedFileDialogs();
    m_window = std::make_unique<CountingWindow>();
    m_window->prompter = &m_prompter;
    m_window->cdl1->setDriver(&m_dialogs);
    ListChanged = false;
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
    for (int i = 0; i < m_window->ListCount(); ++i)
        out << EntryTitle(m_window->ListItem(i));
    return out;
}

void TestAddSongs::threeFilesKeepTheDialogsOrder()
{
    m_dialogs.setNextOpenFiles(paths({"c.wav", "a.wav", "b.wav"}));
    m_window->addSongs().AddSongsClick();
    QCOMPARE(m_window->ListCount(), 3);
    QCOMPARE(m_window->ListItem(0), FormatEntry(m_dir, QStringLiteral("c.wav")));
    QCOMPARE(m_window->ListItem(1), FormatEntry(m_dir, QStringLiteral("a.wav")));
    QCOMPARE(m_window->ListItem(2), FormatEntry(m_dir, QStringLiteral("b.wav")));
    QVERIFY(ListChanged);
    // The first one went into an empty list: selected and playing, its title in the caption.
    QCOMPARE(m_window->ListIndex(), 0);
    QCOMPARE(m_window->mmc1->FileName(), m_dir + QStringLiteral("c.wav"));
    QCOMPARE(m_window->mmc1->Mode(), int(MediaControl::ModePlaying));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("c - MIDI Lyrette"));
    // Once for the selection of the first song, once at the end of Add Songs.
    QCOMPARE(m_window->resumeUpdates, 2);

    // More songs are appended; the selection and the song stay.
    m_dialogs.setNextOpenFiles(paths({"x.wav"}));
    m_window->addSongs().AddSongsClick();
    QCOMPARE(titles(), (QStringList{"c", "a", "b", "x"}));
    QCOMPARE(m_window->ListIndex(), 0);
    QCOMPARE(m_window->mmc1->FileName(), m_dir + QStringLiteral("c.wav"));
}

void TestAddSongs::dialogIsSetUpForSongs()
{
    m_window->addSongs().AddSongsClick();
    QCOMPARE(m_dialogs.openCount, 1);
    QCOMPARE(m_dialogs.lastFilter,
             QStringLiteral("MIDI Files (*.mid);;WAV Files (*.wav);;All Files (*.*)"));
    QCOMPARE(m_dialogs.lastSelectedFilter, QStringLiteral("MIDI Files (*.mid)"));
    QVERIFY(m_dialogs.lastMultiSelect);
    QCOMPARE(m_window->cdl1->Flags, 516);
    QCOMPARE(m_window->cdl1->FilterIndex, 1);
}

void TestAddSongs::oneFileFromTheRoot()
{
    m_dialogs.setNextOpenFiles({QStringLiteral("/song.mid")});
    m_window->addSongs().AddSongsClick();
    QCOMPARE(m_window->ListCount(), 1);
    QCOMPARE(m_window->ListItem(0), FormatEntry(QStringLiteral("/"), QStringLiteral("song.mid")));
    QCOMPARE(EntryPath(m_window->ListItem(0)), QStringLiteral("/song.mid"));
}

void TestAddSongs::namesWithBlanksStayWhole()
{
    m_dialogs.setNextOpenFiles(paths({"my song.wav", "other  one.wav"}));
    m_window->addSongs().AddSongsClick();
    // An entry ends its name at two blanks: that name would lead to another file, so it is left
    // out and said so.
    QCOMPARE(m_window->ListCount(), 1);
    QCOMPARE(m_window->ListItem(0), FormatEntry(m_dir, QStringLiteral("my song.wav")));
    QCOMPARE(m_prompter.texts(),
             QStringList{AddSongs::RefusedNamesMessage + QStringLiteral("\nother  one.wav")});

    m_dialogs.setNextOpenFiles(paths({"my song.wav"}));
    m_window->addSongs().AddSongsClick();
    QCOMPARE(m_window->ListItem(1), FormatEntry(m_dir, QStringLiteral("my song.wav")));
    QCOMPARE(m_window->mmc1->FileName(), m_dir + QStringLiteral("my song.wav"));
}

void TestAddSongs::cancelChangesNothing()
{
    m_window->lstFiles->addItem(FormatEntry(m_dir, QStringLiteral("a.wav")));
    m_window->addSongs().AddSongsClick(); // nothing queued: the dialog is cancelled
    QCOMPARE(m_dialogs.openCount, 1);
    QCOMPARE(m_window->ListCount(), 1);
    QCOMPARE(m_window->ListIndex(), -1);
    QVERIFY(!ListChanged);
    QCOMPARE(m_window->resumeUpdates, 0);
    QVERIFY(m_window->mmc1->FileName().isEmpty());
}

void TestAddSongs::insertWithoutSelectionAppends()
{
    m_window->lstFiles->addItem(FormatEntry(m_dir, QStringLiteral("a.wav")));
    m_dialogs.setNextOpenFiles(paths({"x.wav", "y.wav"}));
    m_window->addSongs().InsertSongsClick();
    QCOMPARE(titles(), (QStringList{"a", "x", "y"}));
    QVERIFY(!m_window->InsertMode);
    QVERIFY(ListChanged);
    // Appending to a list without a selection selects its first entry, which plays.
    QCOMPARE(m_window->ListIndex(), 0);
    QCOMPARE(m_window->mmc1->FileName(), m_dir + QStringLiteral("a.wav"));

    // Into an empty list, in the dialog's order, the first one playing.
    m_window->lstFiles->clear();
    m_dialogs.setNextOpenFiles(paths({"x.wav", "y.wav", "c.wav"}));
    m_window->addSongs().InsertSongsClick();
    QCOMPARE(titles(), (QStringList{"x", "y", "c"}));
    QCOMPARE(m_window->mmc1->FileName(), m_dir + QStringLiteral("x.wav"));
}

void TestAddSongs::insertBeforeSelectionPlaysFirstInserted()
{
    for (const char *name : {"a.wav", "b.wav", "c.wav"})
        m_window->lstFiles->addItem(FormatEntry(m_dir, QLatin1String(name)));
    m_window->SetListIndex(1);
    QCOMPARE(m_window->mmc1->FileName(), m_dir + QStringLiteral("b.wav"));

    m_dialogs.setNextOpenFiles(paths({"x.wav", "y.wav"}));
    m_window->addSongs().InsertSongsClick();
    QCOMPARE(titles(), (QStringList{"a", "x", "y", "b", "c"}));
    QCOMPARE(m_window->ListIndex(), 1);
    QCOMPARE(m_window->mmc1->FileName(), m_dir + QStringLiteral("x.wav"));
    QCOMPARE(m_window->mmc1->Mode(), int(MediaControl::ModePlaying));
    QCOMPARE(m_window->windowTitle(), QStringLiteral("x - MIDI Lyrette"));
    QVERIFY(!m_window->InsertMode);
}

void TestAddSongs::cancelledInsertKeepsTheSongPlaying()
{
    for (const char *name : {"a.wav", "b.wav"})
        m_window->lstFiles->addItem(FormatEntry(m_dir, QLatin1String(name)));
    m_window->SetListIndex(1);
    pullMs(m_window->mmc1, 100);
    const qint64 position = m_window->mmc1->Position();
    m_window->addSongs().InsertSongsClick();
    QCOMPARE(m_window->ListCount(), 2);
    QCOMPARE(m_window->ListIndex(), 1);
    QCOMPARE(m_window->mmc1->Position(), position); // selected again, not restarted
    QVERIFY(!m_window->InsertMode);
}

void TestAddSongs::commandsReachAddSongs()
{
    m_window->cmdAddFiles->click();
    m_window->mnuAddFiles->trigger();
    m_window->mnuInsert->trigger();
    QCOMPARE(m_dialogs.openCount, 3);
    QCOMPARE(m_window->mnuAddFiles->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_A));
    QCOMPARE(m_window->mnuInsert->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Insert));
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
}

void TestAddSongs::resultForms()
{
    QFETCH(QStringList, chosen);
    QFETCH(QString, fileName);
    QFETCH(QStringList, fileNames);
    CommonDialog *cdl1 = m_window->cdl1;
    cdl1->Flags = CommonDialog::AllowMultiselect;
    cdl1->FileName = QStringLiteral("left over");
    cdl1->FileNames = QStringList{"left over"};
    if (!chosen.isEmpty())
        m_dialogs.setNextOpenFiles(chosen);
    cdl1->ShowOpen();
    QCOMPARE(cdl1->FileName, fileName);
    QCOMPARE(cdl1->FileNames, fileNames);
}

QTEST_MAIN(TestAddSongs)
#include "test_addsongs.moc"
