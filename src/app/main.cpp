#include "app/appicon.h"
#include "app/commandline.h"
#include "app/desktopintegration.h"
#include "app/firstsong.h"
#include "app/frmlyrette.h"
#include "app/homefolder.h"
#include "app/preferences.h"
#include "app/program.h"
#include "app/singleinstance.h"
#include "app/startlock.h"
#include "media/earlystart.h"
#include "media/mediaplayer.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDBusConnection>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <optional>

namespace {

void setNames()
{
    // No organization name: the per-user folders are ~/.config and ~/.local/share/Lyrette.
    QCoreApplication::setApplicationName(QStringLiteral("Lyrette"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0"));
}

QStringList argumentsOf(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

// Prints the help, the version or what was wrong, and ends the program, as Qt's parser does.
[[noreturn]] void showTextAndExit(const QStringList &arguments)
{
    QCommandLineParser parser;
    DescribeCommandLine(parser);
    // Help and the version come first, also beside an option of Qt's own (-platform) that no
    // window system took away yet.
    parser.parse(arguments);
    if (parser.isSet(QStringLiteral("version")))
        parser.showVersion();
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(EXIT_SUCCESS);
    // --help-all, and what was wrong.
    parser.process(arguments);
    std::exit(EXIT_SUCCESS); // process() has ended the program already
}

// The sound path starts first, before the application object and the window: what plays
// first is read from the resume file or the command line, and the SoundFont's load, the song's
// reading and the connection to the sound server run side by side while the window is built.
// The song may sound before the window is shown; everything the user sees comes as before.
// A start that will most likely hand its files to a running one does none of it.
std::unique_ptr<EarlyStart> startSoundPath(const CommandLine &line)
{
    if (line.action != CommandLine::Action::Run || StartLock::HeldElsewhere())
        return nullptr;
    // The listener's SoundFont and volume, as the window will find them: the song sounds as
    // it will go on.
    const Preferences preferences;
    EarlyStart::Choices choices;
    choices.soundFont = preferences.soundFont();
    choices.volumePercent = preferences.volumePercent();
    return EarlyStart::begin(
        [paths = line.paths] { return FindFirstSong(EarlyResumePath(), paths); }, {},
        std::move(choices));
}

} // namespace

int main(int argc, char *argv[])
{
    // The folder the program was started in: the window's Load makes the program's own folder
    // current, so relative names are resolved first.
    const QString startDirectory = QDir::currentPath();
    // Before any folder of the program's is asked for.
    KeepHomeFolderAsGiven();

    // Help, the version and a wrong option need no window system (a terminal without a
    // display prints them too); Qt's own options (-platform, -style) are passed over here.
    const CommandLine early = ParseCommandLine(argumentsOf(argc, argv), startDirectory);
    if (early.action == CommandLine::Action::ShowText) {
        QCoreApplication app(argc, argv);
        setNames();
        showTextAndExit(app.arguments());
    }
    if (early.action == CommandLine::Action::Fail) {
        std::fprintf(stderr, "lyrette: %s\n", early.error.toLocal8Bit().constData());
        return EXIT_FAILURE;
    }
    std::unique_ptr<EarlyStart> soundPath = startSoundPath(early);

    QApplication app(argc, argv);
    setNames();
    QApplication::setWindowIcon(lyretteIcon());
    // The desktop entry's name: the window's task bar entry finds its icon and name there.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.lyrette.Lyrette"));
    QApplication::setQuitOnLastWindowClosed(false);

    const CommandLine line = ParseCommandLine(app.arguments(), startDirectory);
    if (line.action != CommandLine::Action::Run)
        showTextAndExit(app.arguments());
    ReportSkipped(line);

    const QDBusConnection bus = QDBusConnection::sessionBus();
    SingleInstance instance(bus);
    // What runs once this start knows it is to run: made in the claim's answer, which may come
    // from the event loop while a running window asks "Save changes?".
    std::optional<StartLock> startLock;
    // The program's parts, and the window on them: the window goes first, the parts after it.
    std::unique_ptr<Program> program;
    std::unique_ptr<frmLyrette> window;
    instance.claim(line.paths, [&](SingleInstance::Role role) {
        if (role == SingleInstance::Role::HandedOver) {
            // The running window has the files. Nothing started here is worth waiting for
            // (the SoundFont may still be loading on its thread): this start ends at once,
            // unheard.
            std::fflush(nullptr);
            std::_Exit(EXIT_SUCCESS);
        }
        // Later starts of this session see that this one runs before they start anything.
        if (role == SingleInstance::Role::First)
            startLock.emplace();

        // The player takes over the sound path started above (no second load, no second
        // connection); the window is built while it gets ready, or already sounds.
        std::unique_ptr<MediaPlayer> player;
        if (soundPath) {
            soundPath->allowSound();
            player = std::make_unique<MediaPlayer>(std::move(soundPath));
        } else {
            player = std::make_unique<MediaPlayer>();
            player->preloadSoundFont();
        }
        program = std::make_unique<Program>(std::move(player));
        window = std::make_unique<frmLyrette>(*program);
        QObject::connect(window.get(), &frmLyrette::Ended, &app, &QCoreApplication::quit);
        DesktopIntegration *desktop = installDesktopIntegration(*window, *program);
        window->Load();
        // After the resumed list: the files given are added to it, and the first of them plays;
        // so are the files a second start hands over meanwhile (they wait until then).
        window->whenResumed([desktop, &instance, paths = line.paths] {
            desktop->openSongs(paths);
            instance.setReceiver(
                [desktop](const QStringList &paths) { desktop->takeHandedOver(paths); });
        });
        desktop->publishPlayer(bus);
        ConnectHandoversToClose(instance, *window);
    });
    return app.exec();
}
