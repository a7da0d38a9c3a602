#include "adding/filescan.h"

#include "adding/folderwalk.h"
#include "playlist/modplaylist.h"

#include <QCollator>
#include <QDir>
#include <QLocale>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

// '*' stands for any run of characters and '?' for one character (compared as whole code
// points); everything else, brackets too, for itself, as on the system the program comes from.
// One backtracking point at a time keeps the work within pattern length × name length, whatever
// pattern is typed.
bool wildcardMatches(const QList<uint> &pattern, const QList<uint> &name)
{
    qsizetype p = 0;
    qsizetype n = 0;
    qsizetype star = -1;
    qsizetype resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (star != -1) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

} // namespace

FilePattern::FilePattern(const QString &pattern)
{
    QStringList parts = pattern.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString &part : parts)
        part = part.trimmed();
    parts.removeAll(QString());
    if (parts.isEmpty())
        parts << QStringLiteral("*"); // an empty pattern shows every file
    for (const QString &part : parts) {
        // A separator would reach outside the chosen directory: such a pattern cannot be used.
        if (part.contains(QLatin1Char('/')) || part.contains(QLatin1Char('\\'))) {
            m_valid = false;
            m_alternatives.clear();
            return;
        }
        Alternative alternative;
        alternative.folded = part.toCaseFolded().toUcs4();
        alternative.bareNameToo = part.endsWith(QStringLiteral(".*"));
        m_alternatives << alternative;
    }
}

bool FilePattern::matches(const QString &name) const
{
    const QString folded = name.toCaseFolded();
    const QList<uint> points = folded.toUcs4();
    for (const Alternative &alternative : m_alternatives) {
        if (wildcardMatches(alternative.folded, points))
            return true;
        // As on the system the program comes from, "x.*" names "x" too: a name without a dot
        // is read as one with an empty extension.
        if (alternative.bareNameToo && !name.contains(QLatin1Char('.'))
            && wildcardMatches(alternative.folded, (folded + QLatin1Char('.')).toUcs4()))
            return true;
    }
    return false;
}

namespace {

QCollator caseBlindCollator()
{
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

} // namespace

void SortNames(QStringList &names)
{
    // Making a collator costs far more than a comparison: each thread keeps one, made anew only
    // when the program's locale changed.
    thread_local QCollator collator = caseBlindCollator();
    if (collator.locale() != QLocale())
        collator = caseBlindCollator();
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const int order = collator.compare(a, b);
        return order != 0 ? order < 0 : a < b;
    });
}

DirectoryContents ReadDirectory(const QString &path, bool wantSubdirectories,
                                const std::atomic<bool> *stop)
{
    DirectoryNames names = ListDirectory(path, wantSubdirectories, stop);
    DirectoryContents contents;
    contents.readable = names.readable;
    contents.fileNames = std::move(names.fileNames);
    SortNames(contents.fileNames);
    SortNames(names.subdirectoryNames);
    const QString directory = FolderWalk::prefix(path);
    contents.subdirectories.reserve(names.subdirectoryNames.size());
    for (const QString &name : std::as_const(names.subdirectoryNames))
        contents.subdirectories << directory + name;
    return contents;
}

bool EntryCanHoldName(const QString &name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char(' ')) || name.endsWith(QLatin1Char(' ')))
        return false;
    if (name.contains(QStringLiteral("  ")))
        return false;
    return !name.contains(QLatin1Char('\n')) && !name.contains(QLatin1Char('\r'));
}

// One walk, on two threads: the lister reads the folders, depth first, and queues each one's
// files; the sorter puts them in name order, keeps what matches and reports. Listing is the file
// system's work and the rest the program's; side by side they take some 70 ms for a tree of
// 100,000 files, where one thread took 120 ms.
struct FileScan::Walk {
    using Folder = FolderWalk::Folder;
    // Folders go over in bunches: one hand-over per folder would cost as much as the sorting
    // it saves (each one may wake the sorter). Until some file was found they go one by one,
    // so that a first song can start at once.
    static constexpr qsizetype kBunchNames = 2000;
    static constexpr size_t kBunchFolders = 100;
    // Enough queued to keep the sorter busy, without holding a whole disk's names.
    static constexpr size_t kMaxQueued = 64;

    Walk(const QString &root, const QString &pattern, bool subdirectories)
        : tree(root, SortNames, &stop), pattern(pattern)
    {
        tree.setIntoSubfolders(subdirectories);
    }
    ~Walk()
    {
        {
            const std::lock_guard<std::mutex> lock(queueLock);
            stop = true;
        }
        queueChanged.notify_all();
        if (lister.joinable())
            lister.join();
        if (sorter.joinable())
            sorter.join();
    }

    void listTree();
    // False (nothing handed over) when the walk stopped.
    bool handOver(std::vector<Folder> &bunch);
    // The next bunch of folders to sort; false when the tree is done or the walk stopped.
    bool nextBunch(std::vector<Folder> &bunch);

    std::atomic<bool> stop{false};
    FolderWalk tree; // the lister's, but for its box, which the GUI thread sets
    std::mutex patternLock;
    QString pattern;                      // under patternLock
    std::atomic<quint64> patternVersion{0};

    std::mutex queueLock;
    std::condition_variable queueChanged;
    std::deque<std::vector<Folder>> queue; // under queueLock
    bool listed = false;                   // under queueLock: the lister is done

    std::thread lister;
    std::thread sorter;
};

void FileScan::Walk::listTree()
{
    std::vector<Folder> bunch;
    qsizetype bunchNames = 0;
    bool namesHanded = false;
    Folder folder;
    while (tree.next(folder)) {
        bunchNames += folder.fileNames.size();
        bunch.push_back(std::exchange(folder, Folder()));
        if (!namesHanded || bunchNames >= kBunchNames || bunch.size() >= kBunchFolders) {
            if (!handOver(bunch))
                return;
            namesHanded = namesHanded || bunchNames > 0;
            bunchNames = 0;
        }
    }
    if (stop || (!bunch.empty() && !handOver(bunch)))
        return;
    {
        const std::lock_guard<std::mutex> lock(queueLock);
        listed = true;
    }
    queueChanged.notify_all();
}

bool FileScan::Walk::handOver(std::vector<Folder> &bunch)
{
    {
        std::unique_lock<std::mutex> lock(queueLock);
        queueChanged.wait(lock, [this] { return stop || queue.size() < kMaxQueued; });
        if (stop)
            return false;
        queue.push_back(std::exchange(bunch, {}));
    }
    queueChanged.notify_all();
    return true;
}

bool FileScan::Walk::nextBunch(std::vector<Folder> &bunch)
{
    {
        std::unique_lock<std::mutex> lock(queueLock);
        queueChanged.wait(lock, [this] { return stop || listed || !queue.empty(); });
        if (stop || queue.empty())
            return false;
        bunch = std::move(queue.front());
        queue.pop_front();
    }
    queueChanged.notify_all(); // room for the lister
    return true;
}

FileScan::FileScan(QObject *parent) : QObject(parent) {}

FileScan::~FileScan() { stop(); }

void FileScan::start(const QString &path, const QString &pattern, bool subdirectories,
                     int reportIntervalMs)
{
    stop();
    m_running = true;
    m_walk = std::make_unique<Walk>(path, pattern, subdirectories);
    Walk &walk = *m_walk;
    walk.sorter = std::thread(&FileScan::sortTree, this, std::ref(walk), m_run, path, reportIntervalMs);
    walk.lister = std::thread(&Walk::listTree, &walk);
}

void FileScan::stop()
{
    // Both threads look at the flag at every directory entry, so this wait is short.
    m_walk.reset();
    // Reports of this walk still on their way are dropped when they come.
    ++m_run;
    m_running = false;
    m_queued.clear();
    m_queuedReport = false;
    m_queuedDone = false;
}

void FileScan::setPattern(const QString &pattern)
{
    if (m_walk) {
        const std::lock_guard<std::mutex> lock(m_walk->patternLock);
        m_walk->pattern = pattern;
        ++m_walk->patternVersion;
    }
}

void FileScan::setSubdirectories(bool subdirectories)
{
    if (m_walk)
        m_walk->tree.setIntoSubfolders(subdirectories);
}

void FileScan::sortTree(Walk &walk, quint64 run, QString root, int reportIntervalMs)
{
    using Clock = std::chrono::steady_clock;
    const auto interval = std::chrono::milliseconds(reportIntervalMs);
    auto lastReport = Clock::now();
    bool reportedEntries = false;

    FilePattern pattern{QString()};
    quint64 patternVersion = ~quint64(0);

    QStringList found;
    QString folder = root;
    std::vector<Walk::Folder> bunch;
    while (walk.nextBunch(bunch)) {
        for (Walk::Folder &next : bunch) {
            if (walk.stop)
                return;
            folder = std::move(next.path);
            if (const quint64 version = walk.patternVersion; version != patternVersion) {
                const std::lock_guard<std::mutex> lock(walk.patternLock);
                pattern = FilePattern(walk.pattern);
                patternVersion = version;
            }
            const QString directory = FolderWalk::prefix(folder);
            const QStringList names = FolderWalk::take(std::move(next.fileNames), SortNames, [&](const QString &name) {
                return pattern.matches(name) && EntryCanHoldName(name);
            });
            for (const QString &name : names)
                found << FormatEntry(directory, name);

            const auto now = Clock::now();
            if (now - lastReport >= interval || (!reportedEntries && !found.isEmpty())) {
                reportedEntries = reportedEntries || !found.isEmpty();
                report(run, std::exchange(found, QStringList()), folder, false);
                lastReport = now;
            }
        }
    }
    if (!walk.stop)
        report(run, std::move(found), folder, true);
}

void FileScan::report(quint64 run, QStringList entries, const QString &folder, bool done)
{
    // Posted to this object's own thread; posted calls still waiting when it is destroyed are
    // discarded with it (the destructor has joined this thread before that).
    QMetaObject::invokeMethod(
        this, [this, run, entries = std::move(entries), folder, done] { receive(run, entries, folder, done); },
        Qt::QueuedConnection);
}

void FileScan::receive(quint64 run, const QStringList &entries, const QString &folder, bool done)
{
    if (run != m_run || !m_running)
        return; // a walk that was stopped
    m_queued += entries;
    m_queuedFolder = folder;
    m_queuedReport = true;
    m_queuedDone = m_queuedDone || done;
    // A slot that runs events (the first song's start-up watch) lets later reports in: they
    // wait here and go out, in order, when it returns.
    if (m_emitting)
        return;
    const QPointer<FileScan> self(this);
    m_emitting = true;
    while (m_queuedReport) {
        const QStringList batch = std::exchange(m_queued, QStringList());
        m_queuedReport = false;
        emit progress(batch, m_queuedFolder);
        if (!self)
            return;
    }
    m_emitting = false;
    if (m_queuedDone) {
        m_queuedDone = false;
        m_running = false;
        m_walk.reset(); // both threads are done: the last report was the sorter's last act
        emit finished();
    }
}
