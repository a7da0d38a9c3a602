// File Scan of a large tree into the real main window's list, timed as a whole process (run it
// beside `find DIR -iname '*.mid'` on the same tree; see bench/README-filescan.md).
//
//   bench_filescan make DIR     builds the tree: 5,000 folders (50 with 99 subfolders each),
//                               20 files in each, 100,000 MIDI names, a quarter of them in
//                               upper case
//   bench_filescan scan DIR     scans DIR with "*.mid" and its subdirectories, prints the number
//                               of entries, and on stderr the time the scan took inside the process
//   bench_filescan scan-hidden DIR   the same with both windows hidden: nothing is painted
//   bench_filescan read DIR     the same walk without adding anything: the file system's share
#include "adding/filescan.h"
#include "adding/frmdirlist.h"
#include "app/frmlyrette.h"
#include "platform/listbox.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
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
        for (int i = 0; i < kFilesPerFolder; ++i, ++files) {
            const QString name = QStringLiteral("song%1.%2")
                                     .arg(files, 6, 10, QLatin1Char('0'))
                                     .arg(files % 4 == 0 ? QStringLiteral("MID") : QStringLiteral("mid"));
            QFile file(dir + QLatin1Char('/') + name);
            if (!file.open(QIODevice::WriteOnly))
                return false;
        }
        return true;
    };
    for (int t = 0; t < kTopFolders; ++t) {
        const QString top = QStringLiteral("%1/artist%2").arg(root).arg(t, 2, 10, QLatin1Char('0'));
        if (!fill(top))
            return 1;
        for (int s = 0; s < kSubfolders; ++s)
            if (!fill(QStringLiteral("%1/album%2").arg(top).arg(s, 2, 10, QLatin1Char('0'))))
                return 1;
    }
    std::printf("%d files in %d folders\n", files, kTopFolders * (kSubfolders + 1));
    return 0;
}

// The walk alone, in the scan's order, counting what it would add.
int readTree(const QString &root)
{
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
    std::printf("%ld\n", count);
    return 0;
}

int scanTree(const QString &root, bool shown)
{
    frmLyrette window;
    if (shown)
        window.show();
    // One entry selected beforehand, directly (as a mutation, not a selection), so that the scan
    // measures adding and not the start of a song.
    window.lstFiles->addItem(QStringLiteral("placeholder.mid     /nowhere/"));
    window.lstFiles->setCurrentRow(0);

    frmDirList dialog(window, &window);
    if (shown)
        dialog.show();
    dialog.cmbFileType->setCurrentText(QStringLiteral("*.mid"));
    dialog.chkSubDir->setChecked(true);
    QElapsedTimer timer;
    timer.start();
    dialog.FileScan(root);
    QApplication::processEvents(); // the list's last layout and paint belong to the scan
    const qint64 ms = timer.elapsed();
    std::printf("%d\n", window.ListCount() - 1);
    std::fprintf(stderr, "scan: %lld ms\n", static_cast<long long>(ms));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s make|scan|scan-hidden|read DIR\n", argv[0]);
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
    if (mode == QLatin1String("scan"))
        return scanTree(root, true);
    if (mode == QLatin1String("scan-hidden"))
        return scanTree(root, false);
    std::fprintf(stderr, "unknown mode %s\n", argv[1]);
    return 2;
}
