#pragma once

#include <QByteArray>
#include <QString>

// What the program knows of a Standard MIDI File before it plays it: whether it can be played and
// how long it lasts, from the file's own tempo map (tempo changes on any track, format 0 and 1,
// ticks-per-quarter and SMPTE time division).
struct MidiFileInfo {
    bool valid = false;     // a header chunk and at least one track that parse
    QString error;          // why not, when !valid
    int format = 0;         // 0, 1 or 2
    int trackCount = 0;
    quint64 lastEventTick = 0;
    double lengthMs = 0;    // time of the last event of any track (End of Track included), ms
};

// Never fails on any input: bad bytes give valid == false with a reason. Any thread.
MidiFileInfo ReadMidiFileInfo(const QByteArray &bytes);

// The same song as a file that FluidSynth's player reads just as ReadMidiFileInfo does, for
// fluid_player_add_mem: one track, a tick is a millisecond (1000 ticks a quarter at one quarter a
// second, no tempo changes), every event with its own status byte, only channel and system
// exclusive events, End of Track at the song's length. So the player's tick is the position in
// ms, fluid_player_seek takes ms, its total ticks are Length, and files the player itself cannot
// read (SMPTE time, F7 escapes, more than 127 tracks, running status across meta events, long
// headers) play. Empty when the file is not valid. Any thread.
QByteArray MidiFileForPlayer(const QByteArray &bytes);
