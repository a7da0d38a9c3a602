#pragma once

#include "platform/textlines.h"

#include <cerrno>

// Every sync of a file that SaveTextLines writes fails with `error` while it lives, as on NFS or
// a full quota, after the bytes were written in full.
class FailingSync
{
public:
    explicit FailingSync(int error = EIO)
    {
        s_error = error;
        s_calls = 0;
        m_saved = SetTextFileSync(&fail);
    }
    ~FailingSync() { SetTextFileSync(m_saved); }
    FailingSync(const FailingSync &) = delete;
    FailingSync &operator=(const FailingSync &) = delete;

    // How many syncs were asked for since this one was made.
    static int calls() { return s_calls; }

private:
    static int fail(int)
    {
        ++s_calls;
        errno = s_error;
        return -1;
    }

    inline static int s_error = EIO;
    inline static int s_calls = 0;
    TextFileSync m_saved = nullptr;
};
