#include "media/samplereaders.h"

#include "media/soundfontsubset.h"

#include <malloc.h>
#include <unistd.h>
#include <algorithm>
#include <cstdlib>

namespace {

// Readied a megabyte at a time, at most what a share of a General MIDI song reads (a drum kit
// of FluidR3 is eleven megabytes); by the time the shares are known a reader has readied a few.
constexpr qint64 kSliceBytes = qint64(1) << 20;
constexpr qint64 kReadyCap = 12 * kSliceBytes;

// The allocator's rules while samples are read. A reader takes its memory as one block, which
// its arena maps in one go (an arena that grows as samples come has the kernel hold up every
// thread's faults while it does), and which stays in the arena when it is let go, for the
// samples to take; so does a sample (hundreds of kilobytes, a few megabytes at most), rather
// than come from a mapping of its own, which would be fresh pages again.
constexpr int kMapWhileReading = 32 << 20;
constexpr int kKeepWhileReading = 256 << 20;
// Afterwards, as the allocator comes to on its own for blocks of a few megabytes.
constexpr int kMapAfterwards = 4 << 20;
constexpr int kKeepAfterwards = 2 * kMapAfterwards;

void keepFreedMemory(bool reading)
{
    mallopt(M_MMAP_THRESHOLD, reading ? kMapWhileReading : kMapAfterwards);
    mallopt(M_TRIM_THRESHOLD, reading ? kKeepWhileReading : kKeepAfterwards);
}

// Touched a page at a time: each fault holds only that part of the address space, where asking
// the kernel to fill the whole block at once would hold up the other threads' mappings (the
// window's libraries, a thread's stack) for as long.
void populate(void *block, qint64 bytes)
{
    static const qint64 page = sysconf(_SC_PAGESIZE);
    volatile char *bytesOf = static_cast<volatile char *>(block);
    for (qint64 i = 0; i < bytes; i += page)
        bytesOf[i] = 0;
}

} // namespace

void SampleReaders::deleteFont(Font &font)
{
    if (font.owner)
        delete_fluid_synth(font.owner);
    if (font.settings)
        delete_fluid_settings(font.settings);
    font = Font();
}

SampleReaders::SampleReaders(int count, std::function<fluid_settings_t *()> makeSettings)
    : m_makeSettings(std::move(makeSettings)), m_readers(size_t(std::max(count, 0)))
{
    keepFreedMemory(true);
    for (Reader &reader : m_readers)
        reader.thread = std::thread([this, &reader] { run(reader); });
}

SampleReaders::~SampleReaders()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        for (Reader &reader : m_readers)
            reader.given = true;
    }
    m_changed.notify_all();
    for (Reader &reader : m_readers) {
        if (reader.thread.joinable())
            reader.thread.join();
        deleteFont(reader.font);
    }
    // What was readied and not taken by a sample goes back.
    keepFreedMemory(false);
    if (!m_readers.empty())
        malloc_trim(0);
}

void SampleReaders::run(Reader &reader)
{
    fluid_settings_t *settings = m_makeSettings ? m_makeSettings() : nullptr;
    fluid_synth_t *owner = settings ? new_fluid_synth(settings) : nullptr;
    // Memory readied until the share is known; what the share reads beyond it is faulted in
    // as it is read.
    char *block = owner ? static_cast<char *>(std::malloc(size_t(kReadyCap))) : nullptr;
    for (qint64 readied = 0; block && readied < kReadyCap; readied += kSliceBytes) {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (reader.given)
                break;
        }
        populate(block + readied, kSliceBytes);
    }
    QVector<int> share;
    std::shared_ptr<const SoundFontSubset> of;
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait(lock, [&] { return reader.given; });
        share = reader.font.keys;
        of = m_subset;
    }
    // Back into the arena, where the samples find it.
    std::free(block);
    fluid_sfont_t *sfont = nullptr;
    if (owner && of && !share.isEmpty()) {
        std::shared_ptr<SoundFontSubset> subset = MakeSoundFontSubset(*of, share);
        QByteArray name;
        fluid_sfloader_t *loader = subset ? NewSubsetLoader(settings, subset, &name) : nullptr;
        if (loader) {
            fluid_synth_add_sfloader(owner, loader);
            // No preset chosen on its channels: it reads only its share.
            const int id = fluid_synth_sfload(owner, name.constData(), 0);
            sfont = id == FLUID_FAILED ? nullptr : fluid_synth_get_sfont_by_id(owner, id);
        }
        // A preset whose samples cannot be read plays silent, as FluidSynth has it.
        for (int key : std::as_const(share))
            if (sfont && !(m_quit && m_quit->load()))
                fluid_synth_pin_preset(owner, fluid_sfont_get_id(sfont), key / 128, key % 128);
    }
    {
        std::lock_guard<std::mutex> lock(m_lock);
        reader.font.settings = settings;
        reader.font.owner = owner;
        reader.font.sfont = sfont;
        reader.done = true;
    }
    m_changed.notify_all();
}

void SampleReaders::give(std::shared_ptr<const SoundFontSubset> subset,
                         const std::vector<QVector<int>> &shares, const std::atomic<bool> &quit)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_subset = std::move(subset);
        m_quit = &quit;
        for (size_t i = 0; i < m_readers.size(); ++i) {
            m_readers[i].font.keys = i < shares.size() ? shares[i] : QVector<int>();
            m_readers[i].given = true;
        }
    }
    m_changed.notify_all();
}

std::vector<SampleReaders::Font> SampleReaders::takeFonts()
{
    std::unique_lock<std::mutex> lock(m_lock);
    m_changed.wait(lock, [this] {
        return std::all_of(m_readers.begin(), m_readers.end(),
                           [](const Reader &r) { return r.done || !r.given; });
    });
    std::vector<Font> fonts;
    for (Reader &reader : m_readers) {
        if (!reader.given || reader.font.keys.isEmpty())
            continue;
        fonts.push_back(reader.font);
        reader.font = Font();
    }
    return fonts;
}
