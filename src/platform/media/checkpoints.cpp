#include "platform/media/checkpoints.h"

#include <QHash>

#include <algorithm>
#include <array>

namespace {

constexpr int kChannels = 16;
constexpr qint64 kNone = -1;

// Controllers by number.
constexpr int kBankMsb = 0;
constexpr int kDataEntry = 6;
constexpr int kBankLsb = 32;
constexpr int kDataEntryLsb = 38;
constexpr int kDataIncrement = 96;
constexpr int kDataDecrement = 97;
constexpr int kNrpnLsb = 98;
constexpr int kNrpnMsb = 99;
constexpr int kRpnLsb = 100;
constexpr int kRpnMsb = 101;
constexpr int kAllSoundOff = 120;
constexpr int kResetControllers = 121;
constexpr int kAllNotesOff = 123;
constexpr int kOmniOff = 124;
constexpr int kMonoOn = 126;

// What a data entry or increment was made under: the parameter number selected, and the fine
// value a coarse data entry is combined with.
constexpr int kDependencies = 5;
constexpr std::array<int, kDependencies> kDependsOn{kNrpnLsb, kNrpnMsb, kRpnLsb, kRpnMsb,
                                                    kDataEntryLsb};

// The state of every channel as the last event that set each part of it (kNone: never set).
struct Channel {
    std::array<qint64, 128> controller;
    qint64 program = kNone;
    std::array<qint64, 2> programBank{kNone, kNone}; // the bank selects it was chosen with
    qint64 pitchBend = kNone;
    qint64 pressure = kNone;
    qint64 omni = kNone; // 124 or 125
    qint64 mono = kNone; // 126 or 127
    std::array<qint64, 128> keyPressure;
    // The parameter number selected last, as data entry reads it.
    bool nrpn = false;
    quint8 rpnMsb = 127, rpnLsb = 127, nrpnMsb = 127, nrpnLsb = 127;
    std::array<quint8, 128> held{}; // velocity of each sounding key, 0 when none

    Channel()
    {
        controller.fill(kNone);
        keyPressure.fill(kNone);
    }
};

struct DataEntry {
    qint64 event = kNone;
    std::array<qint64, kDependencies> dependencies;
};

int dataByte(quint8 value) { return std::min<int>(value, 127); }

} // namespace

SongCheckpoints::SongCheckpoints(const MidiSong &song, qsizetype interval)
    : m_interval(std::max<qsizetype>(interval, 1))
{
    const QVector<MidiEvent> &events = song.events;
    // The checkpoints number events in 32 bits; no song that fits in memory comes near.
    const bool numbered = events.size() < (qsizetype(1) << 32);
    std::array<Channel, kChannels> channels;
    // By channel, selection kind and number, and the controller (coarse or fine data entry).
    QHash<quint64, DataEntry> dataEntries;
    std::vector<qint64> gathered;

    const auto checkpoint = [&] {
        gathered.clear();
        for (const Channel &c : channels) {
            for (qint64 event : c.controller)
                gathered.push_back(event);
            for (qint64 event : c.keyPressure)
                gathered.push_back(event);
            for (qint64 event : {c.program, c.programBank[0], c.programBank[1], c.pitchBend,
                                 c.pressure, c.omni, c.mono})
                gathered.push_back(event);
        }
        for (const DataEntry &entry : std::as_const(dataEntries)) {
            gathered.push_back(entry.event);
            for (qint64 event : entry.dependencies)
                gathered.push_back(event);
        }
        std::sort(gathered.begin(), gathered.end());
        gathered.erase(std::unique(gathered.begin(), gathered.end()), gathered.end());
        m_points.append({m_state.size(), m_held.size(), m_verbatim.size()});
        for (qint64 event : gathered)
            if (event != kNone)
                m_state.append(quint32(event));
        for (int ch = 0; ch < kChannels; ++ch)
            for (int key = 0; key < 128; ++key)
                if (channels[size_t(ch)].held[size_t(key)])
                    m_held.append({quint8(ch), quint8(key), channels[size_t(ch)].held[size_t(key)]});
    };

    checkpoint();
    if (!numbered)
        return;
    for (qsizetype i = 0; i < events.size(); ++i) {
        if (i > 0 && i % m_interval == 0)
            checkpoint();
        const MidiEvent &event = events[i];
        if (event.status == 0xF0) {
            m_verbatim.append(quint32(i));
            continue;
        }
        Channel &c = channels[size_t(event.status & 0x0F)];
        const int d1 = dataByte(event.data1);
        const int d2 = dataByte(event.data2);
        switch (event.status & 0xF0) {
        case 0x80:
            c.held[size_t(d1)] = 0;
            break;
        case 0x90:
            c.held[size_t(d1)] = quint8(d2);
            break;
        case 0xA0:
            c.keyPressure[size_t(d1)] = i;
            break;
        case 0xC0:
            c.program = i;
            c.programBank = {c.controller[kBankMsb], c.controller[kBankLsb]};
            break;
        case 0xD0:
            c.pressure = i;
            break;
        case 0xE0:
            c.pitchBend = i;
            break;
        case 0xB0: {
            if (d1 == kAllSoundOff || d1 >= kAllNotesOff)
                c.held.fill(0);
            std::array<qint64, kDependencies> dependencies;
            for (size_t k = 0; k < kDependencies; ++k)
                dependencies[k] = c.controller[size_t(kDependsOn[k])];
            if (d1 == kDataEntry) {
                const quint64 key = quint64(event.status & 0x0F) << 32 | quint64(c.nrpn) << 16
                                    | quint64(c.nrpn ? c.nrpnMsb : c.rpnMsb) << 8
                                    | (c.nrpn ? c.nrpnLsb : c.rpnLsb);
                dataEntries.insert(key, {i, dependencies});
            } else if (d1 == kDataIncrement || d1 == kDataDecrement) {
                for (qint64 event : dependencies)
                    if (event != kNone)
                        m_verbatim.append(quint32(event));
                m_verbatim.append(quint32(i));
            } else if (d1 == kResetControllers) {
                // It sets the parameter numbers to none: a later data entry does not depend
                // on an earlier selection, and the selection before it is undone by it.
                c.controller[size_t(d1)] = i;
                for (int n : {kNrpnLsb, kNrpnMsb, kRpnLsb, kRpnMsb})
                    c.controller[size_t(n)] = kNone;
                c.nrpn = false;
                c.rpnMsb = c.rpnLsb = c.nrpnMsb = c.nrpnLsb = 127;
            } else if (d1 == kOmniOff || d1 == kOmniOff + 1) {
                c.omni = i;
            } else if (d1 == kMonoOn || d1 == kMonoOn + 1) {
                c.mono = i;
            } else if (d1 != kAllSoundOff && d1 != kAllNotesOff) {
                c.controller[size_t(d1)] = i;
                switch (d1) {
                case kNrpnLsb: c.nrpn = true; c.nrpnLsb = quint8(d2); break;
                case kNrpnMsb: c.nrpn = true; c.nrpnMsb = quint8(d2); break;
                case kRpnLsb: c.nrpn = false; c.rpnLsb = quint8(d2); break;
                case kRpnMsb: c.nrpn = false; c.rpnMsb = quint8(d2); break;
                default: break;
                }
            }
            break;
        }
        default:
            break;
        }
    }
}

SongCheckpoints::Start SongCheckpoints::startBefore(qsizetype index) const
{
    Start start;
    if (m_points.isEmpty())
        return start;
    const qsizetype k = std::clamp<qsizetype>(index / m_interval, 0, m_points.size() - 1);
    const Point &point = m_points[k];
    const bool last = k + 1 == m_points.size();
    const qsizetype stateEnd = last ? m_state.size() : m_points[k + 1].state;
    const qsizetype heldEnd = last ? m_held.size() : m_points[k + 1].held;
    start.from = k * m_interval;
    start.held = m_held.mid(point.held, heldEnd - point.held);
    // The checkpoint's own events and every system exclusive message and increment (with what
    // it depends on) before it, in song order.
    start.state.reserve(stateEnd - point.state + point.verbatim);
    for (qsizetype i = point.state; i < stateEnd; ++i)
        start.state.append(m_state[i]);
    for (qsizetype i = 0; i < point.verbatim; ++i)
        start.state.append(m_verbatim[i]);
    std::sort(start.state.begin(), start.state.end());
    start.state.erase(std::unique(start.state.begin(), start.state.end()), start.state.end());
    return start;
}
