#pragma once

#include "media/earlystart.h"

#include <QString>
#include <QStringList>

// What a start plays first, found before there is an application object, so that its sound
// path can start while the window is built. The same rules as the window's: the resume file's
// first entry starts as the list comes back, its stored entry is selected then, and the files
// on the command line come after the resumed list, the first of them played.

// The resume file's place without an application object: $XDG_DATA_HOME (else
// ~/.local/share), then "Lyrette/LyrtRes.dat", as the window finds it.
QString EarlyResumePath();

// What plays first for the resume file at `resumePath` and the command line's `paths`
// (absolute): the song that plays once the window is there, and whether it is also the first
// the window opens, so that it may sound before the window. Reads only as much of the resume
// file as it needs.
EarlyStart::FirstSong FindFirstSong(const QString &resumePath, const QStringList &paths);
