// The directory-scan dialog: its layout and reactions, and FileScan over real directory trees.
#include "adding/directorylist.h"
#include "adding/drives.h"
#include "adding/filelist.h"
#include "adding/filescan.h"
#include "adding/frmdirlist.h"
#include "media/mediaplayer.h"
#include "playlist/playlistmodel.h"
#include "platform/twips.h"
#include "playlist/modplaylist.h"
#include "support/midiwriter.h"
#include "support/testsupport.h"
#include "support/windowfixture.h"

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

// Runs the scope with the rights of an ordinary user, so that a folder without read permission
// is unreadable even when the tests run as root.
class OrdinaryUser
{
public:
    // The group is dropped before the user, because a process whose effective user is no longer
    // root may not change its group any more.
    OrdinaryUser()
    {
        // A process that does not run as root has ordinary rights already, so nothing is switched
        // and the destructor has nothing to undo.
        if (geteuid() != 0)
            return;
        m_switched = setegid(65534) == 0 && seteuid(65534) == 0;
    }
    ~OrdinaryUser()
    {
        // Taken back in the reverse order: the user first, since it is effective root that permits
        // setting the group. Only the effective IDs were changed, so the system still lets the
        // process return to root.
        if (m_switched) {
            [[maybe_unused]] const int u = seteuid(0);
            [[maybe_unused]] const int g = setegid(0);
        }
    }
    // Asks the system instead of m_switched, so it is true both after a switch that worked and for
    // a process that was never root. A test that needs an unreadable folder must check it first.
    bool ok() const { return geteuid() != 0; }

private:
    bool m_switched = false;
};

} // namespace

// Qt Test calls init() before each test function and each of its data rows, so a test starts with
// an empty tree, a new owner window and a new dialog. The dialog speaks to the test in two ways,
// the entry callback and scanEnded; newDialog() records both in the members below, and the tests
// compare those records.
class TestDirList : public QObject
{
    Q_OBJECT
private slots:
    // Runs once, before the first test, so the tests share one environment, while init() renews
    // the rest.
    void initTestCase() { m_env = std::make_unique<TestEnvironment>(); }
    void init();
    void cleanup();

    void layout_data();
    void layout();
    void fixedModalDialog();
    void showOpensWindowModalAndReturns();
    void loadPlacesAtMainWindowAndResets();
    void statusLineFitsLongPaths();

    void patternMatches_data();
    void patternMatches();
    void scanAdds_data();
    void scanAdds();
    void nameOrder_data();
    void nameOrder();
    void filesBeforeSubdirectoriesDepthFirst();
    void linkLoopEnds();
    void unreadableFolderSkipped();

    void scanIntoTheMainWindow_data();
    void scanIntoTheMainWindow();
    void okScansThenRewritesResumeFileAndCloses();
    void scanDoesNotBlock();
    void cancelAddsNothing();
    void closingDuringScanStopsIt_data();
    void closingDuringScanStopsIt();
    void closedWhileTheOwnerAddsEndsAfterIt();
    void destroyedDuringScanAddsNothing_data();
    void destroyedDuringScanAddsNothing();

    void patternSetsFileList();
    void directoryChangeSetsFilesAndText();
    void directoryListShowsAncestorsAndOpensFolders();
    void unreadableDriveLeavesDialogAsItWas();
    void drivesStartWithRootAndHome();

private:
    QString root() const { return m_tree->path(); }
    // Empty files (and their folders) under the tree.
    void makeFiles(const QStringList &relativePaths);
    // Builds the text the playlist is expected to receive, through FormatEntry. An empty
    // relativeDir means the tree itself: it then gets root() without a trailing slash.
    QString entry(const QString &relativeDir, const QString &name) const;
    // A dialog over m_owner whose entries go to m_added, scanEnded counted in m_endedAt.
    frmDirList *newDialog();
    // Sets the pattern and the box, scans the tree and waits for the scan's end.
    void scan(const QString &pattern, bool subdirectories);
    // Starts the scan of the tree with OK, as the user does.
    void clickOk(bool subdirectories);

    // Declared first and so destroyed last, after the tree, the owner and the recorded results.
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<QTemporaryDir> m_tree;
    // The window the dialog belongs to, and what its playlist was handed.
    std::unique_ptr<QWidget> m_owner;
    // The entries of the batches joined together, in the order they were handed over.
    QStringList m_added;
    // One number for each call of the entry callback, which shows whether a scan delivered in one
    // piece or in several.
    QList<int> m_batchSizes;
    std::function<void()> m_onBatch; // runs after each batch was added
    QList<int> m_endedAt;            // the entries added each time scanEnded came
    // Guarded, because the dialog goes with m_owner or deletes itself on closing. The pointer
    // turns null then, and several tests wait for exactly that.
    QPointer<frmDirList> m_dialog;
};

void TestDirList::init()
{
    m_tree = std::make_unique<QTemporaryDir>();
    QVERIFY(m_tree->isValid());
    // QTemporaryDir makes its folder for the owner alone. Without this, a scan under OrdinaryUser
    // would fail at the top of the tree and not at the locked folder it is meant to meet.
    chmod(QFile::encodeName(root()).constData(), 0755); // the ordinary user may enter it
    m_owner = std::make_unique<QWidget>();
    // The tests run on one TestDirList object, so records left by the previous test would be
    // counted again.
    m_added.clear();
    m_batchSizes.clear();
    // A hook set by an earlier test holds references to that test's local variables, which are
    // gone by now.
    m_onBatch = nullptr;
    m_endedAt.clear();
    m_dialog = newDialog();
}

void TestDirList::cleanup()
{
    m_owner.reset(); // and the dialog with it
    m_tree.reset();
}

frmDirList *TestDirList::newDialog()
{
    auto *dialog = new frmDirList(
        [this](const QStringList &entries) {
            // The records are brought up to date before the hook runs, so a hook sees the current
            // batch counted. The hook comes last because it may delete m_owner, and the dialog
            // with it.
            m_added += entries;
            m_batchSizes << int(entries.size());
            if (m_onBatch)
                m_onBatch();
        },
        m_owner.get());
    // Stores how many entries had arrived when the end was told. {2} therefore means one end,
    // after two entries; {1, 2} would mean two ends.
    connect(dialog, &frmDirList::scanEnded, this, [this] { m_endedAt << int(m_added.size()); });
    return dialog;
}

void TestDirList::makeFiles(const QStringList &relativePaths)
{
    // A failed QVERIFY2 returns from this helper alone: the test is marked as failed, but its
    // caller goes on with the next statement.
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
    // The spy is in place before the scan starts, so no end can slip past it.
    QSignalSpy ended(m_dialog.data(), &frmDirList::scanEnded);
    // Starts on the tree directly, without moving dirList or pressing OK; the pattern and the box
    // still come from the dialog's controls.
    m_dialog->StartScan(root());
    // wait() runs the event loop and counts only a signal that comes after it was called. The end
    // must therefore arrive through the loop, even when the pattern is unusable and nothing is
    // found; one emitted inside StartScan would make this fail.
    QVERIFY(ended.wait());
    // One scan ends once; a second scanEnded would fail here.
    QCOMPARE(ended.count(), 1);
}

void TestDirList::clickOk(bool subdirectories)
{
    // Unlike scan(), this takes the folder from the dialog's own list and leaves the pattern as
    // the box has it. The click returns while the scan is still going on, so hooks and spies have
    // to be set before this is called.
    QVERIFY(m_dialog->dirList->setPath(root()));
    m_dialog->chkSubDir->setChecked(subdirectories);
    QTest::mouseClick(m_dialog->cmdOK, Qt::LeftButton);
}

void TestDirList::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("twips");
    // The name serves twice, as the label of the data row and as the object name that layout()
    // looks up. An empty caption means that a combo box's text is not compared, whereas a label
    // must really be empty.
    const auto row = [](const char *name, const QString &caption, int l, int t, int w, int h) {
        QTest::newRow(name) << QString(name) << caption << QRect(l, t, w, h);
    };
    row("lblFileType", "FileType:", 240, 120, 735, 255);
    row("cmbFileType", MidiFilesPattern(), 240, 360, 2535, 315);
    row("flsFiles", "", 240, 840, 2535, 2400);
    row("chkSubDir", "Include Subdirectories", 240, 3360, 1935, 255);
    row("lblStatus", "", 240, 3840, 6255, 255);
    row("lblDir", "Directory Selected:", 3000, 120, 1695, 255);
    row("txtDir", "", 3000, 360, 3495, 285);
    row("dirList", "", 3000, 840, 3495, 1605);
    row("lblDirList2", "Drives:", 3000, 2640, 495, 255);
    row("drvDrive", "", 3000, 2880, 3495, 315);
    row("cmdOK", "OK", 4320, 4200, 975, 375);
    // The right-hand controls share one edge: 5520 + 975 = 6495 here, 3000 + 3495 = 6495 for the
    // directory list and 240 + 6255 = 6495 for the status line. That leaves 255 twips to the
    // dialog's width of 6750.
    row("cmdCancel", "Cancel", 5520, 4200, 975, 375);
}

void TestDirList::layout()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QRect, twips);
    // Found by object name, so a control that is renamed needs its row changed as well.
    auto *control = m_dialog->findChild<QWidget *>(name);
    QVERIFY(control);
    // A direct child has its geometry in the dialog's own coordinates, which the comparisons below
    // rely on.
    QCOMPARE(control->parentWidget(), m_dialog.data());
    const QRect designed = Twips::rect(twips.left(), twips.top(), twips.width(), twips.height());
    // Only labels and check boxes that have a caption may grow. Buttons, lists, boxes and the
    // empty status line must lie exactly where they were designed.
    if (!caption.isEmpty() && (qobject_cast<QLabel *>(control) || qobject_cast<QCheckBox *>(control))) {
        // A caption may be given more width than designed so that it is not cut, never less.
        QVERIFY(control->geometry().contains(designed));
        QCOMPARE(control->height(), designed.height());
        // Wide enough for its text, or else already reaching the dialog's right edge, where there
        // is no more width to give.
        QVERIFY(control->width() >= control->sizeHint().width()
                || control->x() + control->width() == m_dialog->width());
    } else {
        QCOMPARE(control->geometry(), designed);
    }
    // The order of the casts matters little, as a control is of one kind only; QAbstractButton
    // covers both the push buttons and the check box.
    if (auto *label = qobject_cast<QLabel *>(control))
        QCOMPARE(label->text(), caption);
    else if (auto *button = qobject_cast<QAbstractButton *>(control))
        QCOMPARE(button->text(), caption);
    else if (auto *combo = qobject_cast<QComboBox *>(control); combo && !caption.isEmpty())
        QCOMPARE(combo->currentText(), caption);
    // Whatever the font, a caption is not cut: a button's text has room inside its frame too.
    if (auto *button = qobject_cast<QPushButton *>(control))
        QVERIFY(button->fontMetrics().horizontalAdvance(caption) + 8 <= button->width());
    // Measured against the inner line edit and not the whole box, because the arrow takes part of
    // the box's width.
    if (auto *combo = qobject_cast<QComboBox *>(control); combo && !caption.isEmpty())
        QVERIFY(combo->fontMetrics().horizontalAdvance(caption) + 8 <= combo->lineEdit()->width());
}

void TestDirList::fixedModalDialog()
{
    QCOMPARE(m_dialog->windowTitle(), QStringLiteral("Select Directory To Scan"));
    QCOMPARE(m_dialog->size(), QSize(Twips::toPixels(6750), Twips::toPixels(4770)));
    // Equal limits leave the user no other size to drag the window to.
    QCOMPARE(m_dialog->minimumSize(), m_dialog->maximumSize());
    const Qt::WindowFlags flags = m_dialog->windowFlags();
    // Window types share bits: Qt::Dialog contains the bit of Qt::Window, so a plain test with &
    // would also succeed for an ordinary window. The masked value has to be compared as a whole.
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::Dialog);
    QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
    QVERIFY(m_dialog->cmbFileType->isEditable());
    QCOMPARE(m_dialog->cmbFileType->count(), 2);
    QCOMPARE(m_dialog->cmbFileType->itemText(0), QStringLiteral("*.mid;*.midi;*.kar;*.rmi"));
    QCOMPARE(m_dialog->cmbFileType->itemText(1), QStringLiteral("*.wav"));
    QVERIFY(m_dialog->txtDir->isReadOnly());
}

void TestDirList::showOpensWindowModalAndReturns()
{
    m_owner->show();
    // The result is held in a QPointer because the dialog deletes itself when it closes.
    QPointer<frmDirList> dialog = frmDirList::Show([](const QStringList &) {}, m_owner.get());
    // Back at once, the dialog open over its window, which it alone blocks.
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QCOMPARE(dialog->parentWidget(), m_owner.get());
    QCOMPARE(dialog->windowModality(), Qt::WindowModal);
    QVERIFY(dialog->testAttribute(Qt::WA_DeleteOnClose));
    QTest::keyClick(dialog, Qt::Key_Escape);
    // Esc rejects and closes the dialog, but its deletion comes through the event loop, hence the
    // waiting check.
    QTRY_VERIFY(dialog.isNull());
}

void TestDirList::loadPlacesAtMainWindowAndResets()
{
    // Moved before the dialog is built, because the position is checked straight after
    // construction, without the dialog being shown.
    m_owner->move(321, 123);
    // Lives on the stack although it has a parent. It is destroyed at the end of the test, before
    // m_owner, and takes itself off the parent's list of children, so it is not deleted twice.
    frmDirList dialog([](const QStringList &) {}, m_owner.get());
    QCOMPARE(dialog.pos(), QPoint(321, 123));
    QVERIFY(!dialog.chkSubDir->isChecked());
    QCOMPARE(dialog.lblStatus->text(), QString());
    QCOMPARE(dialog.cmbFileType->currentText(), MidiFilesPattern());
    QCOMPARE(dialog.flsFiles->pattern(), MidiFilesPattern());
    // Which folder the dialog starts in is left open; it must only be some folder, and the text
    // and the file list must agree with it.
    QVERIFY(!dialog.dirList->path().isEmpty());
    QCOMPARE(dialog.txtDir->text(), dialog.dirList->path());
    QCOMPARE(dialog.flsFiles->path(), dialog.dirList->path());
}

void TestDirList::statusLineFitsLongPaths()
{
    // Six names of 32 characters with their slashes and a last one of 12 make 6 * 33 + 12 = 210
    // characters, before the tree's own path is even added. That is far more than the status line
    // can show.
    const QString deep = QStringLiteral("a folder with a rather long name/") .repeated(6) + "the last one";
    makeFiles({deep + "/x.mid"});
    QLabel *status = m_dialog->lblStatus;
    QStringList shown;
    QStringList tips;
    // Reads the label while progress is being emitted, so the dialog must have updated it by then.
    // Direct slots run in the order of connection, and this one is connected after the dialog was
    // built.
    connect(m_dialog->findChild<FileScan *>(), &FileScan::progress, this, [&] {
        shown << status->text();
        tips << status->toolTip();
    });
    scan(QStringLiteral("*.mid"), true);
    QVERIFY(!shown.isEmpty());
    // The deepest folder: its path is cut in the middle, so that its start and its own name
    // stay in sight; the whole text is the tip.
    const QString full = QStringLiteral("Scanning ") + root() + "/" + deep;
    QCOMPARE(tips.last(), full);
    QVERIFY2(shown.last().startsWith(QStringLiteral("Scanning ")), qPrintable(shown.last()));
    QVERIFY2(shown.last().endsWith(QStringLiteral("the last one")), qPrintable(shown.last()));
    // Shorter than the full text, which proves that something was cut; the next check measures
    // that the rest fits in pixels.
    QVERIFY(shown.last().size() < full.size());
    QVERIFY(status->fontMetrics().horizontalAdvance(shown.last()) <= status->width());
    // The cut is for display only: the entry carries the whole path.
    QCOMPARE(m_added, QStringList{entry(deep, "x.mid")});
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
    // The star first takes nothing: "a" fits, then "b" meets the second "a" and fails. The matcher
    // has to go back and let the star take one character, after which "ab.mid" fits.
    QTest::newRow("backtracks past a false start") << "*ab.mid" << "aab.mid" << true;
    // The name has no dot, yet the pattern does. This row and the next demand that a final ".*"
    // also accepts a name without an extension; the "*." row keeps that exception from spreading.
    QTest::newRow("*.* takes a bare name") << "*.*" << "README" << true;
    QTest::newRow("x.* takes x") << "song.*" << "song" << true;
    QTest::newRow("no dot rule for other patterns") << "*." << "song" << false;
    // A star in a file's name is an ordinary character there; only in the pattern is it special.
    QTest::newRow("a star in the name") << "*.mid" << "*song.mid" << true;
    // Would fail if the pattern were handed to a wildcard engine that reads brackets as a set of
    // characters.
    QTest::newRow("brackets are characters") << "song [live].mid" << "Song [Live].mid" << true;
    // The four bytes are one character, which a QString holds as two UTF-16 units. A matcher that
    // steps by units would let the question mark take only half of it.
    QTest::newRow("question mark takes a whole character")
        << "?.mid" << QString::fromUtf8("\xF0\x9F\x98\x80.mid") << true;
    QTest::newRow("letter case beyond ASCII") << QString::fromUtf8("\xC3\xA9t\xC3\xA9.*")
                                              << QString::fromUtf8("\xC3\x89T\xC3\x89.MID") << true;
    // A pattern that makes a backtracking matcher take exponential time.
    QTest::newRow("many stars, no match")
        << "*a*a*a*a*a*a*a*a*b" << QString(120, QLatin1Char('a')) << false;
    // The same pattern with one more character in the name, so that a matcher cannot pass the row
    // above simply by giving up early.
    QTest::newRow("many stars, match")
        << "*a*a*a*a*a*a*a*a*b" << QString(120, QLatin1Char('a')) + "b" << true;
    // "MIDI Files": every extension a MIDI song goes by, and nothing that merely begins so.
    const QString midi = MidiFilesPattern();
    QTest::newRow("MIDI Files: .mid") << midi << "Song.mid" << true;
    QTest::newRow("MIDI Files: .MIDI") << midi << "SONG.MIDI" << true;
    QTest::newRow("MIDI Files: .kar") << midi << "karaoke.Kar" << true;
    QTest::newRow("MIDI Files: .rmi") << midi << "riff.rmi" << true;
    QTest::newRow("MIDI Files: not .wav") << midi << "sound.wav" << false;
    // The pattern has to cover the whole name: ".midi" in the middle is not enough when ".bak"
    // follows.
    QTest::newRow("MIDI Files: not .midi.bak") << midi << "song.midi.bak" << false;
    QTest::newRow("MIDI Files: not .mi") << midi << "song.mi" << false;
    QTest::newRow("MIDI Files: not a bare name") << midi << "mid" << false;
}

void TestDirList::patternMatches()
{
    QFETCH(QString, pattern);
    QFETCH(QString, name);
    QFETCH(bool, matches);
    const FilePattern filePattern(pattern);
    // The rows here hold usable patterns only; unusable ones are tried in scanAdds and
    // patternSetsFileList.
    QVERIFY(filePattern.isValid());
    QCOMPARE(filePattern.matches(name), matches);
}

void TestDirList::scanAdds_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("subdirectories");
    // Entries as directory|name, the tree's own directory written "", in the order added.
    QTest::addColumn<QStringList>("expected");

    const QStringList twoAndOne{"a.mid", "b.mid", "sub/c.mid"};
    QTest::newRow("with subdirectories: three")
        << twoAndOne << "*.mid" << true << QStringList{"|a.mid", "|b.mid", "sub|c.mid"};
    QTest::newRow("without subdirectories: two")
        << twoAndOne << "*.mid" << false << QStringList{"|a.mid", "|b.mid"};
    // Hidden files are left out, and so is what lies in a hidden folder: neither ".hidden.mid" nor
    // ".git/x.mid" is expected, although "*.*" fits both names.
    QTest::newRow("*.* takes every ordinary file")
        << QStringList{"a.mid", "b.txt", "README", ".hidden.mid", ".git/x.mid", "sub/c.wav"}
        << "*.*" << true << QStringList{"|a.mid", "|b.txt", "|README", "sub|c.wav"};
    QTest::newRow("letter case ignored")
        << QStringList{"SONG.MID", "Tune.Mid", "other.midi", "wave.wav"} << "*.mid" << false
        << QStringList{"|SONG.MID", "|Tune.Mid"};
    QTest::newRow("wav pattern")
        << QStringList{"a.mid", "b.WAV", "sub/c.wav"} << "*.wav" << true
        << QStringList{"|b.WAV", "sub|c.wav"};
    // The blank after the semicolon is not part of the second pattern, and capitals in a pattern
    // count no more than those in a name.
    QTest::newRow("several patterns")
        << QStringList{"a.mid", "b.wav", "c.txt"} << "*.mid; *.WAV" << false
        << QStringList{"|a.mid", "|b.wav"};
    QTest::newRow("MIDI Files: .mid, .midi, .kar and .rmi")
        << QStringList{"a.mid", "b.MIDI", "c.kar", "d.wav", "e.rmi", "f.midi.bak", "sub/g.midi"}
        << MidiFilesPattern() << true << QStringList{"|a.mid", "|b.MIDI", "|c.kar", "|e.rmi", "sub|g.midi"};
    // Only two of the four files are expected. Single blanks inside a name or folder and one
    // before the dot are kept, while the name with two blanks in a row and the one that begins
    // with a blank stay out.
    QTest::newRow("blanks in names and folders")
        << QStringList{"My Music/My Song.mid", "two  blanks.mid", " leading.mid", "trailing .mid"}
        << "*.mid" << true << QStringList{"|trailing .mid", "My Music|My Song.mid"};
    // A pattern may not contain a folder. The scan still runs to its end, but takes neither
    // "a.mid" nor the file in "sub" that the pattern seems to mean.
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
    // The part before the bar is the folder and the rest is the name: "sub|c.mid" gives "sub" and
    // "c.mid", "|a.mid" gives an empty folder, which entry() takes as the tree itself.
    for (const QString &e : expected)
        wanted << entry(e.section(QLatin1Char('|'), 0, 0), e.section(QLatin1Char('|'), 1));
    // Compares the lists in order, so a right set of files in the wrong sequence fails too.
    QCOMPARE(m_added, wanted);
    // One end, told when everything had been added: {3} for three files, {0} for the unusable
    // pattern.
    QCOMPARE(m_endedAt, QList<int>{int(wanted.size())});
}

void TestDirList::nameOrder_data()
{
    // Files (and folders) are made in the order given, which is not their names' order; on
    // most file systems a directory then lists them in neither.
    QTest::addColumn<QStringList>("made");
    QTest::addColumn<QStringList>("expected"); // directory|name, in the order added

    // The numbers are padded to two digits, so this order holds whether digits are compared as
    // characters or as numbers.
    QTest::newRow("numbered names")
        << QStringList{"n11.mid", "n02.mid", "n08.mid", "n01.mid", "n04.mid", "n10.mid", "n03.mid"}
        << QStringList{"|n01.mid", "|n02.mid", "|n03.mid", "|n04.mid", "|n08.mid", "|n10.mid", "|n11.mid"};
    // Sorting by character code would put "Charlie.MID" before "bravo.mid", because capitals come
    // before small letters there.
    QTest::newRow("letter case does not sort")
        << QStringList{"delta.mid", "Charlie.MID", "bravo.mid", "ALPHA.mid", "echo.Mid"}
        << QStringList{"|ALPHA.mid", "|bravo.mid", "|Charlie.MID", "|delta.mid", "|echo.Mid"};
    // With case ignored the three names are equal, so a second comparison by character code has to
    // decide: "O" comes before "o", and "S" before "s". Without it the order would depend on how
    // the file system lists them.
    QTest::newRow("names differing only in case keep one order")
        << QStringList{"song.mid", "Song.mid", "SONG.mid"}
        << QStringList{"|SONG.mid", "|Song.mid", "|song.mid"};
    // "Beta" belongs between "alpha" and "zeta" despite its capital, and the files of "alpha" come
    // before those of "alpha/Inner".
    QTest::newRow("subfolders in name order, each with its files in name order")
        << QStringList{"zeta/z2.mid", "zeta/z1.mid", "Beta/b2.mid", "Beta/b1.mid", "alpha/a.mid",
                       "alpha/Inner/i2.mid", "alpha/Inner/i1.mid", "alpha/first.mid", "top.mid"}
        << QStringList{"|top.mid", "alpha|a.mid", "alpha|first.mid", "alpha/Inner|i1.mid",
                       "alpha/Inner|i2.mid", "Beta|b1.mid", "Beta|b2.mid", "zeta|z1.mid", "zeta|z2.mid"};
}

void TestDirList::nameOrder()
{
    QFETCH(QStringList, made);
    QFETCH(QStringList, expected);
    makeFiles(made);
    scan(QStringLiteral("*.mid"), true);

    QStringList wanted;
    for (const QString &e : expected)
        wanted << entry(e.section(QLatin1Char('|'), 0, 0), e.section(QLatin1Char('|'), 1));
    QCOMPARE(m_added, wanted);

    // Folder by folder, the order is the one the dialog's own file list shows.
    QStringList folders;
    // Collects the folders once each, in the order of their first entry; the tree itself is the
    // empty string.
    for (const QString &e : expected)
        if (!folders.contains(e.section(QLatin1Char('|'), 0, 0)))
            folders << e.section(QLatin1Char('|'), 0, 0);
    for (const QString &folder : folders) {
        // Moving dirList makes the file list show that folder, filtered by the "*.mid" that scan()
        // left in the pattern box.
        QVERIFY(m_dialog->dirList->setPath(folder.isEmpty() ? root() : root() + "/" + folder));
        QStringList shown;
        for (int i = 0; i < m_dialog->flsFiles->count(); ++i)
            shown << entry(folder, m_dialog->flsFiles->item(i)->text());
        QStringList added;
        // Dropping the last section of the path leaves the folder, "/t/sub/c.mid" giving "/t/sub".
        // Comparing it whole keeps files of deeper folders out of this folder's list.
        for (const QString &e : m_added)
            if (EntryPath(e).section(QLatin1Char('/'), 0, -2) == (folder.isEmpty() ? root() : root() + "/" + folder))
                added << e;
        QCOMPARE(added, shown);
    }
}

void TestDirList::filesBeforeSubdirectoriesDepthFirst()
{
    makeFiles({"top2.mid", "B/deep/b2.mid", "A/a.mid", "B/b.mid", "top1.mid", "A/deep/a2.mid"});
    // What the status line shows at each report; the tests' short tick makes one per folder.
    QStringList shown;
    // Repeated reports with the same text are kept once, so the list shows the folders in the
    // order they were entered, however many reports each one brings.
    connect(m_dialog->findChild<FileScan *>(), &FileScan::progress, this, [&] {
        if (shown.isEmpty() || shown.last() != m_dialog->lblStatus->text())
            shown << m_dialog->lblStatus->text();
    });
    scan(QStringLiteral("*.mid"), true);

    // Each subdirectory's whole tree comes before the next subdirectory, its own files first.
    QCOMPARE(m_added, QStringList({entry("", "top1.mid"), entry("", "top2.mid"), entry("A", "a.mid"),
                                   entry("A/deep", "a2.mid"), entry("B", "b.mid"),
                                   entry("B/deep", "b2.mid")}));
    const QString s = QStringLiteral("Scanning ") + root();
    QCOMPARE(shown, QStringList({s, s + "/A", s + "/A/deep", s + "/B", s + "/B/deep"}));
    // The entries came in several batches, as the scan went.
    QVERIFY(m_batchSizes.size() > 1);
}

void TestDirList::linkLoopEnds()
{
    makeFiles({"a.mid", "sub/b.mid"});
    // If links to folders were followed, the walk would go through sub/loop/sub/loop without end.
    QVERIFY(QFile::link(root(), root() + "/sub/loop"));          // points back up the tree
    // "sideways" sorts before "sub", so a walk that entered it would add b.mid under the link's
    // path first. The expected list has the file once, under "sub".
    QVERIFY(QFile::link(root() + "/sub", root() + "/sideways")); // and to a sibling
    QVERIFY(QFile::link(root() + "/sub/b.mid", root() + "/linked.mid")); // a link to a file is a file
    // The name fits the pattern but the target does not exist, so it must not become an entry.
    QVERIFY(QFile::link(root() + "/gone.mid", root() + "/broken.mid"));
    scan(QStringLiteral("*.mid"), true);
    QCOMPARE(m_added, QStringList({entry("", "a.mid"), entry("", "linked.mid"), entry("sub", "b.mid")}));
}

void TestDirList::unreadableFolderSkipped()
{
    makeFiles({"a.mid", "locked/x.mid", "locked/inner/y.mid", "open/b.mid"});
    // An empty set of permissions closes the folder to its owner as well, though not to root,
    // which is why the scan runs as OrdinaryUser.
    QVERIFY(QFile::setPermissions(root() + "/locked", QFileDevice::Permissions()));
    {
        // The scope has to enclose the whole scan, which scan() ensures by waiting for the end.
        // The old rights are back before the permissions are restored below.
        OrdinaryUser user;
        if (!user.ok())
            QSKIP("cannot drop root rights here, so no folder is unreadable");
        scan(QStringLiteral("*.mid"), true);
    }
    // Given back so that the temporary tree can be removed in cleanup().
    QFile::setPermissions(root() + "/locked", QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                  | QFileDevice::ExeOwner);
    // The locked folder costs only its own tree, "inner" included; the walk goes on with "open"
    // beside it.
    QCOMPARE(m_added, QStringList({entry("", "a.mid"), entry("open", "b.mid")}));
}

void TestDirList::scanIntoTheMainWindow_data()
{
    QTest::addColumn<int>("entriesBefore");
    QTest::addColumn<int>("selectedBefore");
    QTest::addColumn<int>("selectedAfter");
    QTest::addColumn<QString>("plays"); // relative to the tree; empty: nothing was started
    // A row of -1 means that no entry is selected. Playback is expected to start only from that
    // state, and from the first entry of the list, which need not be one the scan found.
    QTest::newRow("empty list: the first found plays") << 0 << -1 << 0 << "tree/one.mid";
    QTest::newRow("entries, none selected: the first entry plays") << 1 << -1 << 0 << "before.mid";
    QTest::newRow("a selection: nothing starts") << 2 << 1 << 1 << "";
}

void TestDirList::scanIntoTheMainWindow()
{
    QFETCH(int, entriesBefore);
    QFETCH(int, selectedBefore);
    QFETCH(int, selectedAfter);
    QFETCH(QString, plays);
    // Real songs and not empty files, because the player has to open and play one of them here.
    MidiWriter song;
    const int track = song.addTrack();
    song.note(track, 0, 480, 0, 60);
    QVERIFY(QDir().mkpath(root() + "/tree/more"));
    QVERIFY(song.save(root() + "/tree/one.mid"));
    QVERIFY(song.save(root() + "/tree/more/two.MID"));
    // Lies beside "tree" and not in it, so the scan does not find it and it can stand for an entry
    // that was there before.
    QVERIFY(song.save(root() + "/before.mid"));

    WindowFixture window;
    ScriptedPrompter scripted;
    window.setPrompter(&scripted);
    window.move(40, 30);
    for (int i = 0; i < entriesBefore; ++i)
        window.model().insertEntries(i, {entry("", "before.mid")});
    // Set after the inserting, so that the row is the one the test wants, whatever the inserting
    // did to the selection.
    window.model().setCurrentRow(selectedBefore);

    window.findChild<QAction *>(QStringLiteral("mnuFileScan"))->trigger();
    QPointer<frmDirList> dialog = window.findChild<frmDirList *>();
    QVERIFY(dialog);
    QCOMPARE(dialog->pos(), window.pos());
    QCOMPARE(dialog->windowModality(), Qt::WindowModal);
    QVERIFY(dialog->dirList->setPath(root() + "/tree"));
    dialog->chkSubDir->setChecked(true);
    QSignalSpy ended(dialog.data(), &frmDirList::scanEnded);
    QTest::mouseClick(dialog->cmdOK, Qt::LeftButton);
    QVERIFY(ended.wait());
    // The scan adds behind what was there: with two entries before, one.mid lands at row 2 and
    // two.MID at row 3.
    QCOMPARE(window.model().count(), entriesBefore + 2);
    QCOMPARE(window.model().entry(entriesBefore), entry("tree", "one.mid"));
    QCOMPARE(window.model().entry(entriesBefore + 1), entry("tree/more", "two.MID"));
    QCOMPARE(window.model().currentRow(), selectedAfter);
    if (plays.isEmpty()) {
        QCOMPARE(window.player().state(), MediaPlayer::State::Closed); // nothing was opened
    } else {
        // It started while the scan went on, and still plays.
        QCOMPARE(window.player().fileName(), root() + "/" + plays);
        QCOMPARE(window.player().state(), MediaPlayer::State::Playing);
    }
    // Neither the scan nor the start of playback may put a message before the user.
    QVERIFY(scripted.shown.isEmpty());
    QTRY_VERIFY(dialog.isNull()); // closed, and gone
}

void TestDirList::okScansThenRewritesResumeFileAndCloses()
{
    makeFiles({"a.mid", "sub/c.mid"});
    m_dialog->show();
    bool okDisabledDuringScan = false;
    // Looked at from inside the callback, the one moment at which the scan is certainly still
    // under way. If several batches come, the last one decides.
    m_onBatch = [&] { okDisabledDuringScan = !m_dialog->cmdOK->isEnabled(); };
    QSignalSpy ended(m_dialog.data(), &frmDirList::scanEnded);
    clickOk(true);
    QVERIFY(ended.wait());
    QVERIFY(okDisabledDuringScan);
    QCOMPARE(m_added.size(), 2);
    QCOMPARE(m_endedAt, QList<int>{2}); // once, after the whole scan
    // The dialog is hidden and its result set by the time the wait is over; this dialog does not
    // delete itself, so it can still be asked.
    QVERIFY(!m_dialog->isVisible());
    QCOMPARE(m_dialog->result(), int(QDialog::Accepted));
}

void TestDirList::scanDoesNotBlock()
{
    QStringList files;
    // 40 folders with 5 files make 200 entries. The folder number is padded to two digits, so that
    // name order is number order and the first and last entries are known: f00/s0.mid and
    // f39/s4.mid.
    for (int folder = 0; folder < 40; ++folder)
        for (int file = 0; file < 5; ++file)
            files << QStringLiteral("f%1/s%2.mid").arg(folder, 2, 10, QLatin1Char('0')).arg(file);
    makeFiles(files);
    m_dialog->show();
    QSignalSpy ended(m_dialog.data(), &frmDirList::scanEnded);
    clickOk(true);
    // The click came back before anything was found: the walk runs beside the event loop,
    // and what it finds comes in through it.
    QVERIFY(m_dialog->isScanning());
    QVERIFY(m_added.isEmpty());
    QCOMPARE(ended.count(), 0);
    // The status line names the top folder at once, before any report has come in through the
    // loop.
    QCOMPARE(m_dialog->lblStatus->text(), QStringLiteral("Scanning ") + root());
    QVERIFY(ended.wait());
    QVERIFY(!m_dialog->isScanning());
    QCOMPARE(m_added.size(), files.size());
    QCOMPARE(m_added.first(), entry("f00", "s0.mid"));
    QCOMPARE(m_added.last(), entry("f39", "s4.mid"));
    QVERIFY(m_batchSizes.size() > 1);
}

void TestDirList::cancelAddsNothing()
{
    makeFiles({"a.mid"});
    m_dialog->show();
    QVERIFY(m_dialog->dirList->setPath(root()));
    QTest::mouseClick(m_dialog->cmdCancel, Qt::LeftButton);
    QVERIFY(!m_dialog->isVisible());
    QVERIFY(m_added.isEmpty());
    QVERIFY(m_endedAt.isEmpty()); // no scan, so the resume file stays as it is
}

void TestDirList::closingDuringScanStopsIt_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Cancel") << "Cancel";
    QTest::newRow("Esc") << "Esc";
    QTest::newRow("close box") << "close box";
}

void TestDirList::closingDuringScanStopsIt()
{
    QFETCH(QString, how);
    makeFiles({"a.mid", "sub/c.mid", "sub2/d.mid"});
    m_dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog.data()));
    // The first batch (the top folder's files) is handed over while the scan goes on.
    bool first = true;
    m_onBatch = [&] {
        // std::exchange returns the old value and clears the flag, so only the first batch closes
        // the dialog; a later one would leave here and show up in m_added.
        if (!std::exchange(first, false))
            return;
        if (how == QLatin1String("Cancel"))
            QTest::mouseClick(m_dialog->cmdCancel, Qt::LeftButton);
        else if (how == QLatin1String("Esc"))
            QTest::keyClick(m_dialog.data(), Qt::Key_Escape);
        else
            m_dialog->close();
    };
    // The spy is ready before the click, as the end comes while wait() runs the loop.
    QSignalSpy ended(m_dialog.data(), &frmDirList::scanEnded);
    clickOk(true);
    QVERIFY(ended.wait());
    QVERIFY(!m_dialog->isScanning());
    // Of the three files only the one in the top folder was handed over before the closing; those
    // in "sub" and "sub2" must not follow.
    QCOMPARE(m_added, QStringList{entry("", "a.mid")});
    QCOMPARE(m_endedAt, QList<int>{1}); // what was added goes into the resume file
    QVERIFY(!m_dialog->isVisible());
    QCOMPARE(m_dialog->result(), int(QDialog::Rejected));
    // Whatever the walk had found and not handed over yet stays out.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(m_added.size(), 1);
    QCOMPARE(ended.count(), 1);
}

void TestDirList::closedWhileTheOwnerAddsEndsAfterIt()
{
    // The window's first song starts while it adds the first batch, and lets events run the
    // while; the user closes the dialog then. The dialog opened by the command deletes itself.
    makeFiles({"a.mid", "b.mid", "sub/c.mid"});
    m_owner->show();
    // Takes the place of the dialog made by init(), which stays with m_owner until cleanup. The
    // callback reads m_dialog only when a batch arrives, long after this assignment.
    m_dialog = frmDirList::Show(
        [this](const QStringList &entries) {
            // The batch is added in two parts with the Esc key between them, which is what an
            // owner does that lets events run halfway through its work.
            m_added += entries.first();
            QTest::keyClick(m_dialog.data(), Qt::Key_Escape);
            // The dialog is still busy calling this function, so closing it must not delete it
            // yet.
            QVERIFY(m_dialog);
            m_added += entries.mid(1); // the owner goes on with the batch it was given
        },
        m_owner.get());
    // The connection made in newDialog() belongs to the other dialog, so this one needs its own.
    // No scan has been started yet, so no end is missed.
    connect(m_dialog.data(), &frmDirList::scanEnded, this, [this] { m_endedAt << int(m_added.size()); });
    clickOk(true);
    QTRY_VERIFY(m_dialog.isNull());
    QCOMPARE(m_added, QStringList({entry("", "a.mid"), entry("", "b.mid")}));
    // Told once, when the owner had added the whole batch.
    QCOMPARE(m_endedAt, QList<int>{2});
}

void TestDirList::destroyedDuringScanAddsNothing_data()
{
    QTest::addColumn<bool>("whileAdding"); // the window goes while it adds a batch
    QTest::newRow("between batches") << false;
    QTest::newRow("while the window adds a batch") << true;
}

void TestDirList::destroyedDuringScanAddsNothing()
{
    QFETCH(bool, whileAdding);
    QStringList files;
    // One file in each of 40 folders, so plenty is left to find when the first batch arrives.
    for (int folder = 0; folder < 40; ++folder)
        files << QStringLiteral("f%1/s.mid").arg(folder, 2, 10, QLatin1Char('0'));
    makeFiles(files);
    m_dialog->show();
    // The window goes, and its dialog with it: while it adds the first batch, or once the
    // dialog is done with that batch.
    if (whileAdding) {
        // Deletes the dialog from inside its own callback. After this returns, the dialog's code
        // must not touch its members again.
        m_onBatch = [&] { m_owner.reset(); };
    } else {
        // Waits for a report that comes after a first batch, and then deletes the window from
        // inside the signal of a FileScan that goes with it.
        connect(m_dialog->findChild<FileScan *>(), &FileScan::progress, this, [&] {
            if (!m_added.isEmpty())
                m_owner.reset();
        });
    }
    clickOk(true);
    QTRY_VERIFY(!m_owner);
    QVERIFY(m_dialog.isNull());
    const qsizetype added = m_added.size();
    // At least the first batch had come, but not the 40 entries of the whole tree; otherwise the
    // test would have destroyed a finished scan.
    QVERIFY(added >= 1 && added < files.size());
    // Nothing was left on its way: no entries and no end come after.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(m_added.size(), added);
    // A dialog that is destroyed tells no end, unlike one that is closed during a scan.
    QVERIFY(m_endedAt.isEmpty());
}

void TestDirList::patternSetsFileList()
{
    makeFiles({"b.mid", "A.MID", "c.wav", ".hidden.mid", "sub/d.mid", "e.midi", "f.kar"});
    QVERIFY(m_dialog->dirList->setPath(root()));
    const auto shown = [&] {
        QStringList names;
        for (int i = 0; i < m_dialog->flsFiles->count(); ++i)
            names << m_dialog->flsFiles->item(i)->text();
        return names;
    };
    // The default is the MIDI pattern, so c.wav is missing. The hidden file and the folder "sub"
    // are not listed either, and case does not affect the order.
    QCOMPARE(shown(), QStringList({"A.MID", "b.mid", "e.midi", "f.kar"}));
    m_dialog->cmbFileType->setCurrentIndex(1); // chosen from the list
    QCOMPARE(shown(), QStringList{"c.wav"});
    // The list follows the text as it changes, without Enter.
    m_dialog->cmbFileType->setEditText(QStringLiteral("*.*")); // typed
    QCOMPARE(shown(), QStringList({"A.MID", "b.mid", "c.wav", "e.midi", "f.kar"}));
    // A text that is no usable pattern leaves both the list and pattern() at the last good one,
    // which is still "*.*".
    m_dialog->cmbFileType->setEditText(QStringLiteral("../*.mid")); // cannot be used: ignored
    QCOMPARE(shown(), QStringList({"A.MID", "b.mid", "c.wav", "e.midi", "f.kar"}));
    QCOMPARE(m_dialog->flsFiles->pattern(), QStringLiteral("*.*"));
}

void TestDirList::directoryChangeSetsFilesAndText()
{
    makeFiles({"sub/x.mid"});
    // Only the directory list is moved; the text and the file list have to follow by themselves.
    QVERIFY(m_dialog->dirList->setPath(root() + "/sub"));
    QCOMPARE(m_dialog->txtDir->text(), root() + "/sub");
    QCOMPARE(m_dialog->flsFiles->path(), root() + "/sub");
    QCOMPARE(m_dialog->flsFiles->count(), 1);
}

void TestDirList::directoryListShowsAncestorsAndOpensFolders()
{
    makeFiles({"b/x.mid", "A/y.mid", ".hidden/z.mid", "c/w.mid"});
    DirectoryList *list = m_dialog->dirList;
    QVERIFY(list->setPath(root()));

    // From the root down to the current folder, one item inside the next; then its folders.
    QStringList chain;
    QTreeWidgetItem *item = list->topLevelItem(0);
    QCOMPARE(item->text(0), QStringLiteral("/"));
    // Goes down by the only child until it meets the current folder. An ancestor with a second
    // child would fail, since the folders beside the chain are not to be shown.
    while (item != list->currentItem()) {
        QVERIFY(item->childCount() == 1);
        item = item->child(0);
        chain << item->text(0);
    }
    // The item for "/" is not in the chain, so it is put in front: "tmp" and "x" give "/tmp/x".
    QCOMPARE(QLatin1Char('/') + chain.join(QLatin1Char('/')), root());
    QStringList folders;
    for (int i = 0; i < item->childCount(); ++i)
        folders << item->child(i)->text(0);
    // The hidden folder is left out, and "A" comes first with case ignored.
    QCOMPARE(folders, QStringList({"A", "b", "c"}));

    m_dialog->show();
    // The clicks below need item positions on the screen, so the window has to be up first.
    QVERIFY(QTest::qWaitForWindowExposed(m_dialog.data()));
    QSignalSpy changed(list, &DirectoryList::Change);
    // The second folder, "b".
    const QRect rect = list->visualItemRect(item->child(1));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    QCOMPARE(changed.count(), 0); // one click only picks the folder
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(list->path(), root() + "/b");
    QCOMPARE(m_dialog->txtDir->text(), root() + "/b");

    // Enter on an ancestor goes back up.
    list->setCurrentItem(list->currentItem()->parent());
    // The current item was asked for again above, because opening a folder may have rebuilt the
    // items found earlier.
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(list->path(), root());
    QCOMPARE(changed.count(), 2);

    // A refused path returns false and leaves the list where it was, whether it names a file or
    // nothing at all.
    QVERIFY(!list->setPath(root() + "/b/x.mid")); // no directory: nothing changes
    QVERIFY(!list->setPath(root() + "/missing"));
    QCOMPARE(list->path(), root());
}

void TestDirList::unreadableDriveLeavesDialogAsItWas()
{
    QVERIFY(m_dialog->dirList->setPath(root()));
    QComboBox *drives = m_dialog->drvDrive;
    // Kept to check that the box goes back to the drive whose folder is still shown.
    const int before = drives->currentIndex();
    // The path travels as the item's data, apart from the name the user sees. This one does not
    // exist, like a drive without a medium.
    drives->addItem(QStringLiteral("Empty drive"), root() + QStringLiteral("/no-medium"));
    drives->setCurrentIndex(drives->count() - 1);
    QCOMPARE(m_dialog->dirList->path(), root());
    QCOMPARE(m_dialog->txtDir->text(), root());
    QCOMPARE(drives->currentIndex(), before);

    // The folder is made before its item is chosen. This half shows that the same way does work
    // with a drive that can be read.
    makeFiles({"stick/song.mid"});
    drives->addItem(QStringLiteral("Stick"), root() + QStringLiteral("/stick"));
    drives->setCurrentIndex(drives->count() - 1);
    QCOMPARE(m_dialog->dirList->path(), root() + "/stick");
    QCOMPARE(m_dialog->flsFiles->count(), 1);
}

void TestDirList::drivesStartWithRootAndHome()
{
    const QList<Drive> drives = AvailableDrives();
    // Checked first, since at(0) and at(1) need two elements.
    QVERIFY(drives.size() >= 2);
    QCOMPARE(drives.at(0).rootPath, QDir::rootPath());
    QCOMPARE(drives.at(1).rootPath, QDir::homePath());
    // Whatever else is mounted on the machine, no listed drive may lie in the system's own trees,
    // and each must be a directory one can go to.
    for (const Drive &drive : drives) {
        QVERIFY2(!drive.rootPath.startsWith("/proc") && !drive.rootPath.startsWith("/sys"),
                 qPrintable(drive.rootPath));
        QVERIFY(QFileInfo(drive.rootPath).isDir());
    }
    QVERIFY(IsPseudoFileSystem("tmpfs"));
    QVERIFY(!IsPseudoFileSystem("ext4"));
}

// Makes the application object that widgets need and runs the private slots. The moc file is
// included after it because the class with Q_OBJECT is declared in this source file and not in a
// header.
QTEST_MAIN(TestDirList)
#include "test_dirlist.moc"
