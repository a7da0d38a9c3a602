#pragma once

#include "media/transport.h"

#include <QtGlobal>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class OutputFeed;

// Where the rendered frames go: a sound server or card. Each output lives on a thread of its
// own (see OutputThread), which calls open(), then run(), then close(), any of which may
// block for as long as the sound server does not answer; the window's thread only calls
// wake() and the two limits. An output may be dropped by the player while its thread is
// still blocked: that thread then finishes on its own, and the last one to let go of the
// output (the thread or the player) destroys it, so the destructor must not block.
class Output
{
public:
    virtual ~Output() = default;

    // The output's thread: makes sound ready to flow. False when it cannot be opened; it
    // gives up when `feed` asks it to quit.
    virtual bool open(OutputFeed &feed) = 0;
    // The output's thread, after open(): plays what `feed` renders until the feed asks it to
    // quit (then it returns) or the output dies (its sound server went away: it returns too).
    virtual void run(OutputFeed &feed) = 0;
    // The output's thread, last: lets go of the device. Called after a failed open() too.
    virtual void close() {}
    // Any thread, never blocks: the feed has news (a command, a cut, a request to quit) that
    // open() or run() should look at now rather than at the next turn of the device.
    virtual void wake() {}
    // After open(): whether it fades out what it has queued, from the frame being heard, at a
    // cut and a pause, and fades in what it kept at a resume (see Transport). An output that
    // cannot take back what it has queued lets the transport fade where it renders.
    virtual bool fadesWhatIsHeard() const { return false; }

    // How long frames may stop being rendered while a song plays before the output counts as
    // lost (a sound server that stopped answering), and how long open() may take before it
    // counts as failed; in ms.
    virtual int deadAfterMs() const { return 2000; }
    virtual int openTimeoutMs() const { return 3000; }
};

// What an output's thread sees of the player: the transport's frames and state while the
// player keeps the output, silence and "quit" once it has let go. Refcounted between the
// player and the output's thread, so that a thread left behind never reaches a freed player.
class OutputFeed
{
public:
    enum class Event { Opened, Failed, Ended };
    // Called on the output's thread under the feed's lock: it must only post.
    using Listener = std::function<void(Event)>;

    OutputFeed(Transport &transport, Listener listener);

    // The output's threads (the driver's own too). The transport's frames; once let go,
    // silence with `playing` false.
    Transport::Rendered render(float *left, float *right, int step, int frames);
    // The transport's state and cuts now; Stopped once let go.
    Transport::State state() const;
    quint64 cuts() const;
    bool quitRequested() const { return m_quit.load(std::memory_order_acquire); }
    // The output's thread, once open: see Output::fadesWhatIsHeard().
    void setFadesAtOutput(bool atOutput);

    // OutputThread only.
    void tell(Event event);
    void letGo(); // player side: waits at most for a render in progress, never for a device
    void requestQuit() { m_quit.store(true, std::memory_order_release); }

private:
    mutable std::mutex m_lock; // held for one render or one look at the transport
    Transport *m_transport;
    Listener m_listener;
    std::atomic<bool> m_quit{false};
};

// The player's handle on one output running on a thread of its own. The thread holds the
// output and its feed as long as it runs, so that dropping the handle never waits for it.
class OutputThread
{
public:
    // Starts a thread that opens `output` and plays `transport` through it; `listener` hears
    // (posted, see OutputFeed) whether it opened and when it ended by itself. The transport
    // must stay until abandon().
    static std::shared_ptr<OutputThread> start(std::shared_ptr<Output> output,
                                               Transport &transport,
                                               OutputFeed::Listener listener);
    ~OutputThread();

    // GUI thread, never blocks: the transport changed; the output acts on it now.
    void wake();
    // GUI thread: the output plays nothing more of the transport and its thread ends on its
    // own, at once or when its device lets go of it. Waits at most for a render in progress.
    void abandon();

    int deadAfterMs() const { return m_output->deadAfterMs(); }
    int openTimeoutMs() const { return m_output->openTimeoutMs(); }

    // Threads of outputs that have not ended yet, abandoned or not. Any thread.
    static int running();
    // So many threads left behind by outputs that never let go are too many to add to.
    static constexpr int kMaxRunning = 8;

private:
    OutputThread(std::shared_ptr<Output> output, std::shared_ptr<OutputFeed> feed);

    std::shared_ptr<Output> m_output;
    std::shared_ptr<OutputFeed> m_feed;
    bool m_abandoned = false;
};

// The system's sound server or card: PulseAudio (PipeWire's Pulse service too) through its
// own client library, so that what is queued can be dropped at a cut; failing that
// FluidSynth's drivers alsa, sdl2, oss; never jack, which may start a server of its own.
std::shared_ptr<Output> makeSystemOutput();
