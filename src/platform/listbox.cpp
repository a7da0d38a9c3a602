#include "platform/listbox.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QThreadPool>
#include <algorithm>
#include <utility>

int TextListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant TextListModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_items.size())
        return {};
    return m_items.at(index.row());
}

void TextListModel::setItems(const QStringList &items)
{
    beginResetModel();
    QStringList old = std::exchange(m_items, items);
    endResetModel();
    // Freeing 100,000 texts that nothing else holds takes some 25 ms: a worker does it, so that
    // Open List or New over a long list does not hold up the window for it. The texts are
    // reference counted, so one still shared with the program is merely let go.
    constexpr qsizetype kFreedAside = 10000;
    if (old.size() >= kFreedAside)
        QThreadPool::globalInstance()->start([old = std::move(old)]() mutable { old = {}; });
}

void TextListModel::insertItems(int row, const QStringList &items)
{
    if (items.isEmpty())
        return;
    row = std::clamp(row, 0, int(m_items.size()));
    beginInsertRows(QModelIndex(), row, row + int(items.size()) - 1);
    if (row == m_items.size())
        m_items.append(items);
    else
        for (qsizetype i = 0; i < items.size(); ++i)
            m_items.insert(row + i, items.at(i));
    endInsertRows();
}

void TextListModel::removeItem(int row)
{
    if (row < 0 || row >= m_items.size())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    m_items.removeAt(row);
    endRemoveRows();
}

ListBox::ListBox(QWidget *parent) : QListView(parent), m_model(new TextListModel(this))
{
    setModel(m_model);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true); // keeps a list of 100,000 entries fast to lay out
}

QString ListBox::text(int row) const
{
    const QStringList &all = m_model->items();
    return row >= 0 && row < all.size() ? all.at(row) : QString();
}

void ListBox::addItem(const QString &text) { m_model->insertItems(count(), {text}); }

void ListBox::addItems(const QStringList &texts) { m_model->insertItems(count(), texts); }

void ListBox::insertItem(int row, const QString &text) { m_model->insertItems(row, {text}); }

void ListBox::removeItem(int row) { m_model->removeItem(row); }

int ListBox::currentRow() const { return currentIndex().row(); }

void ListBox::setCurrentRow(int row)
{
    const QModelIndex index = m_model->index(row, 0);
    if (!index.isValid()) {
        selectionModel()->clear();
        return;
    }
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
}

void ListBox::mousePressEvent(QMouseEvent *event)
{
    // Other buttons would move the selection without the program's reaction to it.
    if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton) {
        event->accept();
        return;
    }
    QListView::mousePressEvent(event);
    // Either button selects the row under the pointer, as a left click does.
    const QModelIndex under = indexAt(event->position().toPoint());
    if (under.isValid()) {
        if (event->button() == Qt::RightButton)
            setCurrentRow(under.row());
        emit Click();
    }
}

void ListBox::mouseMoveEvent(QMouseEvent *event)
{
    const int before = currentRow();
    QListView::mouseMoveEvent(event);
    if (currentRow() != before && currentRow() >= 0)
        emit Click();
}

void ListBox::mouseReleaseEvent(QMouseEvent *event)
{
    QListView::mouseReleaseEvent(event);
    if (event->button() == Qt::RightButton)
        emit RightButtonReleased(event->globalPosition().toPoint());
}

void ListBox::keyPressEvent(QKeyEvent *event)
{
    const int before = currentRow();
    QListView::keyPressEvent(event);
    if (currentRow() != before && currentRow() >= 0)
        emit Click();
}

// The popup is shown on the right button's release (RightButtonReleased), not here.
void ListBox::contextMenuEvent(QContextMenuEvent *event) { event->accept(); }
