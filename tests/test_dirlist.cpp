// The directory-scan dialog: its layout and reactions, and FileScan over real directory trees.
#include "adding/directorylist.h"
#include "adding/drives.h"
#include "adding/filelist.h"
#include "adding/filescan.h"
#include "adding/frmdirlist.h"
#include "app/frmlyrette.h"
#include "platform/media/mediacontrol.h"
#include "platform/listbox.h"
#include "platform/twips.h"
#include "playlist/mainform.h"
#include "playlist/modplaylist.h"
#include "support/midiwriter.h"
#include "support/testsupport.h"

#include <QtTest>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The window as the scan sees it: a list box and the procedures it calls, recorded.
class ScanForm : public MainForm
{
public:
    ScanForm() : m_window(new QWidget)
    {
        form = m_window.get();
        lstFiles = new ListBox(m_window.get());
        prompter = &scripted;
    }

    void SelectionHandler() override
    {
        selections << ListIndex();
        if (onSelect)
            onSelect();
    }
    void PlayNextItem(bool) override {}
    void ResumeUpdate() override { resumeUpdates << ListCount(); }

    QStringList entries() const
    {
        QStringList out;
        for (int i = 0; i < ListCount(); ++i)
            out << ListItem(i);
        return out;
    }

    ScriptedPrompter scripted;
    QList<int> selections;    // the selection index each time the handler ran
    QList<int> resumeUpdates; // the entry count each time the resume file was rewritten
    std::function<void()> onSelect;

private:
    std::unique_ptr<QWidget> m_window;
};

// Runs the scope with the rights of an ordinary user, so that a folder without read permission
// is unreadable even when the tests run as root.
class OrdinaryUser
{
public:
    OrdinaryUser()
    {
        if (geteuid() != 0)
            return;
        m_switched = setegid(65534) == 0 && seteuid(65534) == 0;
    }
    ~OrdinaryUser()
    {
        if (m_switched) {
            [[maybe_unused]] const int u = seteuid(0);
            [[maybe_unused]] const int g = setegid(0);
        }
    }
    bool ok() const { return geteuid() != 0; }

private:
    bool m_switched = false;
};

} // namespace

class TestDirList : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { m_env = std::make_unique<TestEnvironment>(); }
    void init();
    void cleanup();

    void layout_data();
    void layout();
    void fixedModalDialog();
    void loadPlacesAtMainWindowAndResets();

    void patternMatches_data();
    void patternMatches();
    void scanAdds_data();
    void scanAdds();
    void filesBeforeSubdirectoriesDepthFirst();
    void linkLoopEnds();
    void unreadableFolderSkipped();
    void firstAddedPlaysWithoutSelection_data();
    void firstAddedPlaysWithoutSelection();

    void scanIntoTheMainWindow();
    void okScansThenRewritesResumeFileAndCloses();
    void cancelAddsNothing();
    void closingDuringScanStopsIt();

    void patternSetsFileList();
    void directoryChangeSetsFilesAndText();
    void directoryListShowsAncestorsAndOpensFolders();
    void unreadableDriveLeavesDialogAsItWas();
    void drivesStartWithRootAndHome();

private:
    QString root() const { return m_tree->path(); }
    // Empty files (and their folders) under the tree.
    void makeFiles(const QStringList &relativePaths);
    QString entry(const QString &relativeDir, const QString &name) const;
    void scan(const QString &pattern, bool subdirectories);

    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<QTemporaryDir> m_tree;
    std::unique_ptr<ScanForm> m_form;
    std::unique_ptr<frmDirList> m_dialog;
};

void TestDirList::init()
{
    m_tree = std::make_unique<QTemporaryDir>();
    QVERIFY(m_tree->isValid());
    chmod(QFile::encodeName(root()).constData(), 0755); // the ordinary user may enter it
    ListChanged = false;
    m_form = std::make_unique<ScanForm>();
    m_dialog = std::make_unique<frmDirList>(*m_form, m_form->form);
}

void TestDirList::cleanup()
{
    m_dialog.reset();
    m_form.reset();
    m_tree.reset();
}

void TestDirList::makeFiles(const QStringList &relativePaths)
{
    for (const QString &relative : relativePaths)
        QVERIFY2(writeFile(root() + QLatin1Char('/') + relative, QByteArray()), qPrintable(relative));
}

QString TestDirList::entry(const QString &relativeDir, const QString &name) const
{
    const QString dir = relativeDir.isEmpty() ? root() : root() + QLatin1Char('/') + relativeDir;
    return FormatEntry(dir, name);
}

void TestDirList::scan(const QString &pattern, bool subdirectories)
{
    m_dialog->cmbFileType->setCurrentText(pattern);
    m_dialog->chkSubDir->setChecked(subdirectories);
    m_dialog->FileScan(root());
}

void TestDirList::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("twips");
    const auto row = [](const char *name, const char *caption, int l, int t, int w, int h) {
        QTest::newRow(name) << QString(name) << QString(caption) << QRect(l, t, w, h);
    };
    row("lblFileType", "FileType:", 240, 120, 735, 255);
    row("cmbFileType", "*.mid", 240, 360, 2535, 315);
    row("flsFiles", "", 240, 840, 2535, 2400);
    row("chkSubDir", "Include Subdirectories", 240, 3360, 1935, 255);
    row("lblStatus", "", 240, 3840, 6255, 255);
    row("lblDir", "Directory Selected:", 3000, 120, 1695, 255);
    row("txtDir", "", 3000, 360, 3495, 285);
    row("dirList", "", 3000, 840, 3495, 1605);
    row("lblDirList2", "Drives:", 3000, 2640, 495, 255);
    row("drvDrive", "", 3000, 2880, 3495, 315);
    row("cmdOK", "OK", 4320, 4200, 975, 375);
    row("cmdCancel", "Cancel", 5520, 4200, 975, 375);
}

void TestDirList::layout()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QRect, twips);
    auto *control = m_dialog->findChild<QWidget *>(name);
    QVERIFY(control);
    QCOMPARE(control->parentWidget(), m_dialog.get());
    const QRect designed = Twips::rect(twips.left(), twips.top(), twips.width(), twips.height());
    if (!caption.isEmpty() && (qobject_cast<QLabel *>(control) || qobject_cast<QCheckBox *>(control))) {
        // A caption may be given more width than designed so that it is not cut, never less.
        QVERIFY(control->geometry().contains(designed));
        QCOMPARE(control->height(), designed.height());
        QVERIFY(control->width() >= control->sizeHint().width()
                || control->x() + control->width() == m_dialog->width());
    } else {
        QCOMPARE(control->geometry(), designed);
    }
    if (auto *label = qobject_cast<QLabel *>(control))
        QCOMPARE(label->text(), caption);
    else if (auto *button = qobject_cast<QAbstractButton *>(control))
        QCOMPARE(button->text(), caption);
    else if (auto *combo = qobject_cast<QComboBox *>(control); combo && !caption.isEmpty())
        QCOMPARE(combo->currentText(), caption);
}

void TestDirList::fixedModalDialog()
{
    QCOMPARE(m_dialog->windowTitle(), QStringLiteral("Select Directory To Scan"));
    QCOMPARE(m_dialog->size(), QSize(Twips::toPixels(6750), Twips::toPixels(4770)));
    QCOMPARE(m_dialog->minimumSize(), m_dialog->maximumSize());
    const Qt::WindowFlags flags = m_dialog->windowFlags();
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Dialog);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(m_dialog->cmbFileType->isEditable());
    QCOMPARE(m_dialog->cmbFileType->count(), 2);
    QCOMPARE(m_dialog->cmbFileType->itemText(0), QStringLiteral("*.mid"));
    QCOMPARE(m_dialog->cmbFileType->itemText(1), QStringLiteral("*.wav"));
    QVERIFY(m_dialog->txtDir->isReadOnly());
}

void TestDirList::loadPlacesAtMainWindowAndResets()
{
    m_form->form->move(321, 123);
    frmDirList dialog(*m_form, m_form->form);
    QCOMPARE(dialog.pos(), QPoint(321, 123));
    QVERIFY(!dialog.chkSubDir->isChecked());
    QCOMPARE(dialog.lblStatus->text(), QString());
    QCOMPARE(dialog.cmbFileType->currentText(), QStringLiteral("*.mid"));
    QCOMPARE(dialog.flsFiles->pattern(), QStringLiteral("*.mid"));
    QVERIFY(!dialog.dirList->path().isEmpty());
    QCOMPARE(dialog.txtDir->text(), dialog.dirList->path());
    QCOMPARE(dialog.flsFiles->path(), dialog.dirList->path());
}

void TestDirList::patternMatches_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("matches");
    QTest::newRow("extension, case ignored") << "*.mid" << "SONG.MID" << true;
    QTest::newRow("other extension") << "*.mid" << "song.midi" << false;
    QTest::newRow("question mark is one character") << "song?.mid" << "song1.mid" << true;
    QTest::newRow("question mark is not zero characters") << "song?.mid" << "song.mid" << false;
    QTest::newRow("star in the middle") << "a*z.mid" << "abcz.mid" << true;
    QTest::newRow("star needs the rest after it") << "a*z.mid" << "abc.mid" << false;
    QTest::newRow("backtracks past a false start") << "*ab.mid" << "aab.mid" << true;
    QTest::newRow("*.* takes a bare name") << "*.*" << "README" << true;
    QTest::newRow("x.* takes x") << "song.*" << "song" << true;
    QTest::newRow("no dot rule for other patterns") << "*." << "song" << false;
    QTest::newRow("a star in the name") << "*.mid" << "*song.mid" << true;
    QTest::newRow("brackets are characters") << "song [live].mid" << "Song [Live].mid" << true;
    QTest::newRow("question mark takes a whole character")
        << "?.mid" << QString::fromUtf8("\xF0\x9F\x98\x80.mid") << true;
    QTest::newRow("letter case beyond ASCII") << QString::fromUtf8("\xC3\xA9t\xC3\xA9.*")
                                              << QString::fromUtf8("\xC3\x89T\xC3\x89.MID") << true;
    // A pattern that makes a backtracking matcher take exponential time.
    QTest::newRow("many stars, no match")
        << "*a*a*a*a*a*a*a*a*b" << QString(120, QLatin1Char('a')) << false;
    QTest::newRow("many stars, match")
        << "*a*a*a*a*a*a*a*a*b" << QString(120, QLatin1Char('a')) + "b" << true;
}

void TestDirList::patternMatches()
{
    QFETCH(QString, pattern);
    QFETCH(QString, name);
    QFETCH(bool, matches);
    const FilePattern filePattern(pattern);
    QVERIFY(filePattern.isValid());
    QCOMPARE(filePattern.matches(name), matches);
}

void TestDirList::scanAdds_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("subdirectories");
    // Entries as directory|name, the tree's own directory written "".
    QTest::addColumn<QStringList>("expected");

    const QStringList twoAndOne{"a.mid", "b.mid", "sub/c.mid"};
    QTest::newRow("with subdirectories: three")
        << twoAndOne << "*.mid" << true << QStringList{"|a.mid", "|b.mid", "sub|c.mid"};
    QTest::newRow("without subdirectories: two")
        << twoAndOne << "*.mid" << false << QStringList{"|a.mid", "|b.mid"};
    QTest::newRow("*.* takes every ordinary file")
        << QStringList{"a.mid", "b.txt", "README", ".hidden.mid", ".git/x.mid", "sub/c.wav"}
        << "*.*" << true << QStringList{"|a.mid", "|b.txt", "|README", "sub|c.wav"};
    QTest::newRow("letter case ignored")
        << QStringList{"SONG.MID", "Tune.Mid", "other.midi", "wave.wav"} << "*.mid" << false
        << QStringList{"|SONG.MID", "|Tune.Mid"};
    QTest::newRow("wav pattern")
        << QStringList{"a.mid", "b.WAV", "sub/c.wav"} << "*.wav" << true
        << QStringList{"|b.WAV", "sub|c.wav"};
    QTest::newRow("several patterns")
        << QStringList{"a.mid", "b.wav", "c.txt"} << "*.mid; *.WAV" << false
        << QStringList{"|a.mid", "|b.wav"};
    QTest::newRow("blanks in names and folders")
        << QStringList{"My Music/My Song.mid", "two  blanks.mid", " leading.mid", "trailing .mid"}
        << "*.mid" << true << QStringList{"My Music|My Song.mid", "|trailing .mid"};
    QTest::newRow("a pattern that cannot be used adds nothing")
        << QStringList{"a.mid", "sub/b.mid"} << "sub/*.mid" << true << QStringList{};
}

void TestDirList::scanAdds()
{
    QFETCH(QStringList, files);
    QFETCH(QString, pattern);
    QFETCH(bool, subdirectories);
    QFETCH(QStringList, expected);
    makeFiles(files);
    scan(pattern, subdirectories);

    QStringList wanted;
    for (const QString &e : expected)
        wanted << entry(e.section(QLatin1Char('|'), 0, 0), e.section(QLatin1Char('|'), 1));
    QStringList got = m_form->entries();
    // The order within one directory is the file system's; only the tree's order is checked here.
    std::sort(wanted.begin(), wanted.end());
    std::sort(got.begin(), got.end());
    QCOMPARE(got, wanted);
    QCOMPARE(ListChanged, !expected.isEmpty());
    ListChanged = false;
}

void TestDirList::filesBeforeSubdirectoriesDepthFirst()
{
    makeFiles({"top1.mid", "A/a.mid", "A/deep/a2.mid", "B/b.mid", "top2.mid", "B/deep/b2.mid"});
    m_dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));

    // What the status line shows each time it is painted: once per directory.
    QStringList painted;
    struct PaintSpy : QObject {
        QStringList *texts;
        QLabel *label;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint && (texts->isEmpty() || texts->last() != label->text()))
                *texts << label->text();
            return false;
        }
    } spy;
    spy.texts = &painted;
    spy.label = m_dialog->lblStatus;
    m_dialog->lblStatus->installEventFilter(&spy);

    // Pending events run before the first directory's files are added.
    bool pendingRan = false;
    QMetaObject::invokeMethod(this, [&] { pendingRan = true; }, Qt::QueuedConnection);
    bool ranBeforeFirstAdd = false;
    m_form->onSelect = [&] { ranBeforeFirstAdd = pendingRan; };

    scan(QStringLiteral("*.mid"), true);
    m_dialog->lblStatus->removeEventFilter(&spy);
    QVERIFY(ranBeforeFirstAdd);

    const QStringList got = m_form->entries();
    QCOMPARE(got.size(), 6);
    QCOMPARE(QSet<QString>(got.begin(), got.begin() + 2),
             QSet<QString>({entry("", "top1.mid"), entry("", "top2.mid")}));
    // Each subdirectory's whole tree comes before the next subdirectory, its own files first.
    const QStringList a{entry("A", "a.mid"), entry("A/deep", "a2.mid")};
    const QStringList b{entry("B", "b.mid"), entry("B/deep", "b2.mid")};
    QVERIFY2(got.mid(2) == a + b || got.mid(2) == b + a, qPrintable(got.join('\n')));

    const QString first = got.at(2) == a.first() ? QStringLiteral("A") : QStringLiteral("B");
    const QString second = first == QLatin1String("A") ? QStringLiteral("B") : QStringLiteral("A");
    const QString s = QStringLiteral("Scanning ") + root();
    QCOMPARE(painted, QStringList({s, s + "/" + first, s + "/" + first + "/deep", s + "/" + second,
                                   s + "/" + second + "/deep"}));
}

void TestDirList::linkLoopEnds()
{
    makeFiles({"a.mid", "sub/b.mid"});
    QVERIFY(QFile::link(root(), root() + "/sub/loop"));          // points back up the tree
    QVERIFY(QFile::link(root() + "/sub", root() + "/sideways")); // and to a sibling
    QVERIFY(QFile::link(root() + "/sub/b.mid", root() + "/linked.mid")); // a link to a file is a file
    QVERIFY(QFile::link(root() + "/gone.mid", root() + "/broken.mid"));
    scan(QStringLiteral("*.mid"), true);
    QStringList got = m_form->entries();
    std::sort(got.begin(), got.end());
    QStringList wanted{entry("", "a.mid"), entry("", "linked.mid"), entry("sub", "b.mid")};
    std::sort(wanted.begin(), wanted.end());
    QCOMPARE(got, wanted);
}

void TestDirList::unreadableFolderSkipped()
{
    makeFiles({"a.mid", "locked/x.mid", "locked/inner/y.mid", "open/b.mid"});
    QVERIFY(QFile::setPermissions(root() + "/locked", QFileDevice::Permissions()));
    {
        OrdinaryUser user;
        if (!user.ok())
            QSKIP("cannot drop root rights here, so no folder is unreadable");
        scan(QStringLiteral("*.mid"), true);
    }
    QFile::setPermissions(root() + "/locked", QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                  | QFileDevice::ExeOwner);
    QStringList got = m_form->entries();
    std::sort(got.begin(), got.end());
    QCOMPARE(got, QStringList({entry("", "a.mid"), entry("open", "b.mid")}));
}

void TestDirList::firstAddedPlaysWithoutSelection_data()
{
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<int>("selectedBefore");
    QTest::addColumn<QList<int>>("selections");
    const QString other = QStringLiteral("other.mid           /elsewhere/");
    QTest::newRow("empty list: the first added plays") << QStringList{} << -1 << QList<int>{0};
    QTest::newRow("entries, none selected: the first entry plays")
        << QStringList{other} << -1 << QList<int>{0};
    QTest::newRow("a selection: nothing starts") << QStringList{other, other} << 1 << QList<int>{};
}

void TestDirList::firstAddedPlaysWithoutSelection()
{
    QFETCH(QStringList, before);
    QFETCH(int, selectedBefore);
    QFETCH(QList<int>, selections);
    m_form->lstFiles->addItems(before);
    m_form->lstFiles->setCurrentRow(selectedBefore);
    makeFiles({"a.mid", "b.mid", "sub/c.mid"});
    scan(QStringLiteral("*.mid"), true);
    QCOMPARE(m_form->ListCount(), before.size() + 3);
    QCOMPARE(m_form->selections, selections);
    QCOMPARE(m_form->ListIndex(), selectedBefore == -1 ? 0 : selectedBefore);
}

void TestDirList::scanIntoTheMainWindow()
{
    MidiWriter song;
    const int track = song.addTrack();
    song.note(track, 0, 480, 0, 60);
    QVERIFY(song.save(root() + "/one.mid"));
    QVERIFY(QDir().mkpath(root() + "/more"));
    QVERIFY(song.save(root() + "/more/two.MID"));

    frmLyrette window;
    ScriptedPrompter scripted;
    window.prompter = &scripted;
    window.move(40, 30);
    frmDirList dialog(window, &window);
    QCOMPARE(dialog.pos(), window.pos());
    QVERIFY(dialog.dirList->setPath(root()));
    dialog.chkSubDir->setChecked(true);
    dialog.show();
    QTest::mouseClick(dialog.cmdOK, Qt::LeftButton);
    QCOMPARE(window.ListCount(), 2);
    QCOMPARE(window.ListItem(0), entry("", "one.mid"));
    QCOMPARE(window.ListItem(1), entry("more", "two.MID"));
    // The first one found is selected and plays, while the scan goes on.
    QCOMPARE(window.ListIndex(), 0);
    QCOMPARE(window.mmc1->FileName(), root() + "/one.mid");
    QCOMPARE(window.mmc1->Mode(), 526);
    QVERIFY(scripted.shown.isEmpty());
    QVERIFY(!dialog.isVisible());
}

void TestDirList::okScansThenRewritesResumeFileAndCloses()
{
    makeFiles({"a.mid", "sub/c.mid"});
    m_dialog->show();
    QVERIFY(m_dialog->dirList->setPath(root()));
    m_dialog->chkSubDir->setChecked(true);
    bool okDisabledDuringScan = false;
    m_form->onSelect = [&] { okDisabledDuringScan = !m_dialog->cmdOK->isEnabled(); };
    QTest::mouseClick(m_dialog->cmdOK, Qt::LeftButton);
    QVERIFY(okDisabledDuringScan);
    QCOMPARE(m_form->ListCount(), 2);
    QCOMPARE(m_form->resumeUpdates, QList<int>{2}); // once, after the whole scan
    // The list lays itself out as before once the scan is over.
    QCOMPARE(m_form->lstFiles->layoutMode(), QListView::SinglePass);
    QVERIFY(!m_dialog->isVisible());
    QCOMPARE(m_dialog->result(), int(QDialog::Accepted));
}

void TestDirList::cancelAddsNothing()
{
    makeFiles({"a.mid"});
    m_dialog->show();
    QVERIFY(m_dialog->dirList->setPath(root()));
    QTest::mouseClick(m_dialog->cmdCancel, Qt::LeftButton);
    QVERIFY(!m_dialog->isVisible());
    QCOMPARE(m_form->ListCount(), 0);
    QVERIFY(m_form->resumeUpdates.isEmpty());
}

void TestDirList::closingDuringScanStopsIt()
{
    makeFiles({"a.mid", "sub/c.mid", "sub2/d.mid"});
    m_dialog->show();
    QVERIFY(m_dialog->dirList->setPath(root()));
    m_dialog->chkSubDir->setChecked(true);
    // The first entry's selection runs while the scan is in the top directory.
    m_form->onSelect = [&] { QTest::mouseClick(m_dialog->cmdCancel, Qt::LeftButton); };
    QTest::mouseClick(m_dialog->cmdOK, Qt::LeftButton);
    QCOMPARE(m_form->entries(), QStringList{entry("", "a.mid")});
    QCOMPARE(m_form->resumeUpdates, QList<int>{1}); // what was added is in the resume file
    QVERIFY(!m_dialog->isVisible());
}

void TestDirList::patternSetsFileList()
{
    makeFiles({"b.mid", "A.MID", "c.wav", ".hidden.mid", "sub/d.mid"});
    QVERIFY(m_dialog->dirList->setPath(root()));
    const auto shown = [&] {
        QStringList names;
        for (int i = 0; i < m_dialog->flsFiles->count(); ++i)
            names << m_dialog->flsFiles->item(i)->text();
        return names;
    };
    QCOMPARE(shown(), QStringList({"A.MID", "b.mid"}));
    m_dialog->cmbFileType->setCurrentIndex(1); // chosen from the list
    QCOMPARE(shown(), QStringList{"c.wav"});
    m_dialog->cmbFileType->setEditText(QStringLiteral("*.*")); // typed
    QCOMPARE(shown(), QStringList({"A.MID", "b.mid", "c.wav"}));
    m_dialog->cmbFileType->setEditText(QStringLiteral("../*.mid")); // cannot be used: ignored
    QCOMPARE(shown(), QStringList({"A.MID", "b.mid", "c.wav"}));
    QCOMPARE(m_dialog->flsFiles->pattern(), QStringLiteral("*.*"));
}

void TestDirList::directoryChangeSetsFilesAndText()
{
    makeFiles({"sub/x.mid"});
    QVERIFY(m_dialog->dirList->setPath(root() + "/sub"));
    QCOMPARE(m_dialog->txtDir->text(), root() + "/sub");
    QCOMPARE(m_dialog->flsFiles->path(), root() + "/sub");
    QCOMPARE(m_dialog->flsFiles->count(), 1);
}

void TestDirList::directoryListShowsAncestorsAndOpensFolders()
{
    makeFiles({"b/x.mid", "A/y.mid", ".hidden/z.mid"});
    DirectoryList *list = m_dialog->dirList;
    QVERIFY(list->setPath(root()));

    // From the root down to the current folder, one item inside the next; then its folders.
    QStringList chain;
    QTreeWidgetItem *item = list->topLevelItem(0);
    QCOMPARE(item->text(0), QStringLiteral("/"));
    while (item != list->currentItem()) {
        QVERIFY(item->childCount() == 1);
        item = item->child(0);
        chain << item->text(0);
    }
    QCOMPARE(QLatin1Char('/') + chain.join(QLatin1Char('/')), root());
    QStringList folders;
    for (int i = 0; i < item->childCount(); ++i)
        folders << item->child(i)->text(0);
    QCOMPARE(folders, QStringList({"A", "b"}));

    m_dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
    QSignalSpy changed(list, &DirectoryList::Change);
    const QRect rect = list->visualItemRect(item->child(1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    QCOMPARE(changed.count(), 0); // one click only picks the folder
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(list->path(), root() + "/b");
    QCOMPARE(m_dialog->txtDir->text(), root() + "/b");

    // Enter on an ancestor goes back up.
    list->setCurrentItem(list->currentItem()->parent());
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(list->path(), root());
    QCOMPARE(changed.count(), 2);

    QVERIFY(!list->setPath(root() + "/b/x.mid")); // no directory: nothing changes
    QVERIFY(!list->setPath(root() + "/missing"));
    QCOMPARE(list->path(), root());
}

void TestDirList::unreadableDriveLeavesDialogAsItWas()
{
    QVERIFY(m_dialog->dirList->setPath(root()));
    QComboBox *drives = m_dialog->drvDrive;
    const int before = drives->currentIndex();
    drives->addItem(QStringLiteral("Empty drive"), root() + QStringLiteral("/no-medium"));
    drives->setCurrentIndex(drives->count() - 1);
    QCOMPARE(m_dialog->dirList->path(), root());
    QCOMPARE(m_dialog->txtDir->text(), root());
    QCOMPARE(drives->currentIndex(), before);

    makeFiles({"stick/song.mid"});
    drives->addItem(QStringLiteral("Stick"), root() + QStringLiteral("/stick"));
    drives->setCurrentIndex(drives->count() - 1);
    QCOMPARE(m_dialog->dirList->path(), root() + "/stick");
    QCOMPARE(m_dialog->flsFiles->count(), 1);
}

void TestDirList::drivesStartWithRootAndHome()
{
    const QList<Drive> drives = AvailableDrives();
    QVERIFY(drives.size() >= 2);
    QCOMPARE(drives.at(0).rootPath, QDir::rootPath());
    QCOMPARE(drives.at(1).rootPath, QDir::homePath());
    for (const Drive &drive : drives) {
        QVERIFY2(!drive.rootPath.startsWith("/proc") && !drive.rootPath.startsWith("/sys"),
                 qPrintable(drive.rootPath));
        QVERIFY(QFileInfo(drive.rootPath).isDir());
    }
    QVERIFY(IsPseudoFileSystem("tmpfs"));
    QVERIFY(!IsPseudoFileSystem("ext4"));
}

QTEST_MAIN(TestDirList)
#include "test_dirlist.moc"
