#pragma once

#include <QString>
#include <QStringList>

// The settings, resume and list files are plain UTF-8 text, one item per line, CR LF at the end of
// every line when written; LF or CR LF are accepted when read.

// Reads every line of `path` with its leading blanks skipped, as the program's text files have
// always been read. A terminator at the very end does not make an extra empty line.
// False (with the reason in `error`) when the file cannot be read.
bool ReadTextLines(const QString &path, QStringList *lines, QString *error = nullptr);

// Whether saving creates a missing folder (the program's own files) or fails (a file the user
// named in a folder that has to exist).
enum class MissingFolder { Create, Fail };

// Writes `lines` beside `path` and renames the result into place, so that a crash or a full disk
// while writing leaves the previous file as it was.
// False (with the reason in `error`) when nothing was replaced.
bool SaveTextLines(const QString &path, const QStringList &lines, QString *error = nullptr,
                   MissingFolder folder = MissingFolder::Create);
