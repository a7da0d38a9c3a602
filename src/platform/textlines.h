#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The settings, resume and list files are plain UTF-8 text, one item per line, CR LF at the end of
// every line when written; LF or CR LF are accepted when read.

// The largest text file the program reads, in bytes: a quarter of the machine's memory. A list
// holds its entries in about three times the bytes of its file, so the largest list that can be
// read still fits; a runaway file is refused before its bytes fill the memory.
qint64 MaxTextFileBytes();

// Reads the whole of `path` into `bytes`. Only a regular file (or a link to one) of at most
// `limit` bytes is read; a pipe, a device or a folder is refused at once, without waiting for a
// writer, as a file that cannot be read is.
// False (with the reason in `error`) when the file cannot be read; `bytes` is then left as it was.
bool ReadTextFile(const QString &path, QByteArray *bytes, QString *error = nullptr,
                  qint64 limit = MaxTextFileBytes());

// Reads every line of `path` with its leading blanks skipped, as the program's text files have
// always been read. A terminator at the very end does not make an extra empty line.
// False (with the reason in `error`) when the file cannot be read, as ReadTextFile says.
bool ReadTextLines(const QString &path, QStringList *lines, QString *error = nullptr);

// Whether saving creates a missing folder (the program's own files) or fails (a file the user
// named in a folder that has to exist).
enum class MissingFolder { Create, Fail };

// Writes `lines` to a temporary file beside `path` (a link's target when `path` is a link), makes
// it durable on the disk and only then renames it into place, so that a crash, a full disk or a
// failed sync leaves the previous file as it was: after a crash the file is the old one or the
// new one, never a mix. Where the file system allows, the temporary file has no name until it is
// whole and synced; its name is TemporaryPattern(path) with six letters or digits in place of
// the X's, and a failed save removes it. An existing file's permissions are kept.
// False (with the reason in `error`) when nothing was replaced.
bool SaveTextLines(const QString &path, const QStringList &lines, QString *error = nullptr,
                   MissingFolder folder = MissingFolder::Create);
// The same for `header`'s lines followed by those of `lines` (the resume file: three lines, then
// the list as it is shared with the window, never copied).
bool SaveTextLines(const QString &path, const QStringList &header, const QStringList &lines,
                   QString *error, MissingFolder folder = MissingFolder::Create);

// The name of SaveTextLines' temporary files for `path`: "<file>.saving-XXXXXX" in the folder of
// the file that is really written (a link's target).
QString TemporaryPattern(const QString &path);

// Removes the temporary files that a save of `path` left when the program was killed before the
// rename: regular files named exactly as TemporaryPattern(path) says (and, when `path` is a link,
// the same pattern beside the link's own name), nothing else. Called at start-up for the files
// whose place is known then (the settings and the resume file).
void RemoveStaleTemporaries(const QString &path);

// The call that makes a written temporary file durable before it replaces the old one:
// fdatasync's signature and results (0, or -1 with errno set). Tests put a failing one in its
// place; SetTextFileSync returns the one it replaces. GUI thread only, as the saves are.
using TextFileSync = int (*)(int fd);
TextFileSync SetTextFileSync(TextFileSync sync);

// Whether a save may write its temporary file without a name first (O_TMPFILE); tests turn it
// off to try the way taken on file systems that have none (NFS). Returns the previous setting.
bool SetUnnamedTemporaries(bool allowed);
