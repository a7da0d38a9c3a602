#pragma once

#include <QListView>
#include <QStringList>

class TextListModel;

// An invisible list that keeps its texts in Sort's order: ascending by the whole text with letter
// case ignored, equal texts in the order they were given.
class SortedList : public QListView
{
    Q_OBJECT
public:
    explicit SortedList(QWidget *parent = nullptr);

    // Always: the list has no other order.
    bool isSortingEnabled() const { return true; }

    int count() const;
    const QStringList &items() const;
    // Takes `texts` and puts them in order.
    void setItems(const QStringList &texts);
    void clear();

private:
    TextListModel *m_model;
};
