// Writes the benchmark song: about two and a half minutes of a six-part General MIDI arrangement
// (piano, bass, strings, guitar, flute, drums) with controllers, pitch bends and three tempos, at
// the density of an ordinary pop song. Usage: bench_makesong <out.mid>
// With a number of events, a huge song instead: bench_makesong <out.mid> <events> [minutes]
// (33000000 events fit a 64 MiB file).
#include "media/midifile.h"
#include "support/midiwriter.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdio>

namespace {

constexpr quint32 kQuarter = 480;
constexpr quint32 kBar = 4 * kQuarter;
constexpr int kBars = 76;

// I - vi - IV - V in C, one chord a bar: root and the two notes above it.
constexpr int kRoots[4] = {48, 45, 41, 43};
constexpr int kThirds[4] = {4, 3, 4, 4};

// A fixed pseudo-random sequence, so the song is the same on every run.
quint32 nextRandom(quint32 &state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 16;
}

// The densest kind of file in circulation, written straight out (a MidiWriter would hold every
// event as an object): sixteen tracks over `minutes`, each spreading its events evenly with
// running status. Four play notes on channels 0 to 3 (a chord of four keys a track, each
// struck and let go in turn), twelve stream channel pressure on channels 0 to 11, at two bytes
// an event, so that tens of millions of events fit 64 MiB. A 32nd of the events are notes.
QByteArray hugeSong(qint64 events, int minutes)
{
    constexpr int kQuarter = 480;              // ticks, at the default 120 bpm: ~1 ms a tick
    const qint64 ticks = qint64(minutes) * 60 * 2 * kQuarter;
    QByteArray out("MThd\x00\x00\x00\x06\x00\x01\x00\x10\x01\xE0", 14);
    const qint64 notes = events / 32;
    for (int track = 0; track < 16; ++track) {
        const bool noteTrack = track < 4;
        const int channel = noteTrack ? track : track - 4;
        const qint64 count = noteTrack ? notes / 4 : (events - notes) / 12;
        QByteArray body;
        body.reserve(int(count * 3 + 64));
        if (noteTrack) {
            // An instrument and a volume of its own (these are kept as state by a seek).
            body.append('\x00');
            body.append(char(0xC0 | channel));
            body.append(char(channel * 8));
            body.append('\x00');
            body.append(char(0xB0 | channel));
            body.append('\x07');
            body.append('\x64');
        }
        body.append('\x00');
        body.append(char((noteTrack ? 0x90 : 0xD0) | channel));
        bool status = true; // the status byte was just written: the next data follows it
        qint64 previous = 0;
        for (qint64 i = 0; i < count; ++i) {
            const qint64 tick = i * ticks / count;
            if (!status)
                appendVariableLength(body, quint32(tick - previous));
            status = false;
            previous = tick;
            if (noteTrack) {
                const int key = 48 + channel * 5 + int((i / 2) % 4) * 4;
                body.append(char(key));
                body.append(char(i % 2 == 0 ? 100 : 0)); // struck, then let go
            } else {
                body.append(char(i % 128));
            }
        }
        body.append("\x00\xFF\x2F\x00", 4);
        out.append("MTrk");
        appendBigEndian(out, quint32(body.size()), 4);
        out.append(body);
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: %s <out.mid> [<events> [minutes]]\n", argv[0]);
        return 2;
    }
    if (argc >= 3) {
        const qint64 events = QByteArray(argv[2]).toLongLong();
        const int minutes = argc == 4 ? QByteArray(argv[3]).toInt() : 30;
        if (events < 64 || minutes < 1)
            return 2;
        const QByteArray bytes = hugeSong(events, minutes);
        QFile file(QString::fromLocal8Bit(argv[1]));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return 1;
        const MidiFileInfo info = ReadMidiFileInfo(bytes);
        std::printf("%s: %lld bytes (%.1f MiB), about %lld events, %.1f s, %s\n", argv[1],
                    static_cast<long long>(bytes.size()), bytes.size() / 1048576.0,
                    static_cast<long long>(events), info.lengthMs / 1000.0,
                    info.valid ? "valid" : qPrintable(info.error));
        return info.valid ? 0 : 1;
    }
    MidiWriter song(1, int(kQuarter));
    const int conductor = song.addTrack();
    song.raw(conductor, 0, QByteArray("\xFF\x03\x0A" "Bench song", 13));
    song.raw(conductor, 0, QByteArray("\xFF\x58\x04\x04\x02\x18\x08", 7));
    song.tempo(conductor, 0, 500000);          // 120 bpm
    song.tempo(conductor, 32 * kBar, 476190);  // 126 bpm
    song.tempo(conductor, 56 * kBar, 517241);  // 116 bpm

    struct Part {
        int channel, program, volume, pan;
    };
    const Part parts[] = {{0, 0, 100, 64}, {1, 33, 110, 64}, {2, 48, 80, 40},
                          {3, 25, 85, 90}, {4, 73, 95, 70}, {9, 0, 110, 64}};
    int tracks[6];
    for (int i = 0; i < 6; ++i) {
        tracks[i] = song.addTrack();
        song.programChange(tracks[i], 0, parts[i].channel, parts[i].program);
        song.controlChange(tracks[i], 0, parts[i].channel, 7, parts[i].volume);
        song.controlChange(tracks[i], 0, parts[i].channel, 10, parts[i].pan);
        song.controlChange(tracks[i], 0, parts[i].channel, 91, 40); // reverb send
    }
    const int piano = tracks[0], bass = tracks[1], strings = tracks[2], guitar = tracks[3],
              flute = tracks[4], drums = tracks[5];

    quint32 random = 12345;
    for (int bar = 0; bar < kBars; ++bar) {
        const quint32 t = quint32(bar) * kBar;
        const int root = kRoots[bar % 4];
        const int chord[3] = {root, root + kThirds[bar % 4], root + 7};

        // Piano: the chord twice a bar, an octave up, with the root doubled.
        for (quint32 half = 0; half < 2; ++half) {
            for (int n : chord)
                song.note(piano, t + half * 2 * kQuarter, 2 * kQuarter - 40, 0, n + 12, 80);
            song.note(piano, t + half * 2 * kQuarter, 2 * kQuarter - 40, 0, root + 24, 70);
        }
        // Bass: eighths on the root, a fifth on the last two.
        for (quint32 e = 0; e < 8; ++e)
            song.note(bass, t + e * kQuarter / 2, kQuarter / 2 - 20, 1,
                      (e >= 6 ? root + 7 : root) - 12, 100);
        // Strings: the whole bar, swelling with the expression controller.
        for (int n : chord)
            song.note(strings, t, kBar - 10, 2, n + 12, 70);
        for (quint32 step = 0; step < 8; ++step)
            song.controlChange(strings, t + step * kBar / 8, 2, 11, 70 + int(step) * 6);
        // Guitar: sixteenth-note arpeggios, each note ringing a quarter.
        for (quint32 s = 0; s < 16; ++s)
            song.note(guitar, t + s * kQuarter / 4, kQuarter, 3, chord[s % 3] + 12 * int(1 + s % 2), 75);
        // Flute: a melody from the chord's scale in quarters and eighths, with a bend now and then.
        if (bar >= 4) {
            quint32 at = 0;
            while (at < kBar) {
                const quint32 length = (nextRandom(random) % 3 == 0) ? kQuarter / 2 : kQuarter;
                const int degree = int(nextRandom(random) % 5);
                const int scale[5] = {0, 2, 4, 7, 9};
                song.note(flute, t + at, length - 10, 4, 72 + scale[degree] + (root - 48), 90);
                if (nextRandom(random) % 4 == 0) {
                    song.pitchBend(flute, t + at + length / 2, 4, 9000);
                    song.pitchBend(flute, t + at + length - 20, 4, 8192);
                }
                at += length;
            }
        }
        // Drums: kick on 1 and 3, snare on 2 and 4, closed hi-hat eighths, a crash every 8 bars.
        for (quint32 b = 0; b < 4; ++b)
            song.note(drums, t + b * kQuarter, 120, 9, b % 2 == 0 ? 36 : 38, 110);
        for (quint32 e = 0; e < 8; ++e)
            song.note(drums, t + e * kQuarter / 2, 60, 9, 42, e % 2 == 0 ? 90 : 70);
        if (bar % 8 == 0)
            song.note(drums, t, kQuarter, 9, 49, 100);
    }
    // The last chord rings a whole bar more.
    const quint32 end = quint32(kBars) * kBar;
    for (int n : {48, 52, 55, 60})
        song.note(piano, end, kBar, 0, n, 90);

    const QByteArray bytes = song.bytes();
    const MidiFileInfo info = ReadMidiFileInfo(bytes);
    if (!song.save(QString::fromLocal8Bit(argv[1])))
        return 1;
    std::printf("%s: %lld bytes, %d tracks, %.1f s\n", argv[1], static_cast<long long>(bytes.size()),
                info.trackCount, info.lengthMs / 1000.0);
    return 0;
}
