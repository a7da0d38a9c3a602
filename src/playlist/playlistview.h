#pragma once

#include <QListView>

class PlaylistModel;

// lstFiles: shows the playlist and its selected row. The user's own selections (a click on a
// row with either button, also on the row already selected, or a move with the keyboard) go to
// PlaylistModel::select(), which plays them; the program's changes of the model only move the
// highlight. The highlight can never be cleared by the user, so that the row the commands act on
// is always the row shown selected. Every row is as tall as the others.
class PlaylistView : public QListView
{
    Q_OBJECT
public:
    explicit PlaylistView(PlaylistModel *model, QWidget *parent = nullptr);

    PlaylistModel *playlist() const { return m_model; }
    // Keeps `row` at most eight rows below the topmost visible row.
    void followRow(int row);

signals:
    // The right button was released over the list, at `globalPos`.
    void rightButtonReleased(const QPoint &globalPos);

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event) const override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void showCurrentRow(int row);
    // The user moved the highlight to `row`: the model selects it (and so plays it).
    void userSelected(int row);
    int shownRow() const;

    PlaylistModel *m_model;
    bool m_showing = false;
};
