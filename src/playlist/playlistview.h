#pragma once

#include <QListView>

class PlaylistModel;

// lstFiles: shows the playlist and its selected row. The user's own selections (a click on a
// row with either button, also on the row already selected, or a move with the keyboard) go to
// PlaylistModel::select(), which plays them; the program's changes of the model only move the
// highlight. The highlight can never be cleared by the user, so that the row the commands act on
// is always the row shown selected. Every row is as tall as the others. Files and folders dropped
// on the list (from a file manager) are offered with pathsDropped(); the list itself never starts
// a drag.
class PlaylistView : public QListView
{
    Q_OBJECT
public:
    explicit PlaylistView(PlaylistModel *model, QWidget *parent = nullptr);

    PlaylistModel *playlist() const { return m_model; }
    // Keeps `row` at most eight rows below the topmost visible row.
    void followRow(int row);
    // The row that files dropped at `pos` (viewport coordinates) go before: the row under the
    // pointer, or the one after it when the pointer is on its lower half; below the last row,
    // the number of rows (they are appended).
    int dropRowAt(const QPoint &pos) const;

signals:
    // The right button was released over the list, at `globalPos`.
    void rightButtonReleased(const QPoint &globalPos);
    // Files and folders (absolute paths, folders not scanned) were dropped before `row`.
    void pathsDropped(const QStringList &paths, int row);

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event) const override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    void showCurrentRow(int row);
    // The user moved the highlight to `row`: the model selects it (and so plays it).
    void userSelected(int row);
    int shownRow() const;
    // Takes the drop as a copy (or a link): never as a move, which would make the file manager
    // delete the files. False when neither is offered.
    static bool acceptAsCopy(QDropEvent *event);
    void endDrag();

    // Rows laid out in one turn of the event loop (a millisecond or two).
    static constexpr int kRowsPerBatch = 50000;

    PlaylistModel *m_model;
    bool m_showing = false;
    // The selected row was not laid out yet when it was shown: scrolled to once it is.
    bool m_scrollPending = false;
    // While files are dragged over the list: whether it takes them, and the row they would
    // go before (-1: none shown).
    bool m_dragHoldsFiles = false;
    int m_dropRow = -1;
};
