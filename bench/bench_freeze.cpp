// The longest time the window does not answer, with a long list and Resume at Startup on:
// start-up (the resume file restored), a song change (Next), Sort, Open List, a song change
// again, Save List, Open List with unsaved changes ("Save changes?" answered Yes), the close with
// Resume at Startup on until the window has ended; then a second window's start-up on the resume
// file that close wrote, New with unsaved changes (Yes), Resume at Startup switched on and off
// again (while a rewrite runs) with the list opened again, and the close with unsaved changes
// (Resume off, Yes) until the window has ended. Each figure is the longest of the action's own run and every gap between
// two turns of the event loop in the half second after it (work the action left queued counts
// too).
//
// Usage: bench_freeze [entries] [sorted|random]
//   sorted (the default): names in the order Sort gives, as the figures before random names were
//   taken; random: names of random letters, in no order, each in one of 1,000 folders of ordinary
//   length (a million of them make a list file of about 110 MB).
// Only the entries that come to play name a real file (a link to one of two short WAV files,
// made before the action that plays them), so a million entries need no million files.
#include "app/resume.h"
#include "benchsupport.h"
#include "playlist/background.h"
#include "playlist/editing.h"
#include "playlist/listfiles.h"
#include "playlist/modplaylist.h"
#include "playlist/playlistmodel.h"
#include "support/mediasupport.h"
#include "support/testsupport.h"
#include "support/windowfixture.h"

#include <QCheckBox>
#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTimer>
#include <QtTest>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

// Runs `action`, then watches the event loop until `done` holds (work on a worker has come
// back) and for `watchMs` after; the longest stall in ms. How long until `done` goes to
// `*doneMs`.
double longestStall(const std::function<void()> &action, int watchMs = 500,
                    const std::function<bool()> &done = {}, double *doneMs = nullptr)
{
    QElapsedTimer clock;
    clock.start();
    action();
    double longest = clock.nsecsElapsed() / 1e6;
    qint64 last = clock.nsecsElapsed();
    qint64 end = -1; // once done: when the watch ends
    // A plain event loop with a timer every ms: QTest::qWait() sleeps 10 ms between its turns,
    // which would count as stalls.
    QEventLoop loop;
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, (now - last) / 1e6);
        last = now;
        if (end < 0 && (!done || done())) {
            if (doneMs)
                *doneMs = now / 1e6;
            end = now + qint64(watchMs) * 1000000;
        }
        if (end >= 0 && now >= end)
            loop.quit();
    });
    beat.start(1);
    loop.exec();
    return longest;
}

QStringList sortedEntries(const QString &dir, int count)
{
    QStringList out;
    out.reserve(count);
    for (int i = 0; i < count; ++i)
        out << (QStringLiteral("%1").arg(i, 7, 10, QLatin1Char('0'))
                + (i % 2 ? QLatin1String("b.wav") : QLatin1String("a.wav")))
                       .leftJustified(20, QLatin1Char(' '))
                   + dir + QStringLiteral("/");
    return out;
}

// Random names of 4 to 17 letters with a number that keeps them distinct, in 1,000 folders of
// a collection: lines of about 110 bytes.
QStringList randomEntries(const QString &dir, int count)
{
    QRandomGenerator random(42);
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    QStringList folders;
    for (int f = 0; f < 1000; ++f)
        folders << QStringLiteral("%1/Music/Collection/Some Artist %2/An Album Title %3/")
                       .arg(dir)
                       .arg(f / 10, 3, 10, QLatin1Char('0'))
                       .arg(f % 10, 2, 10, QLatin1Char('0'));
    QStringList out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        QString name;
        const int length = 4 + random.bounded(14);
        for (int c = 0; c < length; ++c)
            name += QLatin1Char(letters[random.bounded(52)]);
        name += QStringLiteral("-%1").arg(i) + (i % 2 ? QLatin1String(".wav") : QLatin1String(".WAV"));
        out << FormatEntry(folders.at(random.bounded(1000)), name);
    }
    return out;
}

// Makes the files of `entries` (a few) exist, as links to the two WAV files.
void makePlayable(const QString &dir, const QStringList &entries)
{
    for (int i = 0; i < entries.size(); ++i) {
        const QString path = EntryPath(entries.at(i));
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile::link(dir + (i % 2 ? QStringLiteral("/b.wav") : QStringLiteral("/a.wav")), path);
    }
}

// The rows around `row` (the one playing and those Next goes to).
QStringList around(const PlaylistModel &model, int row)
{
    QStringList out;
    for (int r = std::max(row, 0); r < std::min(row + 3, model.count()); ++r)
        out << model.entry(r);
    return out;
}

qsizetype linesIn(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    qsizetype lines = 0;
    while (!file.atEnd()) {
        const QByteArray block = file.read(1 << 20);
        lines += block.count('\n');
    }
    return lines;
}

} // namespace

int main(int argc, char *argv[])
{
    useOffscreenPlatform();
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    const bool random = argc > 2 && QByteArray(argv[2]) == "random";
    TestEnvironment env;
    const QString dir = QFileInfo(env.path(QStringLiteral("x"))).absolutePath();
    writeWav(dir + QStringLiteral("/a.wav"), 2000);
    writeWav(dir + QStringLiteral("/b.wav"), 2000);
    const QStringList list = random ? randomEntries(dir, count) : sortedEntries(dir, count);

    QStringList resume{QStringLiteral("[Index]0"), QStringLiteral("[Continuous]0"),
                       QStringLiteral("[Random]0")};
    resume += list;
    const QString resumePath = env.dataDir() + QStringLiteral("/LyrtRes.dat");
    writeFile(resumePath, crlf(resume));
    QStringList shuffled = list;
    std::reverse(shuffled.begin(), shuffled.end());
    const QString listPath = env.path(QStringLiteral("list.sav"));
    writeFile(listPath, crlf(shuffled));
    resume = QStringList();
    makePlayable(dir, list.mid(0, 3));
    makePlayable(dir, shuffled.mid(0, 3));
    const QString savedPath = env.path(QStringLiteral("saved.sav"));

    ScriptedPrompter prompter;
    ScriptedFileDialogs dialogs;
    // The close ends a window: a second one, started on the resume file the first one's close
    // wrote, takes New and the close that asks.
    auto makeWindow = [&] {
        auto window = std::make_unique<WindowFixture>();
        window->setPrompter(&prompter);
        window->dialog().setDriver(&dialogs);
        return window;
    };
    auto first = makeWindow();
    WindowFixture *window = first.get();
    PlaylistModel *model = &window->model();
    // What the set-up freed goes back first: the figure per entry is the list's alone.
    ReturnFreedMemory();
    const long rssBefore = currentRssKiB();

    std::printf("entries %d, %s names, list file %.1f MB\n", count, random ? "random" : "sorted",
                QFileInfo(listPath).size() / 1e6);
    double doneMs = 0;
    const auto filled = [&] { return model->count() == count; };
    std::printf("start-up   %7.1f ms", longestStall([&] { window->Load(); }, 500, filled, &doneMs));
    std::printf("  (list in after %.0f ms)\n", doneMs);
    window->resume().flush();
    const long rssLoaded = currentRssKiB();
    std::printf("  (resume on: %s, %d entries; %.3f KiB per entry)\n",
                window->findChild<QCheckBox *>(QStringLiteral("chkResume"))->isChecked() ? "yes"
                                                                                          : "no",
                model->count(), double(rssLoaded - rssBefore) / std::max(model->count(), 1));
    std::printf("song change%7.1f ms\n", longestStall([&] { window->controller().next(); }));
    QSignalSpy edited(&window->editing(), &Editing::listEdited);
    std::printf("sort       %7.1f ms", longestStall([&] { window->editing().Sort(); }, 500,
                                                    [&] { return edited.count() > 0; }, &doneMs));
    std::printf("  (sorted after %.0f ms)\n", doneMs);
    makePlayable(dir, around(*model, model->currentRow()));
    std::printf("song change%7.1f ms\n", longestStall([&] { window->controller().next(); }));
    model->setModified(false);
    dialogs.setNextOpenFiles({listPath});
    QSignalSpy opened(&window->listFiles(), &ListFiles::listOpened);
    std::printf("open list  %7.1f ms", longestStall([&] { window->listFiles().Open(); }, 500,
                                                    [&] { return opened.count() > 0; }, &doneMs));
    std::printf("  (list in after %.0f ms)\n", doneMs);
    window->resume().flush();
    std::printf("  (%d entries; the resume file holds %lld)\n", model->count(),
                (long long)(linesIn(resumePath) - 3));
    std::printf("song change%7.1f ms\n", longestStall([&] { window->controller().next(); }));
    dialogs.setNextSaveFile(savedPath);
    QSignalSpy saved(&window->listFiles(), &ListFiles::listSaved);
    std::printf("save list  %7.1f ms", longestStall([&] { window->listFiles().Save(); }, 500,
                                                    [&] { return saved.count() > 0; }, &doneMs));
    std::printf("  (written after %.0f ms)\n", doneMs);
    std::printf("  (the list file holds %lld)\n", (long long)linesIn(savedPath));
    // Open List with unsaved changes: "Save changes?" answered Yes, a file name, then the list
    // file (the same one) is read in.
    const QString keptPath = env.path(QStringLiteral("kept.sav"));
    model->setModified(true);
    prompter.setNextAnswer(QMessageBox::Yes);
    dialogs.setNextSaveFile(keptPath);
    dialogs.setNextOpenFiles({listPath});
    opened.clear();
    std::printf("open, Yes  %7.1f ms", longestStall([&] { window->listFiles().Open(); }, 500,
                                                    [&] { return opened.count() > 0; }, &doneMs));
    std::printf("  (list in after %.0f ms)\n", doneMs);
    std::printf("  (the list file saved holds %lld)\n", (long long)linesIn(keptPath));
    // The close with Resume at Startup on: the resume file's last rewrite, nothing asked.
    QSignalSpy endedFirst(window, &frmLyrette::Ended);
    std::printf("close, resume %4.1f ms", longestStall([&] { window->close(); }, 500,
                                                       [&] { return endedFirst.count() > 0; },
                                                       &doneMs));
    std::printf("  (ended after %.0f ms)\n", doneMs);
    std::printf("  (the resume file holds %lld)\n", (long long)(linesIn(resumePath) - 3));
    first.reset();

    auto second = makeWindow();
    window = second.get();
    model = &window->model();
    std::printf("start-up   %7.1f ms", longestStall([&] { window->Load(); }, 500, filled, &doneMs));
    std::printf("  (list in after %.0f ms)\n", doneMs);
    // New with unsaved changes: Yes, a file name, then the list empties.
    const QString newPath = env.path(QStringLiteral("new.sav"));
    model->setModified(true);
    prompter.setNextAnswer(QMessageBox::Yes);
    dialogs.setNextSaveFile(newPath);
    QAction *mnuNew = window->findChild<QAction *>(QStringLiteral("mnuNew"));
    std::printf("new, Yes   %7.1f ms", longestStall([&] { mnuNew->trigger(); }, 500,
                                                    [&] { return model->count() == 0; }, &doneMs));
    std::printf("  (list empty after %.0f ms)\n", doneMs);
    std::printf("  (the list file holds %lld)\n", (long long)linesIn(newPath));
    // New switched Resume at Startup off. The list back, changed, then the close asks.
    dialogs.setNextOpenFiles({listPath});
    QSignalSpy reopened(&window->listFiles(), &ListFiles::listOpened);
    window->listFiles().Open();
    if (!QTest::qWaitFor([&] { return reopened.count() > 0; }, 60000))
        return 1;
    // Resume at Startup switched on with the long list: the file written, then the notice.
    // Then off again while a rewrite (queued by a selection change) is still being written.
    QCheckBox *chkResume = window->findChild<QCheckBox *>(QStringLiteral("chkResume"));
    const qsizetype shownBefore = prompter.shown.size();
    std::printf("resume on  %7.1f ms", longestStall([&] { chkResume->click(); }, 500,
                                                    [&] { return prompter.shown.size() > shownBefore; },
                                                    &doneMs));
    std::printf("  (notice after %.0f ms)\n", doneMs);
    std::printf("  (the resume file holds %lld)\n", (long long)(linesIn(resumePath) - 3));
    window->resume().ResumeUpdate();
    std::printf("resume off %7.1f ms", longestStall([&] { chkResume->click(); }, 500,
                                                    [&] { return !QFileInfo::exists(resumePath); },
                                                    &doneMs));
    std::printf("  (file gone after %.0f ms)\n", doneMs);
    window->resume().flush();
    std::printf("  (the resume file is %s)\n", QFileInfo::exists(resumePath) ? "back" : "gone");
    const QString closedPath = env.path(QStringLiteral("closed.sav"));
    model->setModified(true);
    prompter.setNextAnswer(QMessageBox::Yes);
    dialogs.setNextSaveFile(closedPath);
    QSignalSpy ended(window, &frmLyrette::Ended);
    std::printf("close, Yes %7.1f ms", longestStall([&] { window->close(); }, 500,
                                                    [&] { return ended.count() > 0; }, &doneMs));
    std::printf("  (ended after %.0f ms)\n", doneMs);
    std::printf("  (the list file holds %lld)\n", (long long)linesIn(closedPath));
    std::printf("peak RSS   %7ld KiB\n", peakRssKiB());
    return 0;
}
