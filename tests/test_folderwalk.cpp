// FolderWalk, the one walk of a folder tree behind File Scan and the folders given from outside:
// the order it is given decides both the files' order and the subfolders', and its two flags
// (into subfolders, stop) work whichever order it walks in.
#include "adding/filescan.h"
#include "adding/folderwalk.h"
#include "adding/songfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <atomic>

namespace {

void naturalOrder(QStringList &names) { std::sort(names.begin(), names.end(), NameLessThan); }

bool isMidi(const QString &name) { return name.endsWith(QLatin1String(".mid")); }

} // namespace

class TestFolderWalk : public QObject
{
    Q_OBJECT
private slots:
    void walk_data();
    void walk();
};

void TestFolderWalk::walk_data()
{
    QTest::addColumn<bool>("natural");
    QTest::addColumn<bool>("intoSubfolders");
    QTest::addColumn<int>("stopAfter"); // folders read before the stop is raised; -1: never
    QTest::addColumn<QStringList>("walked"); // "folder: its files", relative to the root

    // The collation compares digits as characters, the natural order by their value; either
    // way the root's files come first, then each subfolder with everything below it.
    QTest::newRow("name order")
        << false << true << -1
        << QStringList{QStringLiteral(".: B1.mid b10.mid b9.mid"), QStringLiteral("d10: f.mid"),
                       QStringLiteral("d9: g.mid"), QStringLiteral("d9/e: z.mid")};
    QTest::newRow("natural order")
        << true << true << -1
        << QStringList{QStringLiteral(".: B1.mid b9.mid b10.mid"), QStringLiteral("d9: g.mid"),
                       QStringLiteral("d9/e: z.mid"), QStringLiteral("d10: f.mid")};
    QTest::newRow("natural order, subfolders left out")
        << true << false << -1 << QStringList{QStringLiteral(".: B1.mid b9.mid b10.mid")};
    QTest::newRow("natural order, stopped after the second folder")
        << true << true << 2
        << QStringList{QStringLiteral(".: B1.mid b9.mid b10.mid"), QStringLiteral("d9: g.mid")};
    QTest::newRow("name order, stopped before the first folder") << false << true << 0 << QStringList{};
}

void TestFolderWalk::walk()
{
    QFETCH(bool, natural);
    QFETCH(bool, intoSubfolders);
    QFETCH(int, stopAfter);
    QFETCH(QStringList, walked);

    QTemporaryDir root;
    // Made in no name order; a hidden file and folder, a file of another kind and a link back
    // up the tree are in every row, and none of them may show.
    for (const char *name : {"b9.mid", "x.txt", "d9/e/z.mid", "b10.mid", ".h.mid", "d10/f.mid",
                             "B1.mid", ".hidden/h.mid", "d9/g.mid"}) {
        const QString path = root.filePath(QString::fromLatin1(name));
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QVERIFY(QFile::link(root.path(), root.filePath(QStringLiteral("d9/up"))));

    std::atomic<bool> stop{stopAfter == 0};
    FolderWalk walk(root.path(), natural ? naturalOrder : SortNames, &stop);
    walk.setIntoSubfolders(intoSubfolders);
    QStringList seen;
    FolderWalk::Folder folder;
    while (walk.next(folder)) {
        QVERIFY(folder.readable);
        const QString relative = QDir(root.path()).relativeFilePath(folder.path);
        seen << relative + QStringLiteral(": ") + walk.take(folder, isMidi).join(QLatin1Char(' '));
        if (seen.size() == stopAfter)
            stop = true;
    }
    QCOMPARE(seen, walked);
}

QTEST_GUILESS_MAIN(TestFolderWalk)
#include "test_folderwalk.moc"
