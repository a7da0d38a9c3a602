#pragma once

#include "app/frmlyrette.h"
#include "app/program.h"
#include "support/mediasupport.h"

#include <QList>
#include <QObject>
#include <QString>
#include <memory>

class DesktopIntegration;
class MediaPlayer;
class PlaylistModel;

namespace windowfixture_detail {
// A base, so that the Program is made before the window it is handed to and goes after it,
// as in main().
struct ProgramFirst {
    explicit ProgramFirst(std::unique_ptr<MediaPlayer> player) : program(std::move(player)) {}
    Program program;
};
} // namespace windowfixture_detail

// What a window test makes in init(): the program's parts built as main() builds them, and the
// window on them. The fixture is the window (findChild, Load, close, its signals), and hands
// out the parts, which are the Program's, not the window's.
class WindowFixture : private windowfixture_detail::ProgramFirst, public frmLyrette
{
public:
    // `player` (one on an output of the test's, or over an early start) is the program's;
    // without one the program makes its own.
    explicit WindowFixture(std::unique_ptr<MediaPlayer> player = nullptr);

    Program &program() { return ProgramFirst::program; }
    Prompter &prompter() { return program().prompter(); }
    PlaylistModel &model() { return program().model(); }
    MediaPlayer &player() { return program().player(); }
    PlaybackController &controller() { return program().controller(); }
    PlayOptions &options() { return program().options(); }
    CommonDialog &dialog() { return program().dialog(); }
    Editing &editing() { return program().editing(); }
    ListFiles &listFiles() { return program().listFiles(); }
    AddSongs &addSongs() { return program().addSongs(); }
    Resume &resume() { return program().resume(); }
    Preferences &preferences() { return program().preferences(); }

    // Questions answered by `prompter` (nullptr: the real message boxes).
    void setPrompter(Prompter *prompter) { program().setPrompter(prompter); }

    // The keys, drops, pastes and MPRIS of main(), on this window and its parts: made at the
    // first call, a child of the window.
    DesktopIntegration *desktop();

private:
    DesktopIntegration *m_desktop = nullptr;
};

// Records every row the playlist was asked to play (PlaylistModel::selected), in order: every
// selection of the user or the program, which is when the selection handler runs.
class SelectionRecorder : public QObject
{
public:
    explicit SelectionRecorder(PlaylistModel &model);
    QList<int> rows;
};

// The window's controls (or a part's timers) by their object names, for tests.
template <typename T>
T *control(QObject &owner, const char *name)
{
    return owner.findChild<T *>(QLatin1String(name));
}
