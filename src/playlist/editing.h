#pragma once

#include "playlist/playlistmodel.h"

#include <QObject>
#include <QStringList>

#include <functional>

class Prompter;
class QWidget;

// The Edit menu's commands and Sort, on the playlist. Entries travel through the system
// clipboard as plain text, one entry at a time; files and folders copied in a file manager
// paste too, once a files handler is set. GUI thread only.
class Editing : public QObject
{
    Q_OBJECT
public:
    Editing(PlaylistModel &model, Prompter &prompter, QObject *parent = nullptr);

    // The window that message boxes belong to.
    void setMessageParent(QWidget *parent) { m_messageParent = parent; }

    // Adds the files and folders `paths` (absolute) at `placement`, scanning the folders and
    // refusing names no entry can hold; then `added(n, selected)` says how many songs went in
    // and which row was selected just before (-1: none), before the handler returns or, once a
    // folder was walked on a worker, from the event loop.
    using FilesHandler =
        std::function<void(const QStringList &paths, PlaylistModel::Placement placement,
                           std::function<void(int added, int selected)> added)>;
    // With a handler, the pastes also take files and folders from the clipboard (a list of
    // URLs, or plain text that is nothing but absolute paths), when it holds no entry.
    void setFilesHandler(FilesHandler handler) { m_filesHandler = std::move(handler); }

    void Cut();
    void Copy();
    // Inserts the clipboard's entry before the selected one and plays it; appends without a
    // selection.
    void PasteInsert();
    void PasteAdd();
    void Delete();
    // Ascending by the whole text with letter case ignored, equal texts in their old order; the
    // playing entry stays selected and playing. A long list is sorted on a worker: it changes
    // (and listEdited() comes) from the event loop, a short one before this returns.
    void Sort();

    // What the menus offer: Cut, Copy and Delete need a selected entry, the pastes an entry (or,
    // with a files handler, files) on the clipboard.
    bool hasSelection() const;
    bool clipboardHoldsEntry() const;

    // The order Sort puts `entries` in.
    static QStringList SortedEntries(const QStringList &entries);

    static const QString InvalidTextMessage;

signals:
    // The list changed in a way the resume file must follow (the selection handler already
    // rewrites it whenever an entry is selected).
    void listEdited();

private:
    // `pasted(k)` follows once something went in (at once, or when a folder's songs come) and
    // after the message about text that is no entry.
    // (with k the row selected just before, -1 for none); never when files were pasted but none
    // of them went in: there is nothing to play then.
    void paste(PlaylistModel::Placement placement, std::function<void(int k)> pasted);
    QStringList clipboardFiles() const;
    // `entries` in sorted order become the list; the first entry equal to `remembered` is
    // selected when row `k` was.
    void sorted(QStringList entries, int k, const QString &remembered);

    PlaylistModel &m_model;
    Prompter &m_prompter;
    QWidget *m_messageParent = nullptr;
    FilesHandler m_filesHandler;
    quint64 m_sortTicket = 0; // the newest Sort's
};
