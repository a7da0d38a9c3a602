/*
 * Collects MIDI events per track at absolute ticks and turns them into the bytes of a Standard
 * MIDI File. The event methods encode their message and hand it to raw(), which stores it in call
 * order, so ticks may come in any order. bytes() sorts copies of the tracks and converts ticks to
 * delta times, leaving the writer unchanged, so more events can be added afterwards. save() writes
 * that result to a file.
 */
#include "support/midiwriter.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>

void appendBigEndian(QByteArray &out, quint32 value, int bytes)
{
    // Starts at the highest wanted byte: 500000 (0x07A120) in 3 bytes goes out as 07 A1 20. Bits
    // above `bytes` bytes are dropped.
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
        out.append(char((value >> shift) & 0xFF));
}

// Delta times are variable-length quantities: 7 bits a byte, high bit set on all but the last.
void appendVariableLength(QByteArray &out, quint32 value)
{
    // Five groups of 7 bits are enough for 32 bits.
    char bytes[5];
    int count = 0;
    // The groups are collected lowest first and written out in reverse. For 960 the low group is
    // 0x40 and the rest is 7, which gives 87 40. Zero still yields one byte.
    bytes[count++] = char(value & 0x7F);
    while ((value >>= 7) != 0)
        bytes[count++] = char((value & 0x7F) | 0x80);
    while (count > 0)
        out.append(bytes[--count]);
}

namespace {

QByteArray channelEvent(int status, int channel, int data1, int data2 = -1)
{
    QByteArray event;
    event.append(char((status & 0xF0) | (channel & 0x0F)));
    event.append(char(data1 & 0x7F));
    // A negative `data2` means the message has one data byte only, as a program change does.
    if (data2 >= 0)
        event.append(char(data2 & 0x7F));
    return event;
}

} // namespace

MidiWriter::MidiWriter(int format, int division)
    : m_format(format), m_division(division & 0xFFFF)
{
}

// 25 frames a second with 40 ticks a frame gives 0xE728.
void MidiWriter::setSmpte(int framesPerSecond, int ticksPerFrame)
{
    // The high byte holds the frame rate negated (two's complement), the low byte ticks per frame.
    m_division = ((-framesPerSecond & 0xFF) << 8) | (ticksPerFrame & 0xFF);
}

int MidiWriter::addTrack()
{
    m_tracks.append(Track());
    return int(m_tracks.size()) - 1;
}

void MidiWriter::noteOn(int track, quint32 tick, int channel, int key, int velocity)
{
    raw(track, tick, channelEvent(0x90, channel, key, velocity));
}

void MidiWriter::noteOff(int track, quint32 tick, int channel, int key)
{
    raw(track, tick, channelEvent(0x80, channel, key, 64));
}

void MidiWriter::note(int track, quint32 tick, quint32 ticks, int channel, int key, int velocity)
{
    noteOn(track, tick, channel, key, velocity);
    // The note off is stored right after its note on, at a later tick than events added afterwards
    // may have; the sort in bytes() puts it in place.
    noteOff(track, tick + ticks, channel, key);
}

void MidiWriter::programChange(int track, quint32 tick, int channel, int program)
{
    raw(track, tick, channelEvent(0xC0, channel, program));
}

void MidiWriter::controlChange(int track, quint32 tick, int channel, int controller, int value)
{
    raw(track, tick, channelEvent(0xB0, channel, controller, value));
}

void MidiWriter::pitchBend(int track, quint32 tick, int channel, int value14)
{
    // The low 7 bits go first, so the centre 8192 is sent as 0 and 64.
    raw(track, tick, channelEvent(0xE0, channel, value14 & 0x7F, (value14 >> 7) & 0x7F));
}

void MidiWriter::tempo(int track, quint32 tick, quint32 microsecondsPerQuarter)
{
    QByteArray event("\xFF\x51\x03", 3);
    appendBigEndian(event, microsecondsPerQuarter, 3);
    raw(track, tick, event);
}

void MidiWriter::meta(int track, quint32 tick, int type, const QByteArray &data)
{
    QByteArray event;
    event.append(char(0xFF));
    event.append(char(type & 0x7F));
    appendVariableLength(event, quint32(data.size()));
    raw(track, tick, event + data);
}

void MidiWriter::endOfTrack(int track, quint32 tick)
{
    // Naming a track that does not exist yet creates it and all those before it.
    while (track >= m_tracks.size())
        addTrack();
    m_tracks[track].endTick = tick;
}

void MidiWriter::raw(int track, quint32 tick, const QByteArray &event)
{
    while (track >= m_tracks.size())
        addTrack();
    // The order of insertion decides the order of events at the same tick.
    m_tracks[track].events.append({tick, event});
}

QByteArray MidiWriter::bytes() const
{
    QByteArray out("MThd");
    appendBigEndian(out, 6, 4);
    appendBigEndian(out, quint32(m_format), 2);
    appendBigEndian(out, quint32(m_tracks.size()), 2);
    appendBigEndian(out, quint32(m_division), 2);

    for (const Track &track : m_tracks) {
        QList<Event> events = track.events;
        // Stability matters: a note off added before a note on of the same key and tick must stay
        // before it, or it would cut the new note short.
        std::stable_sort(events.begin(), events.end(),
                         [](const Event &a, const Event &b) { return a.tick < b.tick; });
        QByteArray body;
        quint32 now = 0;
        for (const Event &event : events) {
            appendVariableLength(body, event.tick - now);
            body.append(event.data);
            now = event.tick;
        }
        // An end tick that is unset (-1) or earlier than the last event gives way to that event's
        // tick, so the difference below cannot wrap around.
        const quint32 end = track.endTick > qint64(now) ? quint32(track.endTick) : now;
        appendVariableLength(body, end - now);
        // The length is given because the event ends in a zero byte, which would otherwise end the
        // string early.
        body.append("\xFF\x2F\x00", 3);

        out.append("MTrk");
        appendBigEndian(out, quint32(body.size()), 4);
        out.append(body);
    }
    return out;
}

bool MidiWriter::save(const QString &path) const
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(bytes());
    // commit() also fails when the write before it did, so its result covers both. The target is
    // replaced only on success.
    return file.commit();
}

QByteArray KaraokeSong()
{
    // 480 ticks a quarter at the default 120 beats a minute: 960 ticks a second.
    MidiWriter w(1, 480);
    const int conductor = w.addTrack();
    w.meta(conductor, 0, 0x03, "Hello Song");
    const int organ = w.addTrack();
    w.programChange(organ, 0, 0, 19);
    w.note(organ, 0, 6 * 960, 0, 60);
    const struct {
        double seconds;
        QByteArray text;
    } words[] = {{1.0, "Hel"}, {1.5, "lo "}, {2.0, "world"}, {3.0, "/Sec"},
                 {3.5, "ond "}, {4.0, "line"}, {5.0, "/Caf\xE9"}};
    // Seconds become ticks here: 1.5 s is tick 1440.
    for (const auto &word : words)
        w.meta(organ, quint32(word.seconds * 960), 0x05, word.text);
    return w.bytes();
}
