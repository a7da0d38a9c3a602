#pragma once

#include "playlist/playlistmodel.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class CommonDialog;
class Prompter;
class QWidget;

// Add Songs and Insert Songs: pick files in cdl1 and add them to the playlist. GUI thread only.
class AddSongs : public QObject
{
    Q_OBJECT
public:
    AddSongs(PlaylistModel &model, CommonDialog &dialog, Prompter &prompter,
             QObject *parent = nullptr);

    // The window that message boxes belong to.
    void setMessageParent(QWidget *parent) { m_messageParent = parent; }

    // Appends the chosen files in the dialog's order (the first one into an empty list plays).
    // A cancelled dialog changes nothing.
    void AddSongsClick();
    // Like Add Songs, but the files go before the entry selected when the dialog closes, and
    // the first of them plays; with nothing selected, exactly Add Songs.
    void InsertSongsClick();

    // Adds files given by their full paths at `placement`, leaving out (and naming in one
    // message) those no entry can hold; returns how many were added.
    int addFiles(const QStringList &paths, PlaylistModel::Placement placement);
    // The same, inserted before `row` (a row past the end appends); the selection stays on its
    // entry and nothing is selected or played here. Marks the list modified when any went in.
    int insertFiles(int row, const QStringList &paths);

    // The entry for the file at `path`, or "" when no entry can hold its name or folder.
    static QString entryForPath(const QString &path);

    static const QString Filter;
    // Shown, with the names, for chosen files whose names no entry can hold.
    static const QString RefusedNamesMessage;

signals:
    // Songs were added (the dialog was not cancelled): the resume file follows.
    void songsAdded();

private:
    // The files chosen in the dialog; empty when it was cancelled.
    QStringList chooseFiles();
    // The entries for `paths`; those no entry can hold are named in one message once `add` has
    // put the others in.
    int addWith(const QStringList &paths, const std::function<void(const QStringList &)> &add);

    PlaylistModel &m_model;
    CommonDialog &m_dialog;
    Prompter &m_prompter;
    QWidget *m_messageParent = nullptr;
};
