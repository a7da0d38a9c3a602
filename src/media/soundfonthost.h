#pragma once

#include "media/midifile.h"
#include "media/samplereaders.h"

#include <QObject>
#include <QString>
#include <QVector>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fluidsynth.h>
#include <semaphore.h>

// One SoundFont, loaded once and kept as long as the host lives, and the synthesizers that
// play it. The SoundFont is read with dynamic sample loading: at first only
// its instruments' descriptions, then the samples of each instrument a song asks for, before
// the song plays. Both happen on the host's loader thread, so neither the window nor the audio
// thread waits on the file; finished() tells the GUI thread when something it waits for is in.
//
// Every song gets a synthesizer of its own, fresh at each start, seek and stop: a new one has
// nothing left in its reverb and chorus, which no reset of FluidSynth 2.3 empties. They all
// share the one loaded SoundFont. A player keeps a host for each SoundFont it has loaded
// (SoundFontLibrary).
class SoundFontHost : public QObject
{
    Q_OBJECT
public:
    enum State { Idle, Loading, Ready, Failed };

    // `path` empty: the system's default General MIDI SoundFont (defaultSoundFont()).
    explicit SoundFontHost(const QString &path = QString(), QObject *parent = nullptr);
    // Stops the loader and deletes the SoundFont: every synthesizer must be deleted before.
    ~SoundFontHost() override;

    // GUI thread. Starts loading unless it has started already. With `wait`, returns once it
    // is done, and later presets() load at once on the calling thread too.
    void load(bool wait);
    // GUI thread: stops the loader thread (finished() may still come, queued). The owner calls
    // it before it lets go of anything the loader may reach.
    void joinLoader();
    State state() const { return m_state.load(std::memory_order_acquire); }
    QString loadedPath() const { return m_path; }

    // What stands for the system's General MIDI SoundFont; empty: the one systemSoundFont()
    // finds. Process-wide (a test seam; a path that names no file stands for a system without
    // one); takes effect at a host's first load.
    static void setOverridePath(const QString &path);
    // The first of the usual places that holds a SoundFont; empty when none does.
    static QString systemSoundFont();
    // The system's General MIDI SoundFont, as the override says; empty when there is none.
    static QString defaultSoundFont();

    // Any thread, before the load starts: the SoundFont to load, for a host made before its
    // file is known (the start's, before the first song is found).
    void setPath(const QString &path) { m_path = path; }
    // Any thread, before anything else uses the host: starts loading its SoundFont on the
    // loader thread, unless a load has started already. load() afterwards finds it under way.
    // With `first`, the programs of the song that plays first: FluidSynth then reads the index
    // of only their presets (and of the two every synthesizer chooses) before the host is
    // Ready, a millisecond instead of tens. That song's synthesizers play those presets; the
    // first song that needs any other preset has the whole index read (on the loader thread,
    // while it is Loading) and moves every synthesizer made afterwards to the whole SoundFont;
    // the first presets' samples are let go.
    void startLoading(const QVector<MidiProgram> &first = {});
    // Any thread, before the load starts: what the load needs first that does not depend on
    // the file (FluidSynth's settings, the synthesizer that reads the file, a few milliseconds)
    // and the first song's synthesizer are made on threads of their own now, while the file
    // and the first song are still being found. The load and newSynth() take them over.
    void prepare();
    // Any thread, before startLoading() with a first song: the threads that will read that
    // song's samples (SampleReaders) start now, and ready memory for them while the song and
    // the SoundFont's index are read. A load without a first song stops them.
    void prepareFirstSamples();
    // Any thread: waits until loading has ended; true when the SoundFont is Ready. False at
    // once when no load has started.
    bool waitUntilLoaded();
    // Any thread, once Ready: reads the samples of every program on the calling thread (under
    // the selection lock, one preset at a time), so that a song of them plays without waiting.
    void pinNow(const QVector<MidiProgram> &programs);

    // GUI thread, once Ready: a new synthesizer playing the SoundFont, or nullptr. Takes the
    // selection lock. Delete it with deleteSynth().
    fluid_synth_t *newSynth();
    void deleteSynth(fluid_synth_t *synth);

    // GUI thread, once Ready: true when the samples of every program are in; otherwise has
    // them loaded (at once when load() waited, else on the loader thread, and finished() comes
    // when they are in).
    bool presets(const QVector<MidiProgram> &programs);

    // Any thread, the audio thread too: the preset FluidSynth chooses for `program` on `bank`
    // (its fallbacks included) as bank * 128 + program, or -1 when there is none.
    int resolve(int bank, int program) const;
    bool loaded(int key) const { return key >= 0 && m_loaded[key].load(std::memory_order_acquire); }
    // Audio thread: asks for a preset no song announced. Never waits.
    void want(int key);

    // Held by whatever chooses presets on a synthesizer: choosing one counts the users of its
    // samples in the shared SoundFont, which the loader thread counts too. The audio thread
    // only ever tries it.
    std::mutex &selectionLock() { return m_selection; }

signals:
    // Loading ended (Ready or Failed), or presets asked for are in. GUI thread.
    void finished();

private:
    static constexpr int kKeys = 129 * 128; // banks 0 to 128, programs 0 to 127

    void loadSoundFont(); // any thread
    // The loader thread, before Ready: the first song's presets only, their index and their
    // samples, read in shares on a few threads at once (false: they could not be); the whole
    // index once a song needs more.
    bool readFirstPresets();
    void loadWholeIndex();
    // Under the selection lock: a song needs a preset the first ones lack, so the whole
    // SoundFont plays from now on.
    void leaveFirstPresets();
    std::vector<fluid_sfont_t *> playingSfonts() const; // under the selection lock
    static void removeSfonts(fluid_synth_t *synth);
    bool pin(int key);    // under the selection lock
    void work();          // the loader thread
    void wake();

    std::atomic<State> m_state{Idle};
    bool m_waits = false;
    QString m_path;
    fluid_settings_t *m_settings = nullptr; // the synthesizers that play
    // The loader's (and the first song's readers'): they never play, so they have one voice and no effects
    // to make, and the samples they read are not locked in memory.
    fluid_settings_t *m_loaderSettings = nullptr;
    // Holds the SoundFont and never plays: samples are loaded through it, so that no
    // synthesizer that plays ever waits for the lock FluidSynth takes meanwhile.
    fluid_synth_t *m_loader = nullptr;
    fluid_sfont_t *m_sfont = nullptr; // the whole SoundFont, unless the first presets came first
    // A fresh synthesizer made beforehand for the first song, with settings of its own.
    fluid_synth_t *m_spare = nullptr;
    fluid_settings_t *m_spareSettings = nullptr;
    std::thread m_sparing;
    std::mutex m_selection;
    // The first song's presets alone, while they play: in shares, each a SoundFont of its own
    // that its reader's synthesizer holds, and that every synthesizer plays side by side (no
    // two hold the same preset); the whole SoundFont, read once a song needs another preset,
    // and whether synthesizers get it.
    QVector<MidiProgram> m_firstPrograms;
    std::vector<SampleReaders::Font> m_firstFonts;
    bool m_inFirst[kKeys] = {};
    bool m_firstOnly = false;
    fluid_sfont_t *m_wholeSfont = nullptr;
    bool m_wholeFailed = false;
    std::atomic<bool> m_useWhole{false};
    std::atomic<bool> m_exists[kKeys] = {};
    std::atomic<bool> m_loaded[kKeys] = {};
    std::atomic<bool> m_wanted[kKeys] = {};

    std::thread m_thread;
    std::thread m_preparing;
    std::unique_ptr<SampleReaders> m_readers; // the first song's, until its samples are in
    fluid_settings_t *m_preparedSettings = nullptr;
    fluid_settings_t *m_preparedLoaderSettings = nullptr;
    fluid_synth_t *m_preparedLoader = nullptr;
    sem_t m_wake;
    std::atomic<bool> m_quit{false};
    std::mutex m_loadLock;
    std::condition_variable m_loadDone; // the state left Loading
};
