// Playlist entries: building, validating and taking them apart; AddListItem on the window.
#include "app/frmlyrette.h"
#include "platform/listbox.h"
#include "playlist/modplaylist.h"
#include "support/testsupport.h"

#include <QtTest>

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
    QTest::newRow("18 characters, two blanks") << "/m" << "abcdefghijklmn.mid"
                                               << "abcdefghijklmn.mid  /m/";
    QTest::newRow("long name never cut") << "/m" << "a-rather-long-song-name.mid"
                                         << "a-rather-long-song-name.mid  /m/";
    QTest::newRow("single blanks in name") << "/My Music" << "my song.mid"
                                           << "my song.mid         /My Music/";
    QTest::newRow("root directory") << "/" << "x.mid" << "x.mid               /";
}

void TestEntries::formatEntry()
{
    QFETCH(QString, directory);
    QFETCH(QString, name);
    QFETCH(QString, entry);
    QCOMPARE(FormatEntry(directory, name), entry);
    // What is built always passes the test and leads back to the file.
    QVERIFY(IsValidEntry(entry));
    QCOMPARE(EntryPath(entry), QDir(directory).filePath(name));
}

void TestEntries::isValidEntry_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("built entry") << "SONG.MID            /midi/" << true;
    QTest::newRow("Windows drive entry") << "SONG01.MID          C:\\MIDI\\" << true;
    QTest::newRow("single blank") << "SONG.MID /midi/" << false;
    QTest::newRow("single blank, drive") << "SONG.MID C:\\MIDI\\" << false;
    QTest::newRow("double blank, no root") << "SONG.MID  midi" << false;
    QTest::newRow("drive without backslash") << "SONG.MID  C:MIDI" << false;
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
    QTest::newRow("many blanks") << "a.mid" + QString(40, ' ') + "/x/" << "/x/a.mid" << "a";
    QTest::newRow("title at first dot") << "my.song.mid  /x/" << "/x/my.song.mid" << "my";
    QTest::newRow("no dot") << "README  /x/" << "/x/README" << "README";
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
    frmLyrette w;
    ScriptedPrompter prompter; // the file does not exist: its start fails with a message
    w.prompter = &prompter;
    ListChanged = false;
    w.AddListItem(FormatEntry("/m", "one.mid"));
    QCOMPARE(w.ListIndex(), 0);
    QVERIFY(ListChanged);
    w.AddListItem(FormatEntry("/m", "two.mid"));
    QCOMPARE(w.ListCount(), 2);
    QCOMPARE(w.ListIndex(), 0); // appending never moves an existing selection
    QCOMPARE(w.ListItem(1), FormatEntry("/m", "two.mid"));
}

void TestEntries::insertModeKeepsOrderBeforeSelection()
{
    frmLyrette w;
    ScriptedPrompter prompter; // the files do not exist: the first start fails with a message
    w.prompter = &prompter;
    for (const char *name : {"a.mid", "b.mid", "c.mid"})
        w.AddListItem(FormatEntry("/m", name));
    w.lstFiles->setCurrentRow(1); // b
    ListChanged = false;
    w.InsertMode = true;
    for (const char *name : {"x.mid", "y.mid", "z.mid"})
        w.AddListItem(FormatEntry("/m", name));
    w.InsertMode = false;
    QStringList names;
    for (int i = 0; i < w.ListCount(); ++i)
        names << EntryTitle(w.ListItem(i));
    QCOMPARE(names, (QStringList{"a", "x", "y", "z", "b", "c"}));
    QCOMPARE(w.ListIndex(), 4); // still on b
    QVERIFY(ListChanged);
}

QTEST_MAIN(TestEntries)
#include "test_entries.moc"
