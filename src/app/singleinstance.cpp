#include "app/singleinstance.h"

#include "platform/ticks.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>

const QString SingleInstance::ServiceName = QStringLiteral("io.github.lyrette.Lyrette");
const QString SingleInstance::ObjectPath = QStringLiteral("/io/github/lyrette/Lyrette");
const QString SingleInstance::Interface = QStringLiteral("io.github.lyrette.Lyrette");

SingleInstance::SingleInstance(const QDBusConnection &bus, QObject *parent)
    : QObject(parent), m_bus(bus)
{
    new SingleInstanceAdaptor(this);
}

SingleInstance::~SingleInstance()
{
    if (m_role == Role::First)
        m_bus.unregisterService(ServiceName);
    if (m_registered)
        m_bus.unregisterObject(ObjectPath);
}

SingleInstance::Role SingleInstance::claim(const QStringList &paths)
{
    m_role = Role::Alone;
    if (!m_bus.isConnected())
        return m_role;
    // The object is there before the name: a start that finds the name finds the object.
    m_registered = m_registered
                   || m_bus.registerObject(ObjectPath, this, QDBusConnection::ExportAdaptors);
    if (!m_registered)
        return m_role;
    // The bus gives the name to one start only, however many begin at once.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        m_bus.interface()->registerService(ServiceName, QDBusConnectionInterface::DontQueueService,
                                           QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        m_role = Role::First;
        return m_role;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(ServiceName, ObjectPath, Interface, QStringLiteral("Open"));
    call << paths;
    const QDBusMessage answer = m_bus.call(call, QDBus::Block, Ticks::tickMs());
    if (answer.type() == QDBusMessage::ReplyMessage)
        m_role = Role::HandedOver;
    m_bus.unregisterObject(ObjectPath);
    m_registered = false;
    return m_role;
}

void SingleInstance::setReceiver(std::function<void(const QStringList &)> receiver)
{
    m_receiver = std::move(receiver);
    deliver();
}

void SingleInstance::open(const QStringList &paths)
{
    // Checked by the receiver (LocalFile's rule, the one of drops): a relative name, meaning
    // nothing to this process, is named there with the rest that is left out.
    m_pending << paths;
    // From the event loop: adding may ask the user something, and the caller waits only a tick.
    QMetaObject::invokeMethod(this, &SingleInstance::deliver, Qt::QueuedConnection);
}

void SingleInstance::deliver()
{
    if (!m_receiver)
        return;
    while (!m_pending.isEmpty())
        m_receiver(m_pending.takeFirst());
}

SingleInstanceAdaptor::SingleInstanceAdaptor(SingleInstance *instance)
    : QDBusAbstractAdaptor(instance), m_instance(instance)
{
}

void SingleInstanceAdaptor::Open(const QStringList &paths) { m_instance->open(paths); }
