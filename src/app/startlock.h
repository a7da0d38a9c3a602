#pragma once

#include <QString>

// A look at whether this session's program runs already, cheap enough to take before there is
// an application object or a bus connection: the start that holds the session bus's name also
// holds a lock file (per user and session bus), for as long as it runs. A later start that
// finds it held skips its early work, since it will most likely hand its files over; the bus
// still decides (SingleInstance), so a lock left by nothing, or a start that does not answer,
// only costs that start its head start.
class StartLock
{
public:
    // Takes the lock, held until this object goes (or the process ends).
    StartLock();
    ~StartLock();
    StartLock(const StartLock &) = delete;
    StartLock &operator=(const StartLock &) = delete;
    bool held() const { return m_fd >= 0; }

    // True when another start (or another holder in this process) holds the lock now.
    static bool HeldElsewhere();
    // In $XDG_RUNTIME_DIR, else the temporary folder: "lyrette-<uid>-<session bus>.lock".
    static QString Path();

private:
    int m_fd = -1;
};
