#include "playlist/playlistmodel.h"

#include "playlist/background.h"

#include <QThreadPool>
#include <algorithm>
#include <utility>

PlaylistModel::PlaylistModel(QObject *parent) : QAbstractListModel(parent) {}

int PlaylistModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QModelIndex PlaylistModel::index(int row, int column, const QModelIndex &parent) const
{
    return row >= 0 && row < m_entries.size() && column == 0 && !parent.isValid()
               ? createIndex(row, 0)
               : QModelIndex();
}

QVariant PlaylistModel::data(const QModelIndex &index, int role) const
{
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_entries.size())
        return {};
    return m_entries.at(index.row());
}

QString PlaylistModel::entry(int row) const
{
    return row >= 0 && row < m_entries.size() ? m_entries.at(row) : QString();
}

void PlaylistModel::setCurrent(int row)
{
    if (row < 0 || row >= count())
        row = -1;
    if (row == m_current)
        return;
    m_current = row;
    emit currentRowChanged(row);
}

void PlaylistModel::setCurrentRow(int row) { setCurrent(row); }

void PlaylistModel::select(int row)
{
    if (row < 0 || row >= count()) {
        setCurrent(-1);
        return;
    }
    setCurrent(row);
    emit selected(row);
}

void PlaylistModel::addEntries(const QStringList &entries, Placement placement)
{
    if (entries.isEmpty())
        return;
    if (placement == Placement::BeforeSelected && m_current != -1) {
        insertEntries(m_current, entries);
    } else {
        const bool noneSelected = m_current == -1;
        insertEntries(count(), entries.mid(0, 1));
        // The first entry in plays before the others come (as adding them one by one would).
        if (noneSelected)
            select(0);
        insertEntries(count(), entries.mid(1));
    }
    setModified(true);
}

void PlaylistModel::appendEntries(QStringList entries)
{
    if (entries.isEmpty() || count() != 0 || m_current != -1) {
        addEntries(entries);
        return;
    }
    setEntries(std::move(entries));
    select(0);
    setModified(true);
}

void PlaylistModel::insertEntries(int row, const QStringList &entries)
{
    if (entries.isEmpty())
        return;
    row = std::clamp(row, 0, count());
    beginInsertRows(QModelIndex(), row, row + int(entries.size()) - 1);
    ++m_revision;
    if (row == m_entries.size()) {
        m_entries.append(entries);
    } else {
        // In one pass: inserting one by one would move the whole tail for every entry (seconds
        // for a folder of 50,000 songs dropped into a long list).
        QStringList joined;
        joined.reserve(m_entries.size() + entries.size());
        joined.append(m_entries.mid(0, row));
        joined.append(entries);
        joined.append(m_entries.mid(row));
        m_entries = std::move(joined);
    }
    endInsertRows();
    if (m_current >= row) {
        m_current += int(entries.size());
        emit currentRowChanged(m_current);
    }
    emit countChanged(count());
}

void PlaylistModel::removeEntry(int row)
{
    if (row < 0 || row >= count())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    ++m_revision;
    m_entries.removeAt(row);
    endRemoveRows();
    if (m_current == row) {
        m_current = -1;
        emit currentRowChanged(-1);
    } else if (m_current > row) {
        --m_current;
        emit currentRowChanged(m_current);
    }
    emit countChanged(count());
}

void PlaylistModel::setEntries(QStringList entries)
{
    beginResetModel();
    ++m_revision;
    QStringList old = std::exchange(m_entries, std::move(entries));
    const bool hadSelection = m_current != -1;
    m_current = -1;
    endResetModel();
    if (hadSelection)
        emit currentRowChanged(-1);
    emit countChanged(count());
    // Freeing 100,000 texts that nothing else holds takes some 25 ms: a worker does it, so that
    // Open List or New over a long list does not hold up the window for it. The texts are
    // reference counted, so one still shared with the program is merely let go.
    constexpr qsizetype kFreedAside = 10000;
    if (old.size() >= kFreedAside)
        QThreadPool::globalInstance()->start([old = std::move(old)]() mutable {
            LowerThisThreadsPriority();
            old = {};
        });
}

void PlaylistModel::setModified(bool modified)
{
    if (modified == m_modified)
        return;
    m_modified = modified;
    emit modifiedChanged(modified);
}
