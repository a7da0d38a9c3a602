// Feeds arbitrary bytes to the MIDI file reader, to the rewriting for the player, to the
// sequencer's reading of every event, to the seek checkpoints and to the reading of the words:
// none may crash, hang or read out of bounds, and what they report must agree.
#include "media/checkpoints.h"
#include "media/lyrics.h"
#include "media/midifile.h"
#include "media/samplerate.h"

#include <algorithm>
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
    qint64 last = 0;
    const qint64 lengthFrames = std::llround(info.lengthMs * kSampleRate / 1000.0);
    for (qsizetype i = 0; i < song.events.size(); ++i) {
        const MidiEvent &event = song.events[i];
        const qint64 frame = song.frameOf(i);
        if (frame < last || frame > lengthFrames || event.status < 0x80
            || (event.status == 0xF0
                && (event.sysexIndex() >= quint32(song.sysexMessages.size())
                    || song.sysexSize(event) == 0
                    || qint64(song.sysexMessages[event.sysexIndex()].offset)
                               + song.sysexSize(event) > song.sysex.size())))
            std::abort();
        last = frame;
    }
    // A start from a checkpoint for every few events: earlier events, in order, no notes.
    const SongCheckpoints checkpoints(song, 5);
    for (qsizetype target = 0; target <= song.events.size(); target += 3) {
        const SongCheckpoints::Start start = checkpoints.startBefore(target);
        if (start.from > target || !std::is_sorted(start.state.cbegin(), start.state.cend()))
            std::abort();
        for (qsizetype i : start.state) {
            const int type = song.events[i].status & 0xF0;
            if (i >= start.from || type == 0x80 || type == 0x90)
                std::abort();
        }
        for (const SongCheckpoints::Held &note : start.held)
            if (note.channel > 15 || note.key > 127 || note.velocity == 0 || note.velocity > 127)
                std::abort();
        if (qsizetype(SongCheckpoints::superseded(song, start.from, target).size())
            != target - start.from)
            std::abort();
    }
    // The words and texts: in song order, within the song (a track's name may come later: it
    // does not lengthen the track), and lines that begin in order and sing something.
    double lastMs = 0;
    for (const MidiText &text : song.texts) {
        if (text.ms < lastMs || text.bytes.isEmpty() || text.track < 0 || text.track >= info.trackCount
            || (text.type != MidiText::TrackName && text.ms > info.lengthMs + 1e-6))
            std::abort();
        lastMs = text.ms;
    }
    const Lyrics lyrics = LyricsOfSong(song);
    lastMs = 0;
    for (const LyricLine &line : lyrics.lines) {
        if (line.syllables.isEmpty() || line.ms() < lastMs || line.text().isEmpty())
            std::abort();
        lastMs = line.ms();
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
