#pragma once

#include "media/midifile.h"

#include <fluidsynth.h>

class SoundFontHost;

// Data bytes above 127 are clamped, as FluidSynth's MIDI router does: a velocity of 0xFF is
// loud, not a note the synthesizer refuses.
inline int midiDataByte(quint8 value) { return value > 127 ? 127 : int(value); }

// How an event that chooses presets comes by the host's selection lock.
enum class SelectionLock {
    Wait, // waits for it
    Try,  // only tries it (the audio thread, which never waits): Busy when it is held elsewhere
    Held, // the caller holds it already (a synthesizer being brought to a place in the song)
};

// What became of an event handed to sendMidiEvent() or sendProgramChange().
enum class MidiSent {
    Sent,      // the synthesizer has it
    Busy,      // SelectionLock::Try found the lock held elsewhere: nothing changed, the
               // event is to be sent again later
    NotLoaded, // a program change to an instrument whose samples are not in: nothing changed
};

// Sends one of `song`'s events to `synth`, a synthesizer of `host`, as the song plays it. What
// chooses presets (a program change, a system exclusive message, which may be a reset) does so
// under the host's selection lock, come by as `lock` says. A program change never chooses an instrument whose samples are not in, as that would
// read them from the file under the lock; `missingPreset` (when not null) then gets the preset
// it asked for, for SoundFontHost::want(). Any thread that owns `synth`.
MidiSent sendMidiEvent(fluid_synth_t *synth, SoundFontHost &host, const MidiSong &song,
                       const MidiEvent &event, SelectionLock lock, int *missingPreset = nullptr);

// A program change, as sendMidiEvent() sends one: `program` on the bank the channel has now.
MidiSent sendProgramChange(fluid_synth_t *synth, SoundFontHost &host, int channel, int program,
                           SelectionLock lock, int *missingPreset = nullptr);
