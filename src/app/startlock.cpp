#include "app/startlock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

QString StartLock::Path()
{
    QString dir = QFile::decodeName(qgetenv("XDG_RUNTIME_DIR"));
    if (dir.isEmpty() || !QDir::isAbsolutePath(dir))
        dir = QDir::tempPath();
    // One per session bus: another session of the same user has a program of its own.
    const QByteArray bus = QCryptographicHash::hash(qgetenv("DBUS_SESSION_BUS_ADDRESS"),
                                                    QCryptographicHash::Sha1)
                               .toHex()
                               .left(16);
    return dir + QStringLiteral("/lyrette-%1-%2.lock").arg(getuid()).arg(QString::fromLatin1(bus));
}

StartLock::StartLock()
{
    const int fd = ::open(QFile::encodeName(Path()).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return;
    }
    m_fd = fd;
}

StartLock::~StartLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // and with it the lock
}

bool StartLock::HeldElsewhere()
{
    const int fd = ::open(QFile::encodeName(Path()).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false; // never taken in this session
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0;
    ::close(fd);
    return held;
}
