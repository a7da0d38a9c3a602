// List files: Save List, Open List, New, and the "Save changes?" question before the list is
// replaced or the window closes.
#include "app/frmlyrette.h"
#include "platform/commondialog.h"
#include "platform/listbox.h"
#include "platform/media/mediacontrol.h"
#include "playlist/listfiles.h"
#include "playlist/modplaylist.h"
#include "support/filesizelimit.h"
#include "support/playbacksupport.h"
#include "support/testsupport.h"

#include <QtTest>
#include <sys/stat.h>
#include <QCheckBox>
#include <QLineEdit>
#include <QSlider>

namespace {

// The folder of the playable files that the entries name.
QString g_dir;

QString entry(const QString &name) { return FormatEntry(g_dir, name); }

QStringList items(const ListBox *list)
{
    return list->items();
}

const QString kSaveChanges = QStringLiteral("Save changes?");
const QString kInvalidFile = QStringLiteral("Invalid file.  A valid save file is a text list of "
                                            "filenames and paths separated by at least two spaces.");

} // namespace

class TestListFiles : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup() { m_window.reset(); }

    void saveWritesOneCrLfLinePerEntry();
    void saveOnAnEmptyListDoesNothing();
    void saveCancelledChangesNothing();
    void open_data();
    void open();
    void openReplacesTheListAndPlaysTheFirstEntry();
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
    void fill(const QStringList &entries);
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<RecordingWindow> m_window;
    ScriptedPrompter m_prompter;
    ScriptedFileDialogs m_dialogs;
};

void TestListFiles::initTestCase()
{
    m_env = std::make_unique<TestEnvironment>();
    g_dir = m_env->path("songs/");
    QVERIFY(QDir().mkpath(g_dir));
    for (const char *name : {"a", "b", "c", "n1", "n2", "n3", "old1", "old2"})
        QVERIFY(writeWav(g_dir + name + ".wav", 300));
}

void TestListFiles::init()
{
    m_prompter = ScriptedPrompter();
    m_dialogs = ScriptedFileDialogs();
    m_window = std::make_unique<RecordingWindow>();
    m_window->prompter = &m_prompter;
    m_window->cdl1->setDriver(&m_dialogs);
    m_window->SettingsPath = m_env->configDir() + "/Lyrette.ini";
    m_window->ResumePath = m_env->dataDir() + "/LyrtRes.dat";
    QFile::remove(m_window->ResumePath);
    ListChanged = false;
}

void TestListFiles::fill(const QStringList &entries)
{
    for (const QString &e : entries)
        m_window->AddListItem(e);
    m_window->handled.clear();
}

void TestListFiles::saveWritesOneCrLfLinePerEntry()
{
    fill({entry("a.wav"), entry("b.wav"), entry("c.wav")});
    const QString path = m_env->path("three.sav");
    QVERIFY(writeFile(path, QByteArray(1000, 'x'))); // replaced whole, not overwritten in part
    m_dialogs.setNextSaveFile(path);

    m_window->mnuSave->trigger();

    QCOMPARE(readFile(path), (entry("a.wav") + "\r\n" + entry("b.wav") + "\r\n" + entry("c.wav")
                              + "\r\n").toUtf8());
    QVERIFY(!ListChanged);
    QCOMPARE(m_dialogs.saveCount, 1);
    QCOMPARE(m_dialogs.lastFilter, QString("Carolet Save Files (*.SAV)"));
    QVERIFY(m_dialogs.lastConfirmOverwrite);
    QCOMPARE(m_window->cdl1->Flags, 2054);
    QCOMPARE(m_window->cdl1->Filter, QString("Carolet Save Files (*.SAV)|*.sav"));
    QVERIFY(m_prompter.shown.isEmpty());
}

void TestListFiles::saveOnAnEmptyListDoesNothing()
{
    ListChanged = true;
    m_window->listFiles().Save();
    QCOMPARE(m_dialogs.saveCount, 0);
    QVERIFY(ListChanged);
}

void TestListFiles::saveCancelledChangesNothing()
{
    fill({entry("a.wav")});
    QVERIFY(!m_window->listFiles().SaveFileList());
    QCOMPARE(m_dialogs.saveCount, 1);
    QVERIFY(ListChanged);
    QCOMPARE(m_window->cdl1->FileName, QString());
}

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
    QTest::newRow("leading blanks skipped, the rest kept")
        << "   " + a + "\r\n\t x.mid    /a, b/ \r\n"
        << QStringList{entry("a.wav"), "x.mid    /a, b/ "} << false;
    QTest::newRow("a drive path is an entry") << a + "\r\nSONG.MID  C:\\MIDI\\\r\n"
                                              << QStringList{entry("a.wav"), "SONG.MID  C:\\MIDI\\"} << false;
    QTest::newRow("third line a plain word")
        << a + "\r\n" + b + "\r\nword\r\n" + a + "\r\n" << QStringList{entry("a.wav"), entry("b.wav")} << true;
    QTest::newRow("first line invalid") << QByteArray("song.mid /m/\r\n") + a << QStringList{} << true;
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

    m_window->mnuOpen->trigger();

    QCOMPARE(m_dialogs.openCount, 1);
    QCOMPARE(m_window->cdl1->Flags, 4);
    QCOMPARE(m_dialogs.lastFilter, QString("Carolet Save Files (*.SAV)"));
    QCOMPARE(items(m_window->lstFiles), entries);
    QCOMPARE(m_window->ListIndex(), entries.isEmpty() ? -1 : 0);
    if (invalid) {
        QCOMPARE(m_prompter.texts(), QStringList{kInvalidFile});
        QCOMPARE(m_prompter.shown.first().icon, QMessageBox::Warning);
        QCOMPARE(ListChanged, !entries.isEmpty()); // as the added entries left it
    } else {
        QVERIFY(m_prompter.shown.isEmpty());
        QVERIFY(!ListChanged);
    }
}

void TestListFiles::openReplacesTheListAndPlaysTheFirstEntry()
{
    fill({entry("old1.wav"), entry("old2.wav")});
    m_window->SetListIndex(1);
    m_window->handled.clear();
    m_window->resumeUpdates = 0;
    ListChanged = false;
    const QString path = m_env->path("new.sav");
    QVERIFY(writeFile(path, (entry("n1.wav") + "\r\n" + entry("n2.wav") + "\r\n" + entry("n3.wav"))
                                .toUtf8()));
    m_dialogs.setNextOpenFiles({path});

    m_window->listFiles().Open();

    QCOMPARE(items(m_window->lstFiles), (QStringList{entry("n1.wav"), entry("n2.wav"), entry("n3.wav")}));
    QCOMPARE(m_window->handled, QList<int>{0});
    QCOMPARE(m_window->mmc1->FileName(), EntryPath(entry("n1.wav")));
    QCOMPARE(m_window->mmc1->Mode(), int(MediaControl::ModePlaying));
    QCOMPARE(m_window->resumeUpdates, 2); // by the first selection, then at the end
    QVERIFY(!ListChanged);
}

void TestListFiles::entriesWithCommasAndOtherScriptsRoundTrip()
{
    // Playable files, so that the first entry starts without a message.
    const QString bach = g_dir + "Bach, J. S.";
    QVERIFY(QDir().mkpath(bach));
    QVERIFY(writeWav(bach + "/Air, on G.wav", 300));
    const QStringList entries{FormatEntry(bach, "Air, on G.wav"),
                              FormatEntry("/música/日本", "Größe.mid"),
                              "  leading blanks are not kept.mid  /m/"};
    fill(entries);
    const QString path = m_env->path("commas.sav");
    m_dialogs.setNextSaveFile(path);
    QVERIFY(m_window->listFiles().SaveFileList());

    m_window.reset();
    init();
    m_dialogs.setNextOpenFiles({path});
    m_window->listFiles().Open();
    QCOMPARE(items(m_window->lstFiles),
             (QStringList{entries[0], entries[1], "leading blanks are not kept.mid  /m/"}));
    QCOMPARE(m_window->mmc1->FileName(), bach + "/Air, on G.wav");
    QVERIFY(m_prompter.shown.isEmpty());
}

void TestListFiles::fileSystemErrorsChangeNothing_data()
{
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("name");
    QTest::newRow("open a missing file") << false << "missing.sav";
    QTest::newRow("open a directory") << false << "adir";
    QTest::newRow("open a pipe (would wait for ever)") << false << "apipe";
    QTest::newRow("save into a missing directory") << true << "nowhere/list.sav";
    QTest::newRow("save over a directory") << true << "adir";
}

void TestListFiles::fileSystemErrorsChangeNothing()
{
    QFETCH(bool, save);
    QFETCH(QString, name);
    QVERIFY(QDir().mkpath(m_env->path("adir")));
    if (!QFileInfo::exists(m_env->path("apipe")))
        QCOMPARE(mkfifo(QFile::encodeName(m_env->path("apipe")).constData(), 0600), 0);
    const QString path = m_env->path(name);
    fill({entry("a.wav"), entry("b.wav")});
    m_window->SetListIndex(1);
    m_window->handled.clear();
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

    QCOMPARE(items(m_window->lstFiles), (QStringList{entry("a.wav"), entry("b.wav")}));
    QCOMPARE(m_window->ListIndex(), 1);
    QVERIFY(m_window->handled.isEmpty());
    QVERIFY(ListChanged);
    QCOMPARE(m_prompter.shown.size(), 2 - int(save)); // Open asked "Save changes?" first
    const ScriptedPrompter::Shown &error = m_prompter.shown.last();
    QCOMPARE(error.icon, QMessageBox::Warning);
    QVERIFY2(error.text.contains(QDir::toNativeSeparators(path)), qPrintable(error.text));
    QVERIFY2(error.text.section('\n', 1).size() > 3, qPrintable(error.text)); // the reason
}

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
    QVERIFY(QDir(folder).removeRecursively() && QDir().mkpath(folder));
    const QString path = folder + "/list.sav";
    const QByteArray previous = (entry("old1.wav") + "\r\n" + entry("old2.wav") + "\r\n").toUtf8();
    QVERIFY(writeFile(path, previous));
    QStringList list;
    for (int i = 0; i < entries; ++i)
        list << entry(QStringLiteral("song%1.wav").arg(i));
    {
        const QSignalBlocker block(m_window->lstFiles);
        m_window->lstFiles->setItems(list);
        m_window->lstFiles->setCurrentRow(1);
    }
    ListChanged = true;
    m_dialogs.setNextSaveFile(path);

    bool saved = true;
    {
        const FileSizeLimit fullDisk{rlim_t(limit)};
        saved = m_window->listFiles().SaveFileList();
    }

    QVERIFY(!saved);
    QCOMPARE(readFile(path), previous);
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{"list.sav"});
    QCOMPARE(items(m_window->lstFiles), list);
    QCOMPARE(m_window->ListIndex(), 1);
    QVERIFY(m_window->handled.isEmpty());
    QVERIFY(ListChanged);
    QCOMPARE(m_prompter.shown.size(), 1);
    const ScriptedPrompter::Shown &error = m_prompter.shown.first();
    QCOMPARE(error.icon, QMessageBox::Warning);
    QVERIFY2(error.text.contains(QDir::toNativeSeparators(path)), qPrintable(error.text));
    QVERIFY2(error.text.section('\n', 1).size() > 3, qPrintable(error.text)); // the reason
}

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
    ListChanged = changed;
    if (answer)
        m_prompter.setNextAnswer(QMessageBox::StandardButton(answer));
    const QString path = m_env->path("confirm.sav");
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
    QCOMPARE(ListChanged, !saveTo);
}

void TestListFiles::yesThenCancellingTheSaveDialogCancelsTheCommand()
{
    for (QAction *command : {m_window->mnuOpen, m_window->mnuNew}) {
        fill({entry("a.wav"), entry("b.wav")});
        m_window->SetListIndex(1);
        m_dialogs = ScriptedFileDialogs();
        m_prompter.setNextAnswer(QMessageBox::Yes);

        command->trigger();

        QCOMPARE(m_dialogs.saveCount, 1);
        QCOMPARE(m_dialogs.openCount, 0);
        QCOMPARE(m_window->ListCount(), 2);
        QCOMPARE(m_window->ListIndex(), 1);
        QVERIFY(ListChanged);
        m_window->lstFiles->clear();
    }
}

void TestListFiles::newEmptiesTheListAndUnchecksTheOptions()
{
    fill({entry("a.wav"), entry("b.wav")});
    ListChanged = false;
    m_window->setWindowTitle("a - MIDI Lyrette");
    m_window->txtPosition->setText("0:12");
    m_window->txtLength->setText("3:00");
    m_window->sld1->setValue(20);
    for (QCheckBox *box : {m_window->chkResume, m_window->chkContinuous, m_window->chkRandom})
        box->setChecked(true);
    m_window->chkMinimized->setChecked(true);
    QVERIFY(QFile::exists(m_window->ResumePath)); // written when Resume at Startup went on
    m_prompter.shown.clear();                     // its notice
    // The boxes' own reactions run as for a click: unchecking Resume deletes the resume file.
    QSignalSpy continuousClicks(m_window->chkContinuous, &QCheckBox::clicked);

    QCOMPARE(m_window->mmc1->Mode(), int(MediaControl::ModePlaying));

    m_window->mnuNew->trigger();

    QCOMPARE(m_window->mmc1->Mode(), int(MediaControl::ModeNotOpen)); // the song stopped
    QCOMPARE(m_window->ListCount(), 0);
    QCOMPARE(m_window->windowTitle(), QString("MIDI Lyrette"));
    QCOMPARE(m_window->txtPosition->text(), QString());
    QCOMPARE(m_window->txtLength->text(), QString());
    QCOMPARE(m_window->sld1->value(), 0);
    for (QCheckBox *box : {m_window->chkResume, m_window->chkContinuous, m_window->chkRandom})
        QVERIFY(!box->isChecked());
    QVERIFY(m_window->chkMinimized->isChecked());
    QVERIFY(!QFile::exists(m_window->ResumePath));
    QCOMPARE(continuousClicks.size(), 1);
    QVERIFY(!ListChanged);
    QVERIFY(m_prompter.shown.isEmpty());
}

void TestListFiles::closingAsksUnlessResumeIsOn()
{
    fill({entry("a.wav")});
    m_prompter.setNextAnswer(QMessageBox::Cancel);
    QVERIFY(!m_window->close());
    QCOMPARE(m_prompter.texts(), QStringList{kSaveChanges});

    m_window->chkResume->setChecked(true);
    m_prompter.shown.clear(); // the notice that the option went on
    QSignalSpy ended(m_window.get(), &frmLyrette::Ended);
    QVERIFY(m_window->close());
    QVERIFY(m_prompter.shown.isEmpty());
    QCOMPARE(ended.size(), 1);
}

QTEST_MAIN(TestListFiles)
#include "test_listfiles.moc"
