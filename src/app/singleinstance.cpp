#include "app/singleinstance.h"

#include "app/frmlyrette.h"
#include "platform/ticks.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QEventLoop>
#include <QTimer>

#include <limits>

const QString SingleInstance::ServiceName = QStringLiteral("io.github.lyrette.Lyrette");
const QString SingleInstance::ObjectPath = QStringLiteral("/io/github/lyrette/Lyrette");
const QString SingleInstance::Interface = QStringLiteral("io.github.lyrette.Lyrette");
const QString SingleInstance::EndedError = QStringLiteral("io.github.lyrette.Lyrette.Error.Ended");

namespace {

// Ticks a later start waits for an ending first start to let the name go.
constexpr int kEndingTicks = 30;

} // namespace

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
    // A first start that ends may leave the name to a third one meanwhile: each round hands
    // over to whoever holds the name now.
    for (int round = 0; round < 3; ++round) {
        // The bus gives the name to one start only, however many begin at once.
        const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
            m_bus.interface()->registerService(ServiceName,
                                               QDBusConnectionInterface::DontQueueService,
                                               QDBusConnectionInterface::DontAllowReplacement);
        if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
            m_role = Role::First;
            return m_role;
        }
        const QString owner = m_bus.interface()->serviceOwner(ServiceName).value();
        const Handover handover = handOver(paths);
        if (handover == Handover::Taken)
            m_role = Role::HandedOver;
        if (handover != Handover::Ended || !waitForName(owner))
            break;
    }
    m_bus.unregisterObject(ObjectPath);
    m_registered = false;
    return m_role;
}

bool SingleInstance::holderAwake()
{
    const QDBusMessage awake = QDBusMessage::createMethodCall(ServiceName, ObjectPath, Interface,
                                                              QStringLiteral("Awake"));
    return m_bus.call(awake, QDBus::Block, Ticks::tickMs()).type() == QDBusMessage::ReplyMessage;
}

SingleInstance::Handover SingleInstance::handOver(const QStringList &paths)
{
    // Asked first, and without running events: a first start that is hung (or is this very
    // thread) says nothing within the tick, and nothing is handed to it.
    if (!holderAwake())
        return Handover::NoAnswer;
    QDBusMessage call =
        QDBusMessage::createMethodCall(ServiceName, ObjectPath, Interface, QStringLiteral("Open"));
    call << paths;
    // No time limit of its own: the answer may wait for the user's answer to "Save changes?".
    // The holder is asked each tick meanwhile; once it stops answering, this start goes alone.
    QDBusPendingCallWatcher watcher(m_bus.asyncCall(call, std::numeric_limits<int>::max()));
    QEventLoop loop;
    QTimer tick;
    bool gaveUp = false;
    connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    connect(&tick, &QTimer::timeout, &loop, [&] {
        if (watcher.isFinished())
            return;
        if (!holderAwake()) {
            gaveUp = true;
            loop.quit();
        }
    });
    tick.start(Ticks::tickMs());
    if (!watcher.isFinished())
        loop.exec();
    if (!watcher.isFinished() || gaveUp)
        return Handover::NoAnswer;
    const QDBusMessage answer = watcher.reply();
    if (answer.type() == QDBusMessage::ReplyMessage)
        return Handover::Taken;
    return answer.errorName() == EndedError ? Handover::Ended : Handover::NoAnswer;
}

bool SingleInstance::waitForName(const QString &owner)
{
    // The ending start writes its files and goes: its window is gone before the name is.
    QDBusServiceWatcher watcher(ServiceName, m_bus, QDBusServiceWatcher::WatchForOwnerChange);
    QEventLoop loop;
    QTimer bound;
    bound.setSingleShot(true);
    connect(&watcher, &QDBusServiceWatcher::serviceOwnerChanged, &loop, &QEventLoop::quit);
    connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    const auto gone = [&] {
        const QDBusReply<QString> now = m_bus.interface()->serviceOwner(ServiceName);
        return !now.isValid() || now.value() != owner;
    };
    bound.start(Ticks::tickMs() * kEndingTicks);
    while (!gone() && bound.isActive())
        loop.exec();
    return gone();
}

void SingleInstance::setReceiver(std::function<void(const QStringList &)> receiver)
{
    m_receiver = std::move(receiver);
    deliver();
}

void SingleInstance::open(const QStringList &paths)
{
    if (m_ended) {
        // The window is gone or going: the caller runs on its own instead.
        if (calledFromDBus())
            sendErrorReply(EndedError, QStringLiteral("MIDI Lyrette is ending."));
        return;
    }
    if (m_holding && calledFromDBus()) {
        // Answered once the window knows whether it stays ("Save changes?").
        setDelayedReply(true);
        m_held.append({message(), paths});
        return;
    }
    // Checked by the receiver (LocalFile's rule, the one of drops): a relative name, meaning
    // nothing to this process, is named there with the rest that is left out.
    m_pending << paths;
    // From the event loop: adding may ask the user something, and the caller waits only a tick.
    QMetaObject::invokeMethod(this, &SingleInstance::deliver, Qt::QueuedConnection);
}

void SingleInstance::holdHandovers()
{
    if (!m_ended)
        m_holding = true;
}

void SingleInstance::releaseHandovers(bool windowEnds)
{
    m_holding = false;
    m_ended = m_ended || windowEnds;
    const QList<Held> held = std::exchange(m_held, {});
    for (const Held &call : held) {
        if (m_ended) {
            m_bus.send(call.call.createErrorReply(EndedError, QStringLiteral("MIDI Lyrette is ending.")));
            continue;
        }
        m_bus.send(call.call.createReply());
        m_pending << call.paths;
    }
    if (!m_pending.isEmpty())
        QMetaObject::invokeMethod(this, &SingleInstance::deliver, Qt::QueuedConnection);
}

void SingleInstance::deliver()
{
    if (!m_receiver)
        return;
    while (!m_pending.isEmpty())
        m_receiver(m_pending.takeFirst());
}

void ConnectHandoversToClose(SingleInstance &instance, frmLyrette &window)
{
    QObject::connect(&window, &frmLyrette::closeQuestionAsked, &instance,
                     &SingleInstance::holdHandovers);
    QObject::connect(&window, &frmLyrette::closeCancelled, &instance,
                     [&instance] { instance.releaseHandovers(false); });
    QObject::connect(&window, &frmLyrette::Ended, &instance,
                     [&instance] { instance.releaseHandovers(true); });
}

SingleInstanceAdaptor::SingleInstanceAdaptor(SingleInstance *instance)
    : QDBusAbstractAdaptor(instance), m_instance(instance)
{
}

void SingleInstanceAdaptor::Open(const QStringList &paths) { m_instance->open(paths); }
