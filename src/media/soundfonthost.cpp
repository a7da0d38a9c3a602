#include "media/soundfonthost.h"

#include "media/fluidlog.h"
#include "media/samplerate.h"
#include "media/soundfontsubset.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <algorithm>
#include <utility>
#include <vector>

namespace {
QString g_overridePath;
constexpr int kDrumBank = 128;
// The first song's presets are read on this many threads at once.
constexpr int kSampleReaders = 3;
} // namespace

SoundFontHost::SoundFontHost(const QString &path, QObject *parent) : QObject(parent), m_path(path)
{
    sem_init(&m_wake, 0, 0);
}

SoundFontHost::~SoundFontHost()
{
    joinLoader();
    // Prepared, never loaded.
    if (m_preparing.joinable())
        m_preparing.join();
    if (m_preparedLoader)
        delete_fluid_synth(m_preparedLoader);
    for (fluid_settings_t *settings : {m_preparedSettings, m_preparedLoaderSettings})
        if (settings)
            delete_fluid_settings(settings);
    if (m_sparing.joinable())
        m_sparing.join();
    if (m_spare)
        delete_fluid_synth(m_spare);
    if (m_spareSettings)
        delete_fluid_settings(m_spareSettings); // every synthesizer made of them is gone
    if (m_loader)
        delete_fluid_synth(m_loader); // and with it the SoundFont
    for (SampleReaders::Font &font : m_firstFonts)
        SampleReaders::deleteFont(font);
    if (m_settings)
        delete_fluid_settings(m_settings);
    if (m_loaderSettings)
        delete_fluid_settings(m_loaderSettings);
    sem_destroy(&m_wake);
}

void SoundFontHost::joinLoader()
{
    if (!m_thread.joinable())
        return;
    m_quit.store(true);
    sem_post(&m_wake);
    m_thread.join();
}

void SoundFontHost::setOverridePath(const QString &path) { g_overridePath = path; }

QString SoundFontHost::systemSoundFont()
{
    static const char *const places[] = {
        "/usr/share/sounds/sf2/default-GM.sf2",   "/usr/share/sounds/sf2/FluidR3_GM.sf2",
        "/usr/share/soundfonts/default.sf2",      "/usr/share/soundfonts/FluidR3_GM.sf2",
        "/usr/share/sounds/sf3/default-GM.sf3",   "/usr/share/sounds/sf3/FluidR3Mono_GM.sf3",
        "/usr/share/soundfonts/default.sf3",      "/usr/share/soundfonts/FluidR3_GM.sf3",
        "/usr/local/share/soundfonts/default.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2",
        "/usr/share/soundfonts/TimGM6mb.sf2",
    };
    for (const char *place : places) {
        const QFileInfo info(QString::fromLatin1(place));
        if (info.isFile() && info.isReadable())
            return info.absoluteFilePath();
    }
    return {};
}

QString SoundFontHost::defaultSoundFont()
{
    if (g_overridePath.isEmpty())
        return systemSoundFont();
    return QFileInfo(g_overridePath).isFile() ? g_overridePath : QString();
}

void SoundFontHost::startLoading(const QVector<MidiProgram> &first)
{
    // Whoever starts first loads: the start's thread or the window's.
    State idle = Idle;
    if (!m_state.compare_exchange_strong(idle, Loading))
        return;
    quietFluidSynth();
    if (m_path.isEmpty())
        m_path = defaultSoundFont();
    m_firstPrograms = first;
    m_thread = std::thread([this] {
        loadSoundFont();
        QMetaObject::invokeMethod(this, [this] { emit finished(); }, Qt::QueuedConnection);
        work();
    });
}

bool SoundFontHost::waitUntilLoaded()
{
    std::unique_lock<std::mutex> lock(m_loadLock);
    m_loadDone.wait(lock, [this] { return m_state.load() != Loading; });
    return m_state.load() == Ready;
}

void SoundFontHost::pinNow(const QVector<MidiProgram> &programs)
{
    if (state() != Ready)
        return;
    for (const MidiProgram &program : programs) {
        const int key = resolve(program.bank, program.program);
        if (key < 0 || loaded(key))
            continue;
        std::lock_guard<std::mutex> lock(m_selection);
        pin(key);
    }
}

void SoundFontHost::load(bool wait)
{
    quietFluidSynth();
    if (wait)
        m_waits = true;
    State idle = Idle;
    if (m_state.compare_exchange_strong(idle, Loading)) {
        if (m_path.isEmpty())
            m_path = defaultSoundFont();
        if (wait) {
            loadSoundFont();
            m_thread = std::thread([this] { work(); });
            emit finished();
            return;
        }
        m_thread = std::thread([this] {
            loadSoundFont();
            QMetaObject::invokeMethod(this, [this] { emit finished(); }, Qt::QueuedConnection);
            work();
        });
        return;
    }
    if (wait && m_state.load() == Loading) {
        // finished() still arrives, queued.
        std::unique_lock<std::mutex> lock(m_loadLock);
        m_loadDone.wait(lock, [this] { return m_state.load() != Loading; });
    }
}

namespace {
fluid_settings_t *newSettings(bool loader)
{
    fluid_settings_t *settings = new_fluid_settings();
    if (!settings)
        return nullptr;
    fluid_settings_setnum(settings, "synth.sample-rate", kSampleRate);
    fluid_settings_setint(settings, "synth.cpu-cores", 1);
    // Only what the songs play is read from the file, and the rest of its megabytes never.
    fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
    if (loader) {
        // A synthesizer's voices and effects are made with it (half of what a first one
        // costs); the loader never plays.
        fluid_settings_setint(settings, "synth.polyphony", 1);
        fluid_settings_setint(settings, "synth.reverb.active", 0);
        fluid_settings_setint(settings, "synth.chorus.active", 0);
        // Locking every sample in memory costs a tenth of reading it, and what it guards
        // against (samples paged out) an ordinary user's small lock limit allows for a few
        // megabytes only: the rest went unlocked anyway.
        fluid_settings_setint(settings, "synth.lock-memory", 0);
    }
    return settings;
}
} // namespace

void SoundFontHost::prepare()
{
    if (m_preparing.joinable() || state() != Idle)
        return;
    quietFluidSynth();
    m_preparing = std::thread([this] {
        m_preparedSettings = newSettings(false);
        m_preparedLoaderSettings = newSettings(true);
        if (m_preparedLoaderSettings)
            m_preparedLoader = new_fluid_synth(m_preparedLoaderSettings);
    });
    // The first song's synthesizer, whose voices and effects take milliseconds to make, which
    // the song would otherwise wait for once its samples are in. Made on a thread of its own
    // and now: neither the load waits for it, nor does it run beside the reading of samples
    // (it maps memory as it goes, which holds up the readers' faults).
    m_sparing = std::thread([this] {
        m_spareSettings = newSettings(false);
        if (m_spareSettings)
            m_spare = new_fluid_synth(m_spareSettings);
    });
}

void SoundFontHost::loadSoundFont()
{
    if (m_preparing.joinable())
        m_preparing.join();
    fluid_settings_t *settings =
        m_preparedSettings ? std::exchange(m_preparedSettings, nullptr) : newSettings(false);
    fluid_settings_t *loaderSettings = m_preparedLoaderSettings
                                           ? std::exchange(m_preparedLoaderSettings, nullptr)
                                           : newSettings(true);
    fluid_synth_t *loader = std::exchange(m_preparedLoader, nullptr);
    if (!loader && loaderSettings)
        loader = new_fluid_synth(loaderSettings);
    fluid_sfont_t *sfont = nullptr;
    // Only a regular file: a FIFO or a device would hold the loader, and the player's end
    // with it, for ever.
    if (settings && loader && !m_path.isEmpty() && QFileInfo(m_path).isFile()) {
        m_firstOnly = !m_firstPrograms.isEmpty() && readFirstPresets();
        // Without them, the whole index, and the samples of the two presets every fresh
        // synthesizer chooses as the file is read.
        const int id =
            m_firstOnly ? FLUID_FAILED : fluid_synth_sfload(loader, QFile::encodeName(m_path).constData(), 1);
        sfont = id == FLUID_FAILED ? nullptr : fluid_synth_get_sfont_by_id(loader, id);
    }
    // Readers started for a first song that did not come stop, and give back what they readied.
    m_readers.reset();
    State result = Failed;
    if (sfont || m_firstOnly) {
        m_settings = settings;
        m_loaderSettings = loaderSettings;
        m_loader = loader;
        m_sfont = sfont;
        if (sfont) {
            fluid_sfont_iteration_start(sfont);
            while (fluid_preset_t *preset = fluid_sfont_iteration_next(sfont)) {
                const int bank = fluid_preset_get_banknum(preset);
                const int program = fluid_preset_get_num(preset);
                if (bank >= 0 && bank <= kDrumBank && program >= 0 && program < 128)
                    m_exists[bank * 128 + program].store(true);
            }
        }
        // What every fresh synthesizer chooses before a song says otherwise.
        std::lock_guard<std::mutex> lock(m_selection);
        pin(resolve(0, 0));
        pin(resolve(kDrumBank, 0));
        result = Ready;
    } else {
        if (loader)
            delete_fluid_synth(loader);
        if (settings)
            delete_fluid_settings(settings);
        if (loaderSettings)
            delete_fluid_settings(loaderSettings);
    }
    {
        std::lock_guard<std::mutex> lock(m_loadLock);
        m_state.store(result, std::memory_order_release);
    }
    m_loadDone.notify_all();
}

void SoundFontHost::prepareFirstSamples()
{
    if (!m_readers)
        m_readers = std::make_unique<SampleReaders>(kSampleReaders, [] { return newSettings(true); });
}

bool SoundFontHost::readFirstPresets()
{
    prepareFirstSamples();
    std::shared_ptr<SoundFontSubset> subset =
        MakeSoundFontSubset(m_path, [this](const QVector<int> &keys) {
            // The fallbacks are the whole SoundFont's, as FluidSynth would choose in it.
            for (int key : keys)
                m_exists[key].store(true);
            QVector<int> chosen{resolve(0, 0), resolve(kDrumBank, 0)};
            for (const MidiProgram &program : std::as_const(m_firstPrograms))
                chosen << resolve(program.bank, program.program);
            return chosen;
        });
    if (!subset)
        return false;
    // Reading a preset's samples is copying them out of the file into fresh memory and
    // scanning each loop, one sample after another: a General MIDI drum kit alone takes tens
    // of milliseconds. The readers read shares of the presets at the same time.
    const std::vector<QVector<int>> shares = DivideIntoShares(*subset, m_readers->count());
    m_readers->give(subset, shares, m_quit);
    std::vector<SampleReaders::Font> fonts = m_readers->takeFonts();
    const bool read = !fonts.empty() && std::all_of(fonts.begin(), fonts.end(), [](const SampleReaders::Font &font) {
        return font.sfont != nullptr;
    });
    if (!read) {
        // A share could not be read (the file changed, say): the whole SoundFont, as without
        // the first presets.
        for (SampleReaders::Font &font : fonts)
            SampleReaders::deleteFont(font);
        return false;
    }
    m_firstFonts = std::move(fonts);
    m_firstOnly = true;
    std::lock_guard<std::mutex> lock(m_selection);
    // In, as the loader counts them (or read now, when a reader was stopped early: unless the
    // host is going).
    for (const SampleReaders::Font &font : m_firstFonts) {
        for (int key : font.keys) {
            m_inFirst[key] = true;
            if (!m_quit.load())
                pin(key);
        }
    }
    return true;
}

void SoundFontHost::loadWholeIndex()
{
    // The loader thread, once a song has left the first presets. Without choosing a preset:
    // nothing of its samples is read until a song needs it.
    const int id = fluid_synth_sfload(m_loader, QFile::encodeName(m_path).constData(), 0);
    fluid_sfont_t *sfont = id == FLUID_FAILED ? nullptr : fluid_synth_get_sfont_by_id(m_loader, id);
    std::lock_guard<std::mutex> lock(m_selection);
    m_wholeSfont = sfont;
    m_wholeFailed = !sfont;
}

void SoundFontHost::leaveFirstPresets()
{
    // No synthesizer plays the first presets any more (their song was closed before this one
    // asked): their samples go, and every preset is read anew from the whole SoundFont, whose
    // index the loader thread reads first.
    m_useWhole.store(true);
    for (SampleReaders::Font &font : m_firstFonts) {
        if (font.sfont)
            fluid_synth_sfunload(font.owner, fluid_sfont_get_id(font.sfont), 1);
        font.sfont = nullptr;
    }
    for (int key = 0; key < kKeys; ++key) {
        m_loaded[key].store(false);
        m_wanted[key].store(false);
    }
    // What every fresh synthesizer chooses, before any song.
    for (int key : {resolve(0, 0), resolve(kDrumBank, 0)})
        if (key >= 0)
            m_wanted[key].store(true);
}

std::vector<fluid_sfont_t *> SoundFontHost::playingSfonts() const
{
    if (m_useWhole.load())
        return {m_wholeSfont};
    if (!m_firstOnly)
        return {m_sfont};
    std::vector<fluid_sfont_t *> sfonts;
    for (const SampleReaders::Font &font : m_firstFonts)
        sfonts.push_back(font.sfont);
    return sfonts;
}

int SoundFontHost::resolve(int bank, int program) const
{
    // As fluid_synth_program_change() falls back: drums to the first kit, other banks to the
    // program in bank 0, then to its first program.
    const auto exists = [this](int b, int p) {
        return b >= 0 && b <= kDrumBank && p >= 0 && p < 128 && m_exists[b * 128 + p].load();
    };
    if (exists(bank, program))
        return bank * 128 + program;
    if (bank == kDrumBank)
        return exists(kDrumBank, 0) ? kDrumBank * 128 : -1;
    if (exists(0, program))
        return program;
    return exists(0, 0) ? 0 : -1;
}

bool SoundFontHost::pin(int key)
{
    if (key < 0 || m_loaded[key].load())
        return true;
    fluid_synth_t *through = m_loader;
    fluid_sfont_t *sfont = m_sfont;
    if (m_useWhole.load()) {
        if (!m_wholeSfont) {
            // Still to be read (asked for again then), or it could not be: then it plays
            // silent, as a preset that cannot be read does.
            if (m_wholeFailed)
                m_loaded[key].store(true, std::memory_order_release);
            return false;
        }
        sfont = m_wholeSfont;
    } else if (m_firstOnly) {
        const auto font = std::find_if(m_firstFonts.begin(), m_firstFonts.end(),
                                       [key](const SampleReaders::Font &f) { return f.keys.contains(key); });
        if (font == m_firstFonts.end())
            return false; // not among the first presets: it waits for the whole SoundFont
        through = font->owner;
        sfont = font->sfont;
    }
    // Its number as its owner finds it now: every synthesizer that adds a SoundFont gives it a
    // number of its own (a fresh one, 1), and the owner looks it up by that.
    const bool ok = sfont
                    && fluid_synth_pin_preset(through, fluid_sfont_get_id(sfont), key / 128, key % 128)
                           == FLUID_OK;
    // One that cannot be read plays silent; nothing is gained by asking for it again.
    m_loaded[key].store(true, std::memory_order_release);
    return ok;
}

bool SoundFontHost::presets(const QVector<MidiProgram> &programs)
{
    if (state() != Ready)
        return false;
    if (m_firstOnly && !m_useWhole.load()) {
        const bool beyond = std::any_of(programs.begin(), programs.end(), [this](const MidiProgram &p) {
            const int key = resolve(p.bank, p.program);
            return key >= 0 && !m_inFirst[key];
        });
        if (beyond) {
            std::lock_guard<std::mutex> lock(m_selection);
            leaveFirstPresets();
        }
    }
    bool all = true;
    for (const MidiProgram &program : programs) {
        const int key = resolve(program.bank, program.program);
        if (key < 0 || loaded(key))
            continue;
        if (m_waits) {
            std::lock_guard<std::mutex> lock(m_selection);
            pin(key);
        } else {
            all = false;
            m_wanted[key].store(true);
        }
    }
    if (!all)
        wake();
    return all;
}

void SoundFontHost::want(int key)
{
    if (key < 0 || m_wanted[key].exchange(true))
        return;
    wake();
}

void SoundFontHost::wake()
{
    // A semaphore: posting it never blocks, and a post before the loader waits is not lost.
    sem_post(&m_wake);
}

void SoundFontHost::work()
{
    for (;;) {
        while (sem_wait(&m_wake) != 0) {
        }
        if (m_quit.load())
            return;
        if (state() != Ready)
            continue;
        if (m_useWhole.load() && !m_wholeSfont && !m_wholeFailed)
            loadWholeIndex();
        bool loadedSome = false;
        for (int key = 0; key < kKeys && !m_quit.load(); ++key) {
            if (!m_wanted[key].load() || m_loaded[key].load())
                continue;
            // One preset at a time: a new synthesizer waits for at most one.
            std::lock_guard<std::mutex> lock(m_selection);
            pin(key);
            loadedSome = true;
        }
        if (loadedSome)
            QMetaObject::invokeMethod(this, [this] { emit finished(); }, Qt::QueuedConnection);
    }
}

fluid_synth_t *SoundFontHost::newSynth()
{
    if (state() != Ready)
        return nullptr;
    std::lock_guard<std::mutex> lock(m_selection);
    if (m_sparing.joinable())
        m_sparing.join();
    const std::vector<fluid_sfont_t *> sfonts = playingSfonts();
    if (std::find(sfonts.begin(), sfonts.end(), nullptr) != sfonts.end())
        return nullptr;
    fluid_synth_t *synth = m_spare ? std::exchange(m_spare, nullptr) : new_fluid_synth(m_settings);
    if (!synth)
        return nullptr;
    for (fluid_sfont_t *sfont : sfonts) {
        if (fluid_synth_add_sfont(synth, sfont) == FLUID_FAILED) {
            removeSfonts(synth);
            delete_fluid_synth(synth);
            return nullptr;
        }
    }
    return synth;
}

void SoundFontHost::removeSfonts(fluid_synth_t *synth)
{
    // The SoundFonts belong to the loader and the readers: taken out first, or deleting the
    // synthesizer would delete them too.
    while (fluid_sfont_t *sfont = fluid_synth_get_sfont(synth, 0))
        fluid_synth_remove_sfont(synth, sfont);
}

void SoundFontHost::deleteSynth(fluid_synth_t *synth)
{
    if (!synth)
        return;
    std::lock_guard<std::mutex> lock(m_selection);
    removeSfonts(synth);
    delete_fluid_synth(synth);
}
