// Playlist editing: Cut, Copy, the two pastes, Delete, Sort, and the enabling of the Edit menu and
// of the list's context menu.
#include "app/frmlyrette.h"
#include "media/mediaplayer.h"
#include "playlist/editing.h"
#include "playlist/modplaylist.h"
#include "playlist/playlistmodel.h"
#include "playlist/playlistview.h"
#include "support/testsupport.h"
#include "support/windowfixture.h"

#include <QtTest>
#include <QAction>
#include <QClipboard>
#include <QMenu>

namespace {

// The folder of the playable files that the entries name.
QString g_dir;

// Builds the text of a list entry for a file in g_dir. g_dir is filled in initTestCase(), which Qt
// Test runs before the _data functions, so those may call this as well.
QString entry(const QString &name) { return FormatEntry(g_dir, name); }

} // namespace

// Each test runs the commands through the window's Editing object or through the menu actions,
// then compares what the list model, the player, the clipboard and the prompter hold afterwards.
// init() builds a new window for every test and every data row, so no entries, selection or song
// carry over from one to the next.
class TestEditing : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void deleteSelectsTheEntryThatTakesItsPlace_data();
    void deleteSelectsTheEntryThatTakesItsPlace();
    void deletingTheOnlyEntryLeavesNothingToSave();
    void deleteWithoutSelectionDoesNothing();
    void copyPutsTheSelectedEntryOrEmptiesTheClipboard();
    void cutCopiesThenDeletes();
    void pasteRefusesInvalidText_data();
    void pasteRefusesInvalidText();
    void pasteDropsTheLineEndOfACopiedLine();
    void pasteAddAppendsTheTextUnchanged();
    void pasteInsertPlaysThePastedEntryBeforeTheSelection();
    void pasteInsertWithoutSelectionAppendsAndPlaysInAnEmptyList();
    void sortOrder_data();
    void sortOrder();
    void sortKeepsThePlayingEntrySelected();
    void sortWithTwoIdenticalEntriesSelectsTheFirst();
    void sortWithoutSelectionLeavesNoneAndKeepsListChanged();
    void menuEnabling_data();
    void menuEnabling();
    void menusFollowTheHighlight_data();
    void menusFollowTheHighlight();
    void rightButtonSelectsTheRowAndShowsThePopup();
    void shortcutsReachTheCommandsFromTheList_data();
    void shortcutsReachTheCommandsFromTheList();

private:
    // Appends to whatever the list already holds and does not clear it first. Added to an empty
    // list, the first entry becomes selected and starts playing, so a test that needs no selection
    // must call select(-1) afterwards.
    void fill(const QStringList &entries);
    PlaylistModel &model() { return m_window->model(); }
    MediaPlayer &player() { return m_window->player(); }
    // A snapshot of the entry texts in list order, the form in which the tests compare the whole
    // list.
    QStringList items() { return model().entries(); }
    QAction *action(const char *name) { return control<QAction>(*m_window, name); }
    QMenu *menu(const char *name) { return control<QMenu>(*m_window, name); }
    // What the list shows highlighted: -1 for nothing.
    int highlighted() const;

    // Created once in initTestCase() and kept for the whole run, because the WAV files of all
    // tests lie in it. The window and the recorder below are renewed by init() and dropped by
    // cleanup().
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<WindowFixture> m_window;
    // Keeps the rows that the model reported as selected, in order. Comparing its rows with a
    // one-element list proves both which row was selected and that it was reported just once.
    std::unique_ptr<SelectionRecorder> m_selected;
    ScriptedPrompter m_prompter;
};

void TestEditing::initTestCase()
{
    m_env = std::make_unique<TestEnvironment>();
    // The trailing slash matters, since file names are appended to g_dir directly.
    g_dir = m_env->path("songs/");
    QVERIFY(QDir().mkpath(g_dir));
    // Each .wav name that a test passes to entry() has to be in this list, or the player has no
    // file to open. The .mid entries in the tests are plain text for the list, and no files are
    // written for them.
    for (const char *name : {"a", "b", "c", "d", "e", "first", "new", "only", "same", "second", "x", "z"})
        QVERIFY(writeWav(g_dir + name + ".wav", 300));
}

void TestEditing::init()
{
    // Empties the record of messages, so a test counts only its own prompts. This comes before the
    // window is given the pointer.
    m_prompter = ScriptedPrompter();
    m_window = std::make_unique<WindowFixture>();
    m_window->setPrompter(&m_prompter);
    // Attached before any entry is added, so it also hears the selection that the first entry
    // brings about. fill() discards that one.
    m_selected = std::make_unique<SelectionRecorder>(m_window->model());
    // The clipboard belongs to the application and not to the window, so text from an earlier test
    // would still be there.
    QGuiApplication::clipboard()->clear();
}

void TestEditing::cleanup()
{
    // The recorder was built on the window's model, so it has to go before the window does.
    m_selected.reset();
    m_window.reset();
}

void TestEditing::fill(const QStringList &entries)
{
    for (const QString &e : entries)
        model().addEntry(e);
    // Drops the selection caused by the filling itself, so that what is recorded later comes from
    // the test's own steps.
    m_selected->rows.clear();
}

// Asks the view's selection model and not the playlist model. Compared with currentRow(), it shows
// whether the visible highlight and the row used by the commands agree.
int TestEditing::highlighted() const
{
    const QModelIndexList rows = m_window->playlistView()->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

// The expected row is the old one, limited to the last row that remains. Of five entries, deleting
// row 4 leaves rows 0 to 3, so row 3 is selected; deleting row 2 leaves 2 selected, which now
// holds d.wav.
void TestEditing::deleteSelectsTheEntryThatTakesItsPlace_data()
{
    QTest::addColumn<int>("selected");
    QTest::addColumn<int>("expected");
    QTest::newRow("last of five: the new last plays") << 4 << 3;
    QTest::newRow("middle: the next one moves up and plays") << 2 << 2;
    QTest::newRow("first") << 0 << 0;
}

void TestEditing::deleteSelectsTheEntryThatTakesItsPlace()
{
    QFETCH(int, selected);
    QFETCH(int, expected);
    const QStringList five{entry("a.wav"), entry("b.wav"), entry("c.wav"), entry("d.wav"),
                           entry("e.wav")};
    fill(five);
    model().select(selected);
    // The select() above is preparation. Without this, its row would stand in the record before
    // the one that Delete causes.
    m_selected->rows.clear();
    // Filling marks the list as changed, so the mark is cleared here; otherwise the last check
    // would pass even if Delete never set it.
    model().setModified(false);

    m_window->editing().Delete();

    QStringList rest = five;
    rest.removeAt(selected);
    QCOMPARE(items(), rest);
    QCOMPARE(model().currentRow(), expected);
    // One report only: Delete must not pass through another row on the way, as that would start a
    // further song.
    QCOMPARE(m_selected->rows, QList<int>{expected});
    QCOMPARE(player().fileName(), EntryPath(rest.at(expected)));
    QCOMPARE(player().state(), MediaPlayer::State::Playing);
    QVERIFY(model().isModified());
}

// An emptied list counts as unchanged, although fill() had marked it as changed and Delete has
// just altered it.
void TestEditing::deletingTheOnlyEntryLeavesNothingToSave()
{
    fill({entry("only.wav")});
    QVERIFY(model().isModified());
    QCOMPARE(player().state(), MediaPlayer::State::Playing);

    m_window->editing().Delete();

    QCOMPARE(model().count(), 0);
    QCOMPARE(model().currentRow(), -1);
    QVERIFY(!model().isModified());
    // Nothing is selected, so nothing is started or stopped: the song goes on.
    QVERIFY(m_selected->rows.isEmpty());
    QCOMPARE(player().fileName(), EntryPath(entry("only.wav")));
    QCOMPARE(player().state(), MediaPlayer::State::Playing);
    // The state alone could say Playing while nothing moves. The position has to grow when more
    // sound is pulled, which shows that the player still delivers the deleted entry's file.
    const qint64 position = player().position();
    pullMs(&player(), 50);
    QVERIFY(player().position() > position);
}

void TestEditing::deleteWithoutSelectionDoesNothing()
{
    fill({entry("a.wav"), entry("b.wav")});
    model().select(-1);
    model().setModified(false);
    // The count is compared before and after, since filling and selecting may already have raised
    // it. An ineffective Delete must not cause an update either.
    const int updates = m_window->resume().updateCount();
    m_window->editing().Delete();
    QCOMPARE(model().count(), 2);
    QVERIFY(!model().isModified());
    QVERIFY(m_selected->rows.isEmpty());
    QCOMPARE(m_window->resume().updateCount(), updates);
}

void TestEditing::copyPutsTheSelectedEntryOrEmptiesTheClipboard()
{
    fill({entry("a.wav"), entry("b.wav")});
    model().select(1);
    m_window->editing().Copy();
    QCOMPARE(QGuiApplication::clipboard()->text(), entry("b.wav"));

    // The clipboard still holds b.wav from the first Copy, so the empty text below shows that Copy
    // without a selection clears it and does not just leave it alone.
    model().select(-1);
    m_window->editing().Copy();
    QCOMPARE(QGuiApplication::clipboard()->text(), QString());
    QCOMPARE(model().count(), 2);
}

void TestEditing::cutCopiesThenDeletes()
{
    fill({entry("a.wav"), entry("b.wav"), entry("c.wav")});
    model().select(1);
    m_window->editing().Cut();
    QCOMPARE(QGuiApplication::clipboard()->text(), entry("b.wav"));
    QCOMPARE(items(), (QStringList{entry("a.wav"), entry("c.wav")}));
    // Row 1 now holds c.wav, which moved up into the place of the entry that was cut, just as
    // after Delete.
    QCOMPARE(model().currentRow(), 1);
}

// Each row breaks one rule: two blanks between name and path, a path that starts at the root, and
// a single line. In "two lines" both lines would be valid alone, but the text as a whole is
// refused.
void TestEditing::pasteRefusesInvalidText_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("single blank") << "song.mid /music/";
    QTest::newRow("no path root") << "song.mid  music/";
    QTest::newRow("empty clipboard") << "";
    QTest::newRow("two lines") << "song.mid  /music/\nother.mid  /music/";
    QTest::newRow("a line break inside") << "song.mid  /mu\rsic/";
}

void TestEditing::pasteRefusesInvalidText()
{
    QFETCH(QString, text);
    fill({entry("a.wav")});
    model().setModified(false);
    QGuiApplication::clipboard()->setText(text);

    m_window->editing().PasteAdd();
    m_window->editing().PasteInsert();

    QCOMPARE(items(), QStringList{entry("a.wav")});
    QVERIFY(!model().isModified());
    // One message from each of the two commands, so a refused Paste Insert warns once even though
    // it shares its work with Paste Add.
    QCOMPARE(m_prompter.shown.size(), 2);
    for (const ScriptedPrompter::Shown &shown : m_prompter.shown) {
        QCOMPARE(shown.text, QString("Text is invalid.  A valid string consists of a filename "
                                     "and path separated by at least two spaces."));
        QCOMPARE(shown.icon, QMessageBox::Warning);
        QCOMPARE(shown.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    }
    // The refused Paste Insert leaves no insertion behind: the next Paste Add appends.
    QGuiApplication::clipboard()->setText(entry("x.wav"));
    m_window->editing().PasteAdd();
    // The entry a.wav is selected at row 0, so an insertion still pending would have put x.wav in
    // front of it.
    QCOMPARE(items(), (QStringList{entry("a.wav"), entry("x.wav")}));
}

void TestEditing::pasteAddAppendsTheTextUnchanged()
{
    fill({entry("a.wav"), entry("b.wav")});
    model().select(0);
    m_selected->rows.clear();
    model().setModified(false);
    // Capitals, four blanks and a directory with a space in it: any tidying of the text on the way
    // into the list would show in the comparison.
    const QString pasted = QStringLiteral("Mixed Case.MID    /other dir/");
    QGuiApplication::clipboard()->setText(pasted);

    m_window->editing().PasteAdd();

    QCOMPARE(items(), (QStringList{entry("a.wav"), entry("b.wav"), pasted}));
    QCOMPARE(model().currentRow(), 0);
    QVERIFY(m_selected->rows.isEmpty()); // appended behind: nothing new plays
    QVERIFY(model().isModified());
    QVERIFY(m_prompter.shown.isEmpty());
}

void TestEditing::pasteDropsTheLineEndOfACopiedLine()
{
    fill({entry("a.wav")});
    // A line end is accepted only at the end of the text, where it is cut off. Inside the text it
    // makes the paste invalid, as pasteRefusesInvalidText() checks.
    QGuiApplication::clipboard()->setText(entry("b.wav") + "\r\n");
    m_window->editing().PasteAdd();
    QCOMPARE(items(), (QStringList{entry("a.wav"), entry("b.wav")}));
    QVERIFY(m_prompter.shown.isEmpty());
}

void TestEditing::pasteInsertPlaysThePastedEntryBeforeTheSelection()
{
    fill({entry("a.wav"), entry("b.wav"), entry("c.wav")});
    model().select(1);
    m_selected->rows.clear();
    model().setModified(false);
    const int updates = m_window->resume().updateCount();
    QGuiApplication::clipboard()->setText(entry("new.wav"));

    m_window->editing().PasteInsert();

    QCOMPARE(items(),
             (QStringList{entry("a.wav"), entry("new.wav"), entry("b.wav"), entry("c.wav")}));
    // The selection stays on row 1, but that row now holds new.wav, because b.wav moved down to
    // row 2. The row must therefore be reported although its number is the same as before.
    QCOMPARE(model().currentRow(), 1);
    QCOMPARE(m_selected->rows, QList<int>{1});
    QCOMPARE(player().fileName(), EntryPath(entry("new.wav")));
    QCOMPARE(player().state(), MediaPlayer::State::Playing);
    QVERIFY(model().isModified());
    QCOMPARE(m_window->resume().updateCount(), updates + 2); // by Paste Add, then by the selection

    // The insertion ends with the command: the next Paste Add appends.
    QGuiApplication::clipboard()->setText(entry("x.wav"));
    m_window->editing().PasteAdd();
    QCOMPARE(items().last(), entry("x.wav"));
    // A pending insertion would have put x.wav before row 1 and played it. Appended, it leaves the
    // selection where it was.
    QCOMPARE(model().currentRow(), 1);
}

void TestEditing::pasteInsertWithoutSelectionAppendsAndPlaysInAnEmptyList()
{
    // No fill() here: the list is empty, so the recorded row 0 comes from the paste itself.
    QGuiApplication::clipboard()->setText(entry("first.wav"));
    m_window->editing().PasteInsert();
    QCOMPARE(items(), QStringList{entry("first.wav")});
    QCOMPARE(m_selected->rows, QList<int>{0});
    QCOMPARE(player().fileName(), EntryPath(entry("first.wav")));
    QCOMPARE(player().state(), MediaPlayer::State::Playing);

    // A list without a selection: appended at the end, and nothing else is started.
    fill({entry("second.wav")});
    // Only the selection goes; first.wav keeps playing. The clipboard still holds first.wav too,
    // so the next paste adds a second copy of it at the end.
    model().select(-1);
    // Moves the song off its start. At position 0 the comparison further down would also hold for
    // a song that had been started again.
    pullMs(&player(), 50);
    const qint64 position = player().position();
    m_window->editing().PasteInsert();
    QCOMPARE(items(), (QStringList{entry("first.wav"), entry("second.wav"), entry("first.wav")}));
    // Without a selection to insert before, row 0 ends up selected and not the appended row 2. Its
    // file is the one already playing, so the player goes on with it.
    QCOMPARE(model().currentRow(), 0);
    QCOMPARE(m_selected->rows, QList<int>{0});
    QCOMPARE(player().fileName(), EntryPath(entry("first.wav")));
    QVERIFY(player().position() >= position); // the song goes on, not started again

    // Nor does the insertion outlive the command.
    QGuiApplication::clipboard()->setText(entry("x.wav"));
    m_window->editing().PasteAdd();
    QCOMPARE(items().last(), entry("x.wav"));
}

void TestEditing::sortOrder_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("sorted");
    // Ignoring case, the five texts fall into three groups. Within a group the order of entry
    // decides: A.MID came before a.mid, and b.mid before B.MID, so the sort has to be stable.
    QTest::newRow("letter case ignored, equal texts keep their order")
        << QStringList{"b.mid  /m/", "A.MID  /m/", "B.MID  /m/", "a.mid  /m/", "C.mid  /m/"}
        << QStringList{"A.MID  /m/", "a.mid  /m/", "b.mid  /m/", "B.MID  /m/", "C.mid  /m/"};
    // The names tie once case is ignored, so the directories decide. /M/ has to be folded as well:
    // compared as a capital it would come before /a/.
    QTest::newRow("equal names sort by directory")
        << QStringList{"x.mid  /z/", "X.MID  /a/", "x.mid  /M/"}
        << QStringList{"X.MID  /a/", "x.mid  /M/", "x.mid  /z/"};
    // Compared character by character and not by number: 0 is below 1, so SONG02 leads. After the
    // common "song1" the dot is below 0, so Song1.mid comes before song10.mid.
    QTest::newRow("a shared beginning")
        << QStringList{"song10.mid  /m/", "Song1.mid  /m/", "SONG02.mid  /m/"}
        << QStringList{"SONG02.mid  /m/", "Song1.mid  /m/", "song10.mid  /m/"};
    // Folded letters are ordered by character code and not by the rules of a language, so Ä comes
    // after Z. The two spellings of öl are equal and keep their order.
    QTest::newRow("letters outside ASCII fold too")
        << QStringList{"öl.mid  /m/", "Zoo.mid  /m/", "Öl.mid  /m/", "Äpfel.mid  /m/"}
        << QStringList{"Zoo.mid  /m/", "Äpfel.mid  /m/", "öl.mid  /m/", "Öl.mid  /m/"};
    // After "a.mid" and two blanks, the third blank is compared with the slash. The blank is
    // lower, so the entry with more padding comes first.
    QTest::newRow("the whole text: the padding counts")
        << QStringList{"ab.mid  /m/", "a.mid   /m/", "a.mid  /m/"}
        << QStringList{"a.mid   /m/", "a.mid  /m/", "ab.mid  /m/"};
}

void TestEditing::sortOrder()
{
    QFETCH(QStringList, entries);
    QFETCH(QStringList, sorted);
    fill(entries);
    m_window->editing().Sort();
    QCOMPARE(items(), sorted);
    // The same order is checked twice, once as the command leaves it in the list and once as the
    // static function returns it.
    QCOMPARE(Editing::SortedEntries(entries), sorted);
    // The list must be usable again once Sort has finished.
    QVERIFY(m_window->playlistView()->isEnabled());
}

void TestEditing::sortKeepsThePlayingEntrySelected()
{
    fill({entry("d.wav"), entry("b.wav"), entry("c.wav"), entry("a.wav")});
    model().select(1);
    m_selected->rows.clear();
    // Gives the position a value above 0, so that a restart of b.wav by the sort would be noticed
    // below.
    pullMs(&player(), 50);
    const qint64 position = player().position();
    const int updates = m_window->resume().updateCount();
    m_window->editing().Sort();
    // Sorted, the list is a, b, c, d, so b.wav has row 1 before and after. The rows around it
    // change, but the selection has to end on the same entry.
    QCOMPARE(model().currentRow(), 1);
    QCOMPARE(model().entry(1), entry("b.wav"));
    QCOMPARE(highlighted(), 1);
    // One run of the handler, which finds b still playing and leaves it alone.
    QCOMPARE(m_selected->rows, QList<int>{1});
    QCOMPARE(player().fileName(), EntryPath(entry("b.wav")));
    QCOMPARE(player().state(), MediaPlayer::State::Playing);
    QVERIFY(player().position() >= position);
    QVERIFY(m_window->resume().updateCount() > updates);
}

void TestEditing::sortWithTwoIdenticalEntriesSelectsTheFirst()
{
    fill({entry("z.wav"), entry("same.wav"), entry("a.wav"), entry("same.wav")});
    // Selects the second of the two equal entries. Sorted, they stand at rows 1 and 2; Sort finds
    // the selected one by its text, so the first match, row 1, is taken.
    model().select(3);
    m_window->editing().Sort();
    QCOMPARE(items(),
             (QStringList{entry("a.wav"), entry("same.wav"), entry("same.wav"), entry("z.wav")}));
    QCOMPARE(model().currentRow(), 1);
}

void TestEditing::sortWithoutSelectionLeavesNoneAndKeepsListChanged()
{
    fill({entry("b.wav"), entry("a.wav")});
    model().select(-1);
    // Sorting neither sets nor clears the mark of a changed list. The first pass really reorders b
    // and a while the mark is off; the second sorts a list already in order while it is on.
    for (bool changed : {false, true}) {
        model().setModified(changed);
        m_window->editing().Sort();
        QCOMPARE(model().isModified(), changed);
    }
    QCOMPARE(model().currentRow(), -1);
    QCOMPARE(highlighted(), -1);
    QVERIFY(m_selected->rows.isEmpty());
    QCOMPARE(items(), (QStringList{entry("a.wav"), entry("b.wav")}));
}

// The two conditions are independent: Cut, Copy and Delete depend on the selection alone, the
// pastes on the clipboard text alone. The four rows cover each combination.
void TestEditing::menuEnabling_data()
{
    QTest::addColumn<bool>("select");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<bool>("pasteable");
    QTest::newRow("selection, entry on the clipboard") << true << entry("x.wav") << true;
    QTest::newRow("selection, other text") << true << "hello world" << false;
    QTest::newRow("no selection, entry") << false << entry("x.wav") << true;
    QTest::newRow("no selection, empty clipboard") << false << "" << false;
}

void TestEditing::menuEnabling()
{
    QFETCH(bool, select);
    QFETCH(QString, clipboard);
    QFETCH(bool, pasteable);
    fill({entry("a.wav")});
    model().select(select ? 0 : -1);
    QGuiApplication::clipboard()->setText(clipboard);

    // The actions get their state when the menu is about to show, so the signal is emitted here
    // without opening the menu.
    emit menu("mnuEdit")->aboutToShow();
    QCOMPARE(action("mnuCut")->isEnabled(), select);
    QCOMPARE(action("mnuCopy")->isEnabled(), select);
    QCOMPARE(action("mnuDel")->isEnabled(), select);
    QCOMPARE(action("mnuPasteInsert")->isEnabled(), pasteable);
    QCOMPARE(action("mnuPasteAdd")->isEnabled(), pasteable);

    // Closed, the menu leaves its shortcuts working.
    emit menu("mnuEdit")->aboutToHide();
    // A disabled QAction ignores its shortcut. If the state outlived the menu, Ctrl+V would stay
    // dead after a valid entry had been copied later on.
    for (const char *name : {"mnuCut", "mnuCopy", "mnuDel", "mnuPasteInsert", "mnuPasteAdd"})
        QVERIFY2(action(name)->isEnabled(), name);

    // The popup has actions of its own, separate from those of the Edit menu, and they are set
    // when it is shown by this signal.
    emit m_window->playlistView()->rightButtonReleased(QPoint(10, 10));
    QVERIFY(menu("mnuPopup")->isVisible());
    QCOMPARE(action("mnuPopupCut")->isEnabled(), select);
    QCOMPARE(action("mnuPopupCopy")->isEnabled(), select);
    QCOMPARE(action("mnuPopupDel")->isEnabled(), select);
    QCOMPARE(action("mnuPopupPasteInsert")->isEnabled(), pasteable);
    menu("mnuPopup")->hide();
}

// The first three are gestures to which item views can respond by dropping the selection; here row
// 1 has to keep it. The last one calls the model directly, which, unlike the Delete command,
// selects no neighbour.
void TestEditing::menusFollowTheHighlight_data()
{
    // What the user does on the list before opening the menus, and whether a row is then shown
    // highlighted (row 1 stays so whenever one is).
    QTest::addColumn<QString>("what");
    QTest::addColumn<bool>("highlight");
    QTest::newRow("click beside the rows") << "beside" << true;
    QTest::newRow("Ctrl+click on the selected row") << "ctrl-click" << true;
    QTest::newRow("Ctrl+Space") << "ctrl-space" << true;
    QTest::newRow("the selected entry deleted by the program") << "remove" << false;
}

void TestEditing::menusFollowTheHighlight()
{
    // The highlight and the row the commands act on must never come apart: Cut, Copy and Delete
    // are offered exactly when a row shows selected, and Delete takes that row.
    QFETCH(QString, what);
    QFETCH(bool, highlight);
    fill({entry("a.wav"), entry("b.wav")});
    model().select(1);
    PlaylistView *view = m_window->playlistView();
    m_window->show();
    // The rectangles and the viewport height used below are reliable only once the window has been
    // laid out and shown.
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    view->setFocus();
    const QPoint row1 = view->visualRect(model().index(1, 0)).center();
    const QPoint beside(10, view->viewport()->height() - 5);
    // Makes sure that the point near the lower edge really lies below the two rows; otherwise the
    // click would select an entry and test something else.
    QVERIFY(!view->indexAt(beside).isValid());

    if (what == "beside")
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, beside);
    else if (what == "ctrl-click")
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, row1);
    else if (what == "ctrl-space")
        QTest::keyClick(view, Qt::Key_Space, Qt::ControlModifier);
    else
        model().removeEntry(1);

    const int row = highlight ? 1 : -1;
    QCOMPARE(highlighted(), row);
    QCOMPARE(model().currentRow(), row);
    emit menu("mnuEdit")->aboutToShow();
    for (const char *name : {"mnuCut", "mnuCopy", "mnuDel"})
        QVERIFY2(action(name)->isEnabled() == highlight, name);
    // Enables mnuDel again. This matters for the last case, since trigger() on a disabled action
    // would not reach the command at all.
    emit menu("mnuEdit")->aboutToHide();
    emit view->rightButtonReleased(view->viewport()->mapToGlobal(beside));
    for (const char *name : {"mnuPopupCut", "mnuPopupCopy", "mnuPopupDel"})
        QVERIFY2(action(name)->isEnabled() == highlight, name);
    menu("mnuPopup")->hide();

    action("mnuDel")->trigger();
    // One expectation fits all cases. With the highlight on row 1, Delete removes b.wav; after
    // "remove", b.wav is already gone and Delete without a selection leaves a.wav alone.
    QCOMPARE(items(), QStringList{entry("a.wav")});
}

void TestEditing::rightButtonSelectsTheRowAndShowsThePopup()
{
    fill({entry("a.wav"), entry("b.wav"), entry("c.wav")});
    model().select(0);
    m_selected->rows.clear();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    PlaylistView *view = m_window->playlistView();
    QWidget *viewport = view->viewport();
    const QPoint row2 = view->visualRect(view->model()->index(2, 0)).center();
    QMenu *popup = menu("mnuPopup");

    // Press and release are sent separately because they do different things: the press selects
    // the row, and only the release opens the popup, which then finds the new selection.
    QTest::mousePress(viewport, Qt::RightButton, {}, row2);
    QCOMPARE(model().currentRow(), 2);
    QCOMPARE(m_selected->rows, QList<int>{2});
    QVERIFY(!popup->isVisible());

    QTest::mouseRelease(viewport, Qt::RightButton, {}, row2);
    QTRY_VERIFY(popup->isVisible());
    QVERIFY(action("mnuPopupDel")->isEnabled());
    // The popup opens at the mouse position, so the view has to pass on global coordinates and not
    // those of the viewport.
    QCOMPARE(popup->geometry().topLeft(), viewport->mapToGlobal(row2));

    // The popup's items run the same commands as the Edit menu's.
    action("mnuPopupDel")->trigger();
    QCOMPARE(items(), (QStringList{entry("a.wav"), entry("b.wav")}));
    popup->hide();
}

void TestEditing::shortcutsReachTheCommandsFromTheList_data()
{
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<QString>("command");
    QTest::newRow("Ctrl+C") << QKeySequence(Qt::CTRL | Qt::Key_C) << "mnuCopy";
    QTest::newRow("Ctrl+X") << QKeySequence(Qt::CTRL | Qt::Key_X) << "mnuCut";
    // Ctrl+V belongs to Paste Insert, the paste that puts the entry before the selection, and not
    // to Paste Add.
    QTest::newRow("Ctrl+V") << QKeySequence(Qt::CTRL | Qt::Key_V) << "mnuPasteInsert";
    QTest::newRow("Del") << QKeySequence(Qt::Key_Delete) << "mnuDel";
}

void TestEditing::shortcutsReachTheCommandsFromTheList()
{
    QFETCH(QKeySequence, keys);
    QFETCH(QString, command);
    fill({entry("a.wav"), entry("b.wav")});
    m_window->show();
    m_window->activateWindow();
    // Qt matches shortcuts against the active window, so being visible is not enough here.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    m_window->playlistView()->setFocus();
    // A valid entry, so that Ctrl+V pastes without raising the warning about invalid text.
    QGuiApplication::clipboard()->setText(entry("c.wav"));
    auto *item = m_window->findChild<QAction *>(command);
    QVERIFY(item);
    QSignalSpy triggered(item, &QAction::triggered);
    QTest::keySequence(m_window->playlistView(), keys);
    // Exactly one: none would mean that the list kept the key for itself or that two actions claim
    // it, and two that the command ran twice.
    QCOMPARE(triggered.size(), 1);
}

// Supplies main(), which creates the application object and runs the private slots in the order of
// their declaration. As the class is declared in a .cpp, its moc output has to be included after
// it.
QTEST_MAIN(TestEditing)
#include "test_editing.moc"
