// The command line and the songs that files and folders given from outside stand for: parsing,
// relative names, "--", and the scan of a folder tree in name order.
#include "app/commandline.h"
#include "adding/songfiles.h"
#include "playlist/localfile.h"
#include "support/testsupport.h"

#include <QtTest>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A tree of files under `root`: each name is a file (its folders made on the way).
void makeTree(const QString &root, const QStringList &files)
{
    // Every file gets the same one byte, "x", so a row that accepts "b.wav" or "a.mid" can only be
    // going by the name and the kind of file, not by what is in it. Folders come into being only
    // through the files named in them: a tree that needs an otherwise empty folder must put some
    // file there.
    for (const QString &file : files)
        QVERIFY2(writeFile(root + QLatin1Char('/') + file, "x"), qPrintable(file));
}

} // namespace

// The tests come in pairs: Qt Test calls the function ending in _data first, then runs its partner
// once for each row. The parsing tests share the tree that initTestCase builds in m_dir and only
// read it. The folder scans each build a tree of their own, so what one leaves behind cannot
// change the result of another.
class TestCommandLine : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void parse_data();
    void parse();
    void parseShowsTextOrFails_data();
    void parseShowsTextOrFails();

    void songFileNames_data();
    void songFileNames();
    void nameOrder_data();
    void nameOrder();

    void folderScan_data();
    void folderScan();
    void linksInTheTree();
    void unreadableFolderAddsNothing();

private:
    // The tree on disk lives as long as this object, which removes it when it is destroyed. It has
    // to outlive every parsing test, as rows and results both hold paths into it.
    QTemporaryDir m_dir;
    // Handed to ParseCommandLine as the base for relative names, so the results do not depend on
    // the folder the test itself is run from.
    QString m_start; // where the program was "started"
};

void TestCommandLine::initTestCase()
{
    // A failure here in initTestCase makes Qt Test skip the test functions, which could find
    // nothing without the folder.
    QVERIFY(m_dir.isValid());
    // One level below m_dir, so that "../elsewhere.kar" leads out of the start folder to a file
    // that exists.
    m_start = m_dir.filePath(QStringLiteral("start"));
    makeTree(m_start, {QStringLiteral("Out There.mid"), QStringLiteral("b.wav"),
                       QStringLiteral("-dash.mid"), QStringLiteral("songs/x.mid")});
    makeTree(m_dir.path(), {QStringLiteral("elsewhere.kar")});
    // Nothing ever writes to this FIFO: opening it to read in the ordinary way would block and
    // hang the test, so it has to be told apart by its type.
    QVERIFY(mkfifo(QFile::encodeName(m_start + QStringLiteral("/fifo")).constData(), 0600) == 0);
    QVERIFY(QFile::link(m_start + QStringLiteral("/b.wav"), m_start + QStringLiteral("/link.mid")));
    // The name passes as a song's and the link itself can be followed; only the type of what it
    // points to, a device, can rule it out.
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), m_start + QStringLiteral("/zero.mid")));
}

// Some rows build their names from m_dir and m_start, which works because Qt Test runs
// initTestCase before it asks for the data.
void TestCommandLine::parse_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("paths");   // relative to the start folder
    QTest::addColumn<QStringList>("skipped"); // the same, each with its reason after ": "

    QTest::newRow("nothing") << QStringList{} << QStringList{} << QStringList{};
    QTest::newRow("a name with a blank")
        << QStringList{QStringLiteral("Out There.mid")} << QStringList{QStringLiteral("Out There.mid")}
        << QStringList{};
    // Sorting by character codes would put "Out There.mid" first, as a capital O comes before a
    // small b; the order given must survive.
    QTest::newRow("several, in their order")
        << QStringList{QStringLiteral("b.wav"), QStringLiteral("Out There.mid")}
        << QStringList{QStringLiteral("b.wav"), QStringLiteral("Out There.mid")} << QStringList{};
    QTest::newRow("a folder stays a folder")
        << QStringList{QStringLiteral("songs"), QStringLiteral("b.wav")}
        << QStringList{QStringLiteral("songs"), QStringLiteral("b.wav")} << QStringList{};
    // From the start folder, "./songs/../b.wav" comes down to its own b.wav, and
    // "../elsewhere.kar" to the file one level up in m_dir.
    QTest::newRow("dot-dot and ./ are resolved")
        << QStringList{QStringLiteral("./songs/../b.wav"), QStringLiteral("../elsewhere.kar")}
        << QStringList{QStringLiteral("b.wav"), QStringLiteral("../elsewhere.kar")}
        << QStringList{};
    QTest::newRow("an absolute name is kept")
        << QStringList{m_dir.filePath(QStringLiteral("elsewhere.kar"))}
        << QStringList{QStringLiteral("../elsewhere.kar")} << QStringList{};
    // Fully encoded, the blank in the name becomes %20, so the row passes only if the URL is
    // decoded on the way to a path.
    QTest::newRow("a file URL is its file")
        << QStringList{QUrl::fromLocalFile(m_start + QStringLiteral("/Out There.mid")).toString(
               QUrl::FullyEncoded)}
        << QStringList{QStringLiteral("Out There.mid")} << QStringList{};
    // The "--" itself shows up in neither list. Behind it "--version" is a name like any other: it
    // is skipped because there is no such file, and the action stays Run where the option would
    // have given ShowText.
    QTest::newRow("after --, a name that starts with a dash")
        << QStringList{QStringLiteral("b.wav"), QStringLiteral("--"), QStringLiteral("-dash.mid"),
                       QStringLiteral("--version")}
        << QStringList{QStringLiteral("b.wav"), QStringLiteral("-dash.mid")}
        << QStringList{QStringLiteral("--version: no such file or folder")};
    QTest::newRow("a missing name is left out and named")
        << QStringList{QStringLiteral("gone.mid"), QStringLiteral("b.wav")}
        << QStringList{QStringLiteral("b.wav")}
        << QStringList{QStringLiteral("gone.mid: no such file or folder")};
    // Reading a device or a FIFO never ends, or makes no song.
    QTest::newRow("a device and a FIFO are left out and named")
        << QStringList{QStringLiteral("/dev/zero"), QStringLiteral("fifo"), QStringLiteral("b.wav")}
        << QStringList{QStringLiteral("b.wav")}
        << QStringList{QStringLiteral("/dev/zero: not a file or folder"),
                       QStringLiteral("fifo: not a file or folder")};
    QTest::newRow("another computer's file URL is left out, not read as a path here")
        << QStringList{QStringLiteral("file://otherhost/etc/passwd")} << QStringList{}
        << QStringList{QStringLiteral("file://otherhost/etc/passwd: a file of another computer")};
    QTest::newRow("a web address is left out")
        << QStringList{QStringLiteral("https://example.org/a.mid")} << QStringList{}
        << QStringList{QStringLiteral("https://example.org/a.mid: not a local file")};
    // m_start is absolute and begins with a slash, so joining it to the host makes a well-formed
    // URL.
    QTest::newRow("a file URL of localhost is its file")
        << QStringList{QStringLiteral("file://localhost") + m_start + QStringLiteral("/b.wav")}
        << QStringList{QStringLiteral("b.wav")} << QStringList{};
    QTest::newRow("a file URL naming this computer is its file")
        << QStringList{QStringLiteral("file://") + QSysInfo::machineHostName() + m_start
                       + QStringLiteral("/b.wav")}
        << QStringList{QStringLiteral("b.wav")} << QStringList{};
    // The path expected is link.mid, not b.wav: the link is followed to see what it is, but the
    // song keeps the name it was given.
    QTest::newRow("a link to a file is the file; a link to a device is not")
        << QStringList{QStringLiteral("link.mid"), QStringLiteral("zero.mid")}
        << QStringList{QStringLiteral("link.mid")}
        << QStringList{QStringLiteral("zero.mid: not a file or folder")};
    // Qt's own options, taken away by the application before the names are read, wherever
    // they come; "=value" and two dashes as Qt reads them.
    QTest::newRow("options of Qt's own are no names")
        << QStringList{QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("b.wav"),
                       QStringLiteral("-style=fusion"), QStringLiteral("--reverse"),
                       QStringLiteral("-qwindowtitle"), QStringLiteral("A title")}
        << QStringList{QStringLiteral("b.wav")} << QStringList{};
}

void TestCommandLine::parse()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, paths);
    QFETCH(QStringList, skipped);
    const QDir start(m_start);
    // An absolute name passes through absoluteFilePath unchanged, so rows can mix both kinds.
    // cleanPath works on the text alone: "../elsewhere.kar" becomes start/../elsewhere.kar and
    // then elsewhere.kar in m_dir, while a link keeps its own name.
    auto absolute = [&start](const QStringList &names) {
        QStringList out;
        for (const QString &name : names)
            out << QDir::cleanPath(start.absoluteFilePath(name));
        return out;
    };

    // The first string stands where a program's own name stands in its arguments, and must not
    // turn up among the paths.
    const CommandLine line =
        ParseCommandLine(QStringList{QStringLiteral("lyrette")} + arguments, m_start);
    // Holds for the rows with skipped names too: a missing file or a device does not make the
    // command line fail.
    QCOMPARE(line.action, CommandLine::Action::Run);
    QCOMPARE(line.paths, absolute(paths));
    QStringList told;
    for (const CommandLine::Skipped &name : line.skipped)
        told << name.name + QStringLiteral(": ") + name.reason;
    QStringList expected;
    for (const QString &name : skipped) {
        const QString given = name.section(QStringLiteral(": "), 0, 0);
        // A URI is reported just as it was typed, a path in its absolute form: "gone.mid" is
        // expected as the start folder's path with /gone.mid, then the reason.
        expected << (IsUriName(given) ? given : absolute({given}).constFirst())
                        + QStringLiteral(": ") + name.section(QStringLiteral(": "), 1);
    }
    QCOMPARE(told, expected);
}

void TestCommandLine::parseShowsTextOrFails_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<CommandLine::Action>("action");
    QTest::addColumn<QString>("error");

    QTest::newRow("--help") << QStringList{QStringLiteral("--help")}
                            << CommandLine::Action::ShowText << QString();
    // The help wins although b.wav exists and comes first; the test also checks that the file is
    // not passed on.
    QTest::newRow("-h among files")
        << QStringList{QStringLiteral("b.wav"), QStringLiteral("-h")}
        << CommandLine::Action::ShowText << QString();
    QTest::newRow("--version") << QStringList{QStringLiteral("--version")}
                               << CommandLine::Action::ShowText << QString();
    QTest::newRow("--help-all") << QStringList{QStringLiteral("--help-all")}
                                << CommandLine::Action::ShowText << QString();
    // The message repeats the argument as typed and shows how to give a file of that name. One
    // unknown option fails the whole line, so b.wav is dropped with it.
    QTest::newRow("an unknown option")
        << QStringList{QStringLiteral("--shuffle"), QStringLiteral("b.wav")}
        << CommandLine::Action::Fail
        << QStringLiteral("unknown option '--shuffle' (a file of that name: -- --shuffle)");
    // Not -d -a -s -h, which would be the help.
    QTest::newRow("a name that starts with a dash, without --")
        << QStringList{QStringLiteral("-dash.mid")} << CommandLine::Action::Fail
        << QStringLiteral("unknown option '-dash.mid' (a file of that name: -- -dash.mid)");
    QTest::newRow("an unknown option with a value")
        << QStringList{QStringLiteral("b.wav"), QStringLiteral("--volume=3")}
        << CommandLine::Action::Fail
        << QStringLiteral("unknown option '--volume=3' (a file of that name: -- --volume=3)");
    QTest::newRow("-help in one word is the help")
        << QStringList{QStringLiteral("-help")} << CommandLine::Action::ShowText << QString();
}

void TestCommandLine::parseShowsTextOrFails()
{
    QFETCH(QStringList, arguments);
    QFETCH(CommandLine::Action, action);
    QFETCH(QString, error);
    const CommandLine line =
        ParseCommandLine(QStringList{QStringLiteral("lyrette")} + arguments, m_start);
    QCOMPARE(line.action, action);
    // Compared in the ShowText rows as well, where the error must be empty.
    QCOMPARE(line.error, error);
    QVERIFY(line.paths.isEmpty()); // nothing is to be added
}

void TestCommandLine::songFileNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("song");
    // The name serves as the row's label too, so a failure tells which one it was.
    for (const char *name : {"a.mid", "a.MID", "a.midi", "a.Midi", "a.kar", "a.rmi", "a.RMI",
                             "a.wav", "a.WAV", "two.dots.mid", "a b.mid"})
        QTest::newRow(name) << QString::fromLatin1(name) << true;
    // Near misses: a song's ending that is not the last one, no dot at all, an ending too short or
    // too long, and ".mid", which has nothing before the dot.
    for (const char *name : {"a.txt", "a.mid.txt", "mid", "a.mi", "a.wave", ".mid", "a.", "a"})
        QTest::newRow(name) << QString::fromLatin1(name) << false;
}

void TestCommandLine::songFileNames()
{
    QFETCH(QString, name);
    QFETCH(bool, song);
    QCOMPARE(IsSongFileName(name), song);
}

// In each row the first name must sort before the second.
void TestCommandLine::nameOrder_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    // By character codes the capital B would come before the small a.
    QTest::newRow("letter case ignored") << QStringLiteral("apple.mid") << QStringLiteral("Banana.mid");
    // Letter case still breaks the tie. Without that the two names would count as equal and their
    // order in a list would be left to chance.
    QTest::newRow("capital first, all else the same") << QStringLiteral("A.mid") << QStringLiteral("a.mid");
    // Compared character by character, the 1 of 10 would come before the 2; as numbers, 2 is less
    // than 10.
    QTest::newRow("numbers by value") << QStringLiteral("Track 2.mid") << QStringLiteral("Track 10.mid");
    // 2 is less than 3 although "02" has more digits, so the length of a number may be compared
    // only after its leading zeros are set aside.
    QTest::newRow("leading zeros") << QStringLiteral("Track 02.mid") << QStringLiteral("Track 3.mid");
    QTest::newRow("equal values: fewer zeros last") << QStringLiteral("x01.mid") << QStringLiteral("x1.mid");
    // Both are too long for a 64-bit integer, so they cannot be compared by converting them. The
    // first digits alone, 9 against 1, would give the wrong order; the second number is larger
    // because it has more digits.
    QTest::newRow("numbers longer than any integer")
        << QStringLiteral("n99999999999999999999999.mid") << QStringLiteral("n100000000000000000000000.mid");
    // In the whole names a blank would meet a dot, and the blank has the lower code, which would
    // put "song 2.mid" first. Of the stems, "song" is the beginning of "song 2" and so comes
    // before it.
    QTest::newRow("the stem decides before the extension")
        << QStringLiteral("song.mid") << QStringLiteral("song 2.mid");
    QTest::newRow("the stem decides before the extension, with digits")
        << QStringLiteral("song.mid") << QStringLiteral("song1.mid");
    QTest::newRow("digits before letters") << QStringLiteral("1.mid") << QStringLiteral("a.mid");
}

void TestCommandLine::nameOrder()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QVERIFY(NameLessThan(first, second));
    // Asking both ways round shows a strict order: two names that merely counted as equal would
    // pass neither this nor the check above. Sorting relies on that, and on no name being less
    // than itself.
    QVERIFY(!NameLessThan(second, first));
    QVERIFY(!NameLessThan(first, first));
}

void TestCommandLine::folderScan_data()
{
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<QStringList>("given"); // relative to the tree's root
    QTest::addColumn<QStringList>("songs"); // the same

    // The root gives m.wav and z.mid, then folder a is finished, with a/deep, before b is begun.
    // Within b, 2.mid comes before b/a/1.mid by the same rule.
    QTest::newRow("a folder's files before its subfolders, depth first")
        << QStringList{QStringLiteral("z.mid"), QStringLiteral("b/2.mid"), QStringLiteral("b/a/1.mid"),
                       QStringLiteral("a/deep/d.wav"), QStringLiteral("a/c.kar"), QStringLiteral("m.wav")}
        << QStringList{QStringLiteral(".")}
        << QStringList{QStringLiteral("m.wav"), QStringLiteral("z.mid"), QStringLiteral("a/c.kar"),
                       QStringLiteral("a/deep/d.wav"), QStringLiteral("b/2.mid"),
                       QStringLiteral("b/a/1.mid")};
    QTest::newRow("name order within a folder, and of subfolders")
        << QStringList{QStringLiteral("Track 10.mid"), QStringLiteral("track 9.MID"),
                       QStringLiteral("Album 10/x.mid"), QStringLiteral("album 2/y.mid")}
        << QStringList{QStringLiteral(".")}
        << QStringList{QStringLiteral("track 9.MID"), QStringLiteral("Track 10.mid"),
                       QStringLiteral("album 2/y.mid"), QStringLiteral("Album 10/x.mid")};
    // The file .cache/c.mid has no dot in front of its own name; it is left out because its folder
    // is hidden.
    QTest::newRow("only MIDI and WAV; hidden names left out")
        << QStringList{QStringLiteral("a.rmi"), QStringLiteral("cover.jpg"), QStringLiteral("notes.txt"),
                       QStringLiteral(".hidden.mid"), QStringLiteral(".cache/c.mid"),
                       QStringLiteral("b.midi")}
        << QStringList{QStringLiteral(".")}
        << QStringList{QStringLiteral("a.rmi"), QStringLiteral("b.midi")};
    // The filter by name applies to what a scan finds, not to a file given directly, so one.txt
    // stays. Folder f is replaced where it stands by its songs in name order, a before b, though b
    // was made first.
    QTest::newRow("files given stay in their place, whatever their type")
        << QStringList{QStringLiteral("one.txt"), QStringLiteral("f/b.mid"), QStringLiteral("f/a.mid"),
                       QStringLiteral("two.wav")}
        << QStringList{QStringLiteral("two.wav"), QStringLiteral("f"), QStringLiteral("one.txt")}
        << QStringList{QStringLiteral("two.wav"), QStringLiteral("f/a.mid"), QStringLiteral("f/b.mid"),
                       QStringLiteral("one.txt")};
    // Empty of songs, that is: notes.txt is there so that makeTree creates the folder.
    QTest::newRow("an empty folder adds nothing")
        << QStringList{QStringLiteral("empty/notes.txt")} << QStringList{QStringLiteral("empty")}
        << QStringList{};
    QTest::newRow("a name that no entry can hold is still a song here")
        << QStringList{QStringLiteral("a  b.mid")} << QStringList{QStringLiteral(".")}
        << QStringList{QStringLiteral("a  b.mid")};
}

void TestCommandLine::folderScan()
{
    QFETCH(QStringList, tree);
    QFETCH(QStringList, given);
    QFETCH(QStringList, songs);
    QTemporaryDir root;
    makeTree(root.path(), tree);
    // Cleaning the path turns the "." of a row into the root itself, without a trailing "/.", so
    // the paths found under it match those expected.
    auto absolute = [&root](const QStringList &names) {
        QStringList out;
        for (const QString &name : names)
            out << QDir::cleanPath(root.filePath(name));
        return out;
    };
    // Compares the order as well as the names.
    QCOMPARE(SongFiles(absolute(given)), absolute(songs));
}

void TestCommandLine::linksInTheTree()
{
    QTemporaryDir root;
    makeTree(root.path(), {QStringLiteral("music/a.mid"), QStringLiteral("other/o.mid")});
    const QString music = root.filePath(QStringLiteral("music"));
    // A link back up the tree would make the scan endless; a link to a song is a song.
    QVERIFY(QFile::link(root.path(), music + QStringLiteral("/up")));
    // Expected below under the link's name within music, not as other/o.mid.
    QVERIFY(QFile::link(root.filePath(QStringLiteral("other/o.mid")), music + QStringLiteral("/linked.mid")));
    // A link can be made to a target that does not exist. Its name ends like a song's, yet it must
    // not be listed.
    QVERIFY(QFile::link(root.filePath(QStringLiteral("gone.mid")), music + QStringLiteral("/broken.mid")));
    QCOMPARE(SongFiles({music}), (QStringList{music + QStringLiteral("/a.mid"),
                                              music + QStringLiteral("/linked.mid")}));
    // A folder link named by the user is read: it was chosen.
    const QString named = root.filePath(QStringLiteral("named"));
    QVERIFY(QFile::link(root.filePath(QStringLiteral("other")), named));
    // The song's path runs through the link, named/o.mid, not through the folder it points to.
    QCOMPARE(SongFiles({named}), QStringList{named + QStringLiteral("/o.mid")});
}

void TestCommandLine::unreadableFolderAddsNothing()
{
    // Root passes the permission checks, so the locked folder would be read and b.mid found.
    if (geteuid() == 0)
        QSKIP("root reads every folder");
    QTemporaryDir root;
    makeTree(root.path(), {QStringLiteral("a.mid"), QStringLiteral("locked/b.mid"),
                           QStringLiteral("z/c.mid")});
    const QString locked = root.filePath(QStringLiteral("locked"));
    // No permissions at all, so the folder can be seen in its parent but not listed.
    QVERIFY(QFile::setPermissions(locked, QFileDevice::Permissions()));
    // The result is kept and compared only after the permissions are back: a failed QCOMPARE
    // leaves the function at once, and the temporary folder could not then be removed with a
    // locked folder inside.
    const QStringList songs = SongFiles({root.path()});
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // z/c.mid comes after "locked" in name order, so finding it shows that the scan goes on past a
    // folder it cannot read.
    QCOMPARE(songs, (QStringList{root.filePath(QStringLiteral("a.mid")),
                                 root.filePath(QStringLiteral("z/c.mid"))}));
}

// Runs with a QCoreApplication, so no display is needed. The Qt options in the rows of parse are
// plain test data and do not reach this application.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "test_commandline.moc"
