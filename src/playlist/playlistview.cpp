#include "playlist/playlistview.h"

#include "playlist/playlistmodel.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>

PlaylistView::PlaylistView(PlaylistModel *model, QWidget *parent)
    : QListView(parent), m_model(model)
{
    setModel(model);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true); // keeps a list of 100,000 entries fast to lay out
    connect(model, &PlaylistModel::currentRowChanged, this, &PlaylistView::showCurrentRow);
    // A reset (a whole new list) clears the view's selection; the model's row is shown again.
    connect(model, &QAbstractItemModel::modelReset, this,
            [this] { showCurrentRow(m_model->currentRow()); });
    connect(model, &PlaylistModel::selected, this, &PlaylistView::followRow);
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
    m_showing = false;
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
