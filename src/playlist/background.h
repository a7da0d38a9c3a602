#pragma once

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <memory>
#include <type_traits>
#include <utility>

// Work that grows with a list (reading a list file, sorting, writing one) runs on a worker when
// the list is long, so that the window answers meanwhile; its result comes back to the window's
// thread in one piece. A short list is done at once: a few thousand entries take less than a
// millisecond or two, and the caller then has its result before the call returns.

// Whether work on `amount` (bytes of a file, or entries) is worth a worker: more than about
// 256 KiB of list file, or more than 4,096 entries. Always true once tests asked for it.
bool WorthAWorker(qsizetype amount, qsizetype perMillisecond);
inline bool FileWorthAWorker(qint64 bytes) { return WorthAWorker(qsizetype(bytes), 128 * 1024); }
inline bool ListWorthAWorker(qsizetype entries) { return WorthAWorker(entries, 2048); }

// Tests: every such piece of work goes to a worker, however short, so that a small fixture
// takes the way a long list takes. Returns the previous setting. GUI thread only.
bool SetAlwaysOnWorker(bool always);

// Lowers the calling thread's priority (nice 10, once per thread, for good): work that grows with
// a list yields the core to the window's thread whenever that one wakes, so that on a machine of
// two cores the window still answers within a few ms. Any thread but the GUI thread.
void LowerThisThreadsPriority();

// Gives the memory freed since (a list file's bytes, once its entries are built) back to the
// system, where the allocator would keep it for later: the process keeps only what the list
// needs. Takes a few ms on a long list: workers only.
void ReturnFreedMemory();

// Runs `work()` on a worker of the global thread pool, then `done(result)` on the thread of
// `context` (the GUI thread), unless `context` is gone by then. `work` must touch nothing that
// the GUI thread changes meanwhile: it gets its own copies (lists are shared, never copied).
template <typename Work, typename Done>
void RunOnWorker(QObject *context, Work work, Done done)
{
    using Result = std::invoke_result_t<Work &>;
    QPointer<QObject> guard(context);
    QThreadPool::globalInstance()->start(
        [guard, work = std::move(work), done = std::move(done)]() mutable {
            LowerThisThreadsPriority(); // the threads `work` starts inherit it
            auto result = std::make_shared<Result>(work());
            // Through the application object, which outlives the pool's workers (its
            // destructor waits for them); the context may be gone when the result arrives.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [guard, done = std::move(done), result]() mutable {
                    if (guard)
                        done(std::move(*result));
                },
                Qt::QueuedConnection);
        });
}
