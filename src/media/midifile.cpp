#include "media/midifile.h"

#include "media/samplerate.h"

#include <QList>

#include <algorithm>
#include <cmath>
#include <functional>
#include <queue>
#include <utility>
#include <vector>

// Where a file is damaged, the reader plays what is merely untidy, as the reference players
// (TiMidity++, the sequencers that wrote such files) do, and refuses what it cannot make sense of:
// - a track ends at its End of Track event or where its chunk length says, whichever comes first,
//   and at the end of the file when the length runs past it; a track without End of Track ends
//   after its last whole event;
// - an event cut off where the track's bytes end (the chunk's length or the end of the file) is
//   dropped; nothing past the track's chunk is ever read as part of it;
// - a file that ends before every track the header announces has been found plays the tracks
//   that are there (at least one);
// - variable-length quantities have at most four bytes;
// - End of Track, Set Tempo, SMPTE Offset, Time and Key Signature with the wrong data length,
//   and status bytes that a file cannot hold (F1 to FE except F7), are errors.
// Some things are read more widely than FluidSynth 2.3 does, as files in the wild hold them: a
// header longer than six bytes, the F7 escape event, SMPTE time division, 128 tracks or more
// (whose count FluidSynth misreads), running status carried across meta and system exclusive
// events (which many sequencers write, and which FluidSynth misreads as more meta events), and a
// RIFF RMID file, whose "data" chunk holds the Standard MIDI File. A song of 2^31 ms (24 days) or
// more is refused: the player counts milliseconds in an int.
//
// Nothing read from the file is used as an allocation size: what grows (the tempo map, the
// texts, and the events gathered for MidiFileForPlayer) grows with the events the bytes really
// hold.

namespace {

struct TempoChange {
    quint64 tick;
    quint32 microsecondsPerQuarter;
};

constexpr quint32 defaultMicrosecondsPerQuarter = 500000;

// A bounds-checked cursor over [pos, end) of the file's bytes.
class Cursor
{
public:
    Cursor(const QByteArray &bytes, qint64 begin, qint64 end)
        : m_data(reinterpret_cast<const uchar *>(bytes.constData())), m_pos(begin), m_end(end)
    {
    }

    qint64 pos() const { return m_pos; }
    qint64 remaining() const { return m_end - m_pos; }
    bool atEnd() const { return m_pos >= m_end; }

    // A read that failed because the bytes ran out, not because they were wrong.
    bool ranOut() const { return m_ranOut; }

    bool byte(quint8 &value)
    {
        if (m_pos >= m_end) {
            m_ranOut = true;
            return false;
        }
        value = m_data[m_pos++];
        return true;
    }

    bool bigEndian(quint32 &value, int bytes)
    {
        if (remaining() < bytes) {
            m_ranOut = true;
            return false;
        }
        value = 0;
        for (int i = 0; i < bytes; ++i)
            value = (value << 8) | m_data[m_pos++];
        return true;
    }

    // At most four bytes, as FluidSynth accepts no longer ones.
    bool variableLength(quint32 &value)
    {
        value = 0;
        for (int i = 0; i < 4; ++i) {
            quint8 b;
            if (!byte(b))
                return false;
            value = (value << 7) | (b & 0x7F);
            if ((b & 0x80) == 0)
                return true;
        }
        return false;
    }

    bool skip(quint64 count)
    {
        if (quint64(remaining()) < count) {
            m_ranOut = true;
            return false;
        }
        m_pos += qint64(count);
        return true;
    }

    const uchar *here() const { return m_data + m_pos; }

private:
    const uchar *m_data;
    qint64 m_pos;
    qint64 m_end;
    bool m_ranOut = false;
};

struct TrackResult {
    bool ok = false;
    bool endOfTrack = false;
    QString error;
    quint64 lastTick = 0; // of the last event the player keeps
};

// The events a player needs, gathered from every track for MidiFileForPlayer: each one's bytes
// (status byte always written out) in one buffer, so a song of many small events stays compact.
struct PlayerEvents {
    struct Ref {
        quint64 tick; // in the source file's ticks
        quint32 offset;
        quint32 size;
    };
    QByteArray data;
    QList<Ref> refs;

    void begin(quint64 tick) { refs.append({tick, quint32(data.size()), 0}); }
    void append(const uchar *bytes, qint64 count)
    {
        data.append(reinterpret_cast<const char *>(bytes), qsizetype(count));
        refs.last().size = quint32(data.size()) - refs.last().offset;
    }
    void append(quint8 byte) { append(&byte, 1); }
};

// The words and names of a song (text, lyric and track name meta events) with their ticks,
// gathered for MidiSong::texts: kept apart from the events the sequencer plays.
struct SongTexts {
    struct Ref {
        quint64 tick;
        quint32 offset;
        quint32 size;
        quint8 type;
        quint16 track;
    };
    QByteArray data;
    QList<Ref> refs;
};

bool isSongText(quint8 type)
{
    return type == MidiText::Text || type == MidiText::Lyric || type == MidiText::TrackName;
}

void appendVariableLength(QByteArray &out, quint32 value)
{
    char bytes[5];
    int count = 0;
    bytes[count++] = char(value & 0x7F);
    while ((value >>= 7) != 0)
        bytes[count++] = char((value & 0x7F) | 0x80);
    while (count > 0)
        out.append(bytes[--count]);
}

// Data bytes that follow a channel status byte.
int channelDataBytes(quint8 status)
{
    switch (status & 0xF0) {
    case 0xC0: // program change
    case 0xD0: // channel pressure
        return 1;
    default:
        return 2;
    }
}

// The length each meta event must have where FluidSynth insists on one; -1 where any will do.
int requiredMetaLength(quint8 type)
{
    switch (type) {
    case 0x2F: return 0; // End of Track
    case 0x51: return 3; // Set Tempo
    case 0x54: return 5; // SMPTE Offset
    case 0x58: return 4; // Time Signature
    case 0x59: return 2; // Key Signature
    default: return -1;
    }
}

// Meta events the player keeps as events of their own; the time of the others passes on to the
// next kept event, so a trailing one does not lengthen a track that has no End of Track.
bool playerKeepsMeta(quint8 type)
{
    return type == 0x01 /* text */ || type == 0x05 /* lyric */ || type == 0x2F || type == 0x51;
}

// What readTrack() is asked to keep besides the tempo map; each may be null.
struct TrackSinks {
    PlayerEvents *events = nullptr;
    SongTexts *texts = nullptr;
    quint16 track = 0; // the track's number in the file, from 0
};

// Reads the rest of a meta event (after its FF) at `tick`: tempo changes go to the map, texts
// to `sinks`. False when the event is cut off by the end of the track's bytes (the cursor has
// run out) or is wrong (`result.error` says why).
bool readMeta(Cursor &in, quint64 tick, QList<TempoChange> &tempos, const TrackSinks &sinks,
              TrackResult &result)
{
    quint8 type;
    quint32 length;
    if (!in.byte(type) || !in.variableLength(length)) {
        if (!in.ranOut())
            result.error = QStringLiteral("a meta event's length is longer than four bytes");
        return false;
    }
    if (quint64(in.remaining()) < length) {
        in.skip(length); // runs out: the event is cut off
        return false;
    }
    const int required = requiredMetaLength(type);
    if (required >= 0 && length != quint32(required)) {
        result.error = QStringLiteral("meta event %1 has length %2, not %3")
                           .arg(type, 2, 16, QLatin1Char('0'))
                           .arg(length)
                           .arg(required);
        return false;
    }
    if (type == 0x51) {
        const uchar *d = in.here();
        tempos.append({tick, (quint32(d[0]) << 16) | (quint32(d[1]) << 8) | d[2]});
    }
    if (sinks.texts && isSongText(type) && length > 0) {
        SongTexts &texts = *sinks.texts;
        texts.refs.append({tick, quint32(texts.data.size()), length, type, sinks.track});
        texts.data.append(reinterpret_cast<const char *>(in.here()), qsizetype(length));
    }
    in.skip(length);
    if (playerKeepsMeta(type))
        result.lastTick = tick;
    if (type == 0x2F)
        result.ok = result.endOfTrack = true;
    return true;
}

// Reads one track's events from `in` (the track chunk's body, or what of it the file holds), the
// first delta counted from `startTick`.
TrackResult readTrack(Cursor &in, QList<TempoChange> &tempos, const TrackSinks &sinks,
                      quint64 startTick)
{
    TrackResult result;
    result.lastTick = startTick;
    PlayerEvents *events = sinks.events;
    quint64 tick = startTick;
    quint8 runningStatus = 0;
    // An event cut off by the end of the track's bytes is dropped and ends the track there, as
    // a missing End of Track does; an error in the bytes themselves refuses the file.
    auto cutOffOr = [&in, &result](const char *error) {
        if (in.ranOut()) {
            result.ok = true;
        } else if (result.error.isEmpty()) {
            result.error = QLatin1String(error);
        }
        return result;
    };
    while (!in.atEnd()) {
        quint32 delta;
        if (!in.variableLength(delta))
            return cutOffOr("an event's delta time is longer than four bytes");
        tick += delta;

        const uchar *eventStart = in.here();
        quint8 status;
        if (!in.byte(status))
            return cutOffOr("the track ends inside an event");
        // Running status: a data byte here is the first data byte of another channel event with
        // the last channel status, even across meta and system exclusive events.
        const uchar *dataStart = eventStart + 1;
        if ((status & 0x80) == 0) {
            if (runningStatus == 0) {
                result.error = QStringLiteral("a data byte with no status before it");
                return result;
            }
            dataStart = eventStart;
            status = runningStatus;
        }

        if (status < 0xF0) {
            runningStatus = status;
            const int needed = channelDataBytes(status) - int(in.here() - dataStart);
            if (!in.skip(quint64(needed)))
                return cutOffOr("the track ends inside a channel event");
            if (events) {
                events->begin(tick);
                events->append(status);
                events->append(dataStart, in.here() - dataStart);
            }
            result.lastTick = tick;
        } else if (status == 0xF0 || status == 0xF7) {
            quint32 length;
            if (!in.variableLength(length))
                return cutOffOr("a system exclusive event's length is longer than four bytes");
            if (quint64(in.remaining()) < length) {
                in.skip(length); // runs out: the message is cut off
                return cutOffOr("a system exclusive event is cut off");
            }
            // An F7 escape carries raw bytes the synthesizer has no use for; an empty message is
            // dropped by the player, its time passing to the next event.
            if (events && status == 0xF0 && length > 0) {
                events->begin(tick);
                events->append(status);
                QByteArray lengthBytes;
                appendVariableLength(lengthBytes, length);
                events->append(reinterpret_cast<const uchar *>(lengthBytes.constData()),
                               lengthBytes.size());
                events->append(in.here(), length);
            }
            in.skip(length);
            if (length > 0)
                result.lastTick = tick;
        } else if (status == 0xFF) {
            if (!readMeta(in, tick, tempos, sinks, result))
                return cutOffOr("a meta event is cut off");
            if (result.endOfTrack)
                return result;
        } else {
            result.error = QStringLiteral("status byte %1 cannot appear in a file")
                               .arg(status, 2, 16, QLatin1Char('0'));
            return result;
        }
    }
    // The track's bytes ran out before an End of Track: the player ends the track there too.
    result.ok = true;
    return result;
}

MidiFileInfo invalid(const QString &why)
{
    MidiFileInfo info;
    info.error = why;
    return info;
}

bool isAsciiId(const QByteArray &bytes, qint64 at)
{
    for (int i = 0; i < 4; ++i) {
        if (uchar(bytes[at + i]) & 0x80)
            return false;
    }
    return true;
}

// Turns ticks into milliseconds: along the tempo map for ticks-per-quarter division, at a fixed
// rate for SMPTE division.
class TimeMap
{
public:
    TimeMap(int ticksPerQuarter, double ticksPerSecond, QList<TempoChange> tempos)
        : m_ticksPerQuarter(ticksPerQuarter), m_ticksPerSecond(ticksPerSecond)
    {
        if (ticksPerQuarter <= 0)
            return;
        // Changes at the same tick keep file order (track by track), so the last one read wins.
        std::stable_sort(tempos.begin(), tempos.end(),
                         [](const TempoChange &a, const TempoChange &b) { return a.tick < b.tick; });
        Segment current{0, 0, defaultMicrosecondsPerQuarter};
        for (const TempoChange &change : tempos) {
            const double start = current.startMicroseconds
                                 + double(change.tick - current.startTick) * current.tempo;
            if (change.tick == current.startTick) {
                current.tempo = change.microsecondsPerQuarter;
                continue;
            }
            m_segments.append(current);
            current = {change.tick, start, change.microsecondsPerQuarter};
        }
        m_segments.append(current);
    }

    double ms(quint64 tick) const
    {
        if (m_ticksPerQuarter <= 0)
            return double(tick) * 1000.0 / m_ticksPerSecond;
        auto next = std::upper_bound(m_segments.cbegin(), m_segments.cend(), tick,
                                     [](quint64 t, const Segment &s) { return t < s.startTick; });
        const Segment &segment = *(next - 1);
        const double microseconds = segment.startMicroseconds
                                    + double(tick - segment.startTick) * segment.tempo;
        return microseconds / m_ticksPerQuarter / 1000.0;
    }

private:
    struct Segment {
        quint64 startTick;
        double startMicroseconds; // from tick 0, exact in double for any real song
        quint32 tempo;            // microseconds per quarter note
    };
    int m_ticksPerQuarter;
    double m_ticksPerSecond;
    QList<Segment> m_segments; // by startTick, the first at tick 0
};

// FluidSynth's player counts time in whole milliseconds in an int.
constexpr double longestPlayableMs = 2147483647.0;

struct Parsed {
    MidiFileInfo info;
    QList<TempoChange> tempos;
    // Each track read, in order: [begin, end) in `smf`, and the tick its first delta counts from
    // (not 0 only in format 2, whose tracks play one after another).
    struct TrackBody {
        qint64 begin = 0;
        qint64 end = 0;
        quint64 startTick = 0;
    };
    QList<TrackBody> trackBodies;
    QByteArray smf; // the Standard MIDI File: the file, or the data chunk an RMID file wraps
    int ticksPerQuarter = 0;    // or
    double ticksPerSecond = 0;  // for SMPTE division
};

quint32 littleEndian(const QByteArray &bytes, qint64 at)
{
    const auto *d = reinterpret_cast<const uchar *>(bytes.constData()) + at;
    return quint32(d[0]) | (quint32(d[1]) << 8) | (quint32(d[2]) << 16) | (quint32(d[3]) << 24);
}

// A RIFF RMID file ("RIFF", size, "RMID", then chunks) wraps a Standard MIDI File in its "data"
// chunk: the bytes of that chunk (as many of them as the file holds), without a copy. Any other
// file is given back as it is. `error` is set for an RMID file without a data chunk.
QByteArray unwrapRmid(const QByteArray &bytes, QString *error)
{
    const qint64 size = bytes.size();
    if (size < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "RMID")
        return bytes;
    // The RIFF size is often wrong in such files: the chunks are walked to the end of the file.
    qint64 pos = 12;
    while (size - pos >= 8) {
        const qint64 length = littleEndian(bytes, pos + 4);
        const qint64 body = pos + 8;
        if (bytes.mid(pos, 4) == "data") {
            const qint64 end = std::min(size, body + length);
            return QByteArray::fromRawData(bytes.constData() + body, qsizetype(end - body));
        }
        pos = body + length + (length & 1); // chunks are padded to an even length
    }
    *error = QStringLiteral("an RMID file without a data chunk");
    return QByteArray();
}

Parsed parse(const QByteArray &file, PlayerEvents *events, SongTexts *texts)
{
    Parsed parsed;
    auto fail = [&parsed](const QString &why) {
        parsed.info = invalid(why);
        return parsed;
    };
    if (file.isEmpty())
        return fail(QStringLiteral("the file is empty"));
    QString riffError;
    const QByteArray bytes = unwrapRmid(file, &riffError);
    if (!riffError.isEmpty())
        return fail(riffError);
    parsed.smf = bytes;
    const qint64 size = bytes.size();
    Cursor header(bytes, 0, size);
    quint32 headerLength = 0, format = 0, declaredTracks = 0, division = 0;
    if (size < 4 || bytes.left(4) != "MThd")
        return fail(QStringLiteral("not a MIDI file: no MThd header"));
    header.skip(4);
    if (!header.bigEndian(headerLength, 4) || headerLength < 6 || !header.bigEndian(format, 2)
        || !header.bigEndian(declaredTracks, 2) || !header.bigEndian(division, 2)
        || !header.skip(headerLength - 6)) {
        return fail(QStringLiteral("the MThd header is cut off or too short"));
    }
    if (format > 2)
        return fail(QStringLiteral("unknown MIDI file format %1").arg(format));
    if (declaredTracks == 0)
        return fail(QStringLiteral("the file has no tracks"));

    // Time division: ticks per quarter note, or SMPTE frames per second and ticks per frame.
    if (division & 0x8000) {
        const int framesPerSecond = -int(qint8(quint8(division >> 8)));
        const int ticksPerFrame = int(division & 0xFF);
        if (framesPerSecond != 24 && framesPerSecond != 25 && framesPerSecond != 29
            && framesPerSecond != 30)
            return fail(QStringLiteral("unknown SMPTE frame rate %1").arg(framesPerSecond));
        if (ticksPerFrame == 0)
            return fail(QStringLiteral("SMPTE division with zero ticks per frame"));
        // 29 stands for 30 drop-frame: NTSC colour video at 30000/1001 frames per second.
        const double rate = framesPerSecond == 29 ? 30000.0 / 1001.0 : framesPerSecond;
        parsed.ticksPerSecond = rate * ticksPerFrame;
    } else {
        parsed.ticksPerQuarter = int(division);
        if (parsed.ticksPerQuarter == 0)
            return fail(QStringLiteral("the time division is zero"));
    }

    MidiFileInfo &info = parsed.info;
    info.format = int(format);
    qint64 pos = header.pos();
    quint32 found = 0;
    // Format 2: each track is a sequence of its own, played after the one before, at the
    // default tempo until it sets its own.
    quint64 trackStart = 0;
    while (found < declaredTracks) {
        // A file that ends before all the tracks it announces plays those it holds.
        if (size - pos < 8) {
            if (found > 0)
                break;
            return fail(QStringLiteral("the file holds no track"));
        }
        if (!isAsciiId(bytes, pos))
            return fail(QStringLiteral("a chunk with a corrupt name after track %1").arg(found));
        const bool isTrack = bytes.mid(pos, 4) == "MTrk";
        Cursor lengthField(bytes, pos + 4, size);
        quint32 length = 0;
        lengthField.bigEndian(length, 4);
        const qint64 bodyStart = pos + 8;
        const qint64 bodyEnd = std::min<qint64>(size, bodyStart + qint64(length));
        if (isTrack) {
            Cursor body(bytes, bodyStart, bodyEnd);
            if (format == 2 && found > 0)
                parsed.tempos.append({trackStart, defaultMicrosecondsPerQuarter});
            const TrackResult track = readTrack(
                body, parsed.tempos, {events, texts, quint16(std::min<quint32>(found, 0xFFFF))},
                trackStart);
            if (!track.ok)
                return fail(QStringLiteral("track %1: %2").arg(found + 1).arg(track.error));
            info.lastEventTick = std::max(info.lastEventTick, track.lastTick);
            parsed.trackBodies.append({bodyStart, bodyEnd, trackStart});
            if (format == 2)
                trackStart = track.lastTick;
            ++found;
        }
        // Chunks of other types are skipped, as the format asks of readers.
        pos = bodyEnd;
    }

    info.trackCount = int(found);
    info.lengthMs = TimeMap(parsed.ticksPerQuarter, parsed.ticksPerSecond, parsed.tempos)
                        .ms(info.lastEventTick);
    if (!(info.lengthMs < longestPlayableMs))
        return fail(QStringLiteral("the song lasts longer than 24 days"));
    info.valid = true;
    return parsed;
}

void appendBigEndian(QByteArray &out, quint32 value, int bytes)
{
    for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8)
        out.append(char((value >> shift) & 0xFF));
}

// The texts in the order they come in the song, earlier tracks first within one time.
QVector<MidiText> songTexts(SongTexts &texts, const TimeMap &time)
{
    std::stable_sort(texts.refs.begin(), texts.refs.end(),
                     [](const SongTexts::Ref &a, const SongTexts::Ref &b) { return a.tick < b.tick; });
    QVector<MidiText> out;
    out.reserve(texts.refs.size());
    for (const SongTexts::Ref &ref : std::as_const(texts.refs)) {
        out.append({time.ms(ref.tick), MidiText::Type(ref.type), int(ref.track),
                    texts.data.mid(qsizetype(ref.offset), qsizetype(ref.size))});
    }
    return out;
}

} // namespace

MidiFileInfo ReadMidiFileInfo(const QByteArray &bytes)
{
    return parse(bytes, nullptr, nullptr).info;
}

QByteArray MidiFileForPlayer(const QByteArray &bytes)
{
    PlayerEvents events;
    const Parsed parsed = parse(bytes, &events, nullptr);
    if (!parsed.info.valid)
        return {};
    const TimeMap time(parsed.ticksPerQuarter, parsed.ticksPerSecond, parsed.tempos);

    // Track by track, each in file order; a stable sort by tick interleaves them as the player
    // would play them, earlier tracks first within a tick.
    std::stable_sort(events.refs.begin(), events.refs.end(),
                     [](const PlayerEvents::Ref &a, const PlayerEvents::Ref &b) {
                         return a.tick < b.tick;
                     });

    QByteArray track;
    track.reserve(events.data.size() + events.refs.size() * 2 + 16);
    // 1000 ticks a quarter at 1000000 us a quarter: a tick is a millisecond.
    track.append("\x00\xFF\x51\x03\x0F\x42\x40", 7);
    quint64 now = 0;
    auto advanceTo = [&track, &now](quint64 ms) {
        // Delta times have at most 28 bits; longer gaps are bridged with empty meta events that
        // the player skips, keeping their time.
        constexpr quint64 longestDelta = (1u << 28) - 1;
        while (ms - now > longestDelta) {
            appendVariableLength(track, quint32(longestDelta));
            track.append("\xFF\x7F\x00", 3);
            now += longestDelta;
        }
        appendVariableLength(track, quint32(ms - now));
        now = ms;
    };
    for (const PlayerEvents::Ref &event : std::as_const(events.refs)) {
        advanceTo(std::max<quint64>(now, quint64(std::llround(time.ms(event.tick)))));
        track.append(events.data.constData() + event.offset, qsizetype(event.size));
    }
    advanceTo(std::max<quint64>(now, quint64(std::llround(parsed.info.lengthMs))));
    track.append("\xFF\x2F\x00", 3);

    QByteArray out("MThd\x00\x00\x00\x06\x00\x00\x00\x01\x03\xE8", 14);
    out.append("MTrk");
    appendBigEndian(out, quint32(track.size()), 4);
    out.append(track);
    return out;
}

namespace {

// The channel and system exclusive events of one track that parse() accepted, one at a time in
// file order, for the song's merge of its tracks. It stops where parse() stopped reading: at End
// of Track, at the end of the chunk, or at the first event it cannot read.
class TrackEvents
{
public:
    TrackEvents(const QByteArray &bytes, const Parsed::TrackBody &body)
        : m_in(bytes, body.begin, body.end), m_tick(body.startTick)
    {
        advance();
    }

    bool atEnd() const { return m_atEnd; }
    quint64 tick() const { return m_tick; }
    quint8 status() const { return m_status; }
    quint8 data1() const { return m_data1; }
    quint8 data2() const { return m_data2; }
    // System exclusive: the message without its F0 and a closing F7.
    const uchar *message() const { return m_message; }
    quint32 messageSize() const { return m_messageSize; }

    void advance()
    {
        while (!m_atEnd) {
            if (readEvent())
                return;
        }
    }

private:
    // True when it read an event for the song; sets m_atEnd where the track ends.
    bool readEvent()
    {
        quint32 delta;
        quint8 status;
        if (!m_in.variableLength(delta) || !m_in.byte(status))
            return stop();
        m_tick += delta;
        if ((status & 0x80) == 0) {
            if (m_running == 0)
                return stop();
            m_status = m_running;
            m_data1 = status;
            m_data2 = 0;
            if (channelDataBytes(m_status) == 2 && !m_in.byte(m_data2))
                return stop();
            return true;
        }
        if (status < 0xF0) {
            m_running = m_status = status;
            m_data2 = 0;
            if (!m_in.byte(m_data1) || (channelDataBytes(status) == 2 && !m_in.byte(m_data2)))
                return stop();
            return true;
        }
        if (status == 0xF0 || status == 0xF7) {
            quint32 length;
            if (!m_in.variableLength(length) || quint64(m_in.remaining()) < length)
                return stop();
            m_message = m_in.here();
            m_in.skip(length);
            // An F7 escape carries raw bytes the synthesizer has no use for; an empty message
            // is dropped, as the player drops it.
            if (status == 0xF7)
                return false;
            m_messageSize = length > 0 && m_message[length - 1] == 0xF7 ? length - 1 : length;
            m_status = 0xF0;
            return m_messageSize > 0;
        }
        if (status == 0xFF) {
            quint8 type;
            quint32 length;
            if (!m_in.byte(type) || !m_in.variableLength(length) || !m_in.skip(length)
                || type == 0x2F)
                return stop();
            return false;
        }
        return stop();
    }

    bool stop()
    {
        m_atEnd = true;
        return false;
    }

    Cursor m_in;
    bool m_atEnd = false;
    quint64 m_tick = 0;
    quint8 m_running = 0;
    quint8 m_status = 0;
    quint8 m_data1 = 0;
    quint8 m_data2 = 0;
    const uchar *m_message = nullptr;
    quint32 m_messageSize = 0;
};

// The most system exclusive messages MidiEvent can number (24 bits).
constexpr quint32 kMaxSysexMessages = 1u << 24;

} // namespace

qsizetype MidiSong::firstAtOrAfter(qint64 frame) const
{
    qsizetype low = 0, high = events.size();
    while (low < high) {
        const qsizetype middle = low + (high - low) / 2;
        if (frameOf(middle) < frame)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

MidiSong ReadMidiSong(const QByteArray &bytes)
{
    MidiSong song;
    SongTexts texts;
    const Parsed parsed = parse(bytes, nullptr, &texts);
    song.info = parsed.info;
    if (!parsed.info.valid)
        return song;
    const TimeMap time(parsed.ticksPerQuarter, parsed.ticksPerSecond, parsed.tempos);
    song.texts = songTexts(texts, time);

    // The tracks are read twice, straight from the file's bytes: once to count their events, so
    // that the song is allocated once at its size, then merged in time order, earlier tracks
    // first within a tick. Nothing in between holds a copy of the events.
    qsizetype count = 0;
    quint32 sysexCount = 0;
    qsizetype sysexBytes = 0;
    for (const auto &body : parsed.trackBodies) {
        for (TrackEvents track(parsed.smf, body); !track.atEnd(); track.advance()) {
            ++count;
            if (track.status() == 0xF0) {
                ++sysexCount;
                sysexBytes += qsizetype(track.messageSize());
            }
        }
    }
    if (sysexCount > kMaxSysexMessages) {
        song.info = invalid(QStringLiteral("more than %1 system exclusive messages")
                                .arg(kMaxSysexMessages));
        return song;
    }
    song.events.reserve(count);
    song.sysexMessages.reserve(sysexCount);
    song.sysex.reserve(sysexBytes);

    std::vector<TrackEvents> tracks;
    tracks.reserve(size_t(parsed.trackBodies.size()));
    for (const auto &body : parsed.trackBodies)
        tracks.emplace_back(parsed.smf, body);
    // The track whose next event plays first; of equal ticks, the earliest track.
    using Next = std::pair<quint64, size_t>;
    std::priority_queue<Next, std::vector<Next>, std::greater<Next>> next;
    for (size_t i = 0; i < tracks.size(); ++i)
        if (!tracks[i].atEnd())
            next.push({tracks[i].tick(), i});

    song.events.resize(count);
    MidiEvent *out = song.events.data();
    qsizetype written = 0;
    quint64 lastTick = 0;
    qint64 lastFrame = 0;
    qint64 frameBase = 0; // the multiple of 2^32 below lastFrame
    while (!next.empty()) {
        const size_t index = next.top().second;
        next.pop();
        TrackEvents &track = tracks[index];
        // This track's events go on until another track's come first: tracks mostly take
        // turns by the handful, and the queue is asked only at each turn.
        do {
            if (written == 0 || track.tick() != lastTick) {
                lastTick = track.tick();
                lastFrame = std::llround(time.ms(lastTick) * kSampleRate / 1000.0);
                while (lastFrame - frameBase >= (qint64(1) << 32)) {
                    frameBase += qint64(1) << 32;
                    song.frameWraps.append(written);
                }
            }
            MidiEvent &event = out[written++];
            event.frame = quint32(lastFrame - frameBase);
            event.status = track.status();
            if (event.status == 0xF0) {
                const quint32 message = quint32(song.sysexMessages.size());
                event.data1 = quint8(message);
                event.data2 = quint8(message >> 8);
                event.data3 = quint8(message >> 16);
                song.sysexMessages.append({quint32(song.sysex.size()), track.messageSize()});
                song.sysex.append(reinterpret_cast<const char *>(track.message()),
                                  qsizetype(track.messageSize()));
            } else {
                event.data1 = track.data1();
                event.data2 = track.data2();
            }
            track.advance();
        } while (!track.atEnd()
                 && (next.empty() || Next{track.tick(), index} < next.top()));
        if (!track.atEnd())
            next.push({track.tick(), index});
    }
    return song;
}

QVector<MidiProgram> ProgramsUsed(const MidiSong &song)
{
    constexpr int kDrumChannel = 9;
    constexpr int kDrumBank = 128;
    int bank[16];
    for (int channel = 0; channel < 16; ++channel)
        bank[channel] = channel == kDrumChannel ? kDrumBank : 0;
    // Every channel starts on program 0 of its bank, and a reset (GM or GS on) goes back there.
    QVector<MidiProgram> used{{0, 0}, {kDrumBank, 0}};
    for (const MidiEvent &event : song.events) {
        const int channel = event.status & 0x0F;
        const int d1 = std::min<int>(event.data1, 127);
        const int d2 = std::min<int>(event.data2, 127);
        if (event.status == 0xF0) {
            // GM System On (1 and 2), GS reset, XG System On: every channel back to bank 0.
            const auto *m = reinterpret_cast<const uchar *>(song.sysexData(event));
            const int n = song.sysexSize(event);
            const bool reset = (n >= 4 && m[0] == 0x7E && m[2] == 0x09 && (m[3] == 0x01 || m[3] == 0x03))
                               || (n >= 7 && m[0] == 0x41 && m[2] == 0x42 && m[3] == 0x12
                                   && m[4] == 0x40 && m[5] == 0x00 && m[6] == 0x7F)
                               || (n >= 7 && m[0] == 0x43 && m[2] == 0x4C && m[3] == 0x00
                                   && m[4] == 0x00 && m[5] == 0x7E);
            if (reset)
                for (int c = 0; c < 16; ++c)
                    bank[c] = c == kDrumChannel ? kDrumBank : 0;
        } else if ((event.status & 0xF0) == 0xB0 && d1 == 0 && channel != kDrumChannel) {
            bank[channel] = d2;
        } else if ((event.status & 0xF0) == 0xC0) {
            const MidiProgram p{bank[channel], d1};
            if (!used.contains(p))
                used.append(p);
        }
    }
    return used;
}
