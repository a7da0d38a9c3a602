#pragma once

#include <QByteArray>
#include <QVector>

// The tempo changes of a Standard MIDI File, to turn a time into the tick the sequencer seeks
// to and back. Unknown or broken data ends the scan of a track quietly: the map is then what
// could be read, which is all a seek needs.
class TempoMap
{
public:
    static TempoMap fromMidiFile(const QByteArray &bytes);

    double tickToMs(quint64 tick) const;
    quint64 msToTick(double ms) const; // the last tick that starts at or before `ms`

private:
    struct Change {
        quint64 tick;
        double ms;               // time at `tick`
        double msPerTick;        // from `tick` on
    };
    QVector<Change> m_changes; // sorted by tick; the first at tick 0
};
