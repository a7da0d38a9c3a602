/*
 * Starts a D-Bus daemon for the tests and reads its address from its standard output; that address
 * being non-empty is what counts as running. Connections are opened by name and remembered, so
 * that the destructor can drop them before it ends the daemon. Method calls go out asynchronously
 * while the event loop runs.
 */
#include "support/privatebus.h"

#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QSignalSpy>
#include <QStandardPaths>

PrivateBus::PrivateBus()
{
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (daemon.isEmpty()) {
        m_error = QStringLiteral("dbus-daemon is not installed");
        return;
    }
    // In the foreground, so that it ends with this object; it prints its address once listening.
    m_daemon.start(daemon, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                            QStringLiteral("--print-address=1")});
    // Bounds for a daemon that does not start, not waits: it answers in milliseconds.
    if (!m_daemon.waitForStarted(10000)) {
        m_error = m_daemon.errorString();
        return;
    }
    QByteArray line;
    // The address may arrive in pieces, so reading goes on until the line is complete, or until
    // nothing more comes in time or the daemon ends.
    while (!line.contains('\n') && m_daemon.waitForReadyRead(10000))
        line += m_daemon.readAllStandardOutput();
    m_address = QString::fromLocal8Bit(line).trimmed();
    if (m_address.isEmpty())
        m_error = QStringLiteral("dbus-daemon gave no address: ")
                  + QString::fromLocal8Bit(m_daemon.readAllStandardError());
}

PrivateBus::~PrivateBus()
{
    // Qt keeps named connections in a list of its own, so they outlive their QDBusConnection
    // objects until disconnected by name.
    for (const QString &name : std::as_const(m_connections))
        QDBusConnection::disconnectFromBus(name);
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(10000))
            m_daemon.kill();
        // Collects the process after a kill; returns at once when it has already ended.
        m_daemon.waitForFinished(10000);
    }
}

QDBusConnection PrivateBus::connect(const QString &name)
{
    m_connections << name;
    return QDBusConnection::connectToBus(m_address, name);
}

QDBusMessage callAndWait(const QDBusConnection &bus, const QString &service, const QString &path,
                         const QString &interface, const QString &method,
                         const QVariantList &arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments(arguments);
    QDBusPendingCall pending = bus.asyncCall(call, 20000);
    QDBusPendingCallWatcher watcher(pending);
    QSignalSpy finished(&watcher, &QDBusPendingCallWatcher::finished);
    // wait() runs an event loop, so an object living on this thread can answer the call.
    if (!pending.isFinished())
        finished.wait(20000);
    return pending.reply();
}
