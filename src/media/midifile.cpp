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
// Some things that a strict reader refuses are read, as files in the wild hold them: a header
// longer than six bytes, the F7 escape event, SMPTE time division, 128 tracks or more, running
// status carried across meta and system exclusive events (which many sequencers write), and a
// RIFF RMID file, whose "data" chunk holds the Standard MIDI File. A song of 2^31 ms (24 days)
// or more is refused: times in milliseconds stay within an int.
//
// A file is read in two passes over its bytes. parse() walks every track (TrackReader): it
// decides whether the file plays, where each track ends, the tempo map, the length and the
// texts. ReadMidiSong() then walks the tracks parse() accepted again (TrackEvents), each up to
// where parse() stopped, and merges their events in time order; it counts them first, so that
// the song is allocated once at its size.
//
// Nothing read from the file is used as an allocation size: what grows (the tempo map, the
// texts, the song's events) grows with the events the bytes really hold.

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

    // At most four bytes (28 bits), as the format has them: a longer one is not a number.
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

// How one track's reading ended, and how far in time the track reaches.
struct TrackResult {
    bool ok = false;
    QString error; // why not, when !ok
    quint64 lastTick = 0; // of the last event that counts to the song's length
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

// The length a meta event must have where its data has a fixed layout; -1 where any will do.
// Another length means the bytes are not what the writer meant, and the file is refused.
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

// Meta events that count to the song's length, as a player sounds or acts on them; the others
// (markers, copyright, a track's name...) may trail a track without End of Track by any time,
// and do not lengthen it.
bool metaCountsToLength(quint8 type)
{
    return type == 0x01 /* text */ || type == 0x05 /* lyric */ || type == 0x2F || type == 0x51;
}

// Reads one track's events from its chunk's body (or what of it the file holds), the first delta
// counted from `startTick`: its tempo changes go to the song's tempo map, its texts to `texts`
// (when not null), and the result says how far in time it reaches. The events themselves are
// read again, one at a time, by TrackEvents for the song.
class TrackReader
{
public:
    TrackReader(Cursor &in, QList<TempoChange> &tempos, SongTexts *texts, quint16 track,
                quint64 startTick)
        : m_in(in), m_tempos(tempos), m_texts(texts), m_track(track), m_tick(startTick)
    {
        m_result.lastTick = startTick;
    }

    TrackResult read()
    {
        // The track's bytes may run out before an End of Track: it ends there, as at one.
        while (!m_in.atEnd()) {
            switch (readEvent()) {
            case Step::Next:
                break;
            case Step::EndOfTrack:
            case Step::CutOff:
                m_result.ok = true;
                return m_result;
            case Step::Wrong:
                return m_result;
            }
        }
        m_result.ok = true;
        return m_result;
    }

private:
    // What became of one event. An event cut off by the end of the track's bytes is dropped and
    // ends the track before it, as a missing End of Track does; bytes that a file cannot hold
    // refuse the file.
    enum class Step { Next, EndOfTrack, CutOff, Wrong };

    Step wrong(const QString &why)
    {
        m_result.error = why;
        return Step::Wrong;
    }

    // A read of a variable-length quantity or a byte failed: cut off when the bytes ran out,
    // else the quantity was longer than four bytes.
    Step cutOffOr(const char *error)
    {
        return m_in.ranOut() ? Step::CutOff : wrong(QLatin1String(error));
    }

    // A delta time and the event after it.
    Step readEvent()
    {
        quint32 delta;
        if (!m_in.variableLength(delta))
            return cutOffOr("an event's delta time is longer than four bytes");
        m_tick += delta;

        quint8 status;
        if (!m_in.byte(status))
            return Step::CutOff;
        if ((status & 0x80) == 0)
            return readRunningStatus();
        if (status < 0xF0) {
            m_runningStatus = status;
            return readChannelData(channelDataBytes(status));
        }
        if (status == 0xF0 || status == 0xF7)
            return readSysex();
        if (status == 0xFF)
            return readMeta();
        return wrong(QStringLiteral("status byte %1 cannot appear in a file")
                         .arg(status, 2, 16, QLatin1Char('0')));
    }

    // Running status: a data byte where a status byte would be is the first data byte of
    // another channel event with the last channel status, even across meta and system exclusive
    // events, as many sequencers write them.
    Step readRunningStatus()
    {
        if (m_runningStatus == 0)
            return wrong(QStringLiteral("a data byte with no status before it"));
        return readChannelData(channelDataBytes(m_runningStatus) - 1);
    }

    // The `count` data bytes of a channel event that are still to come.
    Step readChannelData(int count)
    {
        if (!m_in.skip(quint64(count)))
            return Step::CutOff;
        m_result.lastTick = m_tick;
        return Step::Next;
    }

    // A system exclusive message (F0) or an F7 escape, after its status byte.
    Step readSysex()
    {
        quint32 length;
        if (!m_in.variableLength(length))
            return cutOffOr("a system exclusive event's length is longer than four bytes");
        if (!m_in.skip(length))
            return Step::CutOff;
        // An empty one is dropped when the song is played: its time passes to the next event.
        if (length > 0)
            m_result.lastTick = m_tick;
        return Step::Next;
    }

    // A meta event, after its FF: tempo changes go to the map, texts to the sinks.
    Step readMeta()
    {
        quint8 type;
        quint32 length;
        if (!m_in.byte(type))
            return Step::CutOff;
        if (!m_in.variableLength(length))
            return cutOffOr("a meta event's length is longer than four bytes");
        // Cut off before its length is checked: a tempo change whose bytes the file lost is
        // only a cut, not a wrong one.
        if (quint64(m_in.remaining()) < length) {
            m_in.skip(length);
            return Step::CutOff;
        }
        const int required = requiredMetaLength(type);
        if (required >= 0 && length != quint32(required)) {
            return wrong(QStringLiteral("meta event %1 has length %2, not %3")
                             .arg(type, 2, 16, QLatin1Char('0'))
                             .arg(length)
                             .arg(required));
        }
        const uchar *data = m_in.here();
        if (type == 0x51)
            m_tempos.append({m_tick, (quint32(data[0]) << 16) | (quint32(data[1]) << 8) | data[2]});
        if (m_texts && isSongText(type) && length > 0) {
            m_texts->refs.append({m_tick, quint32(m_texts->data.size()), length, type, m_track});
            m_texts->data.append(reinterpret_cast<const char *>(data), qsizetype(length));
        }
        m_in.skip(length);
        if (metaCountsToLength(type))
            m_result.lastTick = m_tick;
        return type == 0x2F ? Step::EndOfTrack : Step::Next;
    }

    Cursor &m_in;
    QList<TempoChange> &m_tempos;
    SongTexts *m_texts;
    quint16 m_track;
    quint64 m_tick;
    quint8 m_runningStatus = 0; // the last channel status; 0 before the first
    TrackResult m_result;
};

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

// Times in milliseconds stay within an int.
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

Parsed parse(const QByteArray &file, SongTexts *texts)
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
            const TrackResult track =
                TrackReader(body, parsed.tempos, texts, quint16(std::min<quint32>(found, 0xFFFF)),
                            trackStart)
                    .read();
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
    return parse(bytes, nullptr).info;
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
            // is dropped: it would tell the synthesizer nothing.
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
    const Parsed parsed = parse(bytes, &texts);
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
