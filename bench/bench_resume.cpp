// How long the resume file takes with a long list: rewriting it (done at every selection change
// while Resume at Startup is on) and loading it at start-up. Run by hand:
//   build/bench/bench_resume [entries]
#include "app/frmlyrette.h"
#include "platform/listbox.h"
#include "playlist/modplaylist.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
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
    const int entries = argc > 1 ? QString(argv[1]).toInt() : 100000;

    SilentPrompter silent;
    QElapsedTimer timer;
    {
        frmLyrette window;
        window.prompter = &silent;
        window.Load();
        const QString dir = scratch.filePath("songs/with/a/fairly/long/directory/name");
        for (int i = 0; i < entries; ++i)
            window.lstFiles->addItem(FormatEntry(dir, QString("SONG%1.MID").arg(i, 6, 10, QChar('0'))));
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
