// Feeds arbitrary bytes to the MIDI file reader, to the sequencer's reading of every event, to
// the seek checkpoints and to the reading of the words: none may crash, hang or read out of
// bounds, and what they report must agree, with each other, with a second reading of the same
// bytes, and with a reading of the same file cut shorter.
#include "media/checkpoints.h"
#include "media/lyrics.h"
#include "media/midifile.h"
#include "media/samplerate.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

bool sameEvent(const MidiSong &a, qsizetype i, const MidiSong &b, qsizetype j)
{
    const MidiEvent &x = a.events[i];
    const MidiEvent &y = b.events[j];
    if (a.frameOf(i) != b.frameOf(j) || x.status != y.status)
        return false;
    if (x.status == 0xF0)
        return QByteArray::fromRawData(a.sysexData(x), a.sysexSize(x))
               == QByteArray::fromRawData(b.sysexData(y), b.sysexSize(y));
    return x.data1 == y.data1 && x.data2 == y.data2;
}

bool sameText(const MidiText &a, const MidiText &b)
{
    return a.ms == b.ms && a.type == b.type && a.track == b.track && a.bytes == b.bytes;
}

// `part`'s events and texts are the first of `whole`'s, as they are.
bool startsWith(const MidiSong &whole, const MidiSong &part)
{
    if (part.events.size() > whole.events.size() || part.texts.size() > whole.texts.size())
        return false;
    for (qsizetype i = 0; i < part.events.size(); ++i)
        if (!sameEvent(whole, i, part, i))
            return false;
    for (qsizetype i = 0; i < part.texts.size(); ++i)
        if (!sameText(whole.texts[i], part.texts[i]))
            return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // fromRawData: no copy, so a read past the end is caught by the address sanitizer.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data),
                                                     qsizetype(size));
    const MidiFileInfo info = ReadMidiFileInfo(bytes);
    const MidiSong song = ReadMidiSong(bytes);
    if (song.info.valid != info.valid || song.info.lengthMs != info.lengthMs)
        std::abort();
    if (!info.valid) {
        if (info.error.isEmpty() || info.lengthMs != 0 || !song.events.isEmpty()
            || !song.texts.isEmpty())
            std::abort();
        return 0;
    }
    // Every event in play order, within the song, its message inside the song's bytes and, as
    // it was, inside the file's.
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
        if (event.status == 0xF0
            && !bytes.contains(QByteArrayView(song.sysexData(event), song.sysexSize(event))))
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

    // The same bytes in a buffer of their own read the same: nothing depends on what lies
    // around them.
    const QByteArray copy(bytes.constData(), bytes.size());
    const MidiSong again = ReadMidiSong(copy);
    if (!again.info.valid || again.info.lengthMs != info.lengthMs
        || again.info.trackCount != info.trackCount || again.events.size() != song.events.size()
        || again.texts.size() != song.texts.size() || !startsWith(song, again))
        std::abort();

    // A song of one track cut shorter plays what is left of it: the first of its events and
    // texts at the same times, and no longer than the whole. The bytes after the cut are still
    // there in memory, so a reader that ran past its end would find them.
    if (info.trackCount == 1) {
        const qsizetype size = bytes.size();
        const qsizetype cuts[] = {size - 1, size - 2, size - 3, size - 7, size / 2, size / 3};
        for (qsizetype cut : cuts) {
            if (cut <= 0 || cut >= size)
                continue;
            const MidiSong part = ReadMidiSong(QByteArray::fromRawData(bytes.constData(), cut));
            if (!part.info.valid)
                continue;
            if (part.info.lengthMs > info.lengthMs || part.info.trackCount != 1
                || !startsWith(song, part))
                std::abort();
        }
    }
    return 0;
}
