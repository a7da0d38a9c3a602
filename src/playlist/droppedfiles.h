#pragma once

#include <QStringList>

class QMimeData;

// The names of files that `data` (a drop, or the clipboard) holds, in its order, as absolute
// paths or URIs; empty when it holds none. Every URL of a list of URLs (text/uri-list, what file
// managers give) is named, also one of another scheme or computer, so that the one who drops it
// is told it was left out. Plain text counts only when each of its lines is an absolute path or
// a "file:" URL of something that exists: any other text is no list of files (and a paste of it
// keeps its own meaning). What is taken of them is LocalFile's rule (CheckLocalFile); folders
// are not scanned here.
QStringList DroppedPaths(const QMimeData *data);
