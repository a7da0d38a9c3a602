#include "platform/listbox.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>

ListBox::ListBox(QWidget *parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true); // keeps a list of 100,000 entries fast to lay out
}

void ListBox::mousePressEvent(QMouseEvent *event)
{
    QListWidget::mousePressEvent(event);
    // Either button selects the row under the pointer, as a left click does.
    if ((event->button() == Qt::LeftButton || event->button() == Qt::RightButton)
        && itemAt(event->position().toPoint()) != nullptr) {
        if (event->button() == Qt::RightButton)
            setCurrentRow(row(itemAt(event->position().toPoint())));
        emit Click();
    }
}

void ListBox::mouseMoveEvent(QMouseEvent *event)
{
    const int before = currentRow();
    QListWidget::mouseMoveEvent(event);
    if (currentRow() != before && currentRow() >= 0)
        emit Click();
}

void ListBox::mouseReleaseEvent(QMouseEvent *event)
{
    QListWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::RightButton)
        emit RightButtonReleased(event->globalPosition().toPoint());
}

void ListBox::keyPressEvent(QKeyEvent *event)
{
    const int before = currentRow();
    QListWidget::keyPressEvent(event);
    if (currentRow() != before && currentRow() >= 0)
        emit Click();
}

// The popup is shown on the right button's release (RightButtonReleased), not here.
void ListBox::contextMenuEvent(QContextMenuEvent *event) { event->accept(); }
