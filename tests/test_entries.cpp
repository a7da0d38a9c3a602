// Playlist entries: building, validating and taking them apart; how the playlist takes them in.
#include "playlist/modplaylist.h"
#include "playlist/playlistmodel.h"
#include "support/testsupport.h"

#include <QtTest>

// Checks the text form of a playlist entry, then how a playlist model places such entries and
// moves its selection. An entry is a file name, at least two blanks and the folder with its
// closing separator. The entry tests run once per row of their data functions, which Qt Test pairs
// by the "_data" suffix. The model tests build their own models from formatted entries and watch
// the selection signal, while one environment, made before the first test, serves them all.
class TestEntries : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { m_env = std::make_unique<TestEnvironment>(); }

    void formatEntry_data();
    void formatEntry();
    void isValidEntry_data();
    void isValidEntry();
    void entryPathAndTitle_data();
    void entryPathAndTitle();

    void addAppendsAndSelectsFirst();
    void insertModeKeepsOrderBeforeSelection_data();
    void insertModeKeepsOrderBeforeSelection();

private:
    std::unique_ptr<TestEnvironment> m_env;
};

void TestEntries::formatEntry_data()
{
    QTest::addColumn<QString>("directory");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("entry");
    QTest::newRow("short name, padded to 20") << "/home/u/midi" << "Song01.mid"
                                              << "Song01.mid          /home/u/midi/";
    QTest::newRow("separator kept once") << "/home/u/midi/" << "Song01.mid"
                                         << "Song01.mid          /home/u/midi/";
    // The name takes 18 characters, so the two blanks bring it to exactly 20; from here on the gap
    // stays at two.
    QTest::newRow("18 characters, two blanks") << "/m" << "abcdefghijklmn.mid"
                                               << "abcdefghijklmn.mid  /m/";
    // With 27 characters the name is already past 20, so the folder starts after 29.
    QTest::newRow("long name never cut") << "/m" << "a-rather-long-song-name.mid"
                                         << "a-rather-long-song-name.mid  /m/";
    QTest::newRow("single blanks in name") << "/My Music" << "my song.mid"
                                           << "my song.mid         /My Music/";
    QTest::newRow("root directory") << "/" << "x.mid" << "x.mid               /";
}

void TestEntries::formatEntry()
{
    // The variable's name and type must match a column of the data function, or the fetch fails.
    QFETCH(QString, directory);
    QFETCH(QString, name);
    QFETCH(QString, entry);
    QCOMPARE(FormatEntry(directory, name), entry);
    // What is built always passes the test and leads back to the file.
    QVERIFY(IsValidEntry(entry));
    // filePath() adds a separator only where the folder lacks one, so both spellings of the folder
    // give the same path.
    QCOMPARE(EntryPath(entry), QDir(directory).filePath(name));
}

void TestEntries::isValidEntry_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("built entry") << "SONG.MID            /midi/" << true;
    QTest::newRow("Windows drive entry") << "SONG01.MID          C:\\MIDI\\" << true;
    // The gap must be two blanks or more, as a single one may belong to the name.
    QTest::newRow("single blank") << "SONG.MID /midi/" << false;
    QTest::newRow("single blank, drive") << "SONG.MID C:\\MIDI\\" << false;
    // Two blanks are not enough: a slash, or a drive with its backslash, must follow them.
    QTest::newRow("double blank, no root") << "SONG.MID  midi" << false;
    QTest::newRow("drive without backslash") << "SONG.MID  C:MIDI" << false;
    // The name is not checked, so an entry that begins with the gap still passes.
    QTest::newRow("no name, drive root") << "  C:\\" << true;
    QTest::newRow("no name, slash root") << "  /" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("plain word") << "hello" << false;
}

void TestEntries::isValidEntry()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(IsValidEntry(text), valid);
}

void TestEntries::entryPathAndTitle_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("classic") << "SONG01.MID          C:\\MIDI\\" << "C:\\MIDI\\SONG01.MID" << "SONG01";
    QTest::newRow("two blanks") << "a.mid  /x/" << "/x/a.mid" << "a";
    // The whole run of blanks is skipped, however long, so none ends up in the path.
    QTest::newRow("many blanks") << "a.mid" + QString(40, ' ') + "/x/" << "/x/a.mid" << "a";
    // The title ends at the first dot, not at the extension: "my", not "my.song".
    QTest::newRow("title at first dot") << "my.song.mid  /x/" << "/x/my.song.mid" << "my";
    QTest::newRow("no dot") << "README  /x/" << "/x/README" << "README";
    // Without the gap there is no folder and the path is empty, but the title is still cut at the
    // dot.
    QTest::newRow("no double blank") << "a.mid /x/" << "" << "a";
    QTest::newRow("empty") << "" << "" << "";
}

void TestEntries::entryPathAndTitle()
{
    QFETCH(QString, entry);
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(EntryPath(entry), path);
    QCOMPARE(EntryTitle(entry), title);
}

void TestEntries::addAppendsAndSelectsFirst()
{
    PlaylistModel model;
    QSignalSpy selected(&model, &PlaylistModel::selected);
    model.addEntry(FormatEntry("/m", "one.mid"));
    QCOMPARE(model.currentRow(), 0);
    QCOMPARE(selected.size(), 1); // so the first entry plays
    QVERIFY(model.isModified());
    // Cleared so that the last check can only pass if the second add sets it again.
    model.setModified(false);
    model.addEntry(FormatEntry("/m", "two.mid"));
    QCOMPARE(model.count(), 2);
    QCOMPARE(model.currentRow(), 0); // appending never moves an existing selection
    QCOMPARE(selected.size(), 1);
    QCOMPARE(model.entry(1), FormatEntry("/m", "two.mid"));
    QVERIFY(model.isModified());

    // Several at once: the first is selected as soon as it is in, before the others come, as
    // adding them one by one would do.
    PlaylistModel many;
    // The count is taken inside the signal: selecting only after both entries were in would record
    // 2 instead of 1.
    QList<int> countsAtSelection;
    connect(&many, &PlaylistModel::selected, this,
            [&] { countsAtSelection << many.count(); });
    many.addEntries({FormatEntry("/m", "a.mid"), FormatEntry("/m", "b.mid")});
    QCOMPARE(countsAtSelection, QList<int>{1});
    QCOMPARE(many.count(), 2);
    QCOMPARE(many.currentRow(), 0);
}

void TestEntries::insertModeKeepsOrderBeforeSelection_data()
{
    QTest::addColumn<bool>("oneByOne");
    QTest::newRow("one by one") << true;
    QTest::newRow("all at once") << false;
}

void TestEntries::insertModeKeepsOrderBeforeSelection()
{
    QFETCH(bool, oneByOne);
    PlaylistModel model;
    for (const char *name : {"a.mid", "b.mid", "c.mid"})
        model.addEntry(FormatEntry("/m", name));
    // Selected before the spy exists, so this change is not counted below.
    model.setCurrentRow(1); // b
    model.setModified(false);
    QSignalSpy selected(&model, &PlaylistModel::selected);
    QStringList inserted;
    for (const char *name : {"x.mid", "y.mid", "z.mid"})
        inserted << FormatEntry("/m", name);
    // Both ways must give the same list. One by one, x goes in at row 1 and pushes b to 2, y goes
    // in at 2 and z at 3, which leaves b at 4.
    if (oneByOne) {
        for (const QString &e : inserted)
            model.addEntry(e, PlaylistModel::Placement::BeforeSelected);
    } else {
        model.addEntries(inserted, PlaylistModel::Placement::BeforeSelected);
    }
    QStringList names;
    for (int i = 0; i < model.count(); ++i)
        names << EntryTitle(model.entry(i));
    QCOMPARE(names, (QStringList{"a", "x", "y", "z", "b", "c"}));
    QCOMPARE(model.currentRow(), 4); // still on b
    QCOMPARE(selected.size(), 0);    // nothing new plays
    QVERIFY(model.isModified());

    // Without a selection the entries are appended, and the first of the list is selected.
    model.setCurrentRow(-1);
    // The entry becomes the last of seven, yet row 0 is selected, which is a and not the new one.
    model.addEntry(FormatEntry("/m", "w.mid"), PlaylistModel::Placement::BeforeSelected);
    QCOMPARE(EntryTitle(model.entry(model.count() - 1)), QString("w"));
    QCOMPARE(model.currentRow(), 0);
    QCOMPARE(selected.size(), 1);
}

QTEST_MAIN(TestEntries)
#include "test_entries.moc"
