#include "app/singleinstance.h"

#include "app/frmlyrette.h"
#include "platform/ticks.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QTimer>

#include <limits>
#include <memory>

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

void SingleInstance::claim(const QStringList &paths, Claimed done)
{
    m_role = Role::Alone;
    m_claimPaths = paths;
    m_claimed = std::move(done);
    m_round = 0;
    if (!m_bus.isConnected())
        return finishClaim();
    // The object is there before the name: a start that finds the name finds the object.
    m_registered = m_registered
                   || m_bus.registerObject(ObjectPath, this, QDBusConnection::ExportAdaptors);
    if (!m_registered)
        return finishClaim();
    claimRound();
}

void SingleInstance::claimRound()
{
    // The bus gives the name to one start only, however many begin at once.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        m_bus.interface()->registerService(ServiceName,
                                           QDBusConnectionInterface::DontQueueService,
                                           QDBusConnectionInterface::DontAllowReplacement);
    if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        m_role = Role::First;
        return finishClaim();
    }
    m_owner = m_bus.interface()->serviceOwner(ServiceName).value();
    // Asked first, and without running events: a first start that is hung (or is this very
    // thread) says nothing within the tick, and nothing is handed to it.
    if (!holderAwake())
        return finishClaim();
    QDBusMessage call =
        QDBusMessage::createMethodCall(ServiceName, ObjectPath, Interface, QStringLiteral("Open"));
    call << m_claimPaths;
    // No time limit of its own: the answer may wait for the user's answer to "Save changes?".
    // The holder is asked each tick meanwhile; once it stops answering, this start goes alone.
    letGoOfWaiting();
    QObject *const wait = m_waiting = new QObject(this);
    auto *watcher = new QDBusPendingCallWatcher(
        m_bus.asyncCall(call, std::numeric_limits<int>::max()), wait);
    // Each only while this wait is the one under way: what is let go of goes from the loop.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, wait] {
        if (m_waiting == wait)
            handedOver(watcher->reply());
    });
    auto *tick = new QTimer(wait);
    connect(tick, &QTimer::timeout, this, [this, watcher, wait] {
        if (m_waiting == wait && !watcher->isFinished() && !holderAwake())
            finishClaim();
    });
    tick->start(Ticks::tickMs());
}

void SingleInstance::handedOver(const QDBusMessage &answer)
{
    if (answer.type() == QDBusMessage::ReplyMessage) {
        m_role = Role::HandedOver;
        return finishClaim();
    }
    // A first start that ends may leave the name to a third one meanwhile: each round hands
    // over to whoever holds the name now.
    if (answer.errorName() != EndedError || ++m_round >= 3)
        return finishClaim();
    awaitName(m_owner);
}

void SingleInstance::awaitName(const QString &owner)
{
    letGoOfWaiting();
    QObject *const wait = m_waiting = new QObject(this);
    // The ending start writes its files and goes: its window is gone before the name is.
    const auto gone = [this, owner] {
        const QDBusReply<QString> now = m_bus.interface()->serviceOwner(ServiceName);
        return !now.isValid() || now.value() != owner;
    };
    // Watched before it is looked at, so that no change falls between the two; and looked at
    // each tick as well, as the bus may tell the watcher late.
    auto *watcher = new QDBusServiceWatcher(ServiceName, m_bus,
                                            QDBusServiceWatcher::WatchForOwnerChange, wait);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, [this, gone, wait] {
        if (m_waiting == wait && gone())
            claimRound();
    });
    auto *tick = new QTimer(wait);
    auto ticks = std::make_shared<int>(0);
    connect(tick, &QTimer::timeout, this, [this, gone, ticks, wait] {
        if (m_waiting != wait)
            return;
        if (gone())
            claimRound();
        else if (++*ticks >= kEndingTicks)
            finishClaim();
    });
    tick->start(Ticks::tickMs());
    if (gone())
        claimRound();
}

void SingleInstance::letGoOfWaiting()
{
    // From the event loop: this may run inside a slot of what it lets go of.
    if (m_waiting) {
        m_waiting->deleteLater();
        m_waiting = nullptr;
    }
}

void SingleInstance::finishClaim()
{
    letGoOfWaiting();
    if (m_role != Role::First && m_registered) {
        m_bus.unregisterObject(ObjectPath);
        m_registered = false;
    }
    if (Claimed done = std::exchange(m_claimed, {}))
        done(m_role);
}

bool SingleInstance::holderAwake()
{
    const QDBusMessage awake = QDBusMessage::createMethodCall(ServiceName, ObjectPath, Interface,
                                                              QStringLiteral("Awake"));
    return m_bus.call(awake, QDBus::Block, Ticks::tickMs()).type() == QDBusMessage::ReplyMessage;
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
