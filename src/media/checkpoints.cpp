#include "media/checkpoints.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <bitset>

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
    // The bank selects are kept in the verbatim list up to here: a system exclusive message
    // may change how the channel takes them (a GS drum part ignores them).
    std::array<bool, 2> bankKept{false, false};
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

    // The events that set what stands now, each once, in song order.
    const auto gather = [&] {
        gathered.clear();
        for (const Channel &c : channels) {
            for (qint64 event : c.controller)
                gathered.push_back(event);
            for (qint64 event : c.keyPressure)
                gathered.push_back(event);
            for (qint64 event : {c.program, c.programBank[0], c.programBank[1], c.pitchBend,
                                 c.pressure})
                gathered.push_back(event);
        }
        for (const DataEntry &entry : std::as_const(dataEntries)) {
            gathered.push_back(entry.event);
            for (qint64 event : entry.dependencies)
                gathered.push_back(event);
        }
        std::sort(gathered.begin(), gathered.end());
        gathered.erase(std::unique(gathered.begin(), gathered.end()), gathered.end());
    };
    const auto checkpoint = [&] {
        gather();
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
            for (Channel &c : channels) {
                for (size_t b = 0; b < 2; ++b) {
                    const qint64 bank = c.controller[b == 0 ? kBankMsb : kBankLsb];
                    if (bank != kNone && !c.bankKept[b])
                        m_verbatim.append(quint32(bank));
                    c.bankKept[b] = true;
                }
            }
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
            } else if (d1 >= kOmniOff) {
                // A mode decides which channels take what comes after it: everything that
                // stands before it is sent before it.
                gather();
                for (qint64 event : gathered)
                    if (event != kNone)
                        m_verbatim.append(quint32(event));
                m_verbatim.append(quint32(i));
            } else if (d1 == kDataIncrement || d1 == kDataDecrement) {
                // Increments add to what was.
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
            } else {
                c.controller[size_t(d1)] = i;
                switch (d1) {
                case kBankMsb: c.bankKept[0] = false; break;
                case kBankLsb: c.bankKept[1] = false; break;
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

std::vector<bool> SongCheckpoints::superseded(const MidiSong &song, qsizetype from, qsizetype to)
{
    std::vector<bool> dropped(size_t(std::max<qsizetype>(to - from, 0)));
    // What each channel has had set by a later event of the range: a controller by number,
    // a key's pressure at 128 + key, and at 256 on program, pitch bend, channel pressure.
    constexpr int kProgram = 256, kPitchBend = 257, kPressure = 258, kSlots = 260;
    std::bitset<kChannels * kSlots> later;
    for (qsizetype i = to - 1; i >= from; --i) {
        const MidiEvent &event = song.events[i];
        if (event.status == 0xF0)
            continue;
        const int d1 = dataByte(event.data1);
        if ((event.status & 0xF0) == 0xB0 && d1 >= kOmniOff) {
            // Nothing before a mode change is superseded by what comes after it.
            later.reset();
            continue;
        }
        int slot = -1;
        switch (event.status & 0xF0) {
        case 0xA0: slot = 128 + d1; break;
        case 0xC0: slot = kProgram; break;
        case 0xD0: slot = kPressure; break;
        case 0xE0: slot = kPitchBend; break;
        case 0xB0:
            // Bank selects, parameter numbers and data go as they came: what is sent later
            // may depend on them. Resets and modes too.
            if (d1 != kBankMsb && d1 != kBankLsb && d1 != kDataEntry && d1 != kDataEntryLsb
                && (d1 < kDataIncrement || d1 > kRpnMsb) && d1 != kResetControllers
                && d1 < kOmniOff)
                slot = d1;
            break;
        default:
            break;
        }
        if (slot < 0)
            continue;
        const size_t bit = size_t((event.status & 0x0F) * kSlots + slot);
        if (later[bit])
            dropped[size_t(i - from)] = true;
        later[bit] = true;
    }
    return dropped;
}
