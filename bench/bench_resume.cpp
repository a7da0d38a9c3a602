// How long the resume file takes with a long list: rewriting it (done at every selection change
// while Resume at Startup is on) and loading it at start-up. Run by hand:
//   build/bench/bench_resume [entries]
#include "media/mediaplayer.h"
#include "platform/ticks.h"
#include "playlist/modplaylist.h"
#include "support/mediasupport.h"
#include "support/windowfixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>

namespace {
// Answers every message box at once: a bench shows no dialog.
class SilentPrompter : public Prompter
{
public:
    QMessageBox::StandardButton show(QWidget *, QMessageBox::Icon, const QString &,
                                     QMessageBox::StandardButtons) override
    {
        return QMessageBox::Ok;
    }
};
} // namespace

int main(int argc, char *argv[])
{
    // Never the user's own folders or display.
    QTemporaryDir scratch;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CONFIG_HOME", scratch.filePath("config").toUtf8());
    qputenv("XDG_DATA_HOME", scratch.filePath("data").toUtf8());
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lyrette"));
    // The songs are names only: keep the start-up watch on them short and the sound nowhere. The
    // song is a WAV sound, so that no window's start-up loads a SoundFont (each player loads its
    // own) and Load's figure is the resume file's.
    Ticks::setTickMs(1);
    MediaPlayer::setDefaultOutput(MediaPlayer::OutputKind::Manual);
    const int entries = argc > 1 ? QString(argv[1]).toInt() : 100000;

    SilentPrompter silent;
    QElapsedTimer timer;
    {
        WindowFixture window;
        window.setPrompter(&silent);
        window.Load();
        // Every entry names the same playable song, so no entry counts as a file that fails.
        const QString dir = scratch.filePath("songs/with/a/fairly/long/directory/name");
        QDir().mkpath(dir);
        const QString song = dir + "/A-SONG-OF-SOME-LENGTH.WAV";
        if (!writeWav(song, 500))
            return 1;
        const QString entry = FormatEntry(dir, QFileInfo(song).fileName());
        // In as a list file's reading puts them: nothing selected yet.
        window.model().insertEntries(0, QStringList(entries, entry));
        window.model().select(entries / 2);
        window.findChild<QCheckBox *>(QStringLiteral("chkResume"))->setChecked(true); // writes it once
        const int rounds = 20;
        timer.start();
        for (int i = 0; i < rounds; ++i)
            window.resume().ResumeUpdate();
        std::printf("ResumeUpdate, %d entries: %.1f ms per rewrite\n", entries,
                    double(timer.nsecsElapsed()) / rounds / 1e6);
    }
    {
        WindowFixture window;
        window.setPrompter(&silent);
        timer.start();
        window.Load();
        const double returned = timer.nsecsElapsed() / 1e6;
        // A long file is read on a worker: the list comes from the event loop.
        bool resumed = false;
        window.whenResumed([&] { resumed = true; });
        while (!resumed)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        std::printf("Load with the resume file, %d entries: returns after %.1f ms, the list is in "
                    "after %.1f ms (%d restored)\n",
                    entries, returned, double(timer.nsecsElapsed()) / 1e6,
                    window.model().count());
    }
    return 0;
}
