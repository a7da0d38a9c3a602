#pragma once

#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class CommonDialog;
class PlaylistModel;
class Prompter;
class QWidget;

// Open List and Save List, and the "Save changes?" question. A list file holds one playlist
// entry per line, each ended by CR LF, in the locale's encoding (UTF-8 here). GUI thread only.
class ListFiles : public QObject
{
    Q_OBJECT
public:
    ListFiles(PlaylistModel &model, CommonDialog &dialog, Prompter &prompter,
              QObject *parent = nullptr);

    // The window that message boxes belong to.
    void setMessageParent(QWidget *parent) { m_messageParent = parent; }

    // Replaces the list by a list file's entries after DiscardThen; the first one plays. A
    // long file is read on a worker: the list changes (and listOpened() comes) from the event
    // loop, a short one before this returns.
    void Open();
    // Saves a list that is not empty; a long one on a worker (listSaved() says when it is in
    // place), a short one before this returns.
    void Save();
    // Shows the save dialog and writes the list; true when written, false when the user
    // cancelled or the file could not be written (a message then says why).
    bool SaveFileList();
    // True when the caller may replace or drop the list: nothing unsaved, "No", or "Yes" and
    // the list was saved.
    bool ConfirmDiscard();

    // ConfirmDiscard for a caller that can wait for the file (the close of the window).
    enum class Discard {
        Allowed, // nothing unsaved, "No", or "Yes" and a short list was saved before this returned
        Refused, // "Cancel", the save dialog cancelled, or the save failed (a message said why)
        Saving,  // "Yes" on a long list: it is being written on a worker, and `saved` follows
    };
    // With Saving, `saved(ok)` comes from the event loop once the file is in place (ok) or could
    // not be written (the message was shown, the list stays as it was and still unsaved). A
    // change of the list made meanwhile stays unsaved. Never called once this object is gone.
    Discard ConfirmDiscardThen(std::function<void(bool ok)> saved);
    // ConfirmDiscard for a command that replaces the list (Open List, New): `proceed()` runs
    // once the list may go, before this returns, or from the event loop once "Yes" has written
    // a long list on a worker. A change made while it was written is asked about again; a
    // failed save (the message shown) or "Cancel" keeps the list and never runs `proceed`.
    // Does nothing while such a save is still being written: the command that started it goes
    // on, or the close that came meanwhile.
    void DiscardThen(std::function<void()> proceed);
    // A save that "Save changes?" started is still being written.
    bool savingBeforeDiscard() const { return m_discardSaving; }

    // What reading a list file's text gives: the entries before the first invalid line, and
    // whether such a line stopped the reading.
    struct Parsed {
        QStringList entries;
        bool invalidLine = false;
    };
    // Lines end with LF or CR LF; leading blanks are skipped, blank lines ignored. The text
    // starts at `begin` (a line's start) in `bytes`. Any thread.
    static Parsed ParseListFile(const QByteArray &bytes, qsizetype begin = 0);

    // What reading a list file gave (or why it could not be read).
    struct ReadList;

    static const QString Filter;
    static const QString InvalidFileMessage;

signals:
    // A list file was read into the list (all of it, or up to an invalid line): the resume file
    // follows.
    void listOpened();
    // Save List wrote the list (ok) or could not (the message was shown).
    void listSaved(bool ok);

private:
    // A list file was read (or could not be): it becomes the list unless the list changed
    // since `revision` and the user keeps those changes.
    void opened(const QString &path, ReadList read, quint64 revision);
    void showDialog(bool save);
    // Asks "Save changes?".
    QMessageBox::StandardButton askToSave();
    // Writes the list as it is now to `path` on a worker; listSaved() and `then(ok)` follow.
    void saveOnWorker(const QString &path, std::function<void(bool ok)> then);
    // Open List's own part once the list may go: the dialog, then the file's read.
    void openChosen();
    void message(const QString &text);

    PlaylistModel &m_model;
    CommonDialog &m_dialog;
    Prompter &m_prompter;
    QWidget *m_messageParent = nullptr;
    quint64 m_openTicket = 0; // the newest Open List's
    bool m_discardSaving = false;
    // What follows the save that "Save changes?" started: the close may take it over.
    std::function<void(bool ok)> m_afterDiscardSave;
};
