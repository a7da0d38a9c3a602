// Which SoundFont a song plays on: the one beside it, the listener's, the system's.

#include "media/soundfontchoice.h"
#include "support/testsupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

// Lays out small folders on disk and compares the paths that SoundFontBesideSong and
// SoundFontCandidates return for them. A _data slot fills a table, and the slot of the same name
// without that suffix fetches one row, creates its files and compares. QtTest calls init() before
// each row, so no row sees the files of another. Rows hold bare names, which at() turns into paths
// inside the current folder.
class TestSoundFontChoice : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;

    QString folder() const { return m_dir->path(); }
    // An empty name stands for "no SoundFont" and has to stay empty: filePath() would turn it into
    // the folder's own path.
    QString at(const QString &name) const { return name.isEmpty() ? QString() : m_dir->filePath(name); }

private slots:
    // Replacing the old QTemporaryDir deletes its folder with all the files in it.
    void init() { m_dir = std::make_unique<QTemporaryDir>(); }

    void besideTheSong_data()
    {
        QTest::addColumn<QString>("song");
        QTest::addColumn<QStringList>("files"); // a name ending in "/" is a folder
        QTest::addColumn<QString>("beside");

        // The second SoundFont rules out the lone-one fallback, so only the match by name can give
        // this answer.
        QTest::newRow("same name sf2") << "Song.mid" << QStringList{"Song.sf2", "Other.sf2"} << "Song.sf2";
        QTest::newRow("same name sf3") << "Song.mid" << QStringList{"Song.sf3", "Other.sf2"} << "Song.sf3";
        // The sf3 is listed, and so written, first: the order of creation must not decide.
        QTest::newRow("sf2 before sf3") << "Song.mid" << QStringList{"Song.sf3", "Song.sf2"} << "Song.sf2";
        QTest::newRow("extension in any case") << "Song.mid" << QStringList{"Song.SF2", "x.sf2"} << "Song.SF2";
        // Only the last extension is cut off: My.Song.mid looks for My.Song, where a cut at the
        // first dot would find My.sf2.
        QTest::newRow("dotted name") << "My.Song.mid" << QStringList{"My.sf2", "My.Song.sf2"} << "My.Song.sf2";
        QTest::newRow("song extension in any case") << "Song.MID" << QStringList{"Song.sf2", "b.sf2"} << "Song.sf2";
        // The song's name as it is on disk: another case is another name ...
        QTest::newRow("name in another case") << "Song.mid" << QStringList{"song.sf2", "b.sf2"} << "";
        // ... but the one SoundFont of the folder plays it all the same.
        QTest::newRow("the one of the folder") << "Song.mid" << QStringList{"bank.sf3"} << "bank.sf3";
        QTest::newRow("one in another case") << "Song.mid" << QStringList{"song.sf2"} << "song.sf2";
        QTest::newRow("two others") << "Song.mid" << QStringList{"a.sf2", "b.sf3"} << "";
        QTest::newRow("none") << "Song.mid" << QStringList{"Song.txt"} << "";
        QTest::newRow("a folder is no SoundFont") << "Song.mid" << QStringList{"Song.sf2/"} << "";
        // Were the folder counted, there would be two and the answer empty, as in "two others".
        QTest::newRow("a folder beside the one") << "Song.mid" << QStringList{"x.sf2/", "y.sf2"} << "y.sf2";
    }

    void besideTheSong()
    {
        QFETCH(QString, song);
        QFETCH(QStringList, files);
        QFETCH(QString, beside);
        QVERIFY(writeFile(at(song), "MThd"));
        for (const QString &name : files) {
            if (name.endsWith(QLatin1Char('/')))
                QVERIFY(QDir().mkpath(at(name)));
            else
                QVERIFY(writeFile(at(name), "RIFF"));
        }
        QCOMPARE(SoundFontBesideSong(at(song)), at(beside));
    }

    // Nothing beside a song that is not there, or in a folder that is not.
    void besideNothing()
    {
        QCOMPARE(SoundFontBesideSong(QString()), QString());
        QCOMPARE(SoundFontBesideSong(at("missing/Song.mid")), QString());
    }

    void candidatesInOrder_data()
    {
        QTest::addColumn<bool>("withBeside");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("system");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("all three") << true << "c.sf2" << "s.sf2" << QStringList{"Song.sf2", "c.sf2", "s.sf2"};
        QTest::newRow("none chosen") << true << "" << "s.sf2" << QStringList{"Song.sf2", "s.sf2"};
        QTest::newRow("nothing beside") << false << "c.sf2" << "s.sf2" << QStringList{"c.sf2", "s.sf2"};
        QTest::newRow("chosen is the system's") << false << "s.sf2" << "s.sf2" << QStringList{"s.sf2"};
        // A repeat keeps its earlier place, here that of the one beside the song.
        QTest::newRow("chosen is the one beside") << true << "Song.sf2" << "s.sf2" << QStringList{"Song.sf2", "s.sf2"};
        QTest::newRow("no system SoundFont") << false << "c.sf2" << "" << QStringList{"c.sf2"};
        QTest::newRow("none at all") << false << "" << "" << QStringList{};
    }

    void candidatesInOrder()
    {
        QFETCH(bool, withBeside);
        QFETCH(QString, chosen);
        QFETCH(QString, system);
        QFETCH(QStringList, expected);
        // Kept apart from songs/, so nothing here lies beside the song. c.sf2 and s.sf2 are never
        // written: candidates are listed whether or not they exist.
        QVERIFY(QDir().mkpath(at("fonts")));
        const QString song = at("songs/Song.mid");
        QVERIFY(writeFile(song, "MThd"));
        if (withBeside)
            QVERIFY(writeFile(at("songs/Song.sf2"), "RIFF"));
        // Song.sf2 maps to songs/, other names to fonts/, and an empty one stays empty.
        const auto font = [&](const QString &name) {
            return name.isEmpty() ? QString() : name == "Song.sf2" ? at("songs/Song.sf2") : at("fonts/" + name);
        };
        QStringList paths;
        for (const QString &name : expected)
            paths << font(name);
        QCOMPARE(SoundFontCandidates(song, font(chosen), font(system)), paths);
    }

    // The same file named twice, once the long way round, is tried once.
    void repeatsByAnotherNameGoOnce()
    {
        const QString song = at("songs/Song.mid");
        QVERIFY(writeFile(song, "MThd"));
        QVERIFY(QDir().mkpath(at("fonts")));
        const QString system = at("fonts/s.sf2");
        // The chosen path comes first, yet the tidy spelling is expected: fonts/../fonts/./s.sf2
        // comes down to fonts/s.sf2.
        QCOMPARE(SoundFontCandidates(song, at("fonts/../fonts/./s.sf2"), system), QStringList{system});
    }
};

// Q_OBJECT stands in a .cpp here, so moc's output has to be included after the class.
QTEST_MAIN(TestSoundFontChoice)
#include "test_soundfontchoice.moc"
