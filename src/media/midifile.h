#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

#include <algorithm>

// What the program knows of a Standard MIDI File (or the one a RIFF RMID file wraps) before it
// plays it: whether it can be played and how long it lasts, from the file's own tempo map (tempo
// changes on any track, format 0 and 1; format 2 with its tracks one after another, each from the
// default tempo; ticks-per-quarter and SMPTE time division).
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

// One channel or system exclusive event of a song, in 8 bytes: the densest songs hold tens of
// millions of events. Data bytes are as the file has them, so they may exceed 127.
struct MidiEvent {
    quint32 frame = 0;  // when it plays, in frames at kSampleRate from the start, modulo 2^32
                        // (MidiSong::frameOf has the whole number)
    quint8 status = 0;  // 0x80 to 0xEF, or 0xF0
    quint8 data1 = 0;
    quint8 data2 = 0;   // 0 for events with one data byte
    quint8 data3 = 0;   // system exclusive: with data1 and data2, the index of its message

    quint32 sysexIndex() const { return quint32(data1) | quint32(data2) << 8 | quint32(data3) << 16; }
};

// Where a system exclusive message lies in MidiSong::sysex, without its F0 and closing F7.
struct MidiSysex {
    quint32 offset = 0;
    quint32 size = 0;
};

// A text meta event of a song: the words of a karaoke file and of a song with lyric events, and
// the tracks' names. The bytes are as the file has them, in whatever encoding it was written.
struct MidiText {
    enum Type : quint8 { Text = 0x01, TrackName = 0x03, Lyric = 0x05 };
    double ms = 0; // when it comes, from the start of the song
    Type type = Text;
    int track = 0; // the track chunk it is in, from 0
    QByteArray bytes;
};

// A whole song for the program's own sequencer: every event of every track in the order they
// play (earlier tracks first within one time), timed by the file's tempo map. The texts are kept
// apart, in the same order: the sequencer never sees them.
struct MidiSong {
    MidiFileInfo info;
    QVector<MidiEvent> events;
    QByteArray sysex;
    QVector<MidiText> texts;
    QVector<MidiSysex> sysexMessages; // by MidiEvent::sysexIndex()
    // The events from which the frame count has passed one more multiple of 2^32 (27 hours),
    // in order; empty for any song shorter than that.
    QVector<qsizetype> frameWraps;

    // When events[index] plays, in frames at kSampleRate from the start.
    qint64 frameOf(qsizetype index) const
    {
        const qint64 low = events[index].frame;
        if (frameWraps.isEmpty())
            return low;
        const auto wraps = std::upper_bound(frameWraps.cbegin(), frameWraps.cend(), index)
                           - frameWraps.cbegin();
        return (qint64(wraps) << 32) | low;
    }
    // The first event that plays at or after `frame`; events.size() when none does.
    qsizetype firstAtOrAfter(qint64 frame) const;
    const char *sysexData(const MidiEvent &event) const
    {
        return sysex.constData() + sysexMessages[event.sysexIndex()].offset;
    }
    int sysexSize(const MidiEvent &event) const
    {
        return int(sysexMessages[event.sysexIndex()].size);
    }
};

// Never fails on any input: events is empty and info.valid false when the file cannot be
// played. Any thread.
MidiSong ReadMidiSong(const QByteArray &bytes);

// An instrument a song asks for on some channel: the bank as the synthesizer's default bank
// select (GS: controller 0 on melodic channels; channel 10 plays drum bank 128) has it when
// the program is chosen, and the program.
struct MidiProgram {
    int bank = 0;
    int program = 0;
    bool operator==(const MidiProgram &other) const
    {
        return bank == other.bank && program == other.program;
    }
};

// Every instrument the song chooses, each once, with the power-on ones (program 0 of bank 0,
// and of bank 128 for channel 10) first.
QVector<MidiProgram> ProgramsUsed(const MidiSong &song);
