#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <thread>

#include <fluidsynth.h>

// What plays on the synthesizer: told when another song takes it away.
class SynthUser
{
public:
    // Under the audio lock: another song took the synthesizer; this one can no longer play.
    virtual void lose() = 0;

protected:
    ~SynthUser() = default;
};

// The player's synthesizer with the General MIDI SoundFont loaded into it. The SoundFont is
// loaded once, on the player's first MIDI open, and kept as long as the player lives; loading
// the big one takes about half a second, so it happens on a thread of its own and finished()
// tells the GUI thread. Songs share the synthesizer one at a time: the one that holds it is
// its owner.
class SoundFontHost : public QObject
{
    Q_OBJECT
public:
    enum State { Idle, Loading, Ready, Failed };

    explicit SoundFontHost(QObject *parent = nullptr);
    // Joins the loader and deletes the synthesizer: no output may render on it any more.
    ~SoundFontHost() override;

    // GUI thread. Starts loading unless it has started already. With `wait`, returns once it
    // is done.
    void load(bool wait);
    // GUI thread: returns once a load that was started has ended (finished() still comes,
    // queued). The owner calls it before it lets go of anything the loader may reach.
    void joinLoader();
    State state() const { return m_state.load(std::memory_order_acquire); }
    fluid_synth_t *synth() const { return state() == Ready ? m_synth : nullptr; }
    QString loadedPath() const { return m_path; }

    // The SoundFont every host loads; empty: the system's default General MIDI SoundFont.
    // Process-wide (a test seam); takes effect at a host's first load.
    static void setOverridePath(const QString &path);
    // The first of the usual places that holds a SoundFont; empty when none does.
    static QString systemSoundFont();

    // Under the audio lock: the song that plays on the synthesizer now. Claiming it takes it
    // from the previous owner, which is told through SynthUser::lose().
    void claim(SynthUser *user);
    void release(SynthUser *user);

signals:
    void finished(); // loading ended, Ready or Failed; GUI thread

private:
    void loadNow(); // any thread

    std::atomic<State> m_state{Idle};
    std::thread m_loader;
    QString m_path;
    fluid_settings_t *m_settings = nullptr;
    fluid_synth_t *m_synth = nullptr;
    SynthUser *m_owner = nullptr;
};
