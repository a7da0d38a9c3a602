#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QObject>
#include <QStringList>

#include <functional>

// One MIDI Lyrette per session: the first start holds a name on the session bus; a later start
// hands its files to it (which adds them and comes to the front) and ends. Without a session
// bus, or when the first start does not answer within a tick (hung, or ending), every start
// runs on its own, as it did before there was a bus to meet on. GUI thread only.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    static const QString ServiceName; // io.github.lyrette.Lyrette
    static const QString ObjectPath;  // /io/github/lyrette/Lyrette
    static const QString Interface;   // io.github.lyrette.Lyrette, method Open(as paths)

    enum class Role {
        First,      // this start holds the name: it runs, and takes the files of later starts
        HandedOver, // the running window took the files: this start ends now
        Alone,      // no bus, or no answer: this start runs without taking others' files
    };

    explicit SingleInstance(const QDBusConnection &bus, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Claims the name, or hands `paths` (absolute) to the start that holds it. Waits at most one
    // tick (Ticks::tickMs(), a second) for that start's answer.
    Role claim(const QStringList &paths);
    Role role() const { return m_role; }

    // Files that later starts hand over go to `receiver`, from the event loop; those that came
    // before it was set go to it now. Until then they wait: the window may not be there yet.
    void setReceiver(std::function<void(const QStringList &paths)> receiver);

    // The adaptor's Open: `paths` are taken, and passed on once the call has its reply.
    void open(const QStringList &paths);

private:
    void deliver();

    QDBusConnection m_bus;
    Role m_role = Role::Alone;
    bool m_registered = false;
    QList<QStringList> m_pending;
    std::function<void(const QStringList &)> m_receiver;
};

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

private:
    SingleInstance *m_instance;
};
