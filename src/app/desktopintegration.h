#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>

class AddSongs;
class frmLyrette;
class MediaPlayer;
class Mpris;
class PlaybackController;
class PlaylistModel;
class Program;
class Prompter;
class QDBusConnection;

// The window as the desktop reaches it from outside its own controls: files from the command
// line, a second start, a drop or a paste; the keyboard's Space, media keys and F1; MPRIS. Each
// request does what the window's own control for it does, through the same controller and
// commands of the Program. A child of the window; GUI thread only.
class DesktopIntegration : public QObject
{
    Q_OBJECT
public:
    // Wires the keys, the list's drops and the pastes of files into `window`, a view of
    // `program`.
    DesktopIntegration(frmLyrette &window, Program &program);
    ~DesktopIntegration() override;

    frmLyrette &window() const { return m_window; }

    // The transport. Play is the Play button, except that with nothing open it plays the
    // selected entry; playPause pauses while a song plays and plays otherwise.
    void play();
    void pause();
    void playPause();
    void stop();
    void next();     // cmdNext
    void previous(); // cmdPrev
    // Seeks to `ms` and plays on, as letting go of the slider does.
    void seekAndPlay(qint64 ms);

    // Files and folders (absolute paths or file: URIs) added to the end of the list, folders
    // scanned; the first of them plays. What is no file or folder of this computer (LocalFile)
    // is left out and named in one message (SkippedMessage); names no entry can hold are
    // refused with Add Songs' message. Returns how many songs went in. A folder is walked on a
    // worker, however large, while the window goes on: the songs then go in from the event loop
    // (at the end of the list as it is then) and this returns 0; requests follow one another in
    // the order they came.
    int openSongs(const QStringList &paths);
    // The same, inserted before `row` (past the end: appended); the first of them plays only
    // when nothing plays as they go in.
    int dropSongs(const QStringList &paths, int row);
    // Files and folders a later start of the program handed over: the window comes to the
    // front and opens them (openSongs); with none, it only comes to the front.
    void takeHandedOver(const QStringList &paths);
    // Brings the window to the front, out of the task bar when minimized.
    void raiseWindow();
    // Closes the window as its close box does: unsaved changes are asked about.
    void quit();

    // Offers the player to the desktop as MPRIS on `bus`; returns the service name taken, ""
    // when there is no bus or no name could be had.
    QString publishPlayer(const QDBusConnection &bus);
    Mpris *mpris() const { return m_mpris; }

    // Heads the message that names what a drop, a paste or a handover left out, one name and
    // its reason a line.
    static const QString SkippedMessage;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int placeSongs(const QStringList &paths, int row, bool play);
    // SongFiles(paths) to `place`: before this returns (and its count returned) for files
    // alone when no walk is on its way; else after the walk on a worker and the requests
    // before it, from the event loop (0 returned).
    int songFilesThen(const QStringList &paths, std::function<int(const QStringList &)> place);
    // Places the walks that are done, in the order they were asked for.
    void placeWalked();
    // The paths of `names` that LocalFile takes; the others named in one message box.
    QStringList acceptedPaths(const QStringList &names);

    frmLyrette &m_window;
    Program &m_program; // handed on to MPRIS
    PlaylistModel &m_model;
    MediaPlayer &m_player;
    PlaybackController &m_controller;
    AddSongs &m_addSongs;
    Prompter &m_prompter;
    QObject *m_list = nullptr; // the song list, whose Space this filters
    Mpris *m_mpris = nullptr;
    struct Walk {
        std::function<int(const QStringList &)> place;
        QStringList songs;
        bool done = false;
    };
    std::deque<std::shared_ptr<Walk>> m_walks; // asked for, oldest first
};

// Makes the window's DesktopIntegration (owned by the window) and returns it.
DesktopIntegration *installDesktopIntegration(frmLyrette &window, Program &program);
