#include "playlist/playlistview.h"

#include "playlist/droppedfiles.h"
#include "playlist/playlistmodel.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

PlaylistView::PlaylistView(PlaylistModel *model, QWidget *parent)
    : QListView(parent), m_model(model)
{
    setModel(model);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true); // keeps a list of 100,000 entries fast to lay out
    // Laid out all at once, a million rows would hold up the window for some 60 ms after every
    // reset (Open List, Sort, the resume file); in batches the rows are laid out over a few turns
    // of the event loop, a millisecond or two each, and the first batch is shown at once.
    setLayoutMode(QListView::Batched);
    setBatchSize(kRowsPerBatch);
    connect(model, &PlaylistModel::currentRowChanged, this, &PlaylistView::showCurrentRow);
    // A reset (a whole new list) clears the view's selection; the model's row is shown again.
    connect(model, &QAbstractItemModel::modelReset, this,
            [this] { showCurrentRow(m_model->currentRow()); });
    connect(model, &PlaylistModel::selected, this, &PlaylistView::followRow);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DropOnly);
}

int PlaylistView::shownRow() const
{
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void PlaylistView::showCurrentRow(int row)
{
    m_showing = true;
    const QModelIndex index = m_model->index(row, 0);
    if (index.isValid())
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    else
        selectionModel()->clear();
    // A row that is not laid out yet cannot be scrolled to: it is, once it is.
    m_scrollPending = index.isValid() && !visualRect(index).isValid();
    m_showing = false;
}

void PlaylistView::timerEvent(QTimerEvent *event)
{
    QListView::timerEvent(event); // the next batch of rows is laid out here
    if (!m_scrollPending)
        return;
    const QModelIndex current = m_model->index(m_model->currentRow(), 0);
    if (!current.isValid()) {
        m_scrollPending = false;
    } else if (visualRect(current).isValid()) {
        m_scrollPending = false;
        scrollTo(current);
    }
}

void PlaylistView::userSelected(int row)
{
    if (row < 0)
        return;
    m_model->select(row);
}

void PlaylistView::followRow(int row)
{
    const QModelIndex top = indexAt(QPoint(1, 1));
    if (!top.isValid() || row - top.row() <= 8)
        return;
    const QModelIndex next = m_model->index(top.row() + 1, 0);
    if (next.isValid())
        scrollTo(next, QAbstractItemView::PositionAtTop);
}

QItemSelectionModel::SelectionFlags PlaylistView::selectionCommand(const QModelIndex &index,
                                                                   const QEvent *event) const
{
    // A click beside the rows, Ctrl+click on the selected row or Ctrl+Space would clear the
    // highlight while the model (and so every command) still acts on that row.
    if (!index.isValid())
        return QItemSelectionModel::NoUpdate;
    QItemSelectionModel::SelectionFlags flags = QListView::selectionCommand(index, event);
    if (flags & (QItemSelectionModel::Deselect | QItemSelectionModel::Toggle))
        return QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
    return flags;
}

void PlaylistView::mousePressEvent(QMouseEvent *event)
{
    // Other buttons would move the highlight without the model knowing.
    if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton) {
        event->accept();
        return;
    }
    const QModelIndex under = indexAt(event->position().toPoint());
    if (!under.isValid()) {
        event->accept(); // beside the rows: nothing to select, and the highlight stays
        return;
    }
    QListView::mousePressEvent(event);
    // Either button selects the row under the pointer, as a left click does.
    userSelected(under.row());
}

void PlaylistView::mouseMoveEvent(QMouseEvent *event)
{
    const int before = shownRow();
    QListView::mouseMoveEvent(event);
    const int now = shownRow();
    if (now != before && now >= 0)
        userSelected(now);
}

void PlaylistView::mouseReleaseEvent(QMouseEvent *event)
{
    QListView::mouseReleaseEvent(event);
    if (event->button() == Qt::RightButton)
        emit rightButtonReleased(event->globalPosition().toPoint());
}

void PlaylistView::keyPressEvent(QKeyEvent *event)
{
    const int before = shownRow();
    QListView::keyPressEvent(event);
    const int now = shownRow();
    if (now != before && now >= 0)
        userSelected(now);
    else if (now != m_model->currentRow())
        showCurrentRow(m_model->currentRow()); // a key that would only clear the highlight
}

// The popup is shown on the right button's release (rightButtonReleased), not here.
void PlaylistView::contextMenuEvent(QContextMenuEvent *event) { event->accept(); }

int PlaylistView::dropRowAt(const QPoint &pos) const
{
    const QModelIndex under = indexAt(pos);
    if (!under.isValid())
        return m_model->count();
    return pos.y() > visualRect(under).center().y() ? under.row() + 1 : under.row();
}

bool PlaylistView::acceptAsCopy(QDropEvent *event)
{
    if (event->possibleActions() & Qt::CopyAction)
        event->setDropAction(Qt::CopyAction);
    else if (event->possibleActions() & Qt::LinkAction)
        event->setDropAction(Qt::LinkAction);
    else
        return false;
    event->accept();
    return true;
}

void PlaylistView::dragEnterEvent(QDragEnterEvent *event)
{
    // Read once per drag: a plain text is checked name by name against the disk.
    m_dragHoldsFiles = !DroppedPaths(event->mimeData()).isEmpty();
    m_dropRow = -1;
    if (!m_dragHoldsFiles || !acceptAsCopy(event)) {
        event->ignore();
        return;
    }
    // Dragging, so that the list scrolls when the pointer nears its top or bottom edge.
    setState(DraggingState);
}

void PlaylistView::dragMoveEvent(QDragMoveEvent *event)
{
    // The base class scrolls near the edges; it takes no drop itself (the model offers none).
    QListView::dragMoveEvent(event);
    if (!m_dragHoldsFiles || !acceptAsCopy(event)) {
        event->ignore();
        return;
    }
    const int row = dropRowAt(event->position().toPoint());
    if (row != m_dropRow) {
        m_dropRow = row;
        viewport()->update();
    }
}

void PlaylistView::dragLeaveEvent(QDragLeaveEvent *event)
{
    endDrag();
    event->accept();
}

void PlaylistView::dropEvent(QDropEvent *event)
{
    endDrag();
    const QStringList paths = DroppedPaths(event->mimeData());
    if (paths.isEmpty() || !acceptAsCopy(event)) {
        event->ignore();
        return;
    }
    emit pathsDropped(paths, dropRowAt(event->position().toPoint()));
}

void PlaylistView::endDrag()
{
    stopAutoScroll();
    setState(NoState);
    m_dragHoldsFiles = false;
    m_dropRow = -1;
    viewport()->update();
}

void PlaylistView::paintEvent(QPaintEvent *event)
{
    QListView::paintEvent(event);
    if (m_dropRow < 0)
        return;
    // A line where the dropped files would go: above that row, or below the last one.
    int y = 0;
    if (m_dropRow < m_model->count())
        y = visualRect(m_model->index(m_dropRow, 0)).top();
    else if (m_model->count() > 0)
        y = visualRect(m_model->index(m_model->count() - 1, 0)).bottom() + 1;
    QPainter painter(viewport());
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.drawLine(0, y, viewport()->width(), y);
}
