// The words of a song: which events are the words, the karaoke conventions, the text encoding,
// and the line and syllables a display shows at a time of the song.
#include "media/lyrics.h"
#include "media/midifile.h"
#include "support/midiwriter.h"

#include <QtTest>

namespace {

// 480 ticks a quarter at the default tempo: 960 ticks a second.
quint32 at(double seconds) { return quint32(seconds * 960); }

// "ms text|ms text" per line, a "¶ " before a line that begins a paragraph.
QStringList linesOf(const Lyrics &lyrics)
{
    QStringList out;
    for (const LyricLine &line : lyrics.lines) {
        QStringList syllables;
        for (const LyricSyllable &s : line.syllables)
            syllables << QStringLiteral("%1 %2").arg(qRound(s.ms)).arg(s.text);
        out << (line.startsParagraph ? QStringLiteral("¶ ") : QString()) + syllables.join(QLatin1Char('|'));
    }
    return out;
}

} // namespace

class TestLyrics : public QObject
{
    Q_OBJECT
private slots:
    void encodings_data();
    void encodings();
    void songWords_data();
    void songWords();
    void place_data();
    void place();
    void textsAreNotPlayed();
};

void TestLyrics::encodings_data()
{
    QTest::addColumn<QByteArrayList>("texts");
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QStringList>("decoded");

    QTest::newRow("ASCII") << QByteArrayList{"Hel", "lo ", "world"} << "UTF-8"
                           << QStringList{"Hel", "lo ", "world"};
    QTest::newRow("UTF-8 é") << QByteArrayList{"Hello", "/Caf\xC3\xA9"} << "UTF-8"
                             << QStringList{"Hello", "/Café"};
    // Some programs cut syllables by bytes: the character comes out whole, in the later event.
    QTest::newRow("UTF-8 character split between events")
        << QByteArrayList{"Caf\xC3", "\xA9!"} << "UTF-8" << QStringList{"Caf", "é!"};
    // One byte 0xE9 in a few words: never mojibake, whatever the detector makes of so little.
    QTest::newRow("Windows-1252 é")
        << QByteArrayList{"Hel", "lo ", "world", "/Sec", "ond ", "line", "/Caf\xE9"} << ""
        << QStringList{"Hel", "lo ", "world", "/Sec", "ond ", "line", "/Café"};
    QTest::newRow("Windows-1252 é alone") << QByteArrayList{"Caf\xE9"} << "" << QStringList{"Café"};
    QTest::newRow("Windows-1252 quotes and the euro")
        << QByteArrayList{"It\x92s ", "\x93only\x94 \x80" "5"} << ""
        << QStringList{QStringLiteral("It\u2019s "), QStringLiteral("\u201Conly\u201D \u20AC5")};
    QTest::newRow("French song, Windows-1252")
        << QByteArrayList{"\xC0 la claire fontaine m'en allant promener, ",
                          "j'ai trouv\xE9 l'eau si belle que je m'y suis baign\xE9. ",
                          "Il y a longtemps que je t'aime, sous les feuilles d'un ch\xEAne"}
        << "WINDOWS-1252"
        << QStringList{"À la claire fontaine m'en allant promener, ",
                       "j'ai trouvé l'eau si belle que je m'y suis baigné. ",
                       "Il y a longtemps que je t'aime, sous les feuilles d'un chêne"};
    // さくら さくら 野山も 里も
    QTest::newRow("Shift-JIS")
        << QByteArrayList{"\x82\xB3\x82\xAD\x82\xE7 ", "\x82\xB3\x82\xAD\x82\xE7 ",
                          "\x96\xEC\x8E\x52\x82\xE0 ", "\x97\xA2\x82\xE0"}
        << "SHIFT_JIS"
        << QStringList{QStringLiteral("さくら "), QStringLiteral("さくら "),
                       QStringLiteral("野山も "), QStringLiteral("里も")};
    // Windows-1251: В лесу родилась ёлочка, в лесу она росла
    QTest::newRow("Cyrillic, Windows-1251")
        << QByteArrayList{"\xC2 \xEB\xE5\xF1\xF3 \xF0\xEE\xE4\xE8\xEB\xE0\xF1\xFC \xB8\xEB\xEE\xF7\xEA\xE0, ",
                          "\xE2 \xEB\xE5\xF1\xF3 \xEE\xED\xE0 \xF0\xEE\xF1\xEB\xE0"}
        << "WINDOWS-1251"
        << QStringList{QStringLiteral("В лесу родилась ёлочка, "), QStringLiteral("в лесу она росла")};
    // Control characters go; line breaks stay, for the lines.
    QTest::newRow("control characters")
        << QByteArrayList{QByteArray("la\0", 3), "\tla\r", "\xEF\xBB\xBFla\n"} << "UTF-8"
        << QStringList{"la", " la\r", "la\n"};
}

void TestLyrics::encodings()
{
    QFETCH(QByteArrayList, texts);
    QFETCH(QString, encoding);
    QFETCH(QStringList, decoded);
    if (!encoding.isEmpty())
        QCOMPARE(SongTextEncoding(texts), encoding);
    QCOMPARE(DecodeSongTexts(texts), decoded);
}

void TestLyrics::songWords_data()
{
    QTest::addColumn<QByteArray>("song");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("info");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("text");

    QTest::newRow("lyric events")
        << KaraokeSong() << "Hello Song" << "" << QStringList()
        << QStringList{"1000 Hel|1500 lo |2000 world", "3000 Sec|3500 ond |4000 line", "5000 Café"}
        << "Hello world\nSecond line\nCafé";
    {
        // A .kar file: headers and words as text events of the track named "Words"; the first
        // @T is the title, the later ones go with the information. Text events elsewhere (a
        // copyright note on the first track) are no words.
        MidiWriter w(1, 480);
        const int first = w.addTrack();
        w.meta(first, 0, 0x03, "Soft Karaoke");
        w.meta(first, 0, 0x01, "@KMIDI KARAOKE FILE");
        w.meta(first, 0, 0x01, "(c) 1999 someone");
        const int words = w.addTrack();
        w.meta(words, 0, 0x03, "Words");
        for (const char *header : {"@V0100", "@LENGL", "@TTwinkle", "@TTraditional", "@IFor children"})
            w.meta(words, 0, 0x01, header);
        const struct {
            double seconds;
            const char *text;
        } texts[] = {{1, "\\Twin"}, {1.5, "kle "}, {2, "twin"}, {2.5, "kle"}, {3, "/lit"},
                     {3.5, "tle star"}, {5, "\\How "}, {6, "I "}, {7, "/won"}, {7.5, "der"}};
        for (const auto &t : texts)
            w.meta(words, at(t.seconds), 0x01, t.text);
        w.note(words, 0, at(8), 0, 60);
        QTest::newRow("karaoke text events")
            << w.bytes() << "Twinkle" << "ENGL" << QStringList{"Traditional", "For children"}
            << QStringList{"1000 Twin|1500 kle |2000 twin|2500 kle", "3000 lit|3500 tle star",
                           "¶ 5000 How |6000 I ", "7000 won|7500 der"}
            << "Twinkle twinkle\nlittle star\n\nHow I\nwonder";
    }
    {
        // Without a "Words" track the words are the text events of the tracks with headers.
        MidiWriter w(0, 480);
        const int t = w.addTrack();
        w.meta(t, 0, 0x01, "@TUnnamed");
        w.meta(t, at(1), 0x01, "la ");
        w.meta(t, at(2), 0x01, "la");
        QTest::newRow("karaoke without a Words track")
            << w.bytes() << "Unnamed" << "" << QStringList() << QStringList{"1000 la |2000 la"} << "la la";
    }
    {
        // Lyric events win over text events; line breaks inside them end lines (CR) and
        // paragraphs (LF); blank events sing nothing.
        MidiWriter w(0, 480);
        const int t = w.addTrack();
        w.meta(t, 0, 0x03, "  Track  name ");
        w.meta(t, at(0.5), 0x01, "Sequenced by someone");
        w.meta(t, at(1), 0x05, "One ");
        w.meta(t, at(1.5), 0x05, "two\r");
        w.meta(t, at(2), 0x05, "three\r\n");
        w.meta(t, at(2.5), 0x05, " ");
        w.meta(t, at(3), 0x05, "four\nfive");
        QTest::newRow("lyric events with line breaks")
            << w.bytes() << "Track name" << "" << QStringList()
            << QStringList{"1000 One |1500 two", "2000 three", "3000 four", "¶ 3000 five"}
            << "One two\nthree\nfour\n\nfive";
    }
    {
        // Lyric times follow the tempo map: a quarter of 1 s from 960 ticks on.
        MidiWriter w(1, 480);
        const int conductor = w.addTrack();
        w.tempo(conductor, 960, 1000000);
        const int t = w.addTrack();
        w.meta(t, 960, 0x05, "a");
        w.meta(t, 1440, 0x05, "b");
        QTest::newRow("times along the tempo map")
            << w.bytes() << "" << "" << QStringList() << QStringList{"1000 a|2000 b"} << "ab";
    }
    {
        // A plain song's text events are notes of its maker, not words.
        MidiWriter w(0, 480);
        const int t = w.addTrack();
        w.meta(t, 0, 0x01, "Created with some sequencer");
        w.meta(t, at(1), 0x01, "Chorus");
        w.note(t, 0, 480, 0, 60);
        QTest::newRow("no words") << w.bytes() << "" << "" << QStringList() << QStringList() << "";
    }
    {
        // The title and the words share their encoding: Windows-1252 here.
        MidiWriter w(0, 480);
        const int t = w.addTrack();
        w.meta(t, 0, 0x01, "@TCh\xE8re amie");
        w.meta(t, at(1), 0x01, "Ch\xE8");
        w.meta(t, at(1.5), 0x01, "re");
        QTest::newRow("header in Windows-1252")
            << w.bytes() << "Chère amie" << "" << QStringList() << QStringList{"1000 Chè|1500 re"} << "Chère";
    }
}

void TestLyrics::songWords()
{
    QFETCH(QByteArray, song);
    QFETCH(QString, title);
    QFETCH(QString, language);
    QFETCH(QStringList, info);
    QFETCH(QStringList, lines);
    QFETCH(QString, text);
    const MidiSong read = ReadMidiSong(song);
    QVERIFY2(read.info.valid, qPrintable(read.info.error));
    const Lyrics lyrics = LyricsOfSong(read);
    QCOMPARE(lyrics.title, title);
    QCOMPARE(lyrics.language, language);
    QCOMPARE(lyrics.info, info);
    QCOMPARE(linesOf(lyrics), lines);
    QCOMPARE(lyrics.text(), text);
    QCOMPARE(lyrics.isEmpty(), lines.isEmpty());
}

void TestLyrics::place_data()
{
    QTest::addColumn<double>("ms");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("sung");
    QTest::addColumn<QString>("next");

    QTest::newRow("before the first word") << 0.0 << 0 << "Hello world" << "" << "Second line";
    QTest::newRow("at the first syllable") << 1000.0 << 0 << "Hello world" << "Hel" << "Second line";
    QTest::newRow("1.1 s") << 1100.0 << 0 << "Hello world" << "Hel" << "Second line";
    QTest::newRow("1.5 s") << 1500.0 << 0 << "Hello world" << "Hello " << "Second line";
    QTest::newRow("between lines") << 2900.0 << 0 << "Hello world" << "Hello world" << "Second line";
    QTest::newRow("3.6 s") << 3600.0 << 1 << "Second line" << "Second " << "Café";
    QTest::newRow("last line") << 5000.0 << 2 << "Café" << "Café" << "";
    QTest::newRow("after the end") << 9000.0 << 2 << "Café" << "Café" << "";
}

void TestLyrics::place()
{
    QFETCH(double, ms);
    QFETCH(int, line);
    QFETCH(QString, current);
    QFETCH(QString, sung);
    QFETCH(QString, next);
    const LyricsPlace place = LyricsAt(LyricsOfSong(ReadMidiSong(KaraokeSong())), ms);
    QCOMPARE(place.line, line);
    QCOMPARE(place.current, current);
    QCOMPARE(place.sung, sung);
    QCOMPARE(place.next, next);

    const LyricsPlace none = LyricsAt(Lyrics(), ms);
    QCOMPARE(none.line, -1);
    QVERIFY(none.current.isEmpty() && none.sung.isEmpty() && none.next.isEmpty());
}

void TestLyrics::textsAreNotPlayed()
{
    // The words are kept apart: the sequencer's events are the channel events alone, and the
    // song is as long as its note.
    const MidiSong song = ReadMidiSong(KaraokeSong());
    QCOMPARE(song.events.size(), 3); // program change, note on, note off
    QCOMPARE(song.texts.size(), 8);  // the track's name and seven words
    QCOMPARE(song.texts.constFirst().type, MidiText::TrackName);
    QCOMPARE(song.texts.constLast().type, MidiText::Lyric);
    QCOMPARE(song.texts.constLast().track, 1);
    QCOMPARE(song.texts.constLast().bytes, QByteArray("/Caf\xE9"));
    QCOMPARE(qRound(song.texts.constLast().ms), 5000);
    QCOMPARE(qRound(song.info.lengthMs), 6000);
}

QTEST_GUILESS_MAIN(TestLyrics)
#include "test_lyrics.moc"
