// Feeds arbitrary bytes to the MIDI file reader and to the rewriting for the player: neither may
// crash, hang or read out of bounds, and what they report must agree.
#include "platform/media/midifile.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // fromRawData: no copy, so a read past the end is caught by the address sanitizer.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data),
                                                     qsizetype(size));
    const MidiFileInfo info = ReadMidiFileInfo(bytes);
    const QByteArray forPlayer = MidiFileForPlayer(bytes);
    if (!info.valid) {
        if (info.error.isEmpty() || info.lengthMs != 0 || !forPlayer.isEmpty())
            std::abort();
        return 0;
    }
    if (info.trackCount <= 0 || !std::isfinite(info.lengthMs) || info.lengthMs < 0
        || !info.error.isEmpty())
        std::abort();

    // The player's file is valid, lasts the length rounded to a millisecond, and rewriting it
    // again changes nothing.
    const MidiFileInfo again = ReadMidiFileInfo(forPlayer);
    if (!again.valid || again.trackCount != 1 || again.lengthMs != double(std::llround(info.lengthMs)))
        std::abort();
    if (MidiFileForPlayer(forPlayer) != forPlayer)
        std::abort();
    return 0;
}
