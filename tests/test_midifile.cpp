// The MIDI file reader: playability and length from the file's own tempo map, and the song's
// events as the sequencer plays them.
#include "media/midifile.h"
#include "media/samplerate.h"
#include "support/midiwriter.h"

#include <QtTest>

#include <cmath>

namespace {

QByteArray bigEndian(quint32 value, int bytes)
{
    QByteArray out;
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
        out.append(char((value >> shift) & 0xFF));
    return out;
}

QByteArray littleEndian(quint32 value)
{
    QByteArray out;
    for (int i = 0; i < 4; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
    return out;
}

QByteArray header(quint32 format, quint32 tracks, quint32 division, quint32 length = 6)
{
    QByteArray out = "MThd" + bigEndian(length, 4) + bigEndian(format, 2) + bigEndian(tracks, 2)
                     + bigEndian(division, 2);
    return out + QByteArray(int(length > 6 ? length - 6 : 0), '\0');
}

// A chunk of a MIDI file (big-endian length), or of a RIFF file (little-endian, padded to an even
// length).
QByteArray chunk(const QByteArray &id, const QByteArray &body, qint64 declaredLength = -1,
                 bool riffChunk = false)
{
    const quint32 length = quint32(declaredLength < 0 ? body.size() : declaredLength);
    if (riffChunk)
        return id + littleEndian(length) + body + (body.size() % 2 ? QByteArray(1, '\0') : QByteArray());
    return id + bigEndian(length, 4) + body;
}

QByteArray endOfTrack() { return QByteArray("\x00\xFF\x2F\x00", 4); }

// A RIFF file of `form` ("RMID") holding `chunks`; the RIFF size as written by most tools.
QByteArray riff(const QByteArray &form, const QByteArray &chunks)
{
    return "RIFF" + littleEndian(quint32(4 + chunks.size())) + form + chunks;
}

// "ms type channel data1 data2" in play order; system exclusive: "ms f0 the message".
QStringList eventsOf(const MidiSong &song)
{
    QStringList got;
    for (qsizetype i = 0; i < song.events.size(); ++i) {
        const MidiEvent &e = song.events[i];
        const double ms = double(song.frameOf(i)) * 1000.0 / kSampleRate;
        if (e.status == 0xF0)
            got << QStringLiteral("%1 f0 %2").arg(ms, 0, 'f', 1).arg(QString::fromLatin1(
                       QByteArray(song.sysexData(e), song.sysexSize(e)).toHex()));
        else
            got << QStringLiteral("%1 %2 %3 %4 %5")
                       .arg(ms, 0, 'f', 1)
                       .arg(e.status & 0xF0, 2, 16)
                       .arg(e.status & 0x0F)
                       .arg(e.data1)
                       .arg(e.data2);
    }
    return got;
}

// One track of four quarter notes at 480 ticks per quarter, ending at tick 1920.
QByteArray simpleSong()
{
    MidiWriter w(0, 480);
    const int t = w.addTrack();
    for (int i = 0; i < 4; ++i)
        w.note(t, quint32(i) * 480, 480, 0, 60 + i);
    return w.bytes();
}

} // namespace

class TestMidiFile : public QObject
{
    Q_OBJECT
private slots:
    void length_data();
    void length();
    void broken_data();
    void broken();
    void tolerated_data();
    void tolerated();
    void songEvents_data();
    void songEvents();
    void songOfBrokenFileIsEmpty_data() { broken_data(); }
    void songOfBrokenFileIsEmpty();
    void programsUsed_data();
    void programsUsed();
};

void TestMidiFile::length_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("tracks");
    QTest::addColumn<double>("ms");

    {
        // 960 ticks at the default 500000 us per quarter: 2 quarters = 1000 ms.
        MidiWriter w(0, 480);
        const int t = w.addTrack();
        w.note(t, 0, 960, 0, 60);
        QTest::newRow("format 0, default tempo") << w.bytes() << 0 << 1 << 1000.0;
    }
    {
        // The longest track decides: its End of Track at 2400 ticks = 5 quarters = 2500 ms.
        MidiWriter w(1, 480);
        const int conductor = w.addTrack();
        w.raw(conductor, 0, QByteArray("\xFF\x03\x04Song", 7));
        const int a = w.addTrack();
        w.note(a, 0, 480, 0, 60);
        const int b = w.addTrack();
        w.note(b, 1920, 480, 1, 64);
        QTest::newRow("format 1, longest track") << w.bytes() << 1 << 3 << 2500.0;
    }
    {
        // A tempo change on the last track speeds up the first: 960 ticks at 500000 us (1000 ms),
        // then 960 at 250000 us (500 ms).
        MidiWriter w(1, 480);
        const int notes = w.addTrack();
        w.note(notes, 0, 1920, 0, 60);
        const int later = w.addTrack();
        w.tempo(later, 960, 250000);
        QTest::newRow("tempo change on a later track") << w.bytes() << 1 << 2 << 1500.0;
    }
    {
        // Format 2: one sequence after another, each to its End of Track. The first runs at
        // 250000 us a quarter (960 ticks: 500 ms), the second from the default tempo again
        // (960 ticks: 1000 ms, then a rest of 480 ticks: 500 ms).
        MidiWriter w(2, 480);
        const int first = w.addTrack();
        w.tempo(first, 0, 250000);
        w.note(first, 0, 960, 0, 60);
        const int second = w.addTrack();
        w.note(second, 0, 960, 0, 62);
        w.endOfTrack(second, 1440);
        QTest::newRow("format 2, tracks in sequence") << w.bytes() << 2 << 2 << 2000.0;
    }
    {
        // 480 ticks at 1 s a quarter (1000 ms), 960 at 0.6 s (1200 ms), 960 at 0.4 s (800 ms).
        MidiWriter w(1, 480);
        const int conductor = w.addTrack();
        w.tempo(conductor, 0, 1000000);
        w.tempo(conductor, 480, 600000);
        w.tempo(conductor, 1440, 400000);
        const int notes = w.addTrack();
        w.note(notes, 0, 2400, 0, 60);
        QTest::newRow("several tempo changes") << w.bytes() << 1 << 2 << 3000.0;
    }
    {
        // Same tick, two tracks: the later track's change is read last and holds. 960 ticks at
        // 300000 us = 600 ms.
        MidiWriter w(1, 480);
        const int a = w.addTrack();
        w.tempo(a, 0, 900000);
        w.note(a, 0, 960, 0, 60);
        const int b = w.addTrack();
        w.tempo(b, 0, 300000);
        QTest::newRow("tempo changes at one tick") << w.bytes() << 1 << 2 << 600.0;
    }
    {
        // 96 ticks per quarter, 750000 us: 4 quarters = 3000 ms.
        MidiWriter w(0, 96);
        const int t = w.addTrack();
        w.tempo(t, 0, 750000);
        w.note(t, 0, 384, 0, 60);
        QTest::newRow("96 ticks per quarter") << w.bytes() << 0 << 1 << 3000.0;
    }
    {
        MidiWriter w(0, 480);
        const int t = w.addTrack();
        w.note(t, 0, 480, 0, 60);
        w.endOfTrack(t, 1920);
        QTest::newRow("End of Track after the last note") << w.bytes() << 0 << 1 << 2000.0;
    }
    {
        // 25 fps x 40 ticks = 1000 ticks a second whatever the tempo says: 2500 ticks = 2500 ms.
        MidiWriter w(1, 480);
        w.setSmpte(25, 40);
        const int t = w.addTrack();
        w.tempo(t, 0, 250000);
        w.note(t, 0, 2500, 0, 60);
        QTest::newRow("SMPTE 25 fps") << w.bytes() << 1 << 1 << 2500.0;
    }
    {
        // 30 fps x 80 ticks = 2400 ticks a second: 6000 ticks = 2500 ms.
        MidiWriter w(0, 480);
        w.setSmpte(30, 80);
        const int t = w.addTrack();
        w.note(t, 0, 6000, 0, 60);
        QTest::newRow("SMPTE 30 fps") << w.bytes() << 0 << 1 << 2500.0;
    }
    {
        // 29.97 fps (30000/1001) x 100 ticks: 30000 ticks = 30000 * 1001 / 3000000 s = 10010 ms.
        MidiWriter w(0, 480);
        w.setSmpte(29, 100);
        const int t = w.addTrack();
        w.note(t, 0, 30000, 0, 60);
        QTest::newRow("SMPTE 29.97 fps drop frame") << w.bytes() << 0 << 1 << 10010.0;
    }
    {
        // Notes and program changes after the first carry no status byte. Misreading how many
        // data bytes each has would shift every later delta time. Last event at 960 = 1000 ms.
        MidiWriter w(0, 480);
        const int t = w.addTrack();
        w.raw(t, 0, QByteArray("\xC0\x05", 2));
        w.raw(t, 240, QByteArray("\x06", 1));
        w.raw(t, 480, QByteArray("\x90\x3C\x64", 3));
        w.raw(t, 480, QByteArray("\x40\x64", 2));
        w.raw(t, 960, QByteArray("\x3C\x00", 2));
        w.raw(t, 960, QByteArray("\x40\x00", 2));
        QTest::newRow("running status") << w.bytes() << 0 << 1 << 1000.0;
    }
    {
        // Running status survives meta and system exclusive events, as many files rely on it.
        MidiWriter w(0, 480);
        const int t = w.addTrack();
        w.raw(t, 0, QByteArray("\x90\x3C\x64", 3));
        w.raw(t, 240, QByteArray("\xFF\x01\x01x", 4));
        w.raw(t, 480, QByteArray("\x3C\x00", 2));
        w.raw(t, 600, QByteArray("\xF0\x01\xF7", 3));
        w.raw(t, 1440, QByteArray("\x3E\x00", 2));
        QTest::newRow("running status across meta and sysex") << w.bytes() << 0 << 1 << 1500.0;
    }
    {
        // System exclusive data full of bytes that look like statuses and delta times; the F7
        // escape carries raw bytes. Last event at 720 = 750 ms.
        MidiWriter w(0, 480);
        const int t = w.addTrack();
        w.raw(t, 0, QByteArray("\xF0\x05\x7E\x7F\x09\x01\xF7", 7));
        w.note(t, 0, 480, 0, 60);
        w.raw(t, 600, QByteArray("\xF0\x04\xFF\x2F\x00\xF7", 6));
        w.raw(t, 720, QByteArray("\xF7\x03\x90\x3C\x64", 5));
        QTest::newRow("system exclusive") << w.bytes() << 0 << 1 << 750.0;
    }
    {
        // A chunk of unknown type before the track, holding what looks like a track, is skipped.
        const QByteArray song = simpleSong();
        QByteArray bytes = song.left(14) + chunk("XFIH", chunk("MTrk", QByteArray("\x00\xFF\x51\x03\x0F\x42\x40", 7) + endOfTrack()))
                           + song.mid(14);
        QTest::newRow("unknown chunk skipped") << bytes << 0 << 1 << 2000.0;
    }
    {
        // A header longer than six bytes: the rest is skipped.
        const QByteArray song = simpleSong();
        QTest::newRow("long header") << header(0, 1, 480, 10) + song.mid(14) << 0 << 1 << 2000.0;
    }
    {
        // The last track's length runs past the end of the file, but its End of Track is there.
        QByteArray bytes = simpleSong();
        bytes.replace(18, 4, bigEndian(quint32(bytes.size() - 22 + 1000), 4));
        QTest::newRow("last track longer than the file") << bytes << 0 << 1 << 2000.0;
    }
    {
        // A track without End of Track ends at its chunk length; a marker after the last note
        // does not lengthen it: markers do not count to the length. Note off at 960 = 1000 ms.
        MidiWriter w(0, 480);
        const int t = w.addTrack();
        w.note(t, 0, 960, 0, 60);
        w.raw(t, 1440, QByteArray("\xFF\x06\x03" "end", 6));
        QByteArray track = w.bytes().mid(22);
        track.chop(4);
        QTest::newRow("no End of Track, trailing marker")
            << header(0, 1, 480) + chunk("MTrk", track) << 0 << 1 << 1000.0;
    }
    {
        // A RIFF RMID file: the Standard MIDI File in its data chunk, after an INFO list. The
        // RIFF size is wrong, as in many such files, and bytes follow the data chunk.
        const QByteArray song = simpleSong();
        QByteArray bytes = riff("RMID", chunk("LIST", QByteArray("INFOISFT\x03\x00\x00\x00" "abc", 15), -1, true)
                                            + chunk("data", song, -1, true) + chunk("DISP", "x", -1, true));
        bytes.replace(4, 4, littleEndian(12));
        QTest::newRow("RIFF RMID") << bytes << 0 << 1 << 2000.0;
    }
    {
        // A long song: 1000 bars of 4/4 at 120 bpm = 2000 s.
        MidiWriter w(1, 480);
        const int t = w.addTrack();
        for (int i = 0; i < 4000; ++i)
            w.note(t, quint32(i) * 480, 240, 0, 40 + i % 40);
        w.endOfTrack(t, 4000 * 480);
        QTest::newRow("long song") << w.bytes() << 1 << 1 << 2000000.0;
    }
}

void TestMidiFile::length()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, format);
    QFETCH(int, tracks);
    QFETCH(double, ms);
    const MidiFileInfo info = ReadMidiFileInfo(bytes);
    QVERIFY2(info.valid, qPrintable(info.error));
    QCOMPARE(info.format, format);
    QCOMPARE(info.trackCount, tracks);
    QVERIFY2(qAbs(info.lengthMs - ms) < 1.0,
             qPrintable(QStringLiteral("length %1 ms, expected %2").arg(info.lengthMs).arg(ms)));
    // The song the sequencer plays is read the same way, and none of its events comes after
    // the song's end.
    const MidiSong song = ReadMidiSong(bytes);
    QVERIFY2(song.info.valid, qPrintable(song.info.error));
    QCOMPARE(song.info.format, format);
    QCOMPARE(song.info.trackCount, tracks);
    QCOMPARE(song.info.lengthMs, info.lengthMs);
    QVERIFY(!song.events.isEmpty());
    QVERIFY(song.frameOf(song.events.size() - 1)
            <= std::llround(info.lengthMs * kSampleRate / 1000.0));
}

void TestMidiFile::broken_data()
{
    QTest::addColumn<QByteArray>("bytes");

    const QByteArray song = simpleSong();
    const QByteArray track = song.mid(14);
    auto withTrack = [](const QByteArray &events) {
        return header(0, 1, 480) + chunk("MTrk", events);
    };

    QTest::newRow("empty") << QByteArray();
    QTest::newRow("MThd only") << QByteArray("MThd");
    QTest::newRow("header cut off") << song.left(10);
    QTest::newRow("header length 5") << header(0, 1, 480, 5) + track;
    QTest::newRow("no tracks") << header(1, 0, 480);
    QTest::newRow("header only") << header(0, 1, 480);
    QTest::newRow("garbage") << QByteArray("This is not a MIDI file at all, just text.\n");
    QTest::newRow("RIFF") << QByteArray("RIFF\x24\x00\x00\x00WAVEfmt ", 16);
    QTest::newRow("format 3") << header(3, 1, 480) + track;
    QTest::newRow("division zero") << header(0, 1, 0) + track;
    QTest::newRow("SMPTE 23 fps") << header(0, 1, 0xE928) + track;
    QTest::newRow("SMPTE zero ticks per frame") << header(0, 1, 0xE700) + track;
    QTest::newRow("huge unknown chunk") << header(0, 1, 480) + chunk("JUNK", "xx", 0xFFFFFFFF) + track;
    QTest::newRow("five-byte delta time")
        << withTrack(QByteArray("\x81\x80\x80\x80\x00\x90\x3C\x64", 8) + endOfTrack());
    QTest::newRow("data byte without status")
        << withTrack(QByteArray("\x00\x3C\x64", 3) + endOfTrack());
    QTest::newRow("tempo of two bytes")
        << withTrack(QByteArray("\x00\xFF\x51\x02\x07\xA1", 6) + endOfTrack());
    QTest::newRow("End of Track with data") << withTrack(QByteArray("\x00\xFF\x2F\x01\x00", 5));
    QTest::newRow("system common status") << withTrack(QByteArray("\x00\xF2\x00\x00", 4) + endOfTrack());
    // 2^28 - 1 quarters of 16.8 s: far longer than an int of milliseconds reaches.
    QTest::newRow("longer than 24 days")
        << header(0, 1, 1)
               + chunk("MTrk", QByteArray("\x00\xFF\x51\x03\xFF\xFF\xFF\xFF\xFF\xFF\x7F\xFF\x2F\x00", 14));
    QTest::newRow("corrupt chunk name") << header(0, 1, 480) + chunk("\xC3\xA9xx", "ab") + track;
    QTest::newRow("header, then a cut off chunk") << header(1, 2, 480) + QByteArray("MTrk\x00", 5);
    QTest::newRow("RMID without a data chunk")
        << riff("RMID", chunk("LIST", QByteArray("INFOISFT\x02\x00\x00\x00x\x00", 14), -1, true));
    QTest::newRow("RIFF WAVE holding a MIDI file") << riff("WAVE", chunk("data", song, -1, true));
}

void TestMidiFile::broken()
{
    QFETCH(QByteArray, bytes);
    const MidiFileInfo info = ReadMidiFileInfo(bytes);
    QVERIFY(!info.valid);
    QVERIFY(!info.error.isEmpty());
    QCOMPARE(info.lengthMs, 0.0);
}

void TestMidiFile::tolerated_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("tracks");
    QTest::addColumn<double>("ms");
    QTest::addColumn<QStringList>("events"); // as songEvents has them

    const QByteArray song = simpleSong();
    const QByteArray track = song.mid(14);
    const QStringList songEvents = eventsOf(ReadMidiSong(song));
    // The simple song's track without its End of Track, declaring a length past the file's end.
    QByteArray openTrack = song.mid(22);
    openTrack.chop(4);
    auto withOpenTrack = [&openTrack](const QByteArray &tail) {
        return header(0, 1, 480) + chunk("MTrk", openTrack + tail, 100000);
    };

    QTest::newRow("fewer tracks than the header announces")
        << header(1, 3, 480) + track << 1 << 2000.0 << songEvents;
    QTest::newRow("a huge track count") << header(1, 0xFFFF, 480) + track << 1 << 2000.0 << songEvents;
    QTest::newRow("no End of Track at the end of the file")
        << withOpenTrack(QByteArray()) << 1 << 2000.0 << songEvents;
    // The last note off loses its data bytes, and with them itself; the song ends at its note on.
    QTest::newRow("a channel event cut off by the end of the file")
        << song.left(song.size() - 6) << 1 << 1500.0 << songEvents.mid(0, songEvents.size() - 1);
    // The chunk ends after the note off's first data byte; the byte after the chunk would
    // complete it, but belongs to no track.
    QTest::newRow("a channel event cut off at the end of the last track is never read past the chunk")
        << header(0, 1, 480) + chunk("MTrk", QByteArray("\x00\x90\x3C\x64\x83\x60\x80\x3C", 8))
               + QByteArray("\x40\x00\xFF\x2F\x00", 5)
        << 1 << 0.0 << QStringList{"0.0 90 0 60 100"};
    // The same in the first of two tracks: the next chunk's "MT" would complete the note off,
    // and reading it would make the song last 500 ms.
    QTest::newRow("a channel event cut off at the end of a middle track is never read past the chunk")
        << header(1, 2, 480) + chunk("MTrk", QByteArray("\x00\x90\x3C\x64\x83\x60\x80\x3C", 8))
               + chunk("MTrk", QByteArray("\x00\x91\x40\x64", 4) + endOfTrack())
        << 2 << 0.0 << QStringList{"0.0 90 0 60 100", "0.0 90 1 64 100"};
    QTest::newRow("running status cut off by the end of the file")
        << withOpenTrack(QByteArray("\x10\x3C", 2)) << 1 << 2000.0 << songEvents;
    QTest::newRow("a delta time cut off by the end of the file")
        << withOpenTrack(QByteArray("\x81", 1)) << 1 << 2000.0 << songEvents;
    QTest::newRow("a system exclusive message cut off by the end of the file")
        << withOpenTrack(QByteArray("\x00\xF0\xFF\xFF\xFF\x7F\x01", 7)) << 1 << 2000.0 << songEvents;
    QTest::newRow("a meta event cut off by the end of the file")
        << withOpenTrack(QByteArray("\x00\xFF\x01\xFF\xFF\xFF\x7F", 7)) << 1 << 2000.0 << songEvents;
    QTest::newRow("End of Track cut off by the end of the file")
        << withOpenTrack(QByteArray("\x00\xFF\x2F", 3)) << 1 << 2000.0 << songEvents;
    // The second track is cut off in its notes; the first plays whole.
    QTest::newRow("the last of two tracks cut off")
        << header(1, 2, 480) + track + chunk("MTrk", QByteArray("\x00\x91\x40\x64\x83\x60\x81", 7), 50)
        << 2 << 2000.0 << QStringList{songEvents.first(), "0.0 90 1 64 100"} + songEvents.mid(1);
    // A whole song in an RMID file whose data chunk is cut off with it.
    QByteArray rmid = "RIFF" + littleEndian(5000) + "RMID" + chunk("data", song.left(song.size() - 6), 3000, true);
    rmid.chop(1); // no padding at the cut
    QTest::newRow("RMID data chunk cut off by the end of the file")
        << rmid << 1 << 1500.0 << songEvents.mid(0, songEvents.size() - 1);
}

void TestMidiFile::tolerated()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, tracks);
    QFETCH(double, ms);
    QFETCH(QStringList, events);
    const MidiSong song = ReadMidiSong(bytes);
    QVERIFY2(song.info.valid, qPrintable(song.info.error));
    QCOMPARE(song.info.trackCount, tracks);
    QCOMPARE(eventsOf(song), events);
    QVERIFY2(qAbs(song.info.lengthMs - ms) < 1.0, qPrintable(QString::number(song.info.lengthMs)));
    QCOMPARE(ReadMidiFileInfo(bytes).lengthMs, song.info.lengthMs);
}

void TestMidiFile::songEvents_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // "ms type channel data1 data2" in play order; system exclusive: "ms f0 the message".
    QTest::addColumn<QStringList>("events");
    {
        // Notes on the second track, written with running status; the tempo halves on the
        // third track at 960 ticks: quarters at 0, 500, 1000, 1250 ms. Tracks merged, earlier
        // tracks first within a time; F7 escapes and meta events left out.
        MidiWriter w(1, 480);
        const int first = w.addTrack();
        w.raw(first, 0, QByteArray("\xF0\x03\x7E\x7F\xF7", 5));
        w.programChange(first, 0, 3, 40);
        w.raw(first, 100, QByteArray("\xF7\x01\xF8", 3));
        const int second = w.addTrack();
        w.raw(second, 0, QByteArray("\x91\x3C\x64", 3));
        w.raw(second, 480, QByteArray("\x3E\x65", 2));
        w.raw(second, 480, QByteArray("\xFF\x01\x01x", 4));
        w.raw(second, 960, QByteArray("\x40\x66", 2));
        w.raw(second, 1440, QByteArray("\x41\x67", 2));
        const int third = w.addTrack();
        w.tempo(third, 960, 250000);
        QTest::newRow("tempo map, tracks merged")
            << w.bytes()
            << QStringList{"0.0 f0 7e7f", "0.0 c0 3 40 0", "0.0 90 1 60 100", "500.0 90 1 62 101",
                           "1000.0 90 1 64 102", "1250.0 90 1 65 103"};
    }
    {
        // 29.97 frames a second, 100 ticks a frame: 2997 ticks = 1000 ms; the tempo is ignored.
        // A pitch bend of 1000 is 104 (low seven bits) and 7.
        MidiWriter w(0, 480);
        w.setSmpte(29, 100);
        const int t = w.addTrack();
        w.tempo(t, 0, 100000);
        w.note(t, 0, 2997, 0, 60);
        w.pitchBend(t, 2997, 0, 1000);
        QTest::newRow("SMPTE")
            << w.bytes()
            << QStringList{"0.0 90 0 60 100", "1000.0 80 0 60 64", "1000.0 e0 0 104 7"};
    }
    {
        // Data bytes are kept as they are (the sequencer clamps them); a message without its
        // closing F7 is whole too.
        MidiWriter w(0, 1000);
        const int t = w.addTrack();
        w.raw(t, 0, QByteArray("\x90\x3C\xFF", 3));
        w.raw(t, 10, QByteArray("\xF0\x02\x41\x10", 4));
        w.raw(t, 20, QByteArray("\xC5\x9A", 2));
        QTest::newRow("bytes as they are")
            << w.bytes() << QStringList{"0.0 90 0 60 255", "5.0 f0 4110", "10.0 c0 5 154 0"};
    }
    {
        // Format 2: the second track's events come after the whole first track, its last
        // event (End of Track) included.
        MidiWriter w(2, 480);
        const int first = w.addTrack();
        w.note(first, 0, 480, 0, 60);
        w.endOfTrack(first, 960);
        const int second = w.addTrack();
        w.note(second, 0, 480, 1, 64);
        QTest::newRow("format 2")
            << w.bytes()
            << QStringList{"0.0 90 0 60 100", "500.0 80 0 60 64", "1000.0 90 1 64 100",
                           "1500.0 80 1 64 64"};
    }
}

void TestMidiFile::songEvents()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, events);
    const MidiSong song = ReadMidiSong(bytes);
    QVERIFY2(song.info.valid, qPrintable(song.info.error));
    const QStringList got = eventsOf(song);
    QCOMPARE(got, events);
    QCOMPARE(song.info.lengthMs, ReadMidiFileInfo(bytes).lengthMs);
}

void TestMidiFile::songOfBrokenFileIsEmpty()
{
    QFETCH(QByteArray, bytes);
    const MidiSong song = ReadMidiSong(bytes);
    QVERIFY(!song.info.valid);
    QVERIFY(song.events.isEmpty());
}

void TestMidiFile::programsUsed_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("programs"); // "bank:program", after the power-on ones
    {
        MidiWriter w(0, 480);
        const int t = w.addTrack();
        w.note(t, 0, 100, 0, 60);
        QTest::newRow("no program change") << w.bytes() << QStringList();
    }
    {
        // The bank select stands until the next one; the drum channel has bank 128 whatever
        // it is told; a repeated program is named once.
        MidiWriter w(0, 480);
        const int t = w.addTrack();
        w.programChange(t, 0, 0, 40);
        w.controlChange(t, 10, 0, 0, 8);
        w.programChange(t, 20, 0, 56);
        w.programChange(t, 30, 0, 57);
        w.controlChange(t, 40, 9, 0, 1);
        w.programChange(t, 50, 9, 25);
        w.programChange(t, 60, 1, 40);
        w.programChange(t, 70, 0, 56);
        QTest::newRow("banks and channels")
            << w.bytes() << QStringList{"0:40", "8:56", "8:57", "128:25"};
    }
    {
        // A GM System On puts every channel back on bank 0.
        MidiWriter w(0, 480);
        const int t = w.addTrack();
        w.controlChange(t, 0, 2, 0, 8);
        w.raw(t, 10, QByteArray("\xF0\x05\x7E\x7F\x09\x01\xF7", 7));
        w.programChange(t, 20, 2, 5);
        QTest::newRow("reset") << w.bytes() << QStringList{"0:5"};
    }
    {
        // Clamped as the sequencer sends them.
        MidiWriter w(0, 480);
        const int t = w.addTrack();
        w.raw(t, 0, QByteArray("\xB3\x00\xFF", 3));
        w.raw(t, 10, QByteArray("\xC3\x9A", 2));
        QTest::newRow("data bytes above 127") << w.bytes() << QStringList{"127:127"};
    }
}

void TestMidiFile::programsUsed()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, programs);
    QStringList got;
    for (const MidiProgram &p : ProgramsUsed(ReadMidiSong(bytes)))
        got << QStringLiteral("%1:%2").arg(p.bank).arg(p.program);
    QCOMPARE(got, QStringList({"0:0", "128:0"}) + programs);
}

QTEST_GUILESS_MAIN(TestMidiFile)
#include "test_midifile.moc"
