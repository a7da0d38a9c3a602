#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

// A file pattern as the user types it in the scan dialog ("*.mid", "song?.*"): letter case is
// ignored, and a pattern that ends in ".*" also takes names without any dot, so "*.*" takes every
// name. Several patterns may be given separated by ";" ("*.mid;*.wav").
// Any thread; one object may be read from several threads at once.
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

// The scan dialog's choice "MIDI Files": every extension a Standard MIDI File goes by (.kar
// holds karaoke songs, .rmi a MIDI song wrapped in RIFF; the sequencer plays both).
inline QString MidiFilesPattern() { return QStringLiteral("*.mid;*.midi;*.kar;*.rmi"); }

// Puts names in the order the scan dialog shows them: the user's locale's collation with letter
// case ignored; names that differ only in case keep one fixed order. The scan adds files and
// visits folders in this same order. Any thread.
void SortNames(QStringList &names);

// What one directory holds for the scan dialog's lists, in name order (SortNames): the names of
// its files and the full paths, without a trailing separator, of its subdirectories, as
// ListDirectory (adding/folderwalk.h) finds them: no hidden names, no links to directories.
struct DirectoryContents {
    bool readable = false; // false when the directory could not be listed
    QStringList fileNames;
    QStringList subdirectories;
};

// Lists `path`. With `wantSubdirectories` false the subdirectories are not collected. When
// `stop` becomes true the listing ends early with what it has read. Any thread.
DirectoryContents ReadDirectory(const QString &path, bool wantSubdirectories,
                                const std::atomic<bool> *stop = nullptr);

// True when a playlist entry can hold the file name `name`: an entry ends its name at the first
// two consecutive blanks and list files drop leading blanks, so a name with two consecutive
// blanks, or starting or ending with a blank, or holding a line break, cannot be held.
bool EntryCanHoldName(const QString &name);

// File Scan's walk of a directory tree (a FolderWalk in name order, SortNames), on threads of its
// own (one lists the folders, one sorts and picks their files) so that the window goes on
// answering however large or slow the tree. Depth first: a folder's matching files in name
// order, then each of its subfolders in name order with everything it holds. Every file that
// matches and that an entry can hold becomes FormatEntry(folder, name).
//
// The entries found come back on the thread that owns this object (the GUI thread), in large
// batches: at most one report per reportIntervalMs, besides the first entries found, which come
// at once so that a first song can start. progress() is never raised while an earlier one is
// still being handled (a slot may run events), and finished() comes after the last of them.
// Its functions are for the GUI thread only.
class FileScan : public QObject
{
    Q_OBJECT
public:
    explicit FileScan(QObject *parent = nullptr);
    // Stops a walk that still runs and waits for its threads.
    ~FileScan() override;

    // Starts walking `path` with `pattern` (FilePattern), into subfolders when `subdirectories`.
    // A walk that still runs is stopped first.
    void start(const QString &path, const QString &pattern, bool subdirectories, int reportIntervalMs);
    // Stops the walk within one directory entry and waits for its threads: no progress() and
    // no finished() follow, and whatever was found and not yet reported is dropped.
    void stop();
    // From start() until finished() or stop().
    bool isRunning() const { return m_running; }

    // The walk reads the pattern and the box again at every folder, as it goes.
    void setPattern(const QString &pattern);
    void setSubdirectories(bool subdirectories);

signals:
    // The entries found since the last report (may be empty), in scan order, and the folder
    // whose files were the last to go in.
    void progress(const QStringList &entries, const QString &folder);
    // The whole tree was walked; everything found was reported.
    void finished();

private:
    struct Walk;
    // The sorter's thread.
    void sortTree(Walk &walk, quint64 run, QString root, int reportIntervalMs);
    void report(quint64 run, QStringList entries, const QString &folder, bool done);
    // GUI thread.
    void receive(quint64 run, const QStringList &entries, const QString &folder, bool done);

    // GUI thread only.
    std::unique_ptr<Walk> m_walk;    // the walk that runs, if any
    quint64 m_run = 0;               // the walk whose reports count; older ones are dropped
    bool m_running = false;
    bool m_emitting = false;
    QStringList m_queued;            // reports that came while one was being handled
    QString m_queuedFolder;
    bool m_queuedReport = false;
    bool m_queuedDone = false;
};
