// One program per session: the first start holds its name on a private session bus; a second
// start (the real program) hands its files to the first and ends at once; a first start that
// does not answer, or no bus at all, leaves every start on its own. Also what the program prints
// for --help, --version and a wrong option, without a display.
#include "adding/addsongs.h"
#include "app/desktopintegration.h"
#include "app/frmlyrette.h"
#include "app/mpris.h"
#include "app/singleinstance.h"
#include "media/mediaplayer.h"
#include "support/privatebus.h"
#include "support/testsupport.h"
#include "support/windowfixture.h"

#include <QtTest>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusVariant>
#include <QProcess>
#include <optional>

#include <sys/stat.h>

namespace {

// What claim() answers, from inside it or from the event loop. A claim that never answers
// comes back as HandedOver, which no test here expects.
SingleInstance::Role claimed(SingleInstance &instance, const QStringList &paths)
{
    std::optional<SingleInstance::Role> role;
    instance.claim(paths, [&role](SingleInstance::Role answer) { role = answer; });
    QTest::qWaitFor([&role] { return role.has_value(); }, 60000);
    return role.value_or(SingleInstance::Role::HandedOver);
}

// Answers "Save changes?" with what `answer` returns, run while the question is up (so that
// events, a second start's call among them, come meanwhile); everything else with its first
// button.
class AskingPrompter : public Prompter
{
public:
    std::function<QMessageBox::StandardButton()> answer;
    QStringList texts;

    QMessageBox::StandardButton show(QWidget *, QMessageBox::Icon, const QString &text,
                                     QMessageBox::StandardButtons buttons) override
    {
        texts << text;
        if (text == QLatin1String("Save changes?") && answer)
            return answer();
        for (int bit = 0; bit < 32; ++bit)
            if (buttons & (1u << bit))
                return QMessageBox::StandardButton(1u << bit);
        return QMessageBox::NoButton;
    }
};

// The real program, run to its end.
struct Run {
    int exitCode = -1;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    QString output;
    QString errors;
};

} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void firstStartHoldsTheName();
    void openWaitsForTheWindow();
    void firstStartThatDoesNotAnswer();
    void nameHeldWithoutTheProgram();
    void noBus();
    void nameIsFreeAgainWhenTheFirstEnds();

    void secondStartHandsOver_data();
    void secondStartHandsOver();
    void openLeavesOutWhatIsNoFile();
    void handoverWhileAskingOnTheWayOut_data();
    void handoverWhileAskingOnTheWayOut();
    void programAsTheFirstStart();
    void textWithoutDisplay_data();
    void textWithoutDisplay();

private:
    // Runs the program with `arguments` in the test's folder, the event loop going meanwhile
    // (the first start, in this process, answers the second from it).
    Run runProgram(const QStringList &arguments, const QProcessEnvironment &environment);
    QProcessEnvironment programEnvironment() const;

    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<PrivateBus> m_bus;
    QString m_dir;
    int m_connections = 0;
};

void TestSingleInstance::initTestCase()
{
    m_env = std::make_unique<TestEnvironment>();
    m_dir = QFileInfo(m_env->path(QStringLiteral("x"))).absolutePath() + QLatin1Char('/');
    for (const char *name : {"songs/two.wav", "album/b.wav", "album/A.wav", "album/sub/c.wav"}) {
        QVERIFY(QDir().mkpath(QFileInfo(m_dir + QLatin1String(name)).absolutePath()));
        QVERIFY(writeWav(m_dir + QLatin1String(name), 400));
    }
    m_bus = std::make_unique<PrivateBus>();
}

// The tests that meet on a bus skip without one; the others run all the same.
#define REQUIRE_BUS()                                                                              \
    do {                                                                                           \
        if (!m_bus->isRunning())                                                                   \
            QSKIP(qPrintable(m_bus->error()));                                                     \
    } while (false)

void TestSingleInstance::cleanup()
{
    if (!m_bus->isRunning())
        return;
    // Every test ends with the name free.
    QDBusConnection probe = m_bus->connect(QStringLiteral("probe %1").arg(++m_connections));
    QTRY_VERIFY(!probe.interface()->isServiceRegistered(SingleInstance::ServiceName).value());
}

QProcessEnvironment TestSingleInstance::programEnvironment() const
{
    // The test's own folders (TestEnvironment set them in this process) and its own bus.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus->address());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

Run TestSingleInstance::runProgram(const QStringList &arguments,
                                   const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(m_dir);
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(QStringLiteral(LYRETTE_BINARY), arguments);
    Run run;
    // A bound for a program that does not end, not a wait: it ends in milliseconds.
    if (!finished.wait(30000)) {
        process.kill();
        process.waitForFinished(10000);
        return run;
    }
    run.exitCode = process.exitCode();
    run.exitStatus = process.exitStatus();
    run.output = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.errors = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

void TestSingleInstance::firstStartHoldsTheName()
{
    REQUIRE_BUS();
    QDBusConnection bus = m_bus->connect(QStringLiteral("first"));
    {
        SingleInstance first(bus);
        QCOMPARE(claimed(first, {}), SingleInstance::Role::First);
        QCOMPARE(bus.interface()->serviceOwner(SingleInstance::ServiceName).value(), bus.baseService());
    }
    QVERIFY(!bus.interface()->isServiceRegistered(SingleInstance::ServiceName).value());
}

void TestSingleInstance::openWaitsForTheWindow()
{
    REQUIRE_BUS();
    QDBusConnection bus = m_bus->connect(QStringLiteral("first"));
    QDBusConnection caller = m_bus->connect(QStringLiteral("caller"));
    SingleInstance first(bus);
    QCOMPARE(claimed(first, {}), SingleInstance::Role::First);
    const QStringList given = {QStringLiteral("/music/a.mid"), QStringLiteral("relative.mid"),
                               QStringLiteral("/music/folder")};
    // Before the window is there (its Load may still be asking something).
    const QDBusMessage reply =
        callAndWait(caller, SingleInstance::ServiceName, SingleInstance::ObjectPath,
                    SingleInstance::Interface, QStringLiteral("Open"), {given});
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);

    QList<QStringList> received;
    first.setReceiver([&received](const QStringList &paths) { received << paths; });
    // All of them: the window's rule (LocalFile) names what it leaves out.
    const QStringList absolute = given;
    QCOMPARE(received, QList<QStringList>{absolute});

    // Once it is, each hand-over reaches it after its reply; an empty one too (to the front).
    QCOMPARE(callAndWait(caller, SingleInstance::ServiceName, SingleInstance::ObjectPath,
                         SingleInstance::Interface, QStringLiteral("Open"), {QStringList{}})
                 .type(),
             QDBusMessage::ReplyMessage);
    QTRY_COMPARE(received, (QList<QStringList>{absolute, QStringList{}}));
}

void TestSingleInstance::firstStartThatDoesNotAnswer()
{
    REQUIRE_BUS();
    // The first start is in this thread, which the second one's call keeps busy: as hung a
    // first start as there can be. The second waits one (short) tick and runs on its own.
    QDBusConnection firstBus = m_bus->connect(QStringLiteral("hung first"));
    QDBusConnection secondBus = m_bus->connect(QStringLiteral("second"));
    SingleInstance first(firstBus);
    QCOMPARE(claimed(first, {}), SingleInstance::Role::First);
    SingleInstance second(secondBus);
    QCOMPARE(claimed(second, {QStringLiteral("/music/a.mid")}), SingleInstance::Role::Alone);
    QCOMPARE(second.role(), SingleInstance::Role::Alone);
    // It leaves nothing behind on the bus for others to find.
    QVERIFY(secondBus.objectRegisteredAt(SingleInstance::ObjectPath) == nullptr);
    QCOMPARE(secondBus.interface()->serviceOwner(SingleInstance::ServiceName).value(),
             firstBus.baseService());
}

void TestSingleInstance::nameHeldWithoutTheProgram()
{
    REQUIRE_BUS();
    // A start that is ending (its window gone, the name not yet) answers with an error.
    QDBusConnection holder = m_bus->connect(QStringLiteral("holder"));
    QVERIFY(holder.registerService(SingleInstance::ServiceName));
    QDBusConnection bus = m_bus->connect(QStringLiteral("start"));
    SingleInstance start(bus);
    QCOMPARE(claimed(start, {}), SingleInstance::Role::Alone);
    QVERIFY(holder.unregisterService(SingleInstance::ServiceName));
}

void TestSingleInstance::noBus()
{
    SingleInstance start{QDBusConnection(QStringLiteral("no such connection"))};
    QCOMPARE(claimed(start, {QStringLiteral("/music/a.mid")}), SingleInstance::Role::Alone);
    bool called = false;
    start.setReceiver([&called](const QStringList &) { called = true; });
    QVERIFY(!called);
}

void TestSingleInstance::nameIsFreeAgainWhenTheFirstEnds()
{
    REQUIRE_BUS();
    QDBusConnection bus = m_bus->connect(QStringLiteral("first"));
    auto first = std::make_unique<SingleInstance>(bus);
    QCOMPARE(claimed(*first, {}), SingleInstance::Role::First);
    first.reset();
    QDBusConnection laterBus = m_bus->connect(QStringLiteral("later"));
    SingleInstance later(laterBus);
    QCOMPARE(claimed(later, {}), SingleInstance::Role::First);
}

void TestSingleInstance::secondStartHandsOver_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("added"); // under the test's folder
    QTest::addColumn<QString>("errors");

    QTest::newRow("a relative file, a folder and a missing name")
        << QStringList{QStringLiteral("songs/two.wav"), QStringLiteral("album"), QStringLiteral("gone.mid")}
        << QStringList{QStringLiteral("songs/two.wav"), QStringLiteral("album/A.wav"),
                       QStringLiteral("album/b.wav"), QStringLiteral("album/sub/c.wav")}
        << QStringLiteral("gone.mid: no such file or folder");
    QTest::newRow("a device: left out and named")
        << QStringList{QStringLiteral("/dev/zero"), QStringLiteral("songs/two.wav")}
        << QStringList{QStringLiteral("songs/two.wav")}
        << QStringLiteral("lyrette: /dev/zero: not a file or folder");
    QTest::newRow("nothing: the window only comes to the front")
        << QStringList{} << QStringList{} << QString();
}

void TestSingleInstance::secondStartHandsOver()
{
    REQUIRE_BUS();
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, added);
    QFETCH(QString, errors);

    // The first start, wired as main() wires it.
    QDBusConnection bus = m_bus->connect(QStringLiteral("first"));
    WindowFixture window;
    ScriptedPrompter prompter;
    window.setPrompter(&prompter);
    DesktopIntegration *desktop = window.desktop();
    window.Load();
    SingleInstance first(bus);
    QCOMPARE(claimed(first, {}), SingleInstance::Role::First);
    first.setReceiver([desktop](const QStringList &paths) { desktop->takeHandedOver(paths); });
    // Something plays already: the first file handed over still plays.
    const QString one = AddSongs::entryForPath(m_dir + QStringLiteral("album/b.wav"));
    window.model().addEntry(one);
    QTRY_COMPARE(window.player().state(), MediaPlayer::State::Playing);
    window.showMinimized();
    QTRY_VERIFY(window.isMinimized());

    const Run run = runProgram(arguments, programEnvironment());
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(errors.isEmpty() || run.errors.contains(errors), qPrintable(run.errors));

    QTRY_VERIFY(!window.isMinimized());
    QTRY_VERIFY(window.isActiveWindow());
    QStringList entries{one};
    for (const QString &name : added)
        entries << AddSongs::entryForPath(m_dir + name);
    QTRY_COMPARE(window.model().entries(), entries);
    if (!added.isEmpty()) {
        QCOMPARE(window.model().currentRow(), 1);
        QCOMPARE(window.player().fileName(), m_dir + added.first());
    } else {
        QCOMPARE(window.model().currentRow(), 0);
    }
    QTRY_COMPARE(window.player().state(), MediaPlayer::State::Playing);
    QVERIFY(prompter.shown.isEmpty());
}

void TestSingleInstance::openLeavesOutWhatIsNoFile()
{
    REQUIRE_BUS();
    // Open called as any program may call it, with names no second start would send.
    QDBusConnection bus = m_bus->connect(QStringLiteral("first"));
    QDBusConnection caller = m_bus->connect(QStringLiteral("caller"));
    WindowFixture window;
    ScriptedPrompter prompter;
    window.setPrompter(&prompter);
    DesktopIntegration *desktop = window.desktop();
    window.Load();
    SingleInstance first(bus);
    QCOMPARE(claimed(first, {}), SingleInstance::Role::First);
    first.setReceiver([desktop](const QStringList &paths) { desktop->takeHandedOver(paths); });
    const QString one = AddSongs::entryForPath(m_dir + QStringLiteral("album/b.wav"));
    window.model().addEntry(one);
    QTRY_COMPARE(window.player().state(), MediaPlayer::State::Playing);
    const QString fifo = m_dir + QStringLiteral("fifo.mid");
    QVERIFY(mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);

    QStringList given = {QStringLiteral("/dev/zero"), fifo, m_dir + QStringLiteral("gone.mid"),
                         QStringLiteral("relative.mid"), QStringLiteral("file://otherhost/etc/passwd")};
    // The window's own standard input: a terminal, a pipe or /dev/null here, unless the test
    // was started with a file as its input.
    if (!QFileInfo(QStringLiteral("/proc/self/fd/0")).isFile())
        given << QStringLiteral("/proc/self/fd/0");
    QCOMPARE(callAndWait(caller, SingleInstance::ServiceName, SingleInstance::ObjectPath,
                         SingleInstance::Interface, QStringLiteral("Open"), {given})
                 .type(),
             QDBusMessage::ReplyMessage);
    QTRY_COMPARE(prompter.shown.size(), 1);
    QCOMPARE(window.model().entries(), QStringList{one});
    QCOMPARE(window.model().currentRow(), 0);
    const QString text = prompter.shown.constFirst().text;
    QVERIFY(text.startsWith(DesktopIntegration::SkippedMessage));
    for (const QString &name : given)
        QVERIFY2(text.contains(name), qPrintable(text));
    QFile::remove(fifo);
}

void TestSingleInstance::handoverWhileAskingOnTheWayOut_data()
{
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    QTest::newRow("Cancel: the window stays and takes the files") << QMessageBox::Cancel;
    QTest::newRow("No: the window ends, the second start runs on its own") << QMessageBox::No;
}

void TestSingleInstance::handoverWhileAskingOnTheWayOut()
{
    REQUIRE_BUS();
    QFETCH(QMessageBox::StandardButton, answer);
    QDBusConnection bus = m_bus->connect(QStringLiteral("first"));
    QDBusConnection probe = m_bus->connect(QStringLiteral("probe %1").arg(++m_connections));
    WindowFixture window;
    AskingPrompter prompter;
    window.setPrompter(&prompter);
    DesktopIntegration *desktop = window.desktop();
    window.Load();
    auto first = std::make_unique<SingleInstance>(bus);
    QCOMPARE(claimed(*first, {}), SingleInstance::Role::First);
    first->setReceiver([desktop](const QStringList &paths) { desktop->takeHandedOver(paths); });
    ConnectHandoversToClose(*first, window);
    const QString one = AddSongs::entryForPath(m_dir + QStringLiteral("album/b.wav"));
    window.model().addEntry(one);
    window.model().setModified(true); // so that the close asks

    QProcess second;
    second.setProcessEnvironment(programEnvironment());
    second.setWorkingDirectory(m_dir);
    bool heldWhileAsking = false;
    bool secondWaited = false;
    prompter.answer = [&] {
        // As after MPRIS Quit: a file manager opens a song while the question is up.
        second.start(QStringLiteral(LYRETTE_BINARY), {QStringLiteral("songs/two.wav")});
        heldWhileAsking = QTest::qWaitFor([&] { return first->heldHandovers() == 1; }, 20000);
        // Nothing was added behind the question, and the second start has no window yet.
        secondWaited = second.state() == QProcess::Running && window.model().count() == 1;
        return answer;
    };
    QSignalSpy ended(&window, &frmLyrette::Ended);
    window.close();
    QVERIFY(heldWhileAsking);
    QVERIFY(secondWaited);
    QCOMPARE(first->heldHandovers(), 0);

    if (answer == QMessageBox::Cancel) {
        QVERIFY(ended.isEmpty());
        QVERIFY(window.isVisible());
        // The second start's files are the window's now, and it ends.
        QVERIFY(second.waitForFinished(20000));
        QCOMPARE(second.exitCode(), 0);
        QTRY_COMPARE(window.model().entries(),
                     (QStringList{one, AddSongs::entryForPath(m_dir + QStringLiteral("songs/two.wav"))}));
        return;
    }
    QCOMPARE(ended.size(), 1);
    // The second start waits for the first to go before it takes the name and opens its own
    // window: never two windows on one resume file.
    QCOMPARE(probe.interface()->serviceOwner(SingleInstance::ServiceName).value(), bus.baseService());
    QCOMPARE(second.state(), QProcess::Running);
    first.reset();
    QTRY_VERIFY_WITH_TIMEOUT(probe.interface()->isServiceRegistered(SingleInstance::ServiceName).value()
                                 && probe.interface()->serviceOwner(SingleInstance::ServiceName).value()
                                        != bus.baseService(),
                             20000);
    QCOMPARE(second.state(), QProcess::Running);
    second.terminate();
    QVERIFY(second.waitForFinished(10000));
}

void TestSingleInstance::programAsTheFirstStart()
{
    REQUIRE_BUS();
    // The program itself as the first start: its command line (a relative name, resolved
    // before its window makes the program's folder current) plays, and a second start's
    // folder plays next; both as the desktop sees them over MPRIS.
    QProcess program;
    program.setProcessEnvironment(programEnvironment());
    program.setWorkingDirectory(m_dir);
    program.start(QStringLiteral(LYRETTE_BINARY), {QStringLiteral("songs/two.wav")});
    QVERIFY(program.waitForStarted(10000));
    QDBusConnection desktop = m_bus->connect(QStringLiteral("desktop"));
    const auto playing = [&desktop]() -> QString {
        const QDBusMessage reply = callAndWait(
            desktop, Mpris::ServiceName, Mpris::ObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("Get"), {Mpris::PlayerInterface, QStringLiteral("Metadata")});
        if (reply.type() != QDBusMessage::ReplyMessage)
            return QString();
        const QVariant metadata = reply.arguments().constFirst().value<QDBusVariant>().variant();
        return qdbus_cast<QVariantMap>(metadata.value<QDBusArgument>())
            .value(QStringLiteral("xesam:url"))
            .toString();
    };
    const auto url = [this](const QString &name) {
        return QString::fromUtf8(QUrl::fromLocalFile(m_dir + name).toEncoded());
    };
    // A bound for a program that does not come up: it is up in well under a second.
    QTRY_COMPARE_WITH_TIMEOUT(playing(), url(QStringLiteral("songs/two.wav")), 20000);

    const Run second = runProgram({QStringLiteral("album")}, programEnvironment());
    QCOMPARE(second.exitCode, 0);
    QTRY_COMPARE(playing(), url(QStringLiteral("album/A.wav")));
    QCOMPARE(program.state(), QProcess::Running);

    program.terminate();
    QVERIFY(program.waitForFinished(10000));
}

void TestSingleInstance::textWithoutDisplay_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("errors");

    QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << 0
                               << QStringLiteral("Lyrette 1.0\n") << QString();
    QTest::newRow("--help, after files")
        << QStringList{QStringLiteral("songs/two.wav"), QStringLiteral("--help")} << 0
        << QStringLiteral("[options] [FILE|FOLDER...]") << QString();
    QTest::newRow("--help beside an option of Qt's own")
        << QStringList{QStringLiteral("-style"), QStringLiteral("fusion"), QStringLiteral("--help")} << 0
        << QStringLiteral("[options] [FILE|FOLDER...]") << QString();
    QTest::newRow("a wrong option") << QStringList{QStringLiteral("--shuffle")} << 1 << QString()
                                    << QStringLiteral("lyrette: unknown option '--shuffle'");
    // Qt's parser read it as -d -a -s -h: the help, and the exit code 0.
    QTest::newRow("a name with a dash, without --: an error, not the help")
        << QStringList{QStringLiteral("-dash.mid")} << 1 << QString()
        << QStringLiteral("lyrette: unknown option '-dash.mid'");
}

void TestSingleInstance::textWithoutDisplay()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QFETCH(QString, errors);
    // No display, no window system chosen, no bus: help and version print all the same, and
    // a wrong option is told without a window.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS"})
        environment.remove(QLatin1String(name));

    const Run run = runProgram(arguments, environment);
    QCOMPARE(run.exitStatus, QProcess::NormalExit);
    QCOMPARE(run.exitCode, exitCode);
    if (output.isEmpty())
        QVERIFY2(run.output.isEmpty(), qPrintable(run.output));
    else if (output.endsWith(QLatin1Char('\n')))
        QCOMPARE(run.output, output);
    else
        QVERIFY2(run.output.contains(output), qPrintable(run.output));
    QVERIFY2(run.errors.contains(errors), qPrintable(run.errors));
}

QTEST_MAIN(TestSingleInstance)
#include "test_singleinstance.moc"
