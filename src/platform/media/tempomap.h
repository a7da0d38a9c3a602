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

    // FluidSynth's player knows only ticks per quarter note. A file with SMPTE time division is
    // given to it as the same events in quarter-note division at a fixed tempo that keeps every
    // tick at its time; its tempo events (meaningless there) are turned into unknown meta
    // events of the same size. Any other file comes back unchanged.
    static QByteArray withQuarterNoteDivision(const QByteArray &bytes);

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
