/*
 * Shows one folder as a tree that is rebuilt whenever a folder is opened. A double-click or Enter
 * goes through openItem to setPath, which checks and lists the folder, has fill rebuild the items,
 * and raises Change last. Each item carries its full path, so opening one never has to piece the
 * path together from the tree.
 */
#include "adding/directorylist.h"

#include "adding/filescan.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStyle>

namespace {
// The item's text is only the last part of its path; the full path is kept under this role.
constexpr int kPathRole = Qt::UserRole;
}

DirectoryList::DirectoryList(QWidget *parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(false);  // the chain is always open: no expand arrows
    setItemsExpandable(false);
    setExpandsOnDoubleClick(false);
    setIndentation(12);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    connect(this, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem *item) { openItem(item); });
}

bool DirectoryList::setPath(const QString &path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isDir())
        return false;
    // One spelling for each path, so the comparison with m_path below works: "/home/user/" and
    // "/home/./user" both become "/home/user".
    const QString clean = QDir::toNativeSeparators(QDir::cleanPath(info.absoluteFilePath()));
    QDir dir(clean);
    if (!dir.isReadable())
        return false;
    // In the order File Scan visits them.
    QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort);
    SortNames(names);
    // Done even when the path is unchanged, so setting it again picks up new or removed
    // subdirectories without raising Change.
    fill(clean, names);
    if (clean == m_path)
        return true;
    // Set before the signal, so that a slot calling path() gets the new folder.
    m_path = clean;
    emit Change();
    return true;
}

void DirectoryList::fill(const QString &path, const QStringList &subdirectories)
{
    clear();
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirIcon);

    // The chain of ancestors: "/", "home", "user", ... each one the child of the one before.
    const QString separator = QDir::separator();
    QStringList parts = QDir::fromNativeSeparators(path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString root = QDir::toNativeSeparators(QDir(path).rootPath());
#ifdef Q_OS_WIN
    if (!parts.isEmpty() && parts.first().endsWith(QLatin1Char(':')))
        root = parts.takeFirst() + separator;
#endif
    auto *item = new QTreeWidgetItem(this, QStringList{root});
    item->setIcon(0, open);
    item->setData(0, kPathRole, root);
    QString sofar = root;
    for (const QString &part : parts) {
        // The root ends with a separator already: "/" gives "/home", and only then is one added
        // for "/home/user".
        if (!sofar.endsWith(separator))
            sofar += separator;
        sofar += part;
        auto *child = new QTreeWidgetItem(item, QStringList{part});
        child->setIcon(0, open);
        child->setData(0, kPathRole, sofar);
        item = child;
    }
    QTreeWidgetItem *current = item;
    const QString prefix = path.endsWith(separator) ? path : path + separator;
    for (const QString &name : subdirectories) {
        auto *child = new QTreeWidgetItem(current, QStringList{name});
        child->setIcon(0, closed);
        child->setData(0, kPathRole, prefix + name);
    }
    expandAll();
    setCurrentItem(current);
    scrollToItem(current, QAbstractItemView::PositionAtTop);
}

void DirectoryList::openItem(QTreeWidgetItem *item)
{
    // Filling the list deletes this item, so it must not be used after setPath.
    if (item)
        setPath(item->data(0, kPathRole).toString()); // an unreadable folder stays closed
}

void DirectoryList::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        openItem(currentItem());
        // Keeps Enter from going on to the dialog, where it could press the default button.
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}
