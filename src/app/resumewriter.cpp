#include "app/resumewriter.h"

#include "playlist/textlines.h"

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

void ResumeWriter::write(const QString &path, const QStringList &lines)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The texts are shared, not copied: handing over 100,000 entries costs nothing here.
        m_pending = Job{path, lines};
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

bool ResumeWriter::lastResult(QString *error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (error)
        *error = m_lastError;
    return m_lastOk;
}

void ResumeWriter::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_pending || m_quit; });
        if (!m_pending)
            return; // quitting with nothing left to write
        Job job = std::move(*m_pending);
        m_pending.reset();
        m_busy = true;
        lock.unlock();
        QString error;
        const bool ok = SaveTextLines(job.path, job.lines, &error);
        job = Job{}; // the texts are let go here, not on the window's thread
        lock.lock();
        m_busy = false;
        m_lastOk = ok;
        m_lastError = error;
        // Queued: the window hears of it from its own event loop.
        QMetaObject::invokeMethod(this, [this, ok, error] { emit written(ok, error); },
                                  Qt::QueuedConnection);
        if (!m_pending)
            m_idle.notify_all();
    }
}
