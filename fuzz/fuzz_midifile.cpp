// Feeds arbitrary bytes to the MIDI file reader, to the rewriting for the player, to the
// sequencer's reading of every event and to the reading of the words: none may crash, hang or
// read out of bounds, and what they report must agree.
#include "platform/media/lyrics.h"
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
    const MidiSong song = ReadMidiSong(bytes);
    if (song.info.valid != info.valid || song.info.lengthMs != info.lengthMs)
        std::abort();
    if (!info.valid) {
        if (info.error.isEmpty() || info.lengthMs != 0 || !forPlayer.isEmpty()
            || !song.events.isEmpty() || !song.texts.isEmpty())
            std::abort();
        return 0;
    }
    // Every event in play order, within the song, its message inside the song's bytes.
    double last = 0;
    for (const MidiEvent &event : song.events) {
        if (event.ms < last || event.ms > info.lengthMs + 1e-6 || event.status < 0x80
            || (event.status == 0xF0
                && (event.sysexSize == 0
                    || qint64(event.sysexOffset) + event.sysexSize > song.sysex.size())))
            std::abort();
        last = event.ms;
    }
    // The words and texts: in song order, within the song (a track's name may come later: it
    // does not lengthen the track), and lines that begin in order and sing something.
    last = 0;
    for (const MidiText &text : song.texts) {
        if (text.ms < last || text.bytes.isEmpty() || text.track < 0 || text.track >= info.trackCount
            || (text.type != MidiText::TrackName && text.ms > info.lengthMs + 1e-6))
            std::abort();
        last = text.ms;
    }
    const Lyrics lyrics = LyricsOfSong(song);
    last = 0;
    for (const LyricLine &line : lyrics.lines) {
        if (line.syllables.isEmpty() || line.ms() < last || line.text().isEmpty())
            std::abort();
        last = line.ms();
        const LyricsPlace place = LyricsAt(lyrics, line.ms());
        if (place.line < 0 || place.line >= lyrics.lines.size()
            || place.current != lyrics.lines[place.line].text() || !place.current.startsWith(place.sung))
            std::abort();
    }
    for (const MidiProgram &program : ProgramsUsed(song))
        if (program.bank < 0 || program.bank > 128 || program.program < 0 || program.program > 127)
            std::abort();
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
