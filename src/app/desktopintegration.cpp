#include "app/desktopintegration.h"

#include "app/frmlyrette.h"
#include "app/mpris.h"
#include "adding/songfiles.h"
#include "app/program.h"
#include "media/mediaplayer.h"
#include "playlist/background.h"
#include "playlist/localfile.h"
#include "playlist/playlistview.h"

#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QShortcut>

#include <algorithm>
#include <limits>

const QString DesktopIntegration::SkippedMessage = QStringLiteral(
    "These were not added: MIDI Lyrette takes files and folders of this computer only.");

DesktopIntegration::DesktopIntegration(frmLyrette &window, Program &program)
    : QObject(&window),
      m_window(window),
      m_program(program),
      m_model(program.model()),
      m_player(program.player()),
      m_controller(program.controller()),
      m_addSongs(program.addSongs()),
      m_prompter(program.prompter())
{
    setObjectName(QStringLiteral("desktopIntegration"));

    // Media keys reach the window wherever its focus is; F1 opens Help as Help > Help does.
    // Many keyboards have one Play key only, and desktops make it toggle: so it pauses a
    // song that plays (MPRIS Play, a request of a program, still only plays).
    const struct {
        Qt::Key key;
        void (DesktopIntegration::*action)();
    } keys[] = {
        {Qt::Key_MediaPlay, &DesktopIntegration::playPause},
        {Qt::Key_MediaPause, &DesktopIntegration::pause},
        {Qt::Key_MediaTogglePlayPause, &DesktopIntegration::playPause},
        {Qt::Key_MediaStop, &DesktopIntegration::stop},
        {Qt::Key_MediaNext, &DesktopIntegration::next},
        {Qt::Key_MediaPrevious, &DesktopIntegration::previous},
    };
    for (const auto &key : keys) {
        auto *shortcut = new QShortcut(QKeySequence(key.key), &window);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, key.action);
    }
    auto *help = new QShortcut(QKeySequence(Qt::Key_F1), &window);
    help->setContext(Qt::WindowShortcut);
    connect(help, &QShortcut::activated, &window, &frmLyrette::showHelp);

    // Space on the list: its own Space only selects the row that is selected already.
    m_list = window.playlistView();
    m_list->installEventFilter(this);

    connect(window.playlistView(), &PlaylistView::pathsDropped, this,
            &DesktopIntegration::dropSongs);
    program.editing().setFilesHandler(
        [this](const QStringList &paths, PlaylistModel::Placement placement,
               std::function<void(int, int)> added) {
            songFilesThen(acceptedPaths(paths),
                          [this, placement, added = std::move(added)](const QStringList &songs) {
                              const int selected = m_model.currentRow();
                              const int count = m_addSongs.addFiles(songs, placement);
                              added(count, selected);
                              return count;
                          });
        });
}

DesktopIntegration::~DesktopIntegration()
{
    // The pastes outlive this object: without it they take entries only, as before it came.
    m_program.editing().setFilesHandler({});
}

DesktopIntegration *installDesktopIntegration(frmLyrette &window, Program &program)
{
    return new DesktopIntegration(window, program);
}

bool DesktopIntegration::eventFilter(QObject *watched, QEvent *event)
{
    // Compared by the pointer kept: while the window is being destroyed its controls are
    // already going, and the list still sends events (its hiding) through this filter.
    if (event->type() == QEvent::KeyPress && watched == m_list) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Ctrl+Space and the like keep what the list does with them.
        if (key->key() == Qt::Key_Space && key->modifiers() == Qt::NoModifier) {
            // A held key would toggle on and off for as long as it is held.
            if (!key->isAutoRepeat())
                playPause();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void DesktopIntegration::play()
{
    if (m_player.state() == MediaPlayer::State::Closed) {
        // Nothing to resume: the selected entry is what the user sees as next to play.
        if (m_model.currentRow() != -1)
            m_model.select(m_model.currentRow());
        return;
    }
    m_controller.play();
}

void DesktopIntegration::pause() { m_controller.pause(); }

void DesktopIntegration::playPause()
{
    if (m_player.state() == MediaPlayer::State::Playing)
        pause();
    else
        play();
}

void DesktopIntegration::stop() { m_controller.stop(); }

void DesktopIntegration::next() { m_controller.next(); }

void DesktopIntegration::previous() { m_controller.previous(); }

void DesktopIntegration::seekAndPlay(qint64 ms) { m_controller.seekAndPlay(ms); }

int DesktopIntegration::openSongs(const QStringList &paths)
{
    // Past the end: the end of the list as it is when the songs go in.
    return placeSongs(paths, std::numeric_limits<int>::max(), true);
}

int DesktopIntegration::dropSongs(const QStringList &paths, int row)
{
    return placeSongs(paths, row, false);
}

QStringList DesktopIntegration::acceptedPaths(const QStringList &names)
{
    QStringList paths;
    QStringList skipped;
    for (const QString &name : names) {
        const LocalFile file = CheckLocalFile(name);
        if (file.accepted())
            paths << file.path;
        else
            skipped << file.path + QStringLiteral(": ") + file.reason();
    }
    if (!skipped.isEmpty())
        m_prompter.show(&m_window, QMessageBox::Warning,
                        SkippedMessage + QLatin1Char('\n') + skipped.join(QLatin1Char('\n')),
                        QMessageBox::Ok);
    return paths;
}

int DesktopIntegration::placeSongs(const QStringList &names, int row, bool play)
{
    const QStringList paths = acceptedPaths(names);
    if (paths.isEmpty())
        return 0;
    return songFilesThen(paths, [this, row, play](const QStringList &songs) {
        // The place and whether the first plays are decided as the songs go in: the list may
        // have changed while a folder was walked.
        const int first = std::clamp(row, 0, m_model.count());
        const bool plays = play || m_controller.state() == PlaybackController::State::Idle;
        // Put in together and then the first of them selected, so that no other entry starts
        // on the way (adding to a list without a selection would start its first entry).
        const int added = m_addSongs.insertFiles(first, songs);
        if (added == 0)
            return 0;
        if (plays)
            m_model.select(first);
        // The resume file follows the longer list, also when nothing was selected.
        emit m_addSongs.songsAdded();
        return added;
    });
}

int DesktopIntegration::songFilesThen(const QStringList &paths,
                                      std::function<int(const QStringList &)> place)
{
    // A folder may hold a whole collection (a hundred thousand files take seconds to list):
    // it is walked on a worker. Files alone are only named, at once, unless they would pass a
    // walk still on its way.
    const bool folder = std::any_of(paths.begin(), paths.end(),
                                    [](const QString &path) { return QFileInfo(path).isDir(); });
    if (!folder && m_walks.empty())
        return place(SongFiles(paths));
    auto walk = std::make_shared<Walk>();
    walk->place = std::move(place);
    m_walks.push_back(walk);
    if (!folder) {
        walk->songs = SongFiles(paths);
        walk->done = true;
        return 0;
    }
    RunOnWorker(
        this, [paths] { return SongFiles(paths); },
        [this, walk](QStringList songs) {
            walk->songs = std::move(songs);
            walk->done = true;
            placeWalked();
        });
    return 0;
}

void DesktopIntegration::placeWalked()
{
    while (!m_walks.empty() && m_walks.front()->done) {
        const std::shared_ptr<Walk> walk = m_walks.front();
        m_walks.pop_front();
        walk->place(walk->songs);
    }
}

void DesktopIntegration::takeHandedOver(const QStringList &paths)
{
    // To the front first: a message about refused names then shows over the window.
    raiseWindow();
    openSongs(paths);
}

void DesktopIntegration::raiseWindow()
{
    m_window.setWindowState((m_window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    m_window.show();
    m_window.raise();
    m_window.activateWindow();
}

void DesktopIntegration::quit() { m_window.close(); }

QString DesktopIntegration::publishPlayer(const QDBusConnection &bus)
{
    if (!m_mpris)
        m_mpris = new Mpris(*this, m_program);
    return m_mpris->publish(bus);
}
