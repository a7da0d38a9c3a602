#pragma once

#include <QSemaphore>
#include <QThreadPool>

#include <memory>

// Every thread of the global pool held until release() (or the end of this object's life), so
// that a test can show the window answering while work handed to a worker cannot yet be done.
class HeldWorkers
{
public:
    HeldWorkers()
    {
        QThreadPool *pool = QThreadPool::globalInstance();
        m_workers = pool->maxThreadCount();
        // Shared with the workers: they may wake after the test has gone on or returned.
        const auto holding = std::make_shared<QSemaphore>();
        const auto gate = m_gate;
        for (int i = 0; i < m_workers; ++i)
            pool->start([holding, gate] {
                holding->release();
                gate->acquire();
            });
        holding->acquire(m_workers);
    }
    ~HeldWorkers() { release(); }
    HeldWorkers(const HeldWorkers &) = delete;
    HeldWorkers &operator=(const HeldWorkers &) = delete;

    void release()
    {
        if (m_released)
            return;
        m_released = true;
        m_gate->release(m_workers);
    }

private:
    std::shared_ptr<QSemaphore> m_gate = std::make_shared<QSemaphore>();
    int m_workers = 0;
    bool m_released = false;
};
