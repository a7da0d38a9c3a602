// How long the resume file takes with a long list: rewriting it (done at every selection change
// while Resume at Startup is on) and loading it at start-up. Run by hand:
//   build/bench/bench_resume [entries]
#include "app/frmlyrette.h"
#include "platform/listbox.h"
#include "platform/media/mediacontrol.h"
#include "platform/ticks.h"
#include "playlist/modplaylist.h"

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
// One quarter note as a Standard MIDI File.
QByteArray tinyMidi()
{
    return QByteArray::fromHex("4d546864000000060000000100604d54726b0000000c"
                               "00903c6460803c4000ff2f00");
}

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
    // The songs are names only: keep the start-up watch on them short and the sound nowhere.
    Ticks::setTickMs(1);
    MediaControl::setDefaultOutput(MediaControl::Output::Manual);
    const int entries = argc > 1 ? QString(argv[1]).toInt() : 100000;

    SilentPrompter silent;
    QElapsedTimer timer;
    {
        frmLyrette window;
        window.prompter = &silent;
        window.Load();
        // Every entry names the same playable song, so no entry counts as a file that fails.
        const QString dir = scratch.filePath("songs/with/a/fairly/long/directory/name");
        QDir().mkpath(dir);
        QFile song(dir + "/A-SONG-OF-SOME-LENGTH.MID");
        if (!song.open(QIODevice::WriteOnly) || song.write(tinyMidi()) < 0)
            return 1;
        song.close();
        const QString entry = FormatEntry(dir, QFileInfo(song).fileName());
        for (int i = 0; i < entries; ++i)
            window.lstFiles->addItem(entry);
        window.SetListIndex(entries / 2);
        window.chkResume->setChecked(true); // writes the file once
        const int rounds = 20;
        timer.start();
        for (int i = 0; i < rounds; ++i)
            window.ResumeUpdate();
        std::printf("ResumeUpdate, %d entries: %.1f ms per rewrite\n", entries,
                    double(timer.nsecsElapsed()) / rounds / 1e6);
    }
    {
        frmLyrette window;
        window.prompter = &silent;
        timer.start();
        window.Load();
        std::printf("Load with the resume file, %d entries: %.1f ms (%d restored)\n", entries,
                    double(timer.nsecsElapsed()) / 1e6, window.ListCount());
    }
    return 0;
}
