#include "platform/media/midifile.h"

#include <QList>

#include <algorithm>

// The reader keeps to the rules of FluidSynth's own file parser wherever that parser would refuse
// a file, so that a file called valid here is one the synthesizer's player really plays:
// - a track ends at its End of Track event or where its chunk length says, whichever comes first;
//   a track whose declared length runs past the end of the file is accepted only if its End of
//   Track comes before the bytes run out (FluidSynth then stops reading there); a track cut off
//   in the middle of an event, or before its End of Track, makes the whole file unplayable;
// - every track the header announces must be present;
// - meta and system exclusive events cancel running status;
// - variable-length quantities have at most four bytes;
// - End of Track, Set Tempo, SMPTE Offset, Time and Key Signature with the wrong data length,
//   and status bytes that a file cannot hold (F1 to FE except F7), are errors.
// Two things are read more widely than FluidSynth does, as the file format allows them and the
// program converts such files before it plays them: a header longer than six bytes, the F7
// escape event and SMPTE time division.
//
// Nothing read from the file is used as an allocation size: the only memory that grows is the
// tempo map, one entry per Set Tempo event actually present in the bytes.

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

    bool byte(quint8 &value)
    {
        if (m_pos >= m_end)
            return false;
        value = m_data[m_pos++];
        return true;
    }

    bool bigEndian(quint32 &value, int bytes)
    {
        if (remaining() < bytes)
            return false;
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
        if (quint64(remaining()) < count)
            return false;
        m_pos += qint64(count);
        return true;
    }

    const uchar *here() const { return m_data + m_pos; }

private:
    const uchar *m_data;
    qint64 m_pos;
    qint64 m_end;
};

struct TrackResult {
    bool ok = false;
    bool endOfTrack = false;
    QString error;
    quint64 lastTick = 0; // of the last event the player keeps
};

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

TrackResult readTrack(Cursor &in, QList<TempoChange> &tempos)
{
    TrackResult result;
    quint64 tick = 0;
    quint8 runningStatus = 0;
    while (!in.atEnd()) {
        quint32 delta;
        if (!in.variableLength(delta)) {
            result.error = QStringLiteral("an event's delta time is cut off or longer than four bytes");
            return result;
        }
        tick += delta;

        quint8 status;
        if (!in.byte(status)) {
            result.error = QStringLiteral("the track ends inside an event");
            return result;
        }
        // Running status: a data byte here is the first data byte of another channel event.
        bool hasFirstDataByte = false;
        if ((status & 0x80) == 0) {
            if (runningStatus == 0) {
                result.error = QStringLiteral("a data byte with no status before it");
                return result;
            }
            hasFirstDataByte = true;
            status = runningStatus;
        }

        if (status < 0xF0) {
            runningStatus = status;
            int needed = channelDataBytes(status) - (hasFirstDataByte ? 1 : 0);
            if (!in.skip(quint64(needed))) {
                result.error = QStringLiteral("the track ends inside a channel event");
                return result;
            }
            result.lastTick = tick;
        } else if (status == 0xF0 || status == 0xF7) {
            runningStatus = 0;
            quint32 length;
            if (!in.variableLength(length) || !in.skip(length)) {
                result.error = QStringLiteral("a system exclusive event is cut off");
                return result;
            }
            // An empty one is dropped by the player, its time passing to the next event.
            if (length > 0)
                result.lastTick = tick;
        } else if (status == 0xFF) {
            runningStatus = 0;
            quint8 type;
            quint32 length;
            if (!in.byte(type) || !in.variableLength(length) || quint64(in.remaining()) < length) {
                result.error = QStringLiteral("a meta event is cut off");
                return result;
            }
            const int required = requiredMetaLength(type);
            if (required >= 0 && length != quint32(required)) {
                result.error = QStringLiteral("meta event %1 has length %2, not %3")
                                   .arg(type, 2, 16, QLatin1Char('0'))
                                   .arg(length)
                                   .arg(required);
                return result;
            }
            if (type == 0x51) {
                const uchar *d = in.here();
                tempos.append({tick, (quint32(d[0]) << 16) | (quint32(d[1]) << 8) | d[2]});
            }
            in.skip(length);
            if (playerKeepsMeta(type))
                result.lastTick = tick;
            if (type == 0x2F) {
                result.ok = result.endOfTrack = true;
                return result;
            }
        } else {
            result.error = QStringLiteral("status byte %1 cannot appear in a file")
                               .arg(status, 2, 16, QLatin1Char('0'));
            return result;
        }
    }
    // The chunk's length ran out before an End of Track: the player ends the track there too.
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

// Milliseconds from tick 0 to `lastTick` at `ticksPerQuarter`, following the tempo map.
double ticksToMs(quint64 lastTick, int ticksPerQuarter, QList<TempoChange> tempos)
{
    // Changes at the same tick keep file order (track by track), so the last one read wins.
    std::stable_sort(tempos.begin(), tempos.end(),
                     [](const TempoChange &a, const TempoChange &b) { return a.tick < b.tick; });
    double microseconds = 0;
    quint64 segmentStart = 0;
    quint32 current = defaultMicrosecondsPerQuarter;
    for (const TempoChange &change : tempos) {
        if (change.tick >= lastTick)
            break;
        microseconds += double(change.tick - segmentStart) * current;
        segmentStart = change.tick;
        current = change.microsecondsPerQuarter;
    }
    microseconds += double(lastTick - segmentStart) * current;
    return microseconds / ticksPerQuarter / 1000.0;
}

} // namespace

MidiFileInfo ReadMidiFileInfo(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return invalid(QStringLiteral("the file is empty"));
    const qint64 size = bytes.size();
    Cursor header(bytes, 0, size);
    quint32 headerLength = 0, format = 0, declaredTracks = 0, division = 0;
    if (size < 4 || bytes.left(4) != "MThd")
        return invalid(QStringLiteral("not a MIDI file: no MThd header"));
    header.skip(4);
    if (!header.bigEndian(headerLength, 4) || headerLength < 6 || !header.bigEndian(format, 2)
        || !header.bigEndian(declaredTracks, 2) || !header.bigEndian(division, 2)
        || !header.skip(headerLength - 6)) {
        return invalid(QStringLiteral("the MThd header is cut off or too short"));
    }
    if (format > 2)
        return invalid(QStringLiteral("unknown MIDI file format %1").arg(format));
    if (declaredTracks == 0)
        return invalid(QStringLiteral("the file has no tracks"));

    // Time division: ticks per quarter note, or SMPTE frames per second and ticks per frame.
    int ticksPerQuarter = 0;
    double ticksPerSecond = 0;
    if (division & 0x8000) {
        const int framesPerSecond = -int(qint8(quint8(division >> 8)));
        const int ticksPerFrame = int(division & 0xFF);
        if (framesPerSecond != 24 && framesPerSecond != 25 && framesPerSecond != 29
            && framesPerSecond != 30)
            return invalid(QStringLiteral("unknown SMPTE frame rate %1").arg(framesPerSecond));
        if (ticksPerFrame == 0)
            return invalid(QStringLiteral("SMPTE division with zero ticks per frame"));
        // 29 stands for 30 drop-frame: NTSC colour video at 30000/1001 frames per second.
        const double rate = framesPerSecond == 29 ? 30000.0 / 1001.0 : framesPerSecond;
        ticksPerSecond = rate * ticksPerFrame;
    } else {
        ticksPerQuarter = int(division);
        if (ticksPerQuarter == 0)
            return invalid(QStringLiteral("the time division is zero"));
    }

    MidiFileInfo info;
    info.format = int(format);
    QList<TempoChange> tempos;
    qint64 pos = header.pos();
    quint32 found = 0;
    while (found < declaredTracks) {
        if (size - pos < 8) {
            return invalid(QStringLiteral("tracks announced by the header: %1, found: %2")
                               .arg(declaredTracks)
                               .arg(found));
        }
        if (!isAsciiId(bytes, pos))
            return invalid(QStringLiteral("a chunk with a corrupt name after track %1").arg(found));
        const bool isTrack = bytes.mid(pos, 4) == "MTrk";
        Cursor lengthField(bytes, pos + 4, size);
        quint32 length = 0;
        lengthField.bigEndian(length, 4);
        const qint64 bodyStart = pos + 8;
        const qint64 bodyEnd = std::min<qint64>(size, bodyStart + qint64(length));
        if (isTrack) {
            Cursor body(bytes, bodyStart, bodyEnd);
            const TrackResult track = readTrack(body, tempos);
            if (!track.ok)
                return invalid(QStringLiteral("track %1: %2").arg(found + 1).arg(track.error));
            if (!track.endOfTrack && bodyEnd < bodyStart + qint64(length))
                return invalid(QStringLiteral("track %1 is cut off by the end of the file")
                                   .arg(found + 1));
            info.lastEventTick = std::max(info.lastEventTick, track.lastTick);
            ++found;
        }
        // Chunks of other types are skipped, as the format asks of readers.
        pos = bodyEnd;
    }

    info.valid = true;
    info.trackCount = int(found);
    if (ticksPerQuarter > 0)
        info.lengthMs = ticksToMs(info.lastEventTick, ticksPerQuarter, tempos);
    else
        info.lengthMs = double(info.lastEventTick) * 1000.0 / ticksPerSecond;
    return info;
}
