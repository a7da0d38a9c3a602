#include "app/resumewriter.h"

#include "playlist/background.h"
#include "platform/textlines.h"

#include <QFile>

namespace {

std::mutex g_hookMutex;
std::function<void()> g_beforeEachJob;

void runBeforeEachJob()
{
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> lock(g_hookMutex);
        hook = g_beforeEachJob;
    }
    if (hook)
        hook();
}

} // namespace

void ResumeWriter::SetBeforeEachJob(std::function<void()> hook)
{
    std::lock_guard<std::mutex> lock(g_hookMutex);
    g_beforeEachJob = std::move(hook);
}

ResumeWriter::ResumeWriter(QObject *parent) : QObject(parent), m_thread([this] { run(); }) {}

ResumeWriter::~ResumeWriter()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_quit = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void ResumeWriter::write(const QString &path, const QStringList &header,
                         const QStringList &entries)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The texts are shared, not copied: handing over a million entries costs nothing here.
        // A rewrite still waiting may hold the last reference to a list the window has let go:
        // the writing thread frees it, not this one (a million texts take some 100 ms).
        if (m_pending)
            m_dropped.push_back(std::move(*m_pending));
        m_pending = Job{path, header, entries};
    }
    m_wake.notify_one();
}

void ResumeWriter::remove(const QString &path)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_pending)
            m_dropped.push_back(std::move(*m_pending));
        Job job;
        job.path = path;
        job.remove = true;
        m_pending = std::move(job);
    }
    m_wake.notify_one();
}

bool ResumeWriter::flush(QString *error)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_idle.wait(lock, [this] { return !m_pending && !m_busy; });
    if (error)
        *error = m_lastError;
    return m_lastOk;
}

bool ResumeWriter::isIdle()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_pending && !m_busy;
}

bool ResumeWriter::lastResult(QString *error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (error)
        *error = m_lastError;
    return m_lastOk;
}

void ResumeWriter::run()
{
    LowerThisThreadsPriority(); // encoding a million entries must not crowd out the window
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_pending || m_quit; });
        if (!m_dropped.empty()) {
            std::vector<Job> dropped;
            dropped.swap(m_dropped);
            lock.unlock();
            dropped.clear();
            lock.lock();
        }
        if (!m_pending)
            return; // quitting with nothing left to write
        Job job = std::move(*m_pending);
        m_pending.reset();
        m_busy = true;
        lock.unlock();
        runBeforeEachJob();
        QString error;
        const bool removal = job.remove;
        bool ok = true;
        if (removal) {
            QFile file(job.path);
            // One that is already gone is no error.
            if (file.exists() && !file.remove()) {
                ok = false;
                error = file.errorString();
            }
        } else {
            ok = SaveTextLines(job.path, job.header, job.lines, &error);
        }
        job = Job{}; // the texts are let go here, not on the window's thread
        lock.lock();
        m_busy = false;
        // A removal says nothing of the last rewrite: that result stays what it was.
        if (!removal) {
            m_lastOk = ok;
            m_lastError = error;
        }
        // Queued: the window hears of it from its own event loop.
        if (removal)
            QMetaObject::invokeMethod(this, [this, ok, error] { emit removed(ok, error); },
                                      Qt::QueuedConnection);
        else
            QMetaObject::invokeMethod(this, [this, ok, error] { emit written(ok, error); },
                                      Qt::QueuedConnection);
        if (!m_pending)
            m_idle.notify_all();
    }
}
