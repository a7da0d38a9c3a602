// The playlist and its view: the user's selections on the list ask for the row to be played
// (PlaylistModel::selected), the program's changes of the model only move the highlight, and
// what is highlighted is always the model's selected row, which the user cannot clear.
#include "playlist/playlistmodel.h"
#include "playlist/playlistview.h"
#include "support/testsupport.h"

#include <QtTest>

namespace {

// Drives a real model and view, either through the model's own calls or through synthesized key
// and mouse events, and compares the model's current row, the rows the view highlights and the
// signals caught by QSignalSpy. Every test starts from a fresh pair holding the thirty entries
// "row 0" to "row 29". Signal spies are attached after a test's setup calls, so they count only
// what the action under test raises. Tests with a `_data` partner run once per table row, and the
// expected result comes from that row.
QStringList rows(int n)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << QStringLiteral("row %1").arg(i);
    return out;
}

// Reads the first argument of each recorded emission, in order and without merging repeats, so a
// row asked for twice shows up twice, as in {5, 5}.
QList<int> selectedRows(const QSignalSpy &spy)
{
    QList<int> out;
    for (const QList<QVariant> &args : spy)
        out << args.first().toInt();
    return out;
}

} // namespace

class TestPlaylistView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { m_env = std::make_unique<TestEnvironment>(); }
    void init();
    void cleanup();

    void programChangesRaiseNothing();
    void insertAndRemoveKeepTheSelectionOnItsEntry_data();
    void insertAndRemoveKeepTheSelectionOnItsEntry();
    void programSelectionAsksToPlayEvenTheSelectedRow();
    void keysThatMoveTheSelectionSelect_data();
    void keysThatMoveTheSelectionSelect();
    void pressingARowSelectsEvenWhenSelected();
    void rightButtonSelectsThenReportsTheRelease();
    void theUserCannotClearTheHighlight_data();
    void theUserCannotClearTheHighlight();
    void middleButtonLeavesTheSelection();
    void draggingAcrossRowsSelectsPerRow();

private:
    // The point is in viewport coordinates, so mouse events that use it must be sent to the view's
    // viewport and not to the view itself.
    QPoint rowCentre(int row) const
    {
        return m_view->visualRect(m_model->index(row, 0)).center();
    }
    // The one row the view shows highlighted: -1 for none, below -1 for several.
    int highlighted() const
    {
        const QModelIndexList selected = m_view->selectionModel()->selectedRows();
        // With nothing selected this gives -1 - 0 = -1, the same value as the model's "no row", so
        // the two can be compared directly. Two selected rows give -3, which can never match a row
        // or "none".
        return selected.size() == 1 ? selected.first().row() : -1 - int(selected.size());
    }

    // Declared before the model and the view, so it is destroyed after them. It is created once
    // and shared by all the tests.
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<PlaylistModel> m_model;
    std::unique_ptr<PlaylistView> m_view;
};

void TestPlaylistView::init()
{
    m_model = std::make_unique<PlaylistModel>();
    m_view = std::make_unique<PlaylistView>(m_model.get());
    m_view->resize(300, 200);
    m_model->setEntries(rows(30));
    m_view->show();
    // The row rectangles and the mouse events need a window that is really laid out and shown. A
    // failure here keeps the test function from running.
    QVERIFY(QTest::qWaitForWindowExposed(m_view.get()));
}

void TestPlaylistView::cleanup()
{
    // The view was built on a plain pointer to the model, so it goes first.
    m_view.reset();
    m_model.reset();
}

void TestPlaylistView::programChangesRaiseNothing()
{
    // This spy stays attached through the whole test. The zero checked at the end therefore covers
    // each insert, removal, replacement and clear in between.
    QSignalSpy selected(m_model.get(), &PlaylistModel::selected);
    m_model->setCurrentRow(3);
    QCOMPARE(m_model->currentRow(), 3);
    QCOMPARE(highlighted(), 3);

    m_model->insertEntries(0, {"first"});
    QCOMPARE(m_model->currentRow(), 4); // the selection stays on its row's text
    QCOMPARE(m_model->entry(4), QString("row 3"));
    QCOMPARE(highlighted(), 4);
    // An index past the end appends: the entry becomes the last one, not row 1000.
    m_model->insertEntries(1000, {"past the end"});
    QCOMPARE(m_model->entry(m_model->count() - 1), QString("past the end"));
    m_model->addEntry("last");
    m_model->addEntries({"x", "y"});
    // 30 at the start, then 1 + 1 for the two inserts, 1 for "last" and 2 for "x" and "y".
    QCOMPARE(m_model->count(), 35);
    QCOMPARE(m_model->rowCount(), 35);
    QCOMPARE(m_model->data(m_model->index(34, 0)).toString(), QString("y"));
    // Takes out "first" again, which moves the selected entry back from row 4 to row 3.
    m_model->removeEntry(0);
    QCOMPARE(m_model->entry(0), QString("row 0"));
    // Reading just outside the list, on either side, gives an empty string.
    QCOMPARE(m_model->entry(-1), QString());
    QCOMPARE(m_model->entry(m_model->count()), QString());
    QCOMPARE(highlighted(), 3);

    m_model->setCurrentRow(-1);
    QCOMPARE(m_model->currentRow(), -1);
    QVERIFY(!m_view->selectionModel()->hasSelection());

    m_model->setCurrentRow(2);
    // Replacing the list drops the selection; it is not carried over to an entry of the new list.
    m_model->setEntries({"a", "b"});
    QCOMPARE(m_model->entries(), (QStringList{"a", "b"}));
    QCOMPARE(m_model->currentRow(), -1);
    QVERIFY(!m_view->selectionModel()->hasSelection());
    // Selects a row again so that clear() has a selection to drop.
    m_model->setCurrentRow(1);
    QCOMPARE(highlighted(), 1);
    m_model->clear();
    QCOMPARE(m_model->count(), 0);
    QCOMPARE(m_model->currentRow(), -1);
    QVERIFY(!m_view->selectionModel()->hasSelection());
    QCOMPARE(selected.size(), 0);
}

void TestPlaylistView::insertAndRemoveKeepTheSelectionOnItsEntry_data()
{
    // Row 3 ("row 3") is selected; two entries are inserted, or one removed, at `at`.
    QTest::addColumn<bool>("insert");
    QTest::addColumn<int>("at");
    QTest::addColumn<int>("current");
    QTest::newRow("insert before") << true << 0 << 5;
    // Inserting at the selected row puts the new entries before it, so the selection moves down by
    // both: 3 + 2 = 5.
    QTest::newRow("insert at the selected row") << true << 3 << 5;
    QTest::newRow("insert after") << true << 4 << 3;
    QTest::newRow("insert past the end") << true << 1000 << 3;
    QTest::newRow("remove before") << false << 0 << 2;
    QTest::newRow("remove after") << false << 4 << 3;
    // The selection does not pass to the neighbour that moves up into row 3.
    QTest::newRow("remove the selected row: nothing selected") << false << 3 << -1;
    // The rows run from 0 to 29, so 30 is the first one that does not exist, and nothing may
    // change.
    QTest::newRow("remove a row that is not there") << false << 30 << 3;
}

void TestPlaylistView::insertAndRemoveKeepTheSelectionOnItsEntry()
{
    QFETCH(bool, insert);
    QFETCH(int, at);
    QFETCH(int, current);
    m_model->setCurrentRow(3);
    // Selection and flag are set before the spies are attached. Clearing the flag lets the last
    // check show that inserting and removing leave it alone.
    m_model->setModified(false);
    QSignalSpy selected(m_model.get(), &PlaylistModel::selected);
    QSignalSpy moved(m_model.get(), &PlaylistModel::currentRowChanged);

    if (insert)
        m_model->insertEntries(at, {"new 1", "new 2"});
    else
        m_model->removeEntry(at);

    QCOMPARE(m_model->currentRow(), current);
    if (current != -1)
        QCOMPARE(m_model->entry(current), QString("row 3"));
    QCOMPARE(highlighted(), current);
    // The signal follows the row number, not the entry: it comes once when the number changes,
    // including to -1, and not at all when the selection stays at 3.
    QCOMPARE(moved.size(), current == 3 ? 0 : 1);
    if (!moved.isEmpty())
        QCOMPARE(moved.first().first().toInt(), current);
    QCOMPARE(selected.size(), 0);
    QVERIFY(!m_model->isModified()); // the commands that insert or remove say what changed
}

void TestPlaylistView::programSelectionAsksToPlayEvenTheSelectedRow()
{
    QSignalSpy selected(m_model.get(), &PlaylistModel::selected);
    m_model->select(5);
    // The row does not change the second time, yet the request to play must be repeated. This is
    // what sets select() apart from setCurrentRow().
    m_model->select(5);
    QCOMPARE(selectedRows(selected), (QList<int>{5, 5}));
    QCOMPARE(highlighted(), 5);

    // A row that is not there clears the selection and asks for nothing.
    m_model->select(30);
    QCOMPARE(m_model->currentRow(), -1);
    QVERIFY(!m_view->selectionModel()->hasSelection());
    // Gives select(-1) something to clear. This valid call adds the 2 to the list below, while 30
    // and -1 add nothing.
    m_model->select(2);
    m_model->select(-1);
    QCOMPARE(m_model->currentRow(), -1);
    QVERIFY(!m_view->selectionModel()->hasSelection());
    QCOMPARE(selectedRows(selected), (QList<int>{5, 5, 2}));
}

void TestPlaylistView::keysThatMoveTheSelectionSelect_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("key");
    // False for keys pressed at either end of the list, where the row stays put and no request to
    // play may follow.
    QTest::addColumn<bool>("moves");
    QTest::newRow("Down") << 3 << int(Qt::Key_Down) << true;
    QTest::newRow("Up") << 3 << int(Qt::Key_Up) << true;
    QTest::newRow("Up on the first row") << 0 << int(Qt::Key_Up) << false;
    QTest::newRow("Down on the last row") << 29 << int(Qt::Key_Down) << false;
    QTest::newRow("Home") << 3 << int(Qt::Key_Home) << true;
    QTest::newRow("End") << 3 << int(Qt::Key_End) << true;
    QTest::newRow("PageDown") << 3 << int(Qt::Key_PageDown) << true;
    QTest::newRow("PageUp") << 20 << int(Qt::Key_PageUp) << true;
}

void TestPlaylistView::keysThatMoveTheSelectionSelect()
{
    QFETCH(int, from);
    QFETCH(int, key);
    QFETCH(bool, moves);
    m_model->setCurrentRow(from);
    QSignalSpy selected(m_model.get(), &PlaylistModel::selected);

    QTest::keyClick(m_view.get(), Qt::Key(key));

    // Only whether the row moved is checked, not where it landed, because the length of a page
    // step depends on the height of the rows.
    QCOMPARE(m_model->currentRow() != from, moves);
    // One key press makes one request, naming the row it landed on, with none for rows passed on
    // the way.
    QCOMPARE(selectedRows(selected),
             moves ? QList<int>{m_model->currentRow()} : QList<int>{});
    QCOMPARE(highlighted(), m_model->currentRow());
}

void TestPlaylistView::pressingARowSelectsEvenWhenSelected()
{
    QSignalSpy selected(m_model.get(), &PlaylistModel::selected);
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, rowCentre(2));
    QCOMPARE(m_model->currentRow(), 2);
    QCOMPARE(selectedRows(selected), QList<int>{2});
    // The row is already selected, so the selection itself does not change. The second request has
    // to come from the click.
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, rowCentre(2));
    QCOMPARE(m_model->currentRow(), 2);
    QCOMPARE(selectedRows(selected), (QList<int>{2, 2}));
    QCOMPARE(highlighted(), 2);
}

void TestPlaylistView::rightButtonSelectsThenReportsTheRelease()
{
    m_model->setCurrentRow(0);
    QSignalSpy selected(m_model.get(), &PlaylistModel::selected);
    QSignalSpy released(m_view.get(), &PlaylistView::rightButtonReleased);

    // Press and release are sent separately to show the order: the row is selected on the press,
    // before the release is reported.
    QTest::mousePress(m_view->viewport(), Qt::RightButton, {}, rowCentre(4));
    QCOMPARE(m_model->currentRow(), 4);
    QCOMPARE(highlighted(), 4);
    QCOMPARE(selectedRows(selected), QList<int>{4});
    QCOMPARE(released.size(), 0);

    QTest::mouseRelease(m_view->viewport(), Qt::RightButton, {}, rowCentre(4));
    QCOMPARE(released.size(), 1);
    // The signal carries a global screen position, so the viewport point is mapped before
    // comparing.
    QCOMPARE(released.first().first().toPoint(), m_view->viewport()->mapToGlobal(rowCentre(4)));
    QCOMPARE(selected.size(), 1);
}

void TestPlaylistView::theUserCannotClearTheHighlight_data()
{
    // Row 1 of two is selected. `selects`: the action is a click on that row, which plays it
    // again as every click on a row does.
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("selects");
    QTest::newRow("left click beside the rows") << "left beside" << false;
    QTest::newRow("right click beside the rows") << "right beside" << false;
    QTest::newRow("Ctrl+click on the selected row") << "ctrl-click" << true;
    QTest::newRow("Ctrl+Space") << "ctrl-space" << false;
    QTest::newRow("Space") << "space" << false;
}

void TestPlaylistView::theUserCannotClearTheHighlight()
{
    // A cleared highlight would leave the commands acting on a row the user no longer sees
    // selected.
    QFETCH(QString, action);
    QFETCH(bool, selects);
    // Two entries leave empty space below them for the clicks beside the rows.
    m_model->setEntries(rows(2));
    m_model->setCurrentRow(1);
    m_view->setFocus();
    QSignalSpy selected(m_model.get(), &PlaylistModel::selected);
    QSignalSpy moved(m_model.get(), &PlaylistModel::currentRowChanged);
    const QPoint beside(10, m_view->viewport()->height() - 5);
    // Makes sure the point really misses the rows; otherwise the clicks would test something else.
    QVERIFY(!m_view->indexAt(beside).isValid());
    QWidget *viewport = m_view->viewport();

    if (action == "left beside") {
        QTest::mouseClick(viewport, Qt::LeftButton, {}, beside);
    } else if (action == "right beside") {
        QTest::mousePress(viewport, Qt::RightButton, {}, beside);
        QTest::mouseRelease(viewport, Qt::RightButton, {}, beside);
    } else if (action == "ctrl-click") {
        // Ctrl with a click normally toggles a row in Qt's item views, which would deselect this
        // one.
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier, rowCentre(1));
    } else {
        // Takes both remaining actions, "ctrl-space" and "space", which differ only in the
        // modifier.
        QTest::keyClick(m_view.get(), Qt::Key_Space,
                        action == "ctrl-space" ? Qt::ControlModifier : Qt::NoModifier);
    }

    QCOMPARE(m_model->currentRow(), 1);
    QCOMPARE(highlighted(), 1);
    // Also rules out a selection that is cleared and then put back, which the final row alone
    // would not show.
    QCOMPARE(moved.size(), 0);
    QCOMPARE(selectedRows(selected), selects ? QList<int>{1} : QList<int>{});
}

void TestPlaylistView::middleButtonLeavesTheSelection()
{
    // A selection the program is not told about would put its cursor out of step with the song.
    m_model->setCurrentRow(0);
    QSignalSpy selected(m_model.get(), &PlaylistModel::selected);
    QTest::mouseClick(m_view->viewport(), Qt::MiddleButton, {}, rowCentre(3));
    QCOMPARE(m_model->currentRow(), 0);
    QCOMPARE(highlighted(), 0);
    QCOMPARE(selected.size(), 0);
}

void TestPlaylistView::draggingAcrossRowsSelectsPerRow()
{
    QSignalSpy selected(m_model.get(), &PlaylistModel::selected);
    QWidget *viewport = m_view->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, rowCentre(1));
    // The press already selects row 1, before any movement.
    QCOMPARE(selected.size(), 1);
    // QTest::mouseMove sends no button state: the move is built by hand.
    for (int row : {2, 3, 3}) {
        // A move changes no button, hence NoButton, while the held left button is what makes it a
        // drag.
        QMouseEvent move(QEvent::MouseMove, rowCentre(row), viewport->mapToGlobal(rowCentre(row)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
    }
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, rowCentre(3));
    QCOMPARE(m_model->currentRow(), 3);
    QCOMPARE(highlighted(), 3);
    // The second move over row 3 adds nothing, unlike a new click on a selected row, and neither
    // does the release.
    QCOMPARE(selectedRows(selected), (QList<int>{1, 2, 3})); // each row once
}

QTEST_MAIN(TestPlaylistView)
#include "test_playlistview.moc"
