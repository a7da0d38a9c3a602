#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// Rewrites the resume file on a thread of its own, so that a selection change in a list of
// 100,000 entries (a 6 MB file and a sync) never holds up the window. Rewrites that come in
// while one is being written are merged: only the newest waits, and it replaces the older ones.
// Each rewrite is atomic (SaveTextLines: beside, synced, renamed). GUI thread only, but for
// the writing thread inside.
class ResumeWriter : public QObject
{
    Q_OBJECT
public:
    explicit ResumeWriter(QObject *parent = nullptr);
    ~ResumeWriter() override; // writes what is still waiting, then ends the thread

    // Queues `lines` for `path`; a rewrite still waiting is dropped for it.
    void write(const QString &path, const QStringList &lines) { write(path, {}, lines); }
    // Queues `header`'s lines, then those of `entries`: the list is shared as it is, so that a
    // rewrite of a million entries costs the window nothing (no copy, no encoding).
    void write(const QString &path, const QStringList &header, const QStringList &entries);
    // Queues the removal of `path` after the rewrite being written, in place of one still
    // waiting: a rewrite never brings back a file switched off. `removed` tells how it went.
    void remove(const QString &path);
    // Waits until nothing waits or is being written (a removal too); the result of the last
    // rewrite (with its reason in `error`). Taken at a short list's close, so that the file is
    // never older than the list.
    bool flush(QString *error = nullptr);

    // Nothing waits or is being written: the file holds the newest rewrite (or it failed).
    bool isIdle();

    // The result of the newest rewrite that has ended, without waiting (true before any).
    bool lastResult(QString *error = nullptr);

    // Runs on the writing thread before each rewrite or removal, once it is under way (tests
    // hold it there to show that the window goes on meanwhile); empty to run none.
    static void SetBeforeEachJob(std::function<void()> hook);

signals:
    // A rewrite ended; `ok` false with the reason when the file could not be replaced.
    void written(bool ok, const QString &error);
    // A removal ended; `ok` false with the reason when the file is still there.
    void removed(bool ok, const QString &error);

private:
    struct Job {
        QString path;
        QStringList header;
        QStringList lines;
        bool remove = false; // the file is deleted, not written
    };
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake; // the thread: a job came, or the end
    std::condition_variable m_idle; // flush(): nothing waits or is written
    std::optional<Job> m_pending;
    std::vector<Job> m_dropped; // rewrites dropped for newer ones, freed by the thread
    bool m_busy = false;
    bool m_quit = false;
    bool m_lastOk = true;
    QString m_lastError;
    std::thread m_thread;
};
