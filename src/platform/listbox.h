#pragma once

#include <QListWidget>

// A list box that tells apart the user's selections from the program's: Click is raised when the
// user picks a row with the mouse (also the row already selected) or moves the selection with the
// keyboard. Changes made by the program raise nothing; it runs its own reaction.
class ListBox : public QListWidget
{
    Q_OBJECT
public:
    explicit ListBox(QWidget *parent = nullptr);

signals:
    void Click();
    // The right button was released over the list, at `globalPos`.
    void RightButtonReleased(const QPoint &globalPos);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
};
