// The playlist's list box: the user's selections raise Click, the program's changes raise
// nothing, and the rows are what the program put there.
#include "platform/listbox.h"
#include "support/testsupport.h"

#include <QtTest>

namespace {

// The rows read "row 0" to "row n-1", so a row's text gives the index it started at and a test can
// tell that it has moved.
QStringList rows(int n)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << QStringLiteral("row %1").arg(i);
    return out;
}

} // namespace

// QtTest runs init() before and cleanup() after each test function and each data row, so no test
// sees another's list. A test that has to select a row first makes its spy afterwards, which
// leaves the count to the input alone.
class TestListBox : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { m_env = std::make_unique<TestEnvironment>(); }
    void init();
    void cleanup() { m_list.reset(); }

    void programChangesRaiseNothing();
    void keysThatMoveTheSelectionClick_data();
    void keysThatMoveTheSelectionClick();
    void pressingARowClicksEvenWhenSelected();
    void rightButtonSelectsThenReportsTheRelease();
    void pressBelowTheRowsDoesNothing();
    void middleButtonLeavesTheSelection();
    void draggingAcrossRowsClicksPerRow();

private:
    // The point is in viewport coordinates, so the mouse events that use it go to the viewport and
    // not to the list box itself.
    QPoint rowCentre(int row) const
    {
        return m_list->visualRect(m_list->model()->index(row, 0)).center();
    }

    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<ListBox> m_list;
};

void TestListBox::init()
{
    m_list = std::make_unique<ListBox>();
    // The mouse tests press rows as far down as row 4, so the height must keep that row in view.
    m_list->resize(300, 200);
    m_list->setItems(rows(30));
    m_list->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_list.get()));
}

void TestListBox::programChangesRaiseNothing()
{
    QSignalSpy clicks(m_list.get(), &ListBox::Click);
    m_list->setCurrentRow(3);
    QCOMPARE(m_list->currentRow(), 3);
    QVERIFY(m_list->selectionModel()->isRowSelected(3, QModelIndex()));

    m_list->insertItem(0, "first");
    QCOMPARE(m_list->currentRow(), 4); // the selection stays on its row's text
    QCOMPARE(m_list->text(4), QString("row 3"));
    // Index 1000 is far beyond the 31 rows held here; the row goes in at the end and is not
    // refused.
    m_list->insertItem(1000, "past the end");
    QCOMPARE(m_list->text(m_list->count() - 1), QString("past the end"));
    m_list->addItem("last");
    m_list->addItems({"x", "y"});
    // 30 rows, then "first", "past the end", "last", "x" and "y" make 35.
    QCOMPARE(m_list->count(), 35);
    m_list->removeItem(0);
    QCOMPARE(m_list->text(0), QString("row 0"));
    // The index before the first row and the one after the last both give an empty text.
    QCOMPARE(m_list->text(-1), QString());
    QCOMPARE(m_list->text(m_list->count()), QString());

    // -1 must take away the highlight as well as the current row.
    m_list->setCurrentRow(-1);
    QCOMPARE(m_list->currentRow(), -1);
    QVERIFY(!m_list->selectionModel()->hasSelection());

    m_list->setCurrentRow(2);
    m_list->setItems({"a", "b"});
    QCOMPARE(m_list->items(), (QStringList{"a", "b"}));
    QCOMPARE(m_list->currentRow(), -1);
    m_list->clear();
    QCOMPARE(m_list->count(), 0);
    // The spy has listened since the top, so this one count covers every change above.
    QCOMPARE(clicks.size(), 0);
}

// Rows 0 and 29 are the two ends of the 30 rows that init() puts in. The page keys are only asked
// to move somewhere, since how far they go depends on the row height.
void TestListBox::keysThatMoveTheSelectionClick_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("key");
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

void TestListBox::keysThatMoveTheSelectionClick()
{
    QFETCH(int, from);
    QFETCH(int, key);
    QFETCH(bool, moves);
    m_list->setCurrentRow(from);
    QSignalSpy clicks(m_list.get(), &ListBox::Click);

    QTest::keyClick(m_list.get(), Qt::Key(key));

    QCOMPARE(m_list->currentRow() != from, moves);
    // One key press makes one Click however many rows it passes: End goes from row 3 to row 29 and
    // still counts once.
    QCOMPARE(clicks.size(), moves ? 1 : 0);
    QVERIFY(m_list->selectionModel()->isRowSelected(m_list->currentRow(), QModelIndex()));
}

void TestListBox::pressingARowClicksEvenWhenSelected()
{
    QSignalSpy clicks(m_list.get(), &ListBox::Click);
    QTest::mouseClick(m_list->viewport(), Qt::LeftButton, {}, rowCentre(2));
    QCOMPARE(m_list->currentRow(), 2);
    QCOMPARE(clicks.size(), 1);
    // The current row does not change this time, so a Click tied to selection changes alone would
    // leave the count at 1.
    QTest::mouseClick(m_list->viewport(), Qt::LeftButton, {}, rowCentre(2));
    QCOMPARE(m_list->currentRow(), 2);
    QCOMPARE(clicks.size(), 2);
}

void TestListBox::rightButtonSelectsThenReportsTheRelease()
{
    // Row 0 is current first, so the press on row 4 is a real change of selection.
    m_list->setCurrentRow(0);
    QSignalSpy clicks(m_list.get(), &ListBox::Click);
    QSignalSpy released(m_list.get(), &ListBox::RightButtonReleased);

    QTest::mousePress(m_list->viewport(), Qt::RightButton, {}, rowCentre(4));
    QCOMPARE(m_list->currentRow(), 4);
    QCOMPARE(clicks.size(), 1);
    QCOMPARE(released.size(), 0);

    QTest::mouseRelease(m_list->viewport(), Qt::RightButton, {}, rowCentre(4));
    QCOMPARE(released.size(), 1);
    // The signal carries the screen position, not the viewport's.
    QCOMPARE(released.first().first().toPoint(), m_list->viewport()->mapToGlobal(rowCentre(4)));
    QCOMPARE(clicks.size(), 1);
}

void TestListBox::pressBelowTheRowsDoesNothing()
{
    m_list->setItems(rows(2));
    m_list->setCurrentRow(1);
    QSignalSpy clicks(m_list.get(), &ListBox::Click);
    const QPoint below(10, m_list->viewport()->height() - 5);
    // This holds only while the two rows end above the point; otherwise the presses below would
    // land on a row.
    QVERIFY(!m_list->indexAt(below).isValid());

    QTest::mouseClick(m_list->viewport(), Qt::LeftButton, {}, below);
    QTest::mousePress(m_list->viewport(), Qt::RightButton, {}, below);
    QTest::mouseRelease(m_list->viewport(), Qt::RightButton, {}, below);

    QCOMPARE(clicks.size(), 0);
}

void TestListBox::middleButtonLeavesTheSelection()
{
    // A selection the program is not told about would put its cursor out of step with the song.
    m_list->setCurrentRow(0);
    QSignalSpy clicks(m_list.get(), &ListBox::Click);
    // The press is on row 3 while row 0 is current, so a selection by this button would show.
    QTest::mouseClick(m_list->viewport(), Qt::MiddleButton, {}, rowCentre(3));
    QCOMPARE(m_list->currentRow(), 0);
    QCOMPARE(clicks.size(), 0);
}

void TestListBox::draggingAcrossRowsClicksPerRow()
{
    QSignalSpy clicks(m_list.get(), &ListBox::Click);
    QWidget *viewport = m_list->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, rowCentre(1));
    QCOMPARE(clicks.size(), 1);
    // QTest::mouseMove sends no button state: the move is built by hand.
    for (int row : {2, 3, 3}) {
        // A move has no button of its own, so the held left button goes in the second button
        // argument. The repeated row 3 is a move within one row, which must add no Click.
        QMouseEvent move(QEvent::MouseMove, rowCentre(row), viewport->mapToGlobal(rowCentre(row)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
    }
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, rowCentre(3));
    QCOMPARE(m_list->currentRow(), 3);
    QCOMPARE(clicks.size(), 3); // rows 1, 2 and 3, each once
}

// The .moc file is included below because the Q_OBJECT class is defined in this source file and
// not in a header.
QTEST_MAIN(TestListBox)
#include "test_listbox.moc"
