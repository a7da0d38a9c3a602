#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QStringList>

// The texts a list box shows, one per row. Held as one string list, with no object per row, so
// that a list of 100,000 entries is filled, replaced or emptied in a few milliseconds.
class TextListModel : public QAbstractListModel
{
public:
    explicit TextListModel(QObject *parent = nullptr) : QAbstractListModel(parent) {}

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    const QStringList &items() const { return m_items; }
    // Every row replaced at once: one reset rather than a change per row.
    void setItems(const QStringList &items);
    void insertItems(int row, const QStringList &items);
    void removeItem(int row);

private:
    QStringList m_items;
};

// A list box that tells apart the user's selections from the program's: Click is raised when the
// user picks a row with the mouse (also the row already selected) or moves the selection with the
// keyboard. Changes made by the program raise nothing; it runs its own reaction.
// One row selected at most; every row is as tall as the others.
class ListBox : public QListView
{
    Q_OBJECT
public:
    explicit ListBox(QWidget *parent = nullptr);

    int count() const { return m_model->rowCount(); }
    // The text of `row`; empty for a row that is not there.
    QString text(int row) const;
    const QStringList &items() const { return m_model->items(); }
    void setItems(const QStringList &items) { m_model->setItems(items); }
    void addItem(const QString &text);
    void addItems(const QStringList &texts);
    // Before `row`; a row past the end appends.
    void insertItem(int row, const QString &text);
    void removeItem(int row);
    void clear() { m_model->setItems({}); }

    // The selected row, -1 when none is.
    int currentRow() const;
    // Selects `row`; -1 (or a row that is not there) leaves nothing selected.
    void setCurrentRow(int row);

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

private:
    TextListModel *m_model;
};
