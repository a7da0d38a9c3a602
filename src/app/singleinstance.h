#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QObject>
#include <QStringList>

#include <functional>

class frmLyrette;

// One MIDI Lyrette per session: the first start holds a name on the session bus; a later start
// hands its files to it (which adds them and comes to the front) and ends. Without a session
// bus, or when the first start does not answer within a tick (hung, or ending), every start
// runs on its own, as it did before there was a bus to meet on. While the first start's window
// asks "Save changes?" on its way out, a later start waits for the answer: a window that stays
// takes its files; one that ends answers with an error, and the later start runs on its own
// once the first has gone, so that two windows never share one resume file. GUI thread only.
class SingleInstance : public QObject, protected QDBusContext
{
    Q_OBJECT
public:
    static const QString ServiceName; // io.github.lyrette.Lyrette
    static const QString ObjectPath;  // /io/github/lyrette/Lyrette
    static const QString Interface;   // io.github.lyrette.Lyrette, method Open(as paths)
    // Open's error from a first start whose window is ending: the caller runs on its own.
    static const QString EndedError;  // io.github.lyrette.Lyrette.Error.Ended

    enum class Role {
        First,      // this start holds the name: it runs, and takes the files of later starts
        HandedOver, // the running window took the files: this start ends now
        Alone,      // no bus, or no answer: this start runs without taking others' files
    };

    explicit SingleInstance(const QDBusConnection &bus, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Claims the name, or hands `paths` (absolute) to the start that holds it; `done` hears the
    // role once it is decided: from inside claim() when nothing needs waiting for (no bus, the
    // name free, a holder that does not answer), else from the event loop. A start that does
    // not answer within a tick (Ticks::tickMs(), a second) is hung: this one runs alone. One
    // that answers but is asking "Save changes?" is waited for, as long as it keeps answering
    // each tick; if its window ends, the name is waited for (a bounded number of ticks) and
    // claimed.
    using Claimed = std::function<void(Role role)>;
    void claim(const QStringList &paths, Claimed done);
    Role role() const { return m_role; }

    // Files that later starts hand over go to `receiver`, from the event loop; those that came
    // before it was set go to it now. Until then they wait: the window may not be there yet.
    void setReceiver(std::function<void(const QStringList &paths)> receiver);

    // The adaptor's Open: `paths` are taken, and passed on once the call has its reply.
    void open(const QStringList &paths);

    // The window asks whether it may end: later starts' files wait, their calls unanswered.
    void holdHandovers();
    // The answer: a window that stays takes the files that waited and answers their calls; one
    // that ends answers them (and every later one) with EndedError.
    void releaseHandovers(bool windowEnds);
    // Calls waiting for the answer.
    int heldHandovers() const { return int(m_held.size()); }

private:
    // One round of claim(): the name taken, or the paths handed to whoever holds it now.
    void claimRound();
    // The holder's answer to Open: taken, its window ending, or none.
    void handedOver(const QDBusMessage &answer);
    // Waits (a bounded number of ticks) for the ending holder `owner` to let the name go, then
    // tries again.
    void awaitName(const QString &owner);
    void letGoOfWaiting();
    void finishClaim();
    // The holder answers within a tick: its window's thread runs. Blocks for at most the tick.
    bool holderAwake();
    void deliver();

    QStringList m_claimPaths;
    Claimed m_claimed;
    int m_round = 0;
    QString m_owner;           // the holder handed to in this round
    QObject *m_waiting = nullptr; // the watchers and timers of the wait under way

    QDBusConnection m_bus;
    Role m_role = Role::Alone;
    bool m_registered = false;
    QList<QStringList> m_pending;
    bool m_holding = false;
    bool m_ended = false;
    struct Held {
        QDBusMessage call;
        QStringList paths;
    };
    QList<Held> m_held;
    std::function<void(const QStringList &)> m_receiver;
};

// Later starts' files wait while `window` asks "Save changes?" on its way out, and follow the
// answer (SingleInstance::holdHandovers, releaseHandovers).
void ConnectHandoversToClose(SingleInstance &instance, frmLyrette &window);

// io.github.lyrette.Lyrette on the first start's bus object.
class SingleInstanceAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "io.github.lyrette.Lyrette")
public:
    explicit SingleInstanceAdaptor(SingleInstance *instance);

public slots:
    // Adds the files and folders `paths` (absolute paths or file: URIs) to the end of the list,
    // plays the first of them and brings the window to the front; with no paths, only the
    // latter. What is no file or folder of this computer is left out and named in a message.
    void Open(const QStringList &paths);
    // Answers at once: a later start asks it each tick while its Open waits for an answer.
    void Awake() {}

private:
    SingleInstance *m_instance;
};
