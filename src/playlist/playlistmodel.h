#pragma once

#include <QAbstractListModel>
#include <QStringList>

// The playlist: its entries (see modplaylist.h for their text), the selected row, which is the
// player's cursor, and whether the list holds changes not saved to a list file. Held as one
// string list with no object per row, so that a list of 100,000 entries is filled, replaced or
// emptied in a few milliseconds. GUI thread only.
class PlaylistModel : public QAbstractListModel
{
    Q_OBJECT
public:
    // Where added entries go.
    enum class Placement {
        Append,         // after the last entry
        BeforeSelected, // before the selected entry, which stays selected; appends without one
    };

    explicit PlaylistModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    // Without the base class's checks through virtual calls: the view asks for an index of
    // every row when it lays them out.
    QModelIndex index(int row, int column = 0,
                      const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    int count() const { return int(m_entries.size()); }
    // The entry at `row`; empty for a row that is not there.
    QString entry(int row) const;
    const QStringList &entries() const { return m_entries; }

    // The selected row, -1 when none is.
    int currentRow() const { return m_current; }
    // Selects `row` and asks for it to be played (selected()), also when it already was the
    // selected row. A row that is not there clears the selection and asks for nothing.
    void select(int row);
    // Moves the selection without asking for anything (a row that is not there clears it).
    void setCurrentRow(int row);

    // Adds `entries` at `placement`. When nothing was selected, the first entry of the list is
    // selected once the first of them is in (so it plays). Marks the list modified.
    void addEntries(const QStringList &entries, Placement placement = Placement::Append);
    void addEntry(const QString &entry, Placement placement = Placement::Append)
    {
        addEntries(QStringList{entry}, placement);
    }
    // As addEntries() at the end, but `entries` are taken as they are: into an empty list in one
    // step (no copy, one reset), the first entry selected once all are in.
    void appendEntries(QStringList entries);
    // Inserts before `row` (a row past the end appends) without touching the selection, which
    // stays on its entry, nor the modified flag.
    void insertEntries(int row, const QStringList &entries);
    // Removes `row`; the selection is cleared when it was on that row. Leaves the flag alone.
    void removeEntry(int row);
    // Every entry replaced at once, nothing selected. Leaves the flag alone. The list is taken
    // as it is (shared or moved, never copied), so a million entries change hands in one step.
    void setEntries(QStringList entries);
    void clear() { setEntries({}); }

    // Grows with every change of the entries (not of the selection or the flag): work done on a
    // worker over a copy of the list knows whether the list is still the one it had.
    quint64 revision() const { return m_revision; }

    bool isModified() const { return m_modified; }
    void setModified(bool modified);

signals:
    // A row was selected by the user or the program: play it. Also for the row already selected.
    void selected(int row);
    // The selected row moved (-1: none), however it happened.
    void currentRowChanged(int row);
    void modifiedChanged(bool modified);
    // The number of entries changed.
    void countChanged(int count);

private:
    void setCurrent(int row);

    QStringList m_entries;
    int m_current = -1;
    bool m_modified = false;
    quint64 m_revision = 0;
};
