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

// What plays now: the open device and whether it plays, between the control side (the thread
// that gives the commands: the GUI thread, or the early start's until the player takes over)
// and the render side (whichever output's thread renders; one at a time). Neither ever waits
// for the other.
//
// A command never touches what the render side uses. It is written into the transport's one
// mailbox: what the render side is to do next (a new device, a seek with its new synthesizer
// made here, the state to play in), which the render side takes at the start of a render, as
// a whole, with one atomic exchange. A command that finds the last one still in the mailbox
// takes it back and adds to it, so commands given while nothing renders (no output, a paused
// or resting stream) never pile up: a device or a seek replaced before it was taken is freed
// at once, here. What the render side lets go of (the old device, the synthesizer a seek
// replaced) comes back with the used mailbox's contents on a list this side frees at its
// next command, so the render side never frees or allocates anything big.
//
// Any thread reads the state and the place from one atomic word, as the last command set it
// (the command's own effect is seen at once, as the caller expects), or as the render side
// found it after it took that command (the place moving on, the song's end). A render that
// comes too late for a newer command publishes nothing over it.
//
// A command that cuts the sound (seek, stop, a new device, while playing or paused) counts a
// cut; the render side then renders the device's next kFadeFrames frames fading out before it
// does what the command says, and plays them first, so every change is made at the end of a
// fade. An output that can replace what it has queued (setFadesAtOutput) fades there instead,
// at the frame being heard: the transport then renders no fade-out and no fade-in at a
// resume, and a pause leaves the device exactly where the output stopped taking frames.
class Transport
{
public:
    enum class State { Stopped, Playing, Paused };

    // Called on the rendering thread when a song played to its end, with the generation of the
    // device that ended. It must only post.
    using EndHandler = std::function<void(quint64 generation)>;

    Transport();
    ~Transport(); // nothing renders any more

    // Control side.
    void setEndHandler(EndHandler handler) { m_onEnd = std::move(handler); }
    // Replaces the device (nullptr closes it) and starts a new generation.
    void setDevice(std::unique_ptr<Device> device);
    // The device the commands go to; the control side calls only its control side's members.
    Device *device() const { return m_device; }
    quint64 generation() const { return m_generation; }
    bool play();   // false when the device is not ready; a paused song goes on where it was
    void pause();  // the device keeps everything as it is, only no longer rendered
    void stop();   // back to 0
    void seek(qint64 ms);
    // The output stopped rendering for good: no longer playing, the place kept for the next
    // play(), no end reported.
    void halt();
    // The song played to its end, as the render side last said, and no command came since.
    bool ended() const;
    // Frees what the render side gave back (an old device, what a seek replaced); every
    // command does it first.
    void collect();

    // Any thread.
    State state() const { return stateOf(m_published.load(std::memory_order_acquire)); }
    qint64 positionMs() const { return positionOf(m_published.load(std::memory_order_acquire)); }
    // Every frame asked for by an output so far, played or silent.
    quint64 renderedFrames() const { return m_rendered.load(std::memory_order_relaxed); }
    // How many times what was sounding (playing or paused) was cut off: a seek, a stop, a new
    // device or a halt. An output that fades at the output (setFadesAtOutput) fades out what
    // it has queued when this changes. Counted once the command is in the mailbox, so a
    // render that comes after a change of it has taken the command.
    quint64 cuts() const { return m_cuts.load(std::memory_order_acquire); }
    // The output's thread, as it opens (true) or lets go: it fades out what it has queued at
    // a cut and a pause, and fades in what it kept at a resume.
    void setFadesAtOutput(bool atOutput) { m_fadesAtOutput.store(atOutput); }

    // What one render() gave: the device's frames (`playing`) or silence, and the cuts() of
    // the commands taken before them, so that the frames come after every cut it counts.
    struct Rendered {
        bool playing = false;
        quint64 cuts = 0;
    };
    // Render side: `frames` stereo frames into left[i * step] and right[i * step], after doing
    // what the commands in the mailbox say. `mayWait` (the manual output): the device may wait
    // for data of its own. Everything rendered goes through the gain stage (volume, loudness,
    // limiter) last.
    Rendered render(float *left, float *right, int step, int frames, bool mayWait);
    // The gains are set on the control side; see gainstage.h.
    GainStage &gainStage() { return m_gain; }

private:
    struct Mail;
    enum class FadeIn { Keep, Start, None };

    // Control side: the mailbox's contents, taken back to add a command to (or fresh), and
    // put back with the state and place the command leaves.
    Mail &open();
    void post(Mail &mail, State state, qint64 positionMs, bool ended = false);
    void cut(Mail &mail); // counts a cut when something sounds
    bool seekTo(Mail &mail, qint64 ms); // prepares the seek; false when it cannot be made
    static void release(Mail *mail);

    // Render side.
    Rendered renderSound(float *left, float *right, int step, int frames, bool mayWait);
    void take(Mail &mail);
    void fadeOut(); // before a cut: the sound heard so far fades out in the tail
    void publish(bool ended);

    // The published word: the state, the song's end, the serial of the last command it
    // reflects (low bits) and the place in ms.
    static constexpr int kSerialBits = 21;
    static constexpr quint64 kSerialMask = (quint64(1) << kSerialBits) - 1;
    static quint64 pack(quint64 serial, State state, bool ended, qint64 ms);
    static State stateOf(quint64 word) { return State((word >> kSerialBits) & 3); }
    static bool endedOf(quint64 word) { return (word >> (kSerialBits + 2)) & 1; }
    static qint64 positionOf(quint64 word) { return qint64(word >> (kSerialBits + 3)); }

    // Between the sides.
    std::atomic<Mail *> m_mailbox{nullptr};
    std::atomic<Mail *> m_returned{nullptr}; // a list through Mail::next
    std::atomic<quint64> m_published{0};
    // As m_published, the place a pause would leave now, after the fade-out it renders; the
    // render side's alone to write.
    std::atomic<quint64> m_pausePlace{0};
    std::atomic<quint64> m_rendered{0};
    std::atomic<quint64> m_cuts{0};
    std::atomic<bool> m_fadesAtOutput{false};
    EndHandler m_onEnd;
    GainStage m_gain;

    // Control side.
    Device *m_device = nullptr; // the device of the last command
    quint64 m_generation = 0;
    quint64 m_serial = 0;

    // Render side.
    std::unique_ptr<Device> m_playing;
    State m_state = State::Stopped;
    quint64 m_renderGeneration = 0;
    quint64 m_takenSerial = 0;
    quint64 m_takenCuts = 0;
    float m_tailLeft[kFadeFrames] = {};
    float m_tailRight[kFadeFrames] = {};
    int m_tailFrames = 0; // the fade-out to play before anything else
    int m_tailPlayed = 0;
    int m_fadeIn = kFadeFrames; // frames of the fade in played; kFadeFrames: none under way
    bool m_heard = false;       // the device sounded since the last cut
};
