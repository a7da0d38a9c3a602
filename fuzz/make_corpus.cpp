// Writes the seed corpus for fuzz_midifile: small files that reach every kind of event the
// reader knows. Usage: fuzz_make_corpus <folder>
#include "support/midiwriter.h"

#include <QDir>
#include <QFile>
#include <cstdio>

// Builds each seed song in its own block with MidiWriter and writes it to the given folder under a
// fixed name. The results are gathered in ok with &=, so a failed write does not stop the later
// files but still makes the exit code 1.
int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    bool ok = dir.mkpath(QStringLiteral("."));

    {
        MidiWriter w(0, 96);
        const int t = w.addTrack();
        w.programChange(t, 0, 0, 19);
        w.note(t, 0, 96, 0, 60);
        w.note(t, 96, 96, 0, 64);
        ok &= w.save(dir.filePath(QStringLiteral("format0.mid")));
    }
    {
        MidiWriter w(1, 480);
        const int conductor = w.addTrack();
        w.raw(conductor, 0, QByteArray("\xFF\x03\x04Song", 7));
        // Time signature 4/4: the denominator is stored as a power of two, so 02 means 4.
        w.raw(conductor, 0, QByteArray("\xFF\x58\x04\x04\x02\x18\x08", 7));
        w.tempo(conductor, 0, 600000);
        w.tempo(conductor, 480, 400000);
        const int a = w.addTrack();
        w.controlChange(a, 0, 1, 7, 100);
        w.pitchBend(a, 100, 1, 9000);
        w.note(a, 0, 700, 1, 48);
        const int b = w.addTrack();
        // A tempo change outside the first track, between the conductor's two: tick 480 falls at
        // 300 + 150 = 450 ms only if the tempos of all tracks are merged.
        w.tempo(b, 240, 300000);
        w.note(b, 240, 240, 9, 38);
        ok &= w.save(dir.filePath(QStringLiteral("format1-tempo.mid")));
    }
    {
        MidiWriter w(0, 0);
        // SMPTE time: 40 ticks to a frame, so the note's 120 ticks last 3 frames, about 100 ms,
        // whatever the tempo.
        w.setSmpte(29, 40);
        const int t = w.addTrack();
        w.note(t, 0, 120, 0, 72);
        ok &= w.save(dir.filePath(QStringLiteral("smpte29.mid")));
    }
    {
        MidiWriter w(0, 480);
        const int t = w.addTrack();
        // The length 5 counts the closing F7 too.
        w.raw(t, 0, QByteArray("\xF0\x05\x7E\x7F\x09\x01\xF7", 7));
        w.raw(t, 0, QByteArray("\x90\x3C\x64", 3));
        w.raw(t, 10, QByteArray("\x40\x64", 2)); // running status
        w.raw(t, 240, QByteArray("\xF7\x02\xF8\xFA", 4));
        // No status byte here either: under the 0x90 from tick 0, velocity 0 ends the note.
        w.raw(t, 480, QByteArray("\x3C\x00", 2));
        w.raw(t, 480, QByteArray("\x40\x00", 2));
        // The literal is split because "e" is a hex digit and would be taken into the \x03 escape.
        w.raw(t, 500, QByteArray("\xFF\x06\x03" "end", 6));
        QByteArray bytes = w.bytes();
        // Offset 14 is just past the MThd chunk (8 bytes of id and length, 6 of data). The
        // explicit 10 keeps the zero bytes in the literal.
        bytes.insert(14, QByteArray("XFIH\x00\x00\x00\x02\x01\x02", 10)); // a chunk to skip
        QFile file(dir.filePath(QStringLiteral("sysex-running-status.mid")));
        ok &= file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }
    {
        // Karaoke: a "Words" track of text events with @ headers and / and \ breaks, beside
        // lyric events in Windows-1252.
        MidiWriter w(1, 480);
        const int first = w.addTrack();
        w.meta(first, 0, 0x01, "@KMIDI KARAOKE FILE");
        const int words = w.addTrack();
        w.meta(words, 0, 0x03, "Words");
        w.meta(words, 0, 0x01, "@TTitle");
        w.meta(words, 0, 0x01, "@LENGL");
        w.meta(words, 100, 0x01, "\\Fir");
        w.meta(words, 200, 0x01, "st ");
        w.meta(words, 300, 0x01, "/line\r");
        w.meta(words, 400, 0x05, "Caf\xE9\n");
        w.note(words, 0, 480, 0, 60);
        ok &= w.save(dir.filePath(QStringLiteral("karaoke.kar")));
        // The same song in a RIFF RMID file.
        const QByteArray midi = w.bytes();
        auto littleEndian = [](quint32 v) {
            const char bytes[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF),
                                   char(v >> 24)};
            return QByteArray(bytes, 4);
        };
        QByteArray chunks = "data" + littleEndian(quint32(midi.size())) + midi;
        // RIFF chunks are padded to an even size; the pad byte counts in the RIFF size but not in
        // the data chunk's own.
        if (midi.size() % 2)
            chunks.append('\0');
        const QByteArray rmid = "RIFF" + littleEndian(quint32(4 + chunks.size())) + "RMID" + chunks;
        QFile file(dir.filePath(QStringLiteral("karaoke.rmi")));
        ok &= file.open(QIODevice::WriteOnly) && file.write(rmid) == rmid.size();
    }
    return ok ? 0 : 1;
}
