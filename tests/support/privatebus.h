#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QString>
#include <QVariantList>

// A session bus of the test's own: a dbus-daemon started for it and ended with it, so that no
// test meets the user's desktop (or another test) on the bus. Tests QSKIP when it is not running
// (no dbus-daemon on the machine).
class PrivateBus
{
public:
    PrivateBus();
    ~PrivateBus();

    bool isRunning() const { return !m_address.isEmpty(); }
    // Why it is not running.
    QString error() const { return m_error; }
    // For DBUS_SESSION_BUS_ADDRESS.
    QString address() const { return m_address; }

    // A connection of its own to the bus, named `name` (each name once); closed with the bus.
    QDBusConnection connect(const QString &name);

private:
    QProcess m_daemon;
    QString m_address;
    QString m_error;
    QStringList m_connections;
};

// Calls `method` on `bus` without blocking the test's own thread (which may be the one that
// answers) and lets events run until the answer comes; an error message after 20 s.
QDBusMessage callAndWait(const QDBusConnection &bus, const QString &service, const QString &path,
                         const QString &interface, const QString &method,
                         const QVariantList &arguments = {});
