// File Scan of a large tree in the real window and its scan dialog, measured against
// `find DIR -iname '*.mid'` on the same tree in the same run (see bench/README-filescan.md).
//
//   bench_filescan make DIR          builds the tree: 5,000 folders (50 with 99 subfolders each),
//                                    20 files in each, 100,000 MIDI names, a quarter of them in
//                                    upper case, made in an order that is not their names' order
//   bench_filescan compare DIR [N]   one warm-up, then N rounds (5 unless given) of find and File
//                                    Scan in turn; prints each round, the medians and the ratio
//   bench_filescan read DIR          the scan's walk alone (listing, name order, pattern), adding
//                                    nothing: the file system's and the sorting's share
#include "adding/filescan.h"
#include "adding/frmdirlist.h"
#include "adding/directorylist.h"
#include "playlist/playlistmodel.h"
#include "support/windowfixture.h"
#include <QAction>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

namespace {

constexpr int kTopFolders = 50;
constexpr int kSubfolders = 99;
constexpr int kFilesPerFolder = 20;

int makeTree(const QString &root)
{
    int files = 0;
    auto fill = [&](const QString &dir) {
        if (!QDir().mkpath(dir))
            return false;
        // Last name first, so that the folder's own order is not the names' order.
        for (int i = kFilesPerFolder - 1; i >= 0; --i) {
            const int n = files + i;
            const QString name = QStringLiteral("song%1.%2")
                                     .arg(n, 6, 10, QLatin1Char('0'))
                                     .arg(n % 4 == 0 ? QStringLiteral("MID") : QStringLiteral("mid"));
            QFile file(dir + QLatin1Char('/') + name);
            if (!file.open(QIODevice::WriteOnly))
                return false;
        }
        files += kFilesPerFolder;
        return true;
    };
    for (int t = 0; t < kTopFolders; ++t) {
        const QString top = QStringLiteral("%1/artist%2").arg(root).arg(t, 2, 10, QLatin1Char('0'));
        if (!fill(top))
            return 1;
        for (int s = kSubfolders - 1; s >= 0; --s)
            if (!fill(QStringLiteral("%1/album%2").arg(top).arg(s, 2, 10, QLatin1Char('0'))))
                return 1;
    }
    std::printf("%d files in %d folders\n", files, kTopFolders * (kSubfolders + 1));
    return 0;
}

// The walk alone, in the scan's order, counting what it would add.
int readTree(const QString &root)
{
    QElapsedTimer timer;
    timer.start();
    const FilePattern pattern(QStringLiteral("*.mid"));
    std::vector<QString> pending{root};
    long count = 0;
    while (!pending.empty()) {
        const QString dir = pending.back();
        pending.pop_back();
        const DirectoryContents contents = ReadDirectory(dir, true);
        for (const QString &name : contents.fileNames)
            count += pattern.matches(name) && EntryCanHoldName(name);
        for (auto it = contents.subdirectories.crbegin(); it != contents.subdirectories.crend(); ++it)
            pending.push_back(*it);
    }
    std::printf("%ld entries, walk %lld ms\n", count, static_cast<long long>(timer.elapsed()));
    return 0;
}

double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec
           + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Figure {
    double wallMs = 0;
    double cpuMs = 0;
    long found = 0;
};

Figure runFind(const QString &root)
{
    QProcess find;
    find.setStandardOutputFile(QProcess::nullDevice());
    const double cpuBefore = cpuSeconds(RUSAGE_CHILDREN);
    QElapsedTimer timer;
    timer.start();
    find.start(QStringLiteral("find"), {root, QStringLiteral("-iname"), QStringLiteral("*.mid")});
    find.waitForFinished(-1);
    Figure figure;
    figure.wallMs = timer.nsecsElapsed() / 1e6;
    figure.cpuMs = (cpuSeconds(RUSAGE_CHILDREN) - cpuBefore) * 1000;
    return figure;
}

// File Scan as the user runs it: the window shown, Tools > File Scan, the folder chosen, "*.mid"
// (what find looks for), Include Subdirectories, OK; timed from the click until the scan has
// ended and the window has laid out and painted what it was given.
Figure runScan(const QString &root)
{
    WindowFixture window;
    window.show();
    // One entry selected beforehand, directly (as a mutation, not a selection), so that the scan
    // measures adding and not the start of a song.
    window.model().insertEntries(0, {QStringLiteral("placeholder.mid     /nowhere/")});
    window.model().setCurrentRow(0);
    window.findChild<QAction *>(QStringLiteral("mnuFileScan"))->trigger();
    auto *dialog = window.findChild<frmDirList *>();
    dialog->dirList->setPath(root);
    dialog->cmbFileType->setCurrentText(QStringLiteral("*.mid"));
    dialog->chkSubDir->setChecked(true);
    QApplication::processEvents(); // both windows painted before the clock starts

    QEventLoop loop;
    QObject::connect(dialog, &frmDirList::scanEnded, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    const double cpuBefore = cpuSeconds(RUSAGE_SELF);
    QElapsedTimer timer;
    timer.start();
    dialog->cmdOK->click();
    loop.exec();
    QApplication::processEvents(); // the list's last layout and paint belong to the scan
    Figure figure;
    figure.wallMs = timer.nsecsElapsed() / 1e6;
    figure.cpuMs = (cpuSeconds(RUSAGE_SELF) - cpuBefore) * 1000;
    figure.found = window.model().count() - 1;
    return figure;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

int compare(const QString &root, int rounds)
{
    runFind(root);
    const Figure warm = runScan(root);
    std::printf("warm-up: %ld entries\n", warm.found);
    std::vector<double> findWall, findCpu, scanWall, scanCpu, ratios;
    for (int round = 1; round <= rounds; ++round) {
        const Figure f = runFind(root);
        const Figure s = runScan(root);
        findWall.push_back(f.wallMs);
        findCpu.push_back(f.cpuMs);
        scanWall.push_back(s.wallMs);
        scanCpu.push_back(s.cpuMs);
        ratios.push_back(s.wallMs / f.wallMs);
        std::printf("round %d: find %7.1f ms (cpu %6.1f)  scan %7.1f ms (cpu %6.1f)  %ld entries  ratio %.2f\n",
                    round, f.wallMs, f.cpuMs, s.wallMs, s.cpuMs, s.found, s.wallMs / f.wallMs);
    }
    std::printf("median: find %.1f ms (cpu %.1f)  scan %.1f ms (cpu %.1f)  ratio %.2f (%.2f-%.2f)\n",
                median(findWall), median(findCpu), median(scanWall), median(scanCpu), median(ratios),
                *std::min_element(ratios.begin(), ratios.end()),
                *std::max_element(ratios.begin(), ratios.end()));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s make|compare|read DIR [rounds]\n", argv[0]);
        return 2;
    }
    const QString mode = QString::fromLocal8Bit(argv[1]);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The program's own files stay out of the user's folders.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));

    QApplication app(argc, argv);
    const QString root = QDir::cleanPath(QFile::decodeName(argv[2]));
    if (mode == QLatin1String("make"))
        return makeTree(root);
    if (mode == QLatin1String("read"))
        return readTree(root);
    if (mode == QLatin1String("compare"))
        return compare(root, argc > 3 ? std::max(1, std::atoi(argv[3])) : 5);
    std::fprintf(stderr, "unknown mode %s\n", argv[1]);
    return 2;
}
