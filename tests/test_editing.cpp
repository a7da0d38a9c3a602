// Playlist editing: Cut, Copy, the two pastes, Delete, Sort, and the enabling of the Edit menu and
// of the list's context menu.
#include "app/frmlyrette.h"
#include "platform/listbox.h"
#include "playlist/sortedlist.h"
#include "platform/media/mediacontrol.h"
#include "playlist/editing.h"
#include "playlist/modplaylist.h"
#include "support/playbacksupport.h"
#include "support/testsupport.h"

#include <QtTest>
#include <QAction>
#include <QClipboard>
#include <QMenu>

namespace {

// The folder of the playable files that the entries name.
QString g_dir;

QString entry(const QString &name) { return FormatEntry(g_dir, name); }

QStringList items(const ListBox *list)
{
    return list->items();
}

} // namespace

class TestEditing : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup() { m_window.reset(); }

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
    void rightButtonSelectsTheRowAndShowsThePopup();
    void shortcutsReachTheCommandsFromTheList_data();
    void shortcutsReachTheCommandsFromTheList();

private:
    void fill(const QStringList &entries);
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<RecordingWindow> m_window;
    ScriptedPrompter m_prompter;
};

void TestEditing::initTestCase()
{
    m_env = std::make_unique<TestEnvironment>();
    g_dir = m_env->path("songs/");
    QVERIFY(QDir().mkpath(g_dir));
    for (const char *name : {"a", "b", "c", "d", "e", "first", "new", "only", "same", "second", "x", "z"})
        QVERIFY(writeWav(g_dir + name + ".wav", 300));
}

void TestEditing::init()
{
    m_prompter = ScriptedPrompter();
    m_window = std::make_unique<RecordingWindow>();
    m_window->prompter = &m_prompter;
    ListChanged = false;
    QGuiApplication::clipboard()->clear();
}

void TestEditing::fill(const QStringList &entries)
{
    for (const QString &e : entries)
        m_window->AddListItem(e);
    m_window->handled.clear();
}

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
    m_window->SetListIndex(selected);
    m_window->handled.clear();
    ListChanged = false;

    m_window->editing().Delete();

    QStringList rest = five;
    rest.removeAt(selected);
    QCOMPARE(items(m_window->lstFiles), rest);
    QCOMPARE(m_window->ListIndex(), expected);
    QCOMPARE(m_window->handled, QList<int>{expected});
    QCOMPARE(m_window->mmc1->FileName(), EntryPath(rest.at(expected)));
    QCOMPARE(m_window->mmc1->Mode(), int(MediaControl::ModePlaying));
    QVERIFY(ListChanged);
}

void TestEditing::deletingTheOnlyEntryLeavesNothingToSave()
{
    fill({entry("only.wav")});
    QVERIFY(ListChanged);
    QCOMPARE(m_window->mmc1->Mode(), int(MediaControl::ModePlaying));

    m_window->editing().Delete();

    QCOMPARE(m_window->ListCount(), 0);
    QCOMPARE(m_window->ListIndex(), -1);
    QVERIFY(!ListChanged);
    // Nothing is selected, so nothing is started or stopped: the song goes on.
    QVERIFY(m_window->handled.isEmpty());
    QCOMPARE(m_window->mmc1->FileName(), EntryPath(entry("only.wav")));
    QCOMPARE(m_window->mmc1->Mode(), int(MediaControl::ModePlaying));
    const qint64 position = m_window->mmc1->Position();
    pullMs(m_window->mmc1, 50);
    QVERIFY(m_window->mmc1->Position() > position);
}

void TestEditing::deleteWithoutSelectionDoesNothing()
{
    fill({entry("a.wav"), entry("b.wav")});
    m_window->SetListIndex(-1);
    ListChanged = false;
    m_window->editing().Delete();
    QCOMPARE(m_window->ListCount(), 2);
    QVERIFY(!ListChanged);
    QVERIFY(m_window->handled.isEmpty());
}

void TestEditing::copyPutsTheSelectedEntryOrEmptiesTheClipboard()
{
    fill({entry("a.wav"), entry("b.wav")});
    m_window->SetListIndex(1);
    m_window->editing().Copy();
    QCOMPARE(QGuiApplication::clipboard()->text(), entry("b.wav"));

    m_window->SetListIndex(-1);
    m_window->editing().Copy();
    QCOMPARE(QGuiApplication::clipboard()->text(), QString());
    QCOMPARE(m_window->ListCount(), 2);
}

void TestEditing::cutCopiesThenDeletes()
{
    fill({entry("a.wav"), entry("b.wav"), entry("c.wav")});
    m_window->SetListIndex(1);
    m_window->editing().Cut();
    QCOMPARE(QGuiApplication::clipboard()->text(), entry("b.wav"));
    QCOMPARE(items(m_window->lstFiles), (QStringList{entry("a.wav"), entry("c.wav")}));
    QCOMPARE(m_window->ListIndex(), 1);
}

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
    ListChanged = false;
    QGuiApplication::clipboard()->setText(text);

    m_window->editing().PasteAdd();
    m_window->editing().PasteInsert();

    QCOMPARE(items(m_window->lstFiles), QStringList{entry("a.wav")});
    QVERIFY(!ListChanged);
    QCOMPARE(m_prompter.shown.size(), 2);
    for (const ScriptedPrompter::Shown &shown : m_prompter.shown) {
        QCOMPARE(shown.text, QString("Text is invalid.  A valid string consists of a filename "
                                     "and path separated by at least two spaces."));
        QCOMPARE(shown.icon, QMessageBox::Warning);
        QCOMPARE(shown.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    }
    QVERIFY(!m_window->InsertMode);
}

void TestEditing::pasteAddAppendsTheTextUnchanged()
{
    fill({entry("a.wav"), entry("b.wav")});
    m_window->SetListIndex(0);
    m_window->handled.clear();
    ListChanged = false;
    const QString pasted = QStringLiteral("Mixed Case.MID    /other dir/");
    QGuiApplication::clipboard()->setText(pasted);

    m_window->editing().PasteAdd();

    QCOMPARE(items(m_window->lstFiles), (QStringList{entry("a.wav"), entry("b.wav"), pasted}));
    QCOMPARE(m_window->ListIndex(), 0);
    QVERIFY(m_window->handled.isEmpty()); // appended behind: nothing new plays
    QVERIFY(ListChanged);
    QVERIFY(m_prompter.shown.isEmpty());
}

void TestEditing::pasteDropsTheLineEndOfACopiedLine()
{
    fill({entry("a.wav")});
    QGuiApplication::clipboard()->setText(entry("b.wav") + "\r\n");
    m_window->editing().PasteAdd();
    QCOMPARE(items(m_window->lstFiles), (QStringList{entry("a.wav"), entry("b.wav")}));
    QVERIFY(m_prompter.shown.isEmpty());
}

void TestEditing::pasteInsertPlaysThePastedEntryBeforeTheSelection()
{
    fill({entry("a.wav"), entry("b.wav"), entry("c.wav")});
    m_window->SetListIndex(1);
    m_window->handled.clear();
    m_window->resumeUpdates = 0;
    QGuiApplication::clipboard()->setText(entry("new.wav"));

    m_window->editing().PasteInsert();

    QCOMPARE(items(m_window->lstFiles),
             (QStringList{entry("a.wav"), entry("new.wav"), entry("b.wav"), entry("c.wav")}));
    QCOMPARE(m_window->ListIndex(), 1);
    QCOMPARE(m_window->handled, QList<int>{1});
    QCOMPARE(m_window->mmc1->FileName(), EntryPath(entry("new.wav")));
    QCOMPARE(m_window->mmc1->Mode(), int(MediaControl::ModePlaying));
    QVERIFY(!m_window->InsertMode);
    QVERIFY(ListChanged);
    QCOMPARE(m_window->resumeUpdates, 2); // by Paste Add, then by the selection
}

void TestEditing::pasteInsertWithoutSelectionAppendsAndPlaysInAnEmptyList()
{
    QGuiApplication::clipboard()->setText(entry("first.wav"));
    m_window->editing().PasteInsert();
    QCOMPARE(items(m_window->lstFiles), QStringList{entry("first.wav")});
    QCOMPARE(m_window->handled, QList<int>{0});
    QCOMPARE(m_window->mmc1->FileName(), EntryPath(entry("first.wav")));
    QCOMPARE(m_window->mmc1->Mode(), int(MediaControl::ModePlaying));

    // A list without a selection: appended at the end, and nothing else is started.
    fill({entry("second.wav")});
    m_window->SetListIndex(-1);
    m_window->editing().PasteInsert();
    QCOMPARE(items(m_window->lstFiles),
             (QStringList{entry("first.wav"), entry("second.wav"), entry("first.wav")}));
    QCOMPARE(m_window->ListIndex(), 0);
    QCOMPARE(m_window->handled, QList<int>{0});
    QVERIFY(!m_window->InsertMode);
}

void TestEditing::sortOrder_data()
{
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("sorted");
    QTest::newRow("letter case ignored, equal texts keep their order")
        << QStringList{"b.mid  /m/", "A.MID  /m/", "B.MID  /m/", "a.mid  /m/", "C.mid  /m/"}
        << QStringList{"A.MID  /m/", "a.mid  /m/", "b.mid  /m/", "B.MID  /m/", "C.mid  /m/"};
    QTest::newRow("equal names sort by directory")
        << QStringList{"x.mid  /z/", "X.MID  /a/", "x.mid  /M/"}
        << QStringList{"X.MID  /a/", "x.mid  /M/", "x.mid  /z/"};
    QTest::newRow("a shared beginning")
        << QStringList{"song10.mid  /m/", "Song1.mid  /m/", "SONG02.mid  /m/"}
        << QStringList{"SONG02.mid  /m/", "Song1.mid  /m/", "song10.mid  /m/"};
    QTest::newRow("letters outside ASCII fold too")
        << QStringList{"öl.mid  /m/", "Zoo.mid  /m/", "Öl.mid  /m/", "Äpfel.mid  /m/"}
        << QStringList{"Zoo.mid  /m/", "Äpfel.mid  /m/", "öl.mid  /m/", "Öl.mid  /m/"};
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
    QCOMPARE(items(m_window->lstFiles), sorted);
    QVERIFY(m_window->lstFiles->isEnabled());
    QVERIFY(m_window->lstSort->isSortingEnabled());
}

void TestEditing::sortKeepsThePlayingEntrySelected()
{
    fill({entry("d.wav"), entry("b.wav"), entry("c.wav"), entry("a.wav")});
    m_window->SetListIndex(1);
    m_window->handled.clear();
    m_window->editing().Sort();
    QCOMPARE(m_window->ListIndex(), 1);
    QCOMPARE(m_window->ListItem(1), entry("b.wav"));
    // One run of the handler, which finds b.mid still playing and leaves it alone.
    QCOMPARE(m_window->handled, QList<int>{1});
}

void TestEditing::sortWithTwoIdenticalEntriesSelectsTheFirst()
{
    fill({entry("z.wav"), entry("same.wav"), entry("a.wav"), entry("same.wav")});
    m_window->SetListIndex(3);
    m_window->editing().Sort();
    QCOMPARE(items(m_window->lstFiles),
             (QStringList{entry("a.wav"), entry("same.wav"), entry("same.wav"), entry("z.wav")}));
    QCOMPARE(m_window->ListIndex(), 1);
}

void TestEditing::sortWithoutSelectionLeavesNoneAndKeepsListChanged()
{
    fill({entry("b.wav"), entry("a.wav")});
    m_window->SetListIndex(-1);
    for (bool changed : {false, true}) {
        ListChanged = changed;
        m_window->editing().Sort();
        QCOMPARE(ListChanged, changed);
    }
    QCOMPARE(m_window->ListIndex(), -1);
    QVERIFY(m_window->handled.isEmpty());
    QCOMPARE(items(m_window->lstFiles), (QStringList{entry("a.wav"), entry("b.wav")}));
}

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
    m_window->SetListIndex(select ? 0 : -1);
    QGuiApplication::clipboard()->setText(clipboard);

    emit m_window->mnuEdit->aboutToShow();
    QCOMPARE(m_window->mnuCut->isEnabled(), select);
    QCOMPARE(m_window->mnuCopy->isEnabled(), select);
    QCOMPARE(m_window->mnuDel->isEnabled(), select);
    QCOMPARE(m_window->mnuPasteInsert->isEnabled(), pasteable);
    QCOMPARE(m_window->mnuPasteAdd->isEnabled(), pasteable);

    // Closed, the menu leaves its shortcuts working.
    emit m_window->mnuEdit->aboutToHide();
    for (QAction *item : {m_window->mnuCut, m_window->mnuCopy, m_window->mnuDel,
                          m_window->mnuPasteInsert, m_window->mnuPasteAdd})
        QVERIFY(item->isEnabled());

    m_window->editing().ListRightButtonUp(QPoint(10, 10));
    QCOMPARE(m_window->mnuPopupCut->isEnabled(), select);
    QCOMPARE(m_window->mnuPopupCopy->isEnabled(), select);
    QCOMPARE(m_window->mnuPopupDel->isEnabled(), select);
    QCOMPARE(m_window->mnuPopupPasteInsert->isEnabled(), pasteable);
    m_window->mnuPopup->hide();
}

void TestEditing::rightButtonSelectsTheRowAndShowsThePopup()
{
    fill({entry("a.wav"), entry("b.wav"), entry("c.wav")});
    m_window->SetListIndex(0);
    m_window->handled.clear();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QWidget *viewport = m_window->lstFiles->viewport();
    const QPoint row2 = m_window->lstFiles->visualRect(m_window->lstFiles->model()->index(2, 0)).center();

    QTest::mousePress(viewport, Qt::RightButton, {}, row2);
    QCOMPARE(m_window->ListIndex(), 2);
    QCOMPARE(m_window->handled, QList<int>{2});
    QVERIFY(!m_window->mnuPopup->isVisible());

    QTest::mouseRelease(viewport, Qt::RightButton, {}, row2);
    QTRY_VERIFY(m_window->mnuPopup->isVisible());
    QVERIFY(m_window->mnuPopupDel->isEnabled());
    QCOMPARE(m_window->mnuPopup->geometry().topLeft(), viewport->mapToGlobal(row2));

    // The popup's items run the same commands as the Edit menu's.
    m_window->mnuPopupDel->trigger();
    QCOMPARE(items(m_window->lstFiles), (QStringList{entry("a.wav"), entry("b.wav")}));
    m_window->mnuPopup->hide();
}

void TestEditing::shortcutsReachTheCommandsFromTheList_data()
{
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<QString>("command");
    QTest::newRow("Ctrl+C") << QKeySequence(Qt::CTRL | Qt::Key_C) << "mnuCopy";
    QTest::newRow("Ctrl+X") << QKeySequence(Qt::CTRL | Qt::Key_X) << "mnuCut";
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
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    m_window->lstFiles->setFocus();
    QGuiApplication::clipboard()->setText(entry("c.wav"));
    auto *action = m_window->findChild<QAction *>(command);
    QSignalSpy triggered(action, &QAction::triggered);
    QTest::keySequence(m_window->lstFiles, keys);
    QCOMPARE(triggered.size(), 1);
}

QTEST_MAIN(TestEditing)
#include "test_editing.moc"
