#pragma once

#include <QVector>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <fluidsynth.h>

struct SoundFontSubset;

// The threads that read the first song's presets, several at once: each loads the index of its
// share of them as a SoundFont of its own (a subset of the file) and reads their samples. The
// song's synthesizers then play all those SoundFonts side by side, so nothing is read twice.
//
// What reading a sample costs is mostly the memory it goes to: every fresh page the copy
// touches is a fault, a few microseconds each, and slower still while the window's thread maps
// its libraries and fonts beside it. So each reader starts as soon as the start knows it will
// play a song, and makes memory ready in its own arena of the allocator while the song and the
// SoundFont's index are read; the samples then land in pages that are there already. A reader
// stops readying as soon as its share is known; what it readied beyond its share goes back to
// the system once the samples are in.
class SampleReaders
{
public:
    // A share read: the SoundFont that holds its presets, loaded by a synthesizer that never
    // plays and keeps it; whoever takes it deletes it with deleteFont().
    struct Font {
        fluid_settings_t *settings = nullptr;
        fluid_synth_t *owner = nullptr;
        fluid_sfont_t *sfont = nullptr; // null: the share could not be read
        QVector<int> keys;              // bank * 128 + program of its presets
    };

    // Starts `count` readers at once, each with FluidSynth settings `makeSettings` gives it
    // (made on its thread). Any thread.
    SampleReaders(int count, std::function<fluid_settings_t *()> makeSettings);
    // Waits for the readers to stop (one given nothing stops at once), and deletes what was not
    // taken.
    ~SampleReaders();

    int count() const { return int(m_readers.size()); }

    // Gives share i (keys, bank * 128 + program) of the presets of `subset` to reader i.
    // `quit` ends the reading early; it outlives the reading.
    void give(std::shared_ptr<const SoundFontSubset> subset,
              const std::vector<QVector<int>> &shares, const std::atomic<bool> &quit);
    // Deletes a font's synthesizer (and with it its SoundFont, unless unloaded before), then
    // its settings.
    static void deleteFont(Font &font);
    // Waits until every share given is read, and hands over the SoundFonts of those that had
    // presets to read.
    std::vector<Font> takeFonts();

private:
    struct Reader {
        std::thread thread;
        Font font;
        bool given = false; // its share has come (or none will)
        bool done = false;
    };

    void run(Reader &reader);

    std::function<fluid_settings_t *()> m_makeSettings;
    std::vector<Reader> m_readers;
    std::shared_ptr<const SoundFontSubset> m_subset;
    const std::atomic<bool> *m_quit = nullptr;
    std::mutex m_lock;
    std::condition_variable m_changed;
};
