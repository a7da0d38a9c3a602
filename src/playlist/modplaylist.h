#pragma once

#include <QString>

// A playlist entry is one line of text: the file name padded with blanks to 20 columns (a name
// longer than 18 characters is followed by exactly two blanks), then the file's directory ending
// with the native separator. The same text is shown in the list, put on the clipboard and written
// to list and resume files. Entries from outside are taken as they are when IsValidEntry passes.

QString FormatEntry(const QString &directory, const QString &fileName);

// Two consecutive blanks and a path root: ":\" (a drive path) or, on POSIX, two blanks then "/".
bool IsValidEntry(const QString &text);

// Directory followed by name: the full path of the entry's file; "" without a double blank.
QString EntryPath(const QString &entry);

// The name before its first ".", for the window caption.
QString EntryTitle(const QString &entry);

// The user's configuration directory with a trailing separator (holds Lyrette.ini).
QString WindowsDirectory();

// True where the file system ignores letter case, so entries are upper-cased as the classic
// program did; elsewhere names keep their own case.
bool FileSystemIgnoresCase();
