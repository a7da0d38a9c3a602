// The longest time the window does not answer, with 100,000 entries and Resume at Startup on:
// start-up (the resume file restored), Sort, Open List, and a song change (Next). Each figure is
// the longest of the action's own run and every gap between two turns of the event loop in the
// half second after it (work the action left queued counts too).
//
// Usage: bench_freeze [entries]
#include "app/frmlyrette.h"
#include "benchsupport.h"
#include "playlist/playlistmodel.h"
#include "support/mediasupport.h"
#include "support/testsupport.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>
#include <cstdio>
#include <functional>

namespace {

// Runs `action`, then watches the event loop for `watchMs`; the longest stall in ms.
double longestStall(const std::function<void()> &action, int watchMs = 500)
{
    QElapsedTimer clock;
    clock.start();
    action();
    double longest = clock.nsecsElapsed() / 1e6;
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    qint64 last = clock.nsecsElapsed();
    const qint64 end = last + qint64(watchMs) * 1000000;
    QObject::connect(&beat, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, (now - last) / 1e6);
        last = now;
    });
    beat.start(1);
    while (clock.nsecsElapsed() < end)
        QTest::qWait(10);
    return longest;
}

QStringList entries(const QString &dir, int count)
{
    QStringList out;
    out.reserve(count);
    for (int i = 0; i < count; ++i)
        out << QStringLiteral("%1.wav").arg(i % 2 ? QLatin1String("b") : QLatin1String("a"))
                       .leftJustified(20, QLatin1Char(' '))
                   + dir + QStringLiteral("/");
    // Distinct texts, as a real list has; the files are two.
    for (int i = 0; i < count; ++i)
        out[i] = QStringLiteral("%1").arg(i, 6, 10, QLatin1Char('0')) + out[i];
    return out;
}

} // namespace

int main(int argc, char *argv[])
{
    useOffscreenPlatform();
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    TestEnvironment env;
    const QString dir = QFileInfo(env.path(QStringLiteral("x"))).absolutePath();
    for (int i = 0; i < count; ++i)
        QFile::link(dir + (i % 2 ? QStringLiteral("/b.wav") : QStringLiteral("/a.wav")),
                    dir + QStringLiteral("/%1").arg(i, 6, 10, QLatin1Char('0'))
                        + (i % 2 ? QStringLiteral("b.wav") : QStringLiteral("a.wav")));
    writeWav(dir + QStringLiteral("/a.wav"), 2000);
    writeWav(dir + QStringLiteral("/b.wav"), 2000);
    const QStringList list = entries(dir, count);

    QStringList resume{QStringLiteral("[Index]0"), QStringLiteral("[Continuous]0"),
                       QStringLiteral("[Random]0")};
    resume += list;
    writeFile(env.dataDir() + QStringLiteral("/LyrtRes.dat"), crlf(resume));
    QStringList shuffled = list;
    std::reverse(shuffled.begin(), shuffled.end());
    const QString listPath = env.path(QStringLiteral("list.sav"));
    writeFile(listPath, crlf(shuffled));

    ScriptedPrompter prompter;
    ScriptedFileDialogs dialogs;
    frmLyrette window;
    window.setPrompter(&prompter);
    window.dialog().setDriver(&dialogs);

    std::printf("entries %d\n", count);
    std::printf("start-up   %7.1f ms\n", longestStall([&] { window.Load(); }));
    std::printf("  (resume on: %s, %d entries)\n",
                window.findChild<QCheckBox *>(QStringLiteral("chkResume"))->isChecked() ? "yes"
                                                                                         : "no",
                window.model().count());
    std::printf("song change%7.1f ms\n", longestStall([&] { window.controller().next(); }));
    std::printf("sort       %7.1f ms\n", longestStall([&] { window.editing().Sort(); }));
    window.model().setModified(false);
    dialogs.setNextOpenFiles({listPath});
    std::printf("open list  %7.1f ms\n", longestStall([&] { window.listFiles().Open(); }));
    std::printf("song change%7.1f ms\n", longestStall([&] { window.controller().next(); }));
    std::printf("peak RSS   %7ld KiB\n", peakRssKiB());
    return 0;
}
