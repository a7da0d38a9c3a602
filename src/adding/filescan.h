#pragma once

#include <QString>
#include <QStringList>

// A file pattern as the user types it in the scan dialog ("*.mid", "song?.*"): letter case is
// ignored, and a pattern that ends in ".*" also takes names without any dot, so "*.*" takes every
// name. Several patterns may be given separated by ";" ("*.mid;*.wav").
class FilePattern
{
public:
    explicit FilePattern(const QString &pattern);

    // False for a pattern that cannot be used; such a pattern matches nothing.
    bool isValid() const { return m_valid; }
    bool matches(const QString &name) const;

private:
    struct Alternative {
        QList<uint> folded; // the pattern, case-folded, as code points
        bool bareNameToo = false; // "x.*" also takes "x"
    };
    QList<Alternative> m_alternatives;
    bool m_valid = true;
};

// What one directory holds for the scan, in the order the file system returns it: the names of
// its ordinary files (a link to a file counts as a file) and the full paths, without a trailing
// separator, of its subdirectories. Hidden names (starting with ".") are left out, and so are
// links to directories, so that a link pointing back up the tree cannot make a scan run forever.
struct DirectoryContents {
    bool readable = false; // false when the directory could not be listed
    QStringList fileNames;
    QStringList subdirectories;
};

// Lists `path`. With `wantSubdirectories` false the subdirectories are not collected.
DirectoryContents ReadDirectory(const QString &path, bool wantSubdirectories);

// True when a playlist entry can hold the file name `name`: an entry ends its name at the first
// two consecutive blanks and list files drop leading blanks, so a name with two consecutive
// blanks, or starting or ending with a blank, or holding a line break, cannot be held.
bool EntryCanHoldName(const QString &name);
