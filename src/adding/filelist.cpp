/*
 * Rebuilds its rows from disk in refresh() whenever the directory or the pattern is set, so the
 * two setters may be called in either order.
 */
#include "adding/filelist.h"

#include "adding/filescan.h"

#include <QDir>

#include <algorithm>

FileList::FileList(QWidget *parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
}

void FileList::setPath(const QString &path)
{
    m_path = path;
    refresh();
}

bool FileList::setPattern(const QString &pattern)
{
    if (!FilePattern(pattern).isValid())
        return false;
    m_pattern = pattern;
    refresh();
    return true;
}

void FileList::refresh()
{
    clear();
    if (m_path.isEmpty())
        return;
    const FilePattern pattern(m_pattern);
    // Read on the calling thread without a stop flag, so a slow directory blocks here.
    QStringList names = ReadDirectory(m_path, false).fileNames;
    names.erase(std::remove_if(names.begin(), names.end(),
                               [&](const QString &name) { return !pattern.matches(name); }),
                names.end());
    addItems(names); // already in name order, the order the scan adds them in
}
