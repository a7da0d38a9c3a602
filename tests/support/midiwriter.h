#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The two number forms of a Standard MIDI File: big-endian fields of `bytes` bytes, and the
// variable-length quantities of delta times (7 bits a byte, high bit set on all but the last).
void appendBigEndian(QByteArray &out, quint32 value, int bytes);
void appendVariableLength(QByteArray &out, quint32 value);

// Builds Standard MIDI Files for tests: events are given per track at absolute ticks, in any
// order; bytes() sorts them (stable), writes delta times and ends every track with End of Track
// at its last event (or at the tick given to endOfTrack).
class MidiWriter
{
public:
    // division > 0: ticks per quarter note.
    explicit MidiWriter(int format = 1, int division = 480);
    // SMPTE time division: frames per second (24, 25, 29, 30) and ticks per frame.
    void setSmpte(int framesPerSecond, int ticksPerFrame);

    int addTrack(); // returns its index

    void noteOn(int track, quint32 tick, int channel, int key, int velocity = 100);
    void noteOff(int track, quint32 tick, int channel, int key);
    // A note from `tick` lasting `ticks`.
    void note(int track, quint32 tick, quint32 ticks, int channel, int key, int velocity = 100);
    void programChange(int track, quint32 tick, int channel, int program);
    void controlChange(int track, quint32 tick, int channel, int controller, int value);
    void pitchBend(int track, quint32 tick, int channel, int value14); // 0..16383, 8192 centre
    void tempo(int track, quint32 tick, quint32 microsecondsPerQuarter);
    void endOfTrack(int track, quint32 tick);
    // Any raw event bytes (status included) at `tick`.
    void raw(int track, quint32 tick, const QByteArray &event);
    // A meta event of `type` (0x01 text, 0x03 track name, 0x05 lyric...) holding `data`.
    void meta(int track, quint32 tick, int type, const QByteArray &data);

    QByteArray bytes() const;
    bool save(const QString &path) const;

private:
    struct Event {
        quint32 tick;
        QByteArray data;
    };
    struct Track {
        QList<Event> events;
        qint64 endTick = -1;
    };
    int m_format;
    int m_division;
    QList<Track> m_tracks;
};

// A karaoke song of 6 s: format 1, a track named "Hello Song", then a held organ note (0 to 6 s)
// with the lyric events "Hel" "lo " "world" at 1.0, 1.5, 2.0 s, "/Sec" "ond " "line" at 3.0, 3.5,
// 4.0 s and "/Caf\xE9" (Windows-1252) at 5.0 s.
QByteArray KaraokeSong();
