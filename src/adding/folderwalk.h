#pragma once

#include <QString>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <vector>

// The one walk of a folder tree that every way of adding a folder's songs takes: File Scan, and
// the folders given from outside (the command line, a second start, drops and pastes). Each
// brings its own order of names and its own choice of files; the walk itself is the same.

// Puts names in a walk's order, in place. A walk visits a folder's subfolders in it, and
// FolderWalk::take() gives a folder's files in it. It must be a total order (names that differ
// compare unequal), so that a tree is always walked the same way. Any thread.
using NameOrder = void (*)(QStringList &names);

// What one directory holds, as the system lists it: the names of its ordinary files (a link to a
// file counts as a file) and, when asked for, of its subdirectories. Hidden names (starting with
// ".") are left out, and so are links to directories, so that a link pointing back up the tree
// cannot make a walk run forever, and names that do not survive the round trip through the
// locale's encoding (no entry could open such a file again).
struct DirectoryNames {
    bool readable = false; // false when the directory could not be listed
    QStringList fileNames;
    QStringList subdirectoryNames;
};

// Lists `path` in the directory's own order. With `wantSubdirectories` false the subdirectories
// are not collected. When `stop` becomes true the listing ends early with what it has read.
// Any thread.
DirectoryNames ListDirectory(const QString &path, bool wantSubdirectories,
                             const std::atomic<bool> *stop = nullptr);

// A walk of the tree under a root folder, depth first: each folder is read, then each of its
// subfolders in the walk's order with everything below it, before the folder's next sibling. A
// folder that cannot be read gives no files and no subfolders. The root is read even when it is
// a link: it was chosen. An object is used on one thread at a time, except for the flags.
class FolderWalk
{
public:
    struct Folder {
        QString path;          // without a trailing separator, unless the root was given so
        bool readable = false;
        QStringList fileNames; // in the directory's own order: take() puts them in the walk's
    };

    // `stop`, when given, ends the walk (and the listing of the folder being read) as soon as
    // it becomes true; it may be raised from any thread.
    FolderWalk(const QString &root, NameOrder order, const std::atomic<bool> *stop = nullptr);

    // Reads the next folder into `folder`; false when the tree is done or the walk was stopped.
    bool next(Folder &folder);

    // Whether the walk goes into subfolders; read again at every folder, so that it may change
    // as the walk goes (File Scan's box). Any thread.
    void setIntoSubfolders(bool into) { m_intoSubfolders = into; }

    // What `folder` gives to the list: the names of its files that `keep(name)` accepts, in the
    // walk's order. Needs nothing of the walk but its order, so another thread may do it while
    // the walk reads on.
    template <typename Keep>
    static QStringList take(QStringList fileNames, NameOrder order, Keep keep);
    template <typename Keep>
    QStringList take(const Folder &folder, Keep keep) const { return take(folder.fileNames, m_order, keep); }

    // The folder's path with a separator at its end, to put a name after.
    static QString prefix(const QString &path);

private:
    NameOrder m_order;
    const std::atomic<bool> *m_stop;
    std::atomic<bool> m_intoSubfolders{true};
    // The folders still to read, the next one last: a stack of its own instead of recursion,
    // so that a tree as deep as paths allow cannot exhaust the thread's stack.
    std::vector<QString> m_pending;
};

template <typename Keep>
QStringList FolderWalk::take(QStringList fileNames, NameOrder order, Keep keep)
{
    // Kept before ordered: the orders are total, so the result is the same, and fewer names
    // are compared.
    fileNames.erase(std::remove_if(fileNames.begin(), fileNames.end(),
                                   [&keep](const QString &name) { return !keep(name); }),
                    fileNames.end());
    order(fileNames);
    return fileNames;
}
