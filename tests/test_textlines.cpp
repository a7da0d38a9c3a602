// The reader and writer of the program's text files (settings, resume, lists): what they refuse to
// read, what a failed save leaves, and the temporary files a killed save leaves behind.
#include "platform/textlines.h"
#include "support/failingsync.h"
#include "support/filesizelimit.h"
#include "support/testsupport.h"

#include <QtTest>
#include <cerrno>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What stands at the path that is read.
enum class Kind {
    RegularFile,
    EmptyFile,
    LinkToRegularFile,
    Missing,
    Fifo,
    LinkToFifo,
    LinkToDevZero,
    Directory,
    Oversize,
};

const QByteArray kText = "  first\r\nsecond\n";
const QStringList kLines{"first", "second"};

// Makes `kind` at `path`; false when the test machine cannot.
bool make(Kind kind, const QString &path, const QString &scratch)
{
    const QByteArray name = QFile::encodeName(path);
    switch (kind) {
    case Kind::RegularFile: return writeFile(path, kText);
    case Kind::EmptyFile: return writeFile(path, QByteArray());
    case Kind::LinkToRegularFile:
        return writeFile(scratch + "/real", kText) && QFile::link(scratch + "/real", path);
    case Kind::Missing: return true;
    case Kind::Fifo: return ::mkfifo(name.constData(), 0600) == 0;
    case Kind::LinkToFifo:
        return ::mkfifo(QFile::encodeName(scratch + "/fifo").constData(), 0600) == 0
               && QFile::link(scratch + "/fifo", path);
    case Kind::LinkToDevZero: return QFile::link("/dev/zero", path);
    case Kind::Directory: return QDir().mkpath(path);
    case Kind::Oversize: {
        // Sparse: one byte past the limit costs no disk.
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.resize(MaxTextFileBytes() + 1);
    }
    }
    return false;
}

// Counts the opens of one file from the moment it is made: a pipe must be refused unopened.
class OpenWatch
{
public:
    explicit OpenWatch(const QString &path) : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd >= 0)
            m_watching = inotify_add_watch(m_fd, QFile::encodeName(path).constData(), IN_OPEN) >= 0;
    }
    ~OpenWatch()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OpenWatch(const OpenWatch &) = delete;
    OpenWatch &operator=(const OpenWatch &) = delete;

    bool watching() const { return m_watching; }
    bool opened() const
    {
        alignas(inotify_event) char buffer[4096];
        return ::read(m_fd, buffer, sizeof buffer) > 0;
    }

private:
    int m_fd;
    bool m_watching = false;
};

// The names in `folder`, links and folders too.
QStringList namesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                      | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// The way a save makes its temporary file while it lives.
class TemporaryWay
{
public:
    explicit TemporaryWay(bool unnamed) : m_saved(SetUnnamedTemporaries(unnamed)) {}
    ~TemporaryWay() { SetUnnamedTemporaries(m_saved); }
    TemporaryWay(const TemporaryWay &) = delete;
    TemporaryWay &operator=(const TemporaryWay &) = delete;

private:
    bool m_saved;
};

// What the folder being saved into held when the written bytes were synced.
QString g_savedFolder;
QStringList g_namesAtSync;
int recordNamesAtSync(int fd)
{
    g_namesAtSync = namesIn(g_savedFolder);
    return ::fdatasync(fd);
}

} // namespace

Q_DECLARE_METATYPE(Kind)

class TestTextLines : public QObject
{
    Q_OBJECT
private slots:
    void init();

    void readsOnlyRegularFilesOfSaneSize_data();
    void readsOnlyRegularFilesOfSaneSize();
    void limitCountsTheBytesReadNotTheSizeShown();
    void limitIsAQuarterOfTheMemory();
    void savesCrLfLinesThatReadBack();
    void failedSyncKeepsThePreviousFile_data();
    void failedSyncKeepsThePreviousFile();
    void fullDiskKeepsThePreviousFile_data();
    void fullDiskKeepsThePreviousFile();
    void saveKeepsPermissionsAndLinks();
    void temporaryFile_data();
    void temporaryFile();
    void staleTemporariesAreRemovedAndNothingElse();
    void staleTemporariesBesideALinksTarget();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString path(const QString &name) const { return m_dir->filePath(name); }
};

void TestTextLines::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestTextLines::readsOnlyRegularFilesOfSaneSize_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("regular file") << Kind::RegularFile << true << kLines;
    QTest::newRow("empty file") << Kind::EmptyFile << true << QStringList();
    QTest::newRow("link to a regular file") << Kind::LinkToRegularFile << true << kLines;
    // The refusals below are the missing file's: false with a reason, at once. A reader that
    // waited on a pipe would hang here until CTest's timeout; one that read /dev/zero would run
    // out of memory.
    QTest::newRow("missing file") << Kind::Missing << false << QStringList();
    QTest::newRow("FIFO") << Kind::Fifo << false << QStringList();
    QTest::newRow("link to a FIFO") << Kind::LinkToFifo << false << QStringList();
    QTest::newRow("link to /dev/zero") << Kind::LinkToDevZero << false << QStringList();
    QTest::newRow("directory") << Kind::Directory << false << QStringList();
    QTest::newRow("one byte past the limit") << Kind::Oversize << false << QStringList();
}

void TestTextLines::readsOnlyRegularFilesOfSaneSize()
{
    QFETCH(Kind, kind);
    QFETCH(bool, readable);
    QFETCH(QStringList, lines);
    const QString file = path("Lyrette.ini");
    QVERIFY(make(kind, file, m_dir->path()));
    std::unique_ptr<OpenWatch> pipe;
    if (kind == Kind::Fifo || kind == Kind::LinkToFifo) {
        pipe = std::make_unique<OpenWatch>(file);
        QVERIFY(pipe->watching());
    }

    QStringList read{"kept"};
    QString error;
    QCOMPARE(ReadTextLines(file, &read, &error), readable);
    if (readable) {
        QCOMPARE(read, lines);
        return;
    }
    QCOMPARE(read, QStringList{"kept"}); // a refused file changes nothing
    QVERIFY(!error.isEmpty());

    QByteArray bytes = "kept";
    QString bytesError;
    QVERIFY(!ReadTextFile(file, &bytes, &bytesError));
    QCOMPARE(bytes, QByteArray("kept"));
    QCOMPARE(bytesError, error);
    if (pipe)
        QVERIFY(!pipe->opened()); // not even without waiting: a pipe is refused by its kind
}

void TestTextLines::limitCountsTheBytesReadNotTheSizeShown()
{
    // A regular file whose size says 0 while it holds text, as the files of /proc do: it is read
    // to its end, and the limit stops it as it would a file that grows while it is read.
    const QString status = QStringLiteral("/proc/self/status");
    QFileInfo info(status);
    if (!info.isFile() || info.size() != 0)
        QSKIP("no /proc here");
    QByteArray bytes;
    QVERIFY(ReadTextFile(status, &bytes));
    QVERIFY2(bytes.size() > 100 && bytes.contains("Name:"), bytes.constData());
    QString error;
    QByteArray small;
    QVERIFY(!ReadTextFile(status, &small, &error, 100));
    QVERIFY(small.isEmpty());
    QVERIFY(!error.isEmpty());

    // At the limit exactly is still read.
    QVERIFY(writeFile(path("ten"), "0123456789"));
    QVERIFY(ReadTextFile(path("ten"), &bytes, nullptr, 10));
    QCOMPARE(bytes, QByteArray("0123456789"));
    QVERIFY(!ReadTextFile(path("ten"), &bytes, nullptr, 9));
}

void TestTextLines::limitIsAQuarterOfTheMemory()
{
    const qint64 memory = qint64(::sysconf(_SC_PHYS_PAGES)) * ::sysconf(_SC_PAGESIZE);
    QCOMPARE(MaxTextFileBytes(), memory / 4);
    // A list of a million entries (110 MB) is more than the 64 MiB once allowed: a file of that
    // size is read whole, in more than one read. Sparse, so it costs no disk.
    const qint64 size = 64 * 1024 * 1024 + 4097;
    if (MaxTextFileBytes() < size)
        QSKIP("a machine of less than 257 MiB");
    {
        QFile file(path("big"));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.resize(size));
        QVERIFY(file.seek(size - 4) && file.write("end\n") == 4);
    }
    QByteArray bytes;
    QVERIFY(ReadTextFile(path("big"), &bytes));
    QCOMPARE(bytes.size(), size);
    QVERIFY(bytes.endsWith("end\n"));
    QFile::remove(path("big"));
}

void TestTextLines::savesCrLfLinesThatReadBack()
{
    QStringList lines{"[Index]1", "", "Été.mid             /home/ñ/"};
    for (int i = 0; i < 20000; ++i) // more than one write's worth on most systems
        lines << QStringLiteral("song%1.mid           /music/").arg(i);
    const QString file = path("sub/LyrtRes.dat");
    QString error;
    QVERIFY2(SaveTextLines(file, lines, &error), qPrintable(error));
    QCOMPARE(readFile(file), lines.join("\r\n").toUtf8() + "\r\n");
    QStringList read;
    QVERIFY(ReadTextLines(file, &read));
    QCOMPARE(read, lines);
    QCOMPARE(namesIn(path("sub")), QStringList{"LyrtRes.dat"});
}

void TestTextLines::failedSyncKeepsThePreviousFile_data()
{
    QTest::addColumn<bool>("unnamed"); // the temporary file has no name until it is synced
    QTest::addColumn<QByteArray>("previous"); // empty: no file yet
    QTest::addColumn<int>("errorCode");
    const QByteArray old = "[Index]0\r\nold\r\n";
    for (const bool unnamed : {true, false}) {
        const char *way = unnamed ? "unnamed temporary" : "named temporary";
        QTest::addRow("%s over a file, EIO", way) << unnamed << old << EIO;
        QTest::addRow("%s over a file, full quota", way) << unnamed << old << EDQUOT;
        QTest::addRow("%s, no file yet", way) << unnamed << QByteArray() << EIO;
    }
}

void TestTextLines::failedSyncKeepsThePreviousFile()
{
    QFETCH(bool, unnamed);
    QFETCH(QByteArray, previous);
    QFETCH(int, errorCode);
    const TemporaryWay way(unnamed);
    const QString file = path("LyrtRes.dat");
    if (!previous.isEmpty())
        QVERIFY(writeFile(file, previous));

    QString error;
    bool saved = true;
    {
        const FailingSync failing(errorCode);
        saved = SaveTextLines(file, {"[Index]1", "new"}, &error);
        QCOMPARE(FailingSync::calls(), 1);
    }

    QVERIFY(!saved);
    QCOMPARE(error, qt_error_string(errorCode)); // told as any other write failure is
    if (previous.isEmpty()) {
        QVERIFY(namesIn(m_dir->path()).isEmpty());
    } else {
        QCOMPARE(readFile(file), previous);
        QCOMPARE(namesIn(m_dir->path()), QStringList{"LyrtRes.dat"}); // no temporary left
    }

    // With the sync working again, the same save goes through.
    QVERIFY(SaveTextLines(file, {"[Index]1", "new"}));
    QCOMPARE(readFile(file), QByteArray("[Index]1\r\nnew\r\n"));
}

void TestTextLines::fullDiskKeepsThePreviousFile_data()
{
    QTest::addColumn<bool>("unnamed");
    QTest::newRow("unnamed temporary") << true;
    QTest::newRow("named temporary") << false;
}

void TestTextLines::fullDiskKeepsThePreviousFile()
{
    QFETCH(bool, unnamed);
    const TemporaryWay way(unnamed);
    const QString file = path("Lyrette.ini");
    const QByteArray previous = "Top=1500\r\nLeft=1200\r\n";
    QVERIFY(writeFile(file, previous));
    QStringList lines;
    for (int i = 0; i < 1000; ++i)
        lines << QStringLiteral("line %1").arg(i);
    QString error;
    bool saved = true;
    {
        const FileSizeLimit fullDisk(4096);
        saved = SaveTextLines(file, lines, &error);
    }
    QVERIFY(!saved);
    QCOMPARE(error, qt_error_string(EFBIG));
    QCOMPARE(readFile(file), previous);
    QCOMPARE(namesIn(m_dir->path()), QStringList{"Lyrette.ini"});
}

void TestTextLines::saveKeepsPermissionsAndLinks()
{
    // A list the user shares with a group keeps its permissions when saved again.
    const QString shared = path("shared.sav");
    QVERIFY(writeFile(shared, "old\r\n"));
    QVERIFY(::chmod(QFile::encodeName(shared).constData(), 0640) == 0);
    QVERIFY(SaveTextLines(shared, {"new"}));
    struct stat info;
    QCOMPARE(::stat(QFile::encodeName(shared).constData(), &info), 0);
    QCOMPARE(int(info.st_mode & 07777), 0640);
    QCOMPARE(readFile(shared), QByteArray("new\r\n"));

    // A settings file kept elsewhere through a link: the link stays, its target is rewritten.
    QVERIFY(QDir().mkpath(path("dotfiles")) && QDir().mkpath(path("config")));
    const QString real = path("dotfiles/Lyrette.ini");
    const QString link = path("config/Lyrette.ini");
    QVERIFY(writeFile(real, "Top=1\r\n"));
    QVERIFY(QFile::link(real, link));
    QVERIFY(SaveTextLines(link, {"Top=2"}));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(readFile(real), QByteArray("Top=2\r\n"));
    QCOMPARE(namesIn(path("dotfiles")), QStringList{"Lyrette.ini"});
}

void TestTextLines::temporaryFile_data()
{
    QTest::addColumn<bool>("unnamed");
    QTest::newRow("unnamed until synced") << true;
    QTest::newRow("named from the start") << false;
}

void TestTextLines::temporaryFile()
{
    // The temporary file the writer really names is one that RemoveStaleTemporaries removes;
    // unnamed, it is not in the folder while its bytes go to the disk, so a kill then leaves
    // nothing behind.
    QFETCH(bool, unnamed);
    const TemporaryWay way(unnamed);
    const QString file = path("LyrtRes.dat");
    QCOMPARE(TemporaryPattern(file), file + ".saving-XXXXXX");
    QVERIFY(writeFile(file, "old"));
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    QVERIFY(watch >= 0);
    QVERIFY(inotify_add_watch(watch, QFile::encodeName(m_dir->path()).constData(), IN_MOVED_FROM)
            >= 0);
    g_savedFolder = m_dir->path();
    g_namesAtSync.clear();
    const TextFileSync saved = SetTextFileSync(&recordNamesAtSync);
    const bool written = SaveTextLines(file, {"x"});
    SetTextFileSync(saved);
    QVERIFY(written);

    alignas(inotify_event) char buffer[4096];
    const ssize_t got = ::read(watch, buffer, sizeof buffer);
    ::close(watch);
    QVERIFY(got > ssize_t(sizeof(inotify_event)));
    const auto *event = reinterpret_cast<const inotify_event *>(buffer);
    const QString moved = QFile::decodeName(event->name);
    const QRegularExpression pattern(
        QRegularExpression::anchoredPattern("LyrtRes\\.dat\\.saving-[A-Za-z0-9]{6}"));
    QVERIFY2(pattern.match(moved).hasMatch(), qPrintable(moved));
    if (unnamed)
        QCOMPARE(g_namesAtSync, QStringList{"LyrtRes.dat"});
    else
        QCOMPARE(g_namesAtSync, (QStringList{"LyrtRes.dat", moved}));
    QCOMPARE(namesIn(m_dir->path()), QStringList{"LyrtRes.dat"});
}

void TestTextLines::staleTemporariesAreRemovedAndNothingElse()
{
    const QString folder = m_dir->path();
    const QStringList stale{"LyrtRes.dat.saving-Ab3dE9", "LyrtRes.dat.saving-000000"};
    const QStringList kept{
        "LyrtRes.dat",
        "LyrtRes.dat.saving-Ab3dE",    // five letters
        "LyrtRes.dat.saving-Ab3dE9x",  // seven
        "LyrtRes.dat.saving-Ab3d_9",   // not a letter or digit
        "LyrtRes.dat.saving-Ab3dE9.bak",
        "LyrtRes.dat.backup",          // the user's
        "LyrtRes.dat.AbC123",          // a name of the same shape as another writer's
        "Lyrette.ini.saving-Ab3dE9",   // another file's
        "xLyrtRes.dat.saving-Ab3dE9",
    };
    for (const QString &name : stale + kept)
        QVERIFY(writeFile(folder + "/" + name, "x"));
    // A folder or a link of that name is not a temporary file either; a link's target stays too.
    QVERIFY(QDir().mkpath(folder + "/LyrtRes.dat.saving-Dir123"));
    QVERIFY(writeFile(path("elsewhere/target"), "precious"));
    QVERIFY(QFile::link(path("elsewhere/target"), folder + "/LyrtRes.dat.saving-Lnk123"));

    RemoveStaleTemporaries(folder + "/LyrtRes.dat");

    QStringList expected = kept;
    expected << "LyrtRes.dat.saving-Dir123" << "LyrtRes.dat.saving-Lnk123" << "elsewhere";
    expected.sort();
    QCOMPARE(namesIn(folder), expected);
    QCOMPARE(readFile(path("elsewhere/target")), QByteArray("precious"));

    // No folder yet (a first start) is no error.
    RemoveStaleTemporaries(path("missing/Lyrette.ini"));
}

void TestTextLines::staleTemporariesBesideALinksTarget()
{
    // The writer saves beside a link's target, so that is where its leftovers are.
    QVERIFY(QDir().mkpath(path("dotfiles")) && QDir().mkpath(path("config")));
    QVERIFY(writeFile(path("dotfiles/real.ini"), "Top=1\r\n"));
    QVERIFY(QFile::link(path("dotfiles/real.ini"), path("config/Lyrette.ini")));
    QVERIFY(writeFile(path("dotfiles/real.ini.saving-q1W2e3"), "Top="));
    QVERIFY(writeFile(path("config/Lyrette.ini.saving-q1W2e3"), "Top="));

    RemoveStaleTemporaries(path("config/Lyrette.ini"));

    // And beside the link's name, where saves went before the file became a link.
    QCOMPARE(namesIn(path("dotfiles")), QStringList{"real.ini"});
    QCOMPARE(namesIn(path("config")), QStringList{"Lyrette.ini"});
}

QTEST_GUILESS_MAIN(TestTextLines)
#include "test_textlines.moc"
