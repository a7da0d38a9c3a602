/*
 * Sorts texts once, as they are handed to the list's own model, and answers count and items from
 * that model.
 */
#include "playlist/sortedlist.h"

#include "platform/listbox.h"
#include "playlist/editing.h"

SortedList::SortedList(QWidget *parent) : QListView(parent), m_model(new TextListModel(this))
{
    // The view does not take ownership of its model, hence the parent given above.
    setModel(m_model);
    setUniformItemSizes(true);
}

int SortedList::count() const { return m_model->rowCount(); }

const QStringList &SortedList::items() const { return m_model->items(); }

void SortedList::setItems(const QStringList &texts) { m_model->setItems(Editing::SortedEntries(texts)); }

void SortedList::clear() { m_model->setItems({}); }
