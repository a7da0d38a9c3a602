// The cost of a song's words where they are read (with the song, when it opens) and where the
// lyrics window looks them up (every 40 ms while a song plays): a karaoke song of `syllables`
// syllables, four a second in lines of eight, in Windows-1252 (so that the encoding is detected)
// and in UTF-8. Usage: bench_lyrics [syllables]   (default 2000, a long karaoke song)
#include "media/lyrics.h"
#include "media/midifile.h"
#include "support/midiwriter.h"

#include <QElapsedTimer>
#include <QVector>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

QByteArray karaoke(int syllables, bool utf8)
{
    MidiWriter w(1, 480);
    const int first = w.addTrack();
    w.meta(first, 0, 0x03, "Bench karaoke");
    const int words = w.addTrack();
    w.meta(words, 0, 0x03, "Words");
    w.meta(words, 0, 0x01, "@TBench karaoke");
    const QByteArray accented = utf8 ? QByteArray("\xC3\xA9t\xC3\xA9 ") : QByteArray("\xE9t\xE9 ");
    for (int i = 0; i < syllables; ++i) {
        const QByteArray text = (i % 8 == 0 ? "/" : "") + (i % 3 ? QByteArray("la ") : accented);
        w.meta(words, quint32(i) * 240, 0x01, text);
        w.note(words, quint32(i) * 240, 200, 0, 60 + i % 12);
    }
    return w.bytes();
}

// Median of `runs` timings of `work`, in microseconds.
template <typename Work>
double medianUs(int runs, Work work)
{
    QVector<double> us;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        us << timer.nsecsElapsed() / 1000.0;
    }
    std::sort(us.begin(), us.end());
    return us[us.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    const int syllables = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
    for (const bool utf8 : {false, true}) {
        const QByteArray bytes = karaoke(syllables, utf8);
        const MidiSong song = ReadMidiSong(bytes);
        Lyrics lyrics;
        const double readUs = medianUs(21, [&] { (void)ReadMidiSong(bytes); });
        const double wordsUs = medianUs(21, [&] { lyrics = LyricsOfSong(song); });
        // Every 40 ms of the song, as the window looks.
        const double songMs = syllables * 250.0;
        int looks = 0;
        const double lookUs = medianUs(5, [&] {
            looks = 0;
            for (double ms = 0; ms < songMs; ms += 40, ++looks)
                (void)LyricsAt(lyrics, ms);
        });
        std::printf("%s, %d syllables, %lld lines: read the song %.0f us, its words %.0f us "
                    "(%.2f us a syllable), one look-up %.2f us\n",
                    utf8 ? "UTF-8" : "Windows-1252", syllables, qlonglong(lyrics.lines.size()),
                    readUs, wordsUs, wordsUs / syllables, lookUs / std::max(1, looks));
    }
    return 0;
}
