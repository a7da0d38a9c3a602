/*
 * Turns one song event into the matching FluidSynth call, picked by the high four bits of its
 * status byte. Notes, controllers, pressure and bends go straight through without the selection
 * lock; program changes and system exclusive messages take it first, and only these can end in
 * anything but Sent.
 */
#include "media/midisend.h"

#include "media/soundfonthost.h"

#include <mutex>

namespace {
// The selection lock as `how` comes by it; not owned with Held, and with a failed Try.
std::unique_lock<std::mutex> take(SoundFontHost &host, SelectionLock how)
{
    switch (how) {
    case SelectionLock::Wait:
        return std::unique_lock<std::mutex>(host.selectionLock());
    case SelectionLock::Try:
        return std::unique_lock<std::mutex>(host.selectionLock(), std::try_to_lock);
    case SelectionLock::Held:
        break;
    }
    // Owns no mutex, so it tests false just as a failed Try does; callers must check `how` as well
    // before reporting Busy.
    return std::unique_lock<std::mutex>();
}
} // namespace

MidiSent sendProgramChange(fluid_synth_t *synth, SoundFontHost &host, int channel, int program,
                           SelectionLock lock, int *missingPreset)
{
    int font = 0, bank = 0, current = 0;
    // Only the bank is used: the event carries just a program number, and resolve() needs both.
    fluid_synth_get_program(synth, channel, &font, &bank, &current);
    const int key = host.resolve(bank, program);
    // Tested before the lock is taken, so NotLoaded never waits. A negative key skips the test and
    // the change still goes to the synthesizer.
    if (key >= 0 && !host.loaded(key)) {
        if (missingPreset)
            *missingPreset = key;
        return MidiSent::NotLoaded;
    }
    std::unique_lock<std::mutex> held = take(host, lock);
    if (lock == SelectionLock::Try && !held)
        return MidiSent::Busy;
    fluid_synth_program_change(synth, channel, program);
    return MidiSent::Sent;
}

MidiSent sendMidiEvent(fluid_synth_t *synth, SoundFontHost &host, const MidiSong &song,
                       const MidiEvent &event, SelectionLock lock, int *missingPreset)
{
    // A status of 0x93 gives channel 3 here and case 0x90 below.
    const int channel = event.status & 0x0F;
    const int d1 = midiDataByte(event.data1);
    const int d2 = midiDataByte(event.data2);
    switch (event.status & 0xF0) {
    case 0x80:
        fluid_synth_noteoff(synth, channel, d1);
        break;
    case 0x90:
        fluid_synth_noteon(synth, channel, d1, d2); // velocity 0 is a note off
        break;
    case 0xA0:
        fluid_synth_key_pressure(synth, channel, d1, d2);
        break;
    case 0xB0:
        fluid_synth_cc(synth, channel, d1, d2);
        break;
    case 0xC0:
        return sendProgramChange(synth, host, channel, d1, lock, missingPreset);
    case 0xD0:
        fluid_synth_channel_pressure(synth, channel, d1);
        break;
    case 0xE0:
        // Low seven bits come first: d1 = 0 and d2 = 64 give 8192, the centre of the 14-bit range.
        fluid_synth_pitch_bend(synth, channel, d1 | (d2 << 7));
        break;
    case 0xF0: {
        // A reset (GM or GS on) chooses presets again.
        std::unique_lock<std::mutex> held = take(host, lock);
        if (lock == SelectionLock::Try && !held)
            return MidiSent::Busy;
        fluid_synth_sysex(synth, song.sysexData(event), song.sysexSize(event), nullptr, nullptr,
                          nullptr, 0);
        break;
    }
    default:
        break;
    }
    return MidiSent::Sent;
}
