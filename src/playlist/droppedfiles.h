#pragma once

#include <QStringList>

class QMimeData;

// The files and folders that `data` (a drop, or the clipboard) holds, as absolute paths in its
// order; empty when it holds none. A list of URLs (text/uri-list, what file managers give)
// yields its local files and leaves out every other URL. Plain text counts only when each of its
// lines is an absolute path or a "file:" URL of something that exists: any other text is no list
// of files (and a paste of it keeps its own meaning). Folders are not scanned here.
QStringList DroppedPaths(const QMimeData *data);
