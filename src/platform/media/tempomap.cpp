#include "platform/media/tempomap.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace {

quint32 bigEndian(const uchar *p, int n)
{
    quint32 v = 0;
    for (int i = 0; i < n; ++i)
        v = (v << 8) | p[i];
    return v;
}

// Reads a variable-length quantity; false when it runs past `end`.
bool readVarLen(const uchar *&p, const uchar *end, quint32 &value)
{
    value = 0;
    for (int i = 0; i < 4; ++i) {
        if (p >= end)
            return false;
        const uchar b = *p++;
        value = (value << 7) | (b & 0x7f);
        if (!(b & 0x80))
            return true;
    }
    return false;
}

// Calls found(tick, type, microsecondsPerQuarter) for each tempo event of one track chunk's
// body, `type` pointing at the event's meta type byte.
template<typename Found>
void scanTrack(const uchar *p, const uchar *end, Found found)
{
    quint64 tick = 0;
    uchar running = 0;
    while (p < end) {
        quint32 delta;
        if (!readVarLen(p, end, delta) || p >= end)
            return;
        tick += delta;
        uchar status = *p;
        if (status & 0x80)
            ++p;
        else if (running)
            status = running;
        else
            return;
        if (status == 0xff) {
            if (p >= end)
                return;
            const uchar *typeByte = p;
            const uchar type = *p++;
            quint32 len;
            if (!readVarLen(p, end, len) || quint32(end - p) < len)
                return;
            if (type == 0x51 && len == 3)
                found(tick, typeByte, bigEndian(p, 3));
            if (type == 0x2f)
                return;
            p += len;
            running = 0;
        } else if (status == 0xf0 || status == 0xf7) {
            quint32 len;
            if (!readVarLen(p, end, len) || quint32(end - p) < len)
                return;
            p += len;
            running = 0;
        } else if (status >= 0xf0) {
            return; // system common or real-time messages do not belong in a file
        } else {
            const int type = status & 0xf0;
            const int dataBytes = (type == 0xc0 || type == 0xd0) ? 1 : 2;
            if (end - p < dataBytes)
                return;
            p += dataBytes;
            running = status;
        }
    }
}

} // namespace

TempoMap TempoMap::fromMidiFile(const QByteArray &bytes)
{
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    const auto *end = data + bytes.size();
    double msPerQuarterTick = 500.0 / 480; // the defaults of a file without tempo: 120 bpm
    double smpteMsPerTick = 0;
    std::multimap<quint64, quint32> tempos;

    const uchar *p = data;
    if (end - p >= 14 && bigEndian(p, 4) == 0x4d546864 /* MThd */) {
        const quint32 headerLen = bigEndian(p + 4, 4);
        const quint16 division = quint16(bigEndian(p + 12, 2));
        if (division & 0x8000) {
            const int fps = 256 - (division >> 8);
            const int ticksPerFrame = division & 0xff;
            if (fps > 0 && ticksPerFrame > 0)
                smpteMsPerTick = 1000.0 / (fps == 29 ? 30000.0 / 1001.0 : fps) / ticksPerFrame;
        } else if (division > 0) {
            msPerQuarterTick = 500.0 / division;
        }
        const int quarterDivision = division & 0x8000 ? 0 : division;
        if (headerLen <= quint32(end - p) - 8)
            p += 8 + headerLen;
        else
            p = end;
        while (end - p >= 8) {
            const quint32 len = bigEndian(p + 4, 4);
            const uchar *body = p + 8;
            const uchar *bodyEnd = len <= quint32(end - body) ? body + len : end;
            if (bigEndian(p, 4) == 0x4d54726b /* MTrk */)
                scanTrack(body, bodyEnd, [&](quint64 tick, const uchar *, quint32 us) {
                    tempos.emplace(tick, us);
                });
            p = bodyEnd;
        }
        TempoMap map;
        if (smpteMsPerTick > 0) {
            map.m_changes.append({0, 0.0, smpteMsPerTick});
            return map;
        }
        const double perTick = quarterDivision > 0 ? 1.0 / quarterDivision / 1000.0 : 0;
        map.m_changes.append({0, 0.0, msPerQuarterTick});
        for (const auto &[tick, usPerQuarter] : tempos) {
            const Change &last = map.m_changes.last();
            const double ms = last.ms + double(tick - last.tick) * last.msPerTick;
            const double msPerTick = usPerQuarter * perTick;
            if (tick == last.tick)
                map.m_changes.last().msPerTick = msPerTick;
            else
                map.m_changes.append({tick, ms, msPerTick});
        }
        return map;
    }
    TempoMap map;
    map.m_changes.append({0, 0.0, msPerQuarterTick});
    return map;
}

QByteArray TempoMap::withQuarterNoteDivision(const QByteArray &bytes)
{
    if (bytes.size() < 14 || !bytes.startsWith("MThd") || !(uchar(bytes[12]) & 0x80))
        return bytes;
    const auto *data = reinterpret_cast<const uchar *>(bytes.constData());
    const int fps = 256 - data[12];
    const int ticksPerFrame = data[13];
    const quint32 headerLen = bigEndian(data + 4, 4);
    if (ticksPerFrame == 0 || fps <= 0 || headerLen > quint32(bytes.size()) - 8)
        return bytes;
    // One "quarter note" of 30 (or 24, 25) frames: one second, or 1.001 s at 29.97 frames.
    const int division = (fps == 29 ? 30 : fps) * ticksPerFrame;
    const quint32 usPerQuarter = fps == 29 ? 1001000 : 1000000;

    QByteArray out = bytes;
    auto *o = reinterpret_cast<uchar *>(out.data());
    o[12] = uchar(division >> 8);
    o[13] = uchar(division);
    const uchar *end = data + bytes.size();
    const uchar *p = data + 8 + headerLen;
    qint64 firstTrack = -1;
    while (end - p >= 8) {
        const quint32 len = bigEndian(p + 4, 4);
        const uchar *body = p + 8;
        const uchar *bodyEnd = len <= quint32(end - body) ? body + len : end;
        if (bigEndian(p, 4) == 0x4d54726b /* MTrk */) {
            if (firstTrack < 0)
                firstTrack = p - data;
            scanTrack(body, bodyEnd, [&](quint64, const uchar *type, quint32) {
                o[type - data] = 0x7e; // no meta event of that type exists
            });
        }
        p = bodyEnd;
    }
    if (firstTrack < 0)
        return bytes;
    // The fixed tempo goes first into the first track.
    const char tempo[] = {0, char(0xff), 0x51, 3, char(usPerQuarter >> 16), char(usPerQuarter >> 8),
                          char(usPerQuarter)};
    out.insert(int(firstTrack) + 8, tempo, int(sizeof tempo));
    auto *length = reinterpret_cast<uchar *>(out.data()) + firstTrack + 4;
    const quint32 newLen = bigEndian(length, 4) + quint32(sizeof tempo);
    for (int i = 0; i < 4; ++i)
        length[i] = uchar(newLen >> (24 - 8 * i));
    return out;
}

double TempoMap::tickToMs(quint64 tick) const
{
    auto it = std::upper_bound(m_changes.cbegin(), m_changes.cend(), tick,
                               [](quint64 t, const Change &c) { return t < c.tick; });
    const Change &c = *(it - 1);
    return c.ms + double(tick - c.tick) * c.msPerTick;
}

quint64 TempoMap::msToTick(double ms) const
{
    if (ms <= 0)
        return 0;
    auto it = std::upper_bound(m_changes.cbegin(), m_changes.cend(), ms,
                               [](double t, const Change &c) { return t < c.ms; });
    const Change &c = *(it - 1);
    if (c.msPerTick <= 0)
        return c.tick;
    return c.tick + quint64(std::floor((ms - c.ms) / c.msPerTick + 1e-9));
}
