#include "playlist/background.h"

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {
bool g_alwaysOnWorker = false;
}

bool WorthAWorker(qsizetype amount, qsizetype perMillisecond)
{
    // Two milliseconds of work on one core: less is done before the caller goes on.
    return g_alwaysOnWorker || amount > 2 * perMillisecond;
}

bool SetAlwaysOnWorker(bool always)
{
    const bool previous = g_alwaysOnWorker;
    g_alwaysOnWorker = always;
    return previous;
}

void LowerThisThreadsPriority()
{
    // Once lowered, never raised again: without privileges a thread cannot take it back.
    thread_local bool lowered = false;
    if (lowered)
        return;
    lowered = true;
#ifdef Q_OS_LINUX
    // On Linux the nice value belongs to the thread, and the threads it starts inherit it.
    const id_t self = id_t(::syscall(SYS_gettid));
    const int now = ::getpriority(PRIO_PROCESS, self);
    if (now < 10)
        ::setpriority(PRIO_PROCESS, self, 10);
#endif
}

void ReturnFreedMemory()
{
#ifdef __GLIBC__
    ::malloc_trim(0);
#endif
}
