// Open List, Save List, Sort and the window's reactions with a long list. One operation per run,
// so that a whole-process timer can set each against a command-line tool doing the same work:
//
//   bench_listfiles generate 100000 big.sav    write a list file of that many entries with random
//                                              names, each naming a playable file in
//                                              big.sav.songs/
//   bench_listfiles names 1000000 big.sav      the same names with no files behind them but the
//                                              first entry's (a million links would be needed)
//   bench_listfiles start                      the window alone (the cost every run shares)
//   bench_listfiles open big.sav               Open List
//   bench_listfiles save big.sav out.sav       Open List, then Save List
//   bench_listfiles sort big.sav               Open List, then Sort
//   bench_listfiles ui big.sav                 each user action once, timed inside the process
//   bench_listfiles parts big.sav              the list-free steps alone, best of five
//
// Every run prints how long its operations took inside the process, each including the event
// processing (layout and painting) that follows it, in milliseconds; an operation done on a
// worker (Open List, Sort, Save List of a long list) is timed until its result is in.
#include "platform/commondialog.h"
#include "media/mediaplayer.h"
#include "platform/prompter.h"
#include "playlist/editing.h"
#include "playlist/listfiles.h"
#include "playlist/modplaylist.h"
#include "playlist/playlistmodel.h"
#include "playlist/playlistview.h"
#include "platform/textlines.h"
#include "support/windowfixture.h"

#include <QApplication>
#include <QMenu>
#include <QDataStream>
#include <QDir>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTextStream>
#include <algorithm>
#include <cstdio>

namespace {

class SilentPrompter : public Prompter
{
public:
    QMessageBox::StandardButton show(QWidget *, QMessageBox::Icon, const QString &text,
                                     QMessageBox::StandardButtons) override
    {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        return QMessageBox::No;
    }
};

class FixedDialogs : public FileDialogDriver
{
public:
    QString open, save;
    QStringList getOpenFileNames(QWidget *, const FileDialogRequest &) override { return {open}; }
    QString getSaveFileName(QWidget *, const FileDialogRequest &) override { return save; }
};

// Half a second of 16-bit stereo silence.
bool writeSilentWav(const QString &path)
{
    const quint32 rate = quint32(MediaPlayer::sampleRate());
    const quint32 dataBytes = rate / 2 * 4;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + dataBytes);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(2) << rate << rate * 4 << quint16(4)
        << quint16(16);
    out.writeRawData("data", 4);
    out << dataBytes;
    bytes += QByteArray(int(dataBytes), '\0');
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Every entry names a playable file (a link to one short WAV file beside the list), so that
// each selection plays at once as with a real collection; with `linkAll` false only the first.
int generate(int count, const QString &path, bool linkAll = true)
{
    QFile file(path);
    const QString songs = QFileInfo(path).absoluteFilePath() + QStringLiteral(".songs");
    const QString song = songs + QStringLiteral("/song.wav");
    if (!file.open(QIODevice::WriteOnly) || !QDir().mkpath(songs) || !writeSilentWav(song)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return 1;
    }
    QRandomGenerator random(42);
    const char *letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    QByteArray bytes;
    for (int i = 0; i < count; ++i) {
        QString name;
        const int length = 4 + random.bounded(14);
        for (int c = 0; c < length; ++c)
            name += QLatin1Char(letters[random.bounded(52)]);
        name += QStringLiteral("-%1").arg(i) + (random.bounded(2) ? ".wav" : ".WAV");
        const QString dir = songs + QStringLiteral("/Artist %1").arg(random.bounded(100));
        if (linkAll || i == 0) {
            QDir().mkpath(dir);
            QFile::link(song, dir + QLatin1Char('/') + name);
        }
        bytes += FormatEntry(dir, name).toUtf8() + "\r\n";
    }
    file.write(bytes);
    return 0;
}

template <typename Step>
void bestOfFive(const char *what, Step step)
{
    double best = 1e9;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer timer;
        timer.start();
        step();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    std::printf("%-28s %8.1f ms\n", what, best);
}

int parts(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray bytes = file.readAll();
    ListFiles::Parsed parsed;
    bestOfFive("parse a list file", [&] { parsed = ListFiles::ParseListFile(bytes); });
    bestOfFive("check every entry", [&] {
        int valid = 0;
        for (const QString &entry : parsed.entries)
            valid += IsValidEntry(entry);
        if (valid != parsed.entries.size())
            std::fprintf(stderr, "invalid entries\n");
    });
    const QString written = path + QStringLiteral(".parts.sav");
    bestOfFive("write a list file", [&] { (void)SaveTextLines(written, parsed.entries); });
    QFile::remove(written);
    bestOfFive("sorted order", [&] { (void)Editing::SortedEntries(parsed.entries); });
    // The model with a view on it, as the window has.
    PlaylistModel list;
    PlaylistView view(&list);
    bestOfFive("fill the playlist", [&] {
        list.clear();
        list.setEntries(parsed.entries);
    });
    double best = 1e9;
    for (int run = 0; run < 5; ++run) {
        list.setEntries(parsed.entries);
        QElapsedTimer timer;
        timer.start();
        list.clear();
        best = std::min(best, timer.nsecsElapsed() / 1e6);
    }
    std::printf("%-28s %8.1f ms\n", "empty the playlist", best);
    return 0;
}

double settle(QElapsedTimer &timer, WindowFixture &window)
{
    QCoreApplication::processEvents();
    window.repaint();
    QCoreApplication::processEvents();
    return timer.nsecsElapsed() / 1e6;
}

template <typename Action>
void timed(const char *what, WindowFixture &window, Action action)
{
    QElapsedTimer timer;
    timer.start();
    action();
    std::printf("%-28s %8.1f ms\n", what, settle(timer, window));
}

// Timed until `signal` of `sender` comes: the result of work done on a worker.
template <typename Sender, typename Signal, typename Action>
void timedUntil(const char *what, WindowFixture &window, Sender *sender, Signal signal,
                Action action)
{
    QSignalSpy spy(sender, signal);
    QElapsedTimer timer;
    timer.start();
    action();
    while (spy.isEmpty())
        spy.wait(1);
    std::printf("%-28s %8.1f ms\n", what, settle(timer, window));
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // No sound leaves the process; the devices open and play the files all the same.
    MediaPlayer::setDefaultOutput(MediaPlayer::OutputKind::Manual);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 3 && args[0] == QLatin1String("generate"))
        return generate(args[1].toInt(), args[2]);
    if (args.size() == 3 && args[0] == QLatin1String("names"))
        return generate(args[1].toInt(), args[2], false);
    if (args.size() == 2 && args[0] == QLatin1String("parts"))
        return parts(args[1]);
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: see the top of bench_listfiles.cpp\n");
        return 2;
    }

    SilentPrompter prompter;
    FixedDialogs dialogs;
    WindowFixture window;
    window.setPrompter(&prompter);
    window.dialog().setDriver(&dialogs);
    PlaylistModel &model = window.model();
    window.show();
    QElapsedTimer startup;
    startup.start();
    settle(startup, window);

    const QString command = args[0];
    if (command == QLatin1String("start"))
        return 0;
    if (args.size() < 2)
        return 2;
    dialogs.open = args[1];
    ListFiles &lists = window.listFiles();
    Editing &editing = window.editing();
    timedUntil("Open List", window, &lists, &ListFiles::listOpened, [&] { lists.Open(); });
    std::printf("%-28s %8d\n", "entries", model.count());

    if (command == QLatin1String("save") && args.size() == 3) {
        dialogs.save = args[2];
        timedUntil("Save List", window, &lists, &ListFiles::listSaved, [&] { lists.Save(); });
    } else if (command == QLatin1String("sort")) {
        timedUntil("Sort", window, &editing, &Editing::listEdited, [&] { editing.Sort(); });
    } else if (command == QLatin1String("ui")) {
        const int middle = model.count() / 2;
        timed("select an entry", window, [&] { model.select(middle); });
        timed("select the last entry", window, [&] { model.select(model.count() - 1); });
        timedUntil("Sort", window, &editing, &Editing::listEdited, [&] { editing.Sort(); });
        model.select(middle);
        timed("Delete (middle)", window, [&] { window.editing().Delete(); });
        model.select(0);
        timed("Delete (first)", window, [&] { window.editing().Delete(); });
        timed("Copy", window, [&] { window.editing().Copy(); });
        timed("Paste Insert", window, [&] { window.editing().PasteInsert(); });
        auto *editMenu = window.findChild<QMenu *>(QStringLiteral("mnuEdit"));
        timed("Edit menu opening", window, [&] { emit editMenu->aboutToShow(); });
        emit editMenu->aboutToHide();
        model.setModified(false);
        timedUntil("Open List over the list", window, &lists, &ListFiles::listOpened,
                   [&] { lists.Open(); });
        timed("New", window, [&] {
            model.setModified(false);
            window.New();
        });
    } else if (command != QLatin1String("open")) {
        return 2;
    }
    return 0;
}
