#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <thread>

#include <fluidsynth.h>

class Sequencer;

// The one synthesizer of the run with the General MIDI SoundFont loaded into it. The SoundFont
// is loaded once, on the first sequencer "open", and kept; loading the big one takes about half
// a second, so it happens on a thread of its own and finished() tells the GUI thread. Songs
// share the synthesizer one at a time: the sequencer that holds it is its owner.
class SoundFontHost : public QObject
{
    Q_OBJECT
public:
    enum State { Idle, Loading, Ready, Failed };

    static SoundFontHost &instance(); // GUI thread

    // Starts loading unless it has started already. With `wait`, returns once it is done.
    void load(bool wait);
    State state() const { return m_state.load(std::memory_order_acquire); }
    fluid_synth_t *synth() const { return state() == Ready ? m_synth : nullptr; }
    QString loadedPath() const { return m_path; }

    // The SoundFont to load; empty: the system's default General MIDI SoundFont. Takes effect
    // only before the first load.
    static void setOverridePath(const QString &path);
    // The first of the usual places that holds a SoundFont; empty when none does.
    static QString systemSoundFont();

    // FluidSynth's own messages off: the program reports failures only through the state of
    // the media control. Any thread; once is enough.
    static void quietLibrary();

    // Under the audio lock: the sequencer that plays on the synthesizer now. Claiming it takes
    // it from the previous owner, which is told through Sequencer::lose().
    void claim(Sequencer *sequencer);
    void release(Sequencer *sequencer);

signals:
    void finished(); // loading ended, Ready or Failed; GUI thread

private:
    SoundFontHost() = default;
    ~SoundFontHost() override;
    void loadNow(); // any thread

    std::atomic<State> m_state{Idle};
    std::thread m_loader;
    QString m_path;
    fluid_settings_t *m_settings = nullptr;
    fluid_synth_t *m_synth = nullptr;
    Sequencer *m_owner = nullptr;
};
