#pragma once

#include "media/device.h"
#include "media/gainstage.h"

#include <atomic>
#include <functional>
#include <memory>

// Frames of every fade (5 ms): out at a pause, a stop, a seek and a close, in at a resume and
// after a seek, so that no cut clicks.
constexpr int kFadeFrames = 220;
// The gain at frame `frame` (0 to kFadeFrames - 1) of a fade in; a fade out runs it backwards.
float fadeInGain(int frame);

// What plays now: the open device and whether it plays, shared by the GUI thread (commands) and
// an output (render). The GUI side reads the state and the position from atomics, never
// waiting on audio; every change of the device happens under the audio lock.
//
// A command that cuts the sound renders the device's last kFadeFrames frames itself, fading
// out, before it changes anything: the output plays them before what comes after the cut, so
// every change is made at the end of a fade and the GUI never waits for the output. An output
// that can replace what it has queued (setFadesAtOutput) fades there instead, at the frame
// being heard: the transport then renders no fade-out and no fade-in at a resume, and a pause
// leaves the device exactly where the output stopped taking frames.
class Transport
{
public:
    enum class State { Stopped, Playing, Paused };

    // Called on the rendering thread when a song played to its end, with the generation of the
    // device that ended. It must only post: the audio lock is no longer held.
    using EndHandler = std::function<void(quint64 generation)>;

    Transport();
    ~Transport();

    // GUI thread.
    void setEndHandler(EndHandler handler) { m_onEnd = std::move(handler); }
    // Replaces the device (nullptr closes it) and starts a new generation.
    void setDevice(std::unique_ptr<Device> device);
    Device *device() const { return m_device.get(); } // GUI thread; lock to call into it
    quint64 generation() const { return m_generation; }
    bool play();   // false when the device is not ready; a paused song goes on where it was
    void pause();  // the device keeps everything as it is, only no longer rendered
    void stop();   // back to 0
    void seek(qint64 ms);
    State state() const { return m_state.load(std::memory_order_acquire); }
    qint64 positionMs() const { return m_position.load(std::memory_order_acquire); }
    // The output stopped rendering for good: no longer playing, the place kept for the next
    // play(), no end reported.
    void halt();
    // Every frame asked for by an output so far, played or silent. Any thread.
    quint64 renderedFrames() const { return m_rendered.load(std::memory_order_relaxed); }
    // Re-reads the position after a change made to the device from outside (under the lock).
    void refreshPosition();
    // How many times what was sounding (playing or paused) was cut off: a seek, a stop, a new
    // device or a halt. An output that fades at the output (setFadesAtOutput) fades out what
    // it has queued when this changes. Any thread.
    quint64 cuts() const { return m_cuts.load(std::memory_order_acquire); }
    // The output's thread, as it opens (true) or lets go: it fades out what it has queued at
    // a cut and a pause, and fades in what it kept at a resume. Any thread.
    void setFadesAtOutput(bool atOutput) { m_fadesAtOutput.store(atOutput); }

    // What one render() gave: the device's frames (`playing`) or silence, and cuts() as it
    // stood while they were rendered, so that the frames come after every cut it counts.
    // `busy`: a command held the lock, the frames are a stand-in silence; an output with
    // time to spare renders them again a moment later.
    struct Rendered {
        bool playing = false;
        bool busy = false;
        quint64 cuts = 0;
    };
    // Rendering thread: `frames` stereo frames into left[i * step] and right[i * step]. With
    // `mayWait` false (a real output's thread) a lock still busy after 2 ms gives a block of
    // silence instead, and the sound after it fades in.
    // Everything rendered goes through the gain stage (volume, loudness, limiter) last.
    Rendered render(float *left, float *right, int step, int frames, bool mayWait);
    // The gains are set on the GUI thread; see gainstage.h.
    GainStage &gainStage() { return m_gain; }

private:
    Rendered renderSound(float *left, float *right, int step, int frames, bool mayWait);
    void countCut(); // under the audio lock, before the state changes
    // Under the audio lock, before a cut: the sound heard so far fades out in the tail.
    void fadeOut();
    void seekDevice(qint64 ms); // GUI thread, without the lock: prepares, then seeks under it

    std::unique_ptr<Device> m_device;
    std::atomic<State> m_state{State::Stopped};
    std::atomic<qint64> m_position{0};
    quint64 m_generation = 0;
    std::atomic<quint64> m_renderGeneration{0};
    std::atomic<quint64> m_rendered{0};
    std::atomic<quint64> m_cuts{0}; // changed under the audio lock
    EndHandler m_onEnd;
    GainStage m_gain; // the rendering thread's, but for its commands

    // Under the audio lock.
    float m_tailLeft[kFadeFrames] = {};
    float m_tailRight[kFadeFrames] = {};
    int m_tailFrames = 0; // the fade-out to play before anything else
    int m_tailPlayed = 0;
    int m_fadeIn = kFadeFrames; // frames of the fade in played; kFadeFrames: none under way
    bool m_heard = false;       // the device sounded since the last cut
    // An output's thread gave up waiting for the lock and played silence while playing.
    std::atomic<bool> m_dropped{false};
    std::atomic<bool> m_fadesAtOutput{false};
};
