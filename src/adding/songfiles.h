#pragma once

#include <QString>
#include <QStringList>

// Files and folders given from outside the window (the command line, a second start, a drop, a
// paste) as the songs they stand for.

// Every file as it is, in the order given; every folder replaced by the MIDI and WAV files in it
// and its subfolders: a folder's own files first, then each subfolder in turn, all in name order
// (NameLessThan). Hidden names are left out and links to folders are not followed, so that a
// link back up the tree cannot make the scan run for ever; a folder that cannot be read adds
// nothing (the walk is a FolderWalk in NameLessThan order). Paths are absolute; what comes out
// uses the native separator.
QStringList SongFiles(const QStringList &paths);

// True for a name that a scanned folder adds: *.mid, *.midi, *.kar, *.rmi and *.wav in any case.
bool IsSongFileName(const QString &name);

// The order of names in a scanned folder, as file managers show it: letter case ignored, and a
// run of digits compared by its value, so that "Track 2" comes before "Track 10", and a dot
// before any other character, so that "song.mid" comes before "song 2.mid". Names that differ
// only in case or leading zeros are ordered by their exact text, so the order is always the same.
bool NameLessThan(const QString &a, const QString &b);
