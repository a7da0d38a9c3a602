#pragma once

#include "media/midifile.h"

#include <QVector>

#include <vector>

// Where a seek starts from: the song's channel state at regular places, every `interval`
// events, so that a fresh synthesizer is brought to any place by the few events that set that
// state and then at most `interval` events of the song, however long the song is.
//
// A checkpoint keeps the state as the earlier events that set it, sent again in song order:
// an event drops out once a later one sets the same thing (a controller of a channel, its
// program, pitch bend, channel pressure, a key's pressure, a reset of all controllers, a data
// entry for one parameter number), unless a kept event depends on it: a program change keeps
// the bank selects it was chosen with, a data entry the parameter number and the fine value
// (controller 38) it went with, a system exclusive message the bank selects before it, a mode
// change (omni, mono, poly: they decide which channels listen) everything before it.
// Replayed in their order, the kept events leave the synthesizer as every earlier event would.
// System exclusive messages, data increments and mode changes are all kept: what they change
// is the synthesizer's business, so the cost of a seek grows with them, though not with the
// song's notes and controllers.
class SongCheckpoints
{
public:
    static constexpr qsizetype kInterval = 8192; // events from one checkpoint to the next

    struct Held {
        quint8 channel;
        quint8 key;
        quint8 velocity; // 1 to 127
    };

    // What a fresh synthesizer is sent to stand where continuous play stands just before an
    // event: `state` (no notes, in song order), then every event from `from` on, the notes
    // among them tracked with `held`, the notes that sound at `from`.
    struct Start {
        qsizetype from = 0;
        QVector<qsizetype> state;
        QVector<Held> held;
    };

    SongCheckpoints() = default;
    // Walks the song once. Any thread; `song` is not kept.
    explicit SongCheckpoints(const MidiSong &song, qsizetype interval = kInterval);

    // The nearest checkpoint at or before events[index]. Any thread.
    Start startBefore(qsizetype index) const;

    // Of the events [from, to) of `song`, those that need not be sent after a checkpoint's
    // state, as a later one in the range sets the same thing and nothing sent depends on them
    // (by position from `from`). Notes are never among them. Any thread.
    static std::vector<bool> superseded(const MidiSong &song, qsizetype from, qsizetype to);

    qsizetype count() const { return m_points.size(); }

private:
    struct Point {
        qsizetype state;    // the first of its state events in m_state
        qsizetype held;     // the first of its notes in m_held
        qsizetype verbatim; // how many of m_verbatim came before it
    };
    qsizetype m_interval = kInterval;
    QVector<Point> m_points;        // the one before event k * m_interval at k
    QVector<quint32> m_state;       // each point's state events, point after point
    QVector<Held> m_held;           // each point's notes, point after point
    QVector<quint32> m_verbatim;    // the events kept whatever comes after them, in song order
};
