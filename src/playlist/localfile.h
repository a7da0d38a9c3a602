#pragma once

#include <QString>

// The one rule for names handed to the program from outside its own dialogs: the command line,
// a second start's Open, MPRIS OpenUri, a drop and a paste. A name is taken when it is a regular
// file or a folder (links followed), given as an absolute path or as a "file:" URI of this
// computer (no host, "localhost" or this machine's host name). Everything else (a device, a
// FIFO, a socket, a name that names nothing, another computer's file, a web address) is
// refused, and its reason() says why, for the message that names it.
struct LocalFile {
    enum class Kind {
        File,
        Folder,
        Missing,    // nothing there, or a link to nothing
        NotAFile,   // a device, a FIFO, a socket: reading it would never end or make no song
        OtherHost,  // a file: URI of another computer
        NotLocal,   // a URI of another scheme (https:, sftp:, ...)
        Relative,   // a relative name where no folder was given to resolve it against
    };
    Kind kind = Kind::Missing;
    // The absolute path it names, native separators; for a URI that names no local path, the
    // URI as given.
    QString path;

    bool accepted() const { return kind == Kind::File || kind == Kind::Folder; }
    // Why it was refused, for a message: "no such file or folder" and the like; "" when taken.
    QString reason() const;
};

// Checks `name`: an absolute path or a URI ("file:..." or "scheme://..."); a relative path is
// resolved against `base` when one is given, and refused otherwise.
LocalFile CheckLocalFile(const QString &name, const QString &base = QString());

// True for a name written as a URI ("file:..." or "scheme://...") rather than a path.
bool IsUriName(const QString &name);
