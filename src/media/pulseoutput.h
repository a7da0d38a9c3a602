#pragma once

#include "media/audiooutput.h"

#include <chrono>
#include <vector>

struct pa_context;
struct pa_io_event;
struct pa_mainloop;
struct pa_stream;

// A PulseAudio stream (PipeWire's Pulse service too) through libpulse's asynchronous API, on
// the output's own thread: its main loop, the connection and the stream are that thread's
// alone, and nothing in it waits for the server, so a server that stops answering never
// holds the thread past a request to quit.
//
// A large queue at the server (kQueueFrames) keeps the wake-ups few while a song plays, and
// what is queued never delays a command. At a cut (seek, stop, another song while one sounds)
// and at a pause the output asks the server where its sink reads and writes, a few ms after
// that, over what is queued: the queued sound itself fading out (this thread keeps a copy of
// what it wrote), then what comes after the cut. So the fade is the one heard, and nothing of
// the old sound follows it. Between sounds the stream is fed silence, never running dry (a
// stream that starts again loses its first frames in a running sink), and the next sound goes
// over that silence in the same way. A pause keeps the frames it took back and corks the
// stream once the fade has been heard; Play writes them again, fading in, so the song goes on
// from the first frame that was not heard. Three seconds after the last sound the stream
// rests, corked and emptied, so that the server and the card can idle and this program takes
// no CPU. A sound that starts on an empty stream (or a corked one) is led by a little silence,
// and the server starts a new stream only once its queue is full, so the first frame of a
// sound is heard.
class PulseOutput : public Output
{
public:
    PulseOutput();
    ~PulseOutput() override;

    bool open(OutputFeed &feed) override;
    void run(OutputFeed &feed) override;
    void close() override;
    void wake() override;
    bool fadesWhatIsHeard() const override { return true; }

    // Queued at the server: 8192 frames (186 ms at 44.1 kHz).
    static constexpr int kQueueFrames = 8192;

private:
    using Clock = std::chrono::steady_clock;
    // What the server's place in the stream is asked for: to fade out what is queued at a
    // cut or a pause, or to start a sound over the silence queued after the last one.
    enum class Replace { None, Cut, Pause, Start };

    // One turn of the main loop, sleeping at most `timeoutUs` (-1: until there is news).
    // False when the loop has broken.
    bool turn(long long timeoutUs);
    // The silence to lead a first sound with on this stream's sink, asked of the server.
    int leadFrames(OutputFeed &feed);
    bool connected() const; // the connection and the stream are ready
    // Does what the transport's state asks; returns how long the loop may sleep (µs, -1:
    // until the server or wake() has news).
    long long service(OutputFeed &feed);
    // Asks the server where its stream is; the answer comes to timingAnswered().
    void askTiming(Replace replace);
    static void timingAnswered(pa_stream *stream, int success, void *self);
    // With the server's answer: fades out what is queued from a few ms after the frame being
    // heard, and takes back what was queued after the fade.
    void replaceQueued();
    // Writes `frames` frames at the end of what is queued (fading in while a fade in is under
    // way) and keeps a copy; `sound`: frames of a song rather than silence.
    bool queue(float *lr, int frames, bool sound);
    // Keeps the stream fed with silence while nothing plays, so that it never runs dry: a
    // stream that starts again loses its first frames in a running sink.
    bool queueSilence();
    void flush();
    void cork(bool corked);

    int m_wakeFd = -1; // an eventfd: wake() counts up, the loop reads it
    pa_mainloop *m_loop = nullptr;
    pa_io_event *m_wakeEvent = nullptr;
    pa_context *m_context = nullptr;
    pa_stream *m_stream = nullptr;

    // The stream as this thread last set it.
    bool m_corked = true;
    quint64 m_cuts = 0;         // the transport's cuts() behind what is queued
    bool m_soundQueued = false; // frames of a song were queued since the stream last rested
    bool m_empty = true;        // nothing queued since the stream began or was flushed
    bool m_silent = false;     // what was queued last is silence
    qint64 m_silenceFrom = 0;  // where it begins
    qint64 m_writeAt = -1;     // where the next frames go when not after the last ones
    Clock::time_point m_restAt{};  // Stopped: when the stream rests; zero while sound comes
    Clock::time_point m_corkAt{};  // paused: when the fade of the pause has been heard

    // The frames written, by their place in the stream (frames since it began, this thread's
    // count): the last kHistoryFrames of them, so that a cut can fade out what is queued.
    std::vector<float> m_history;
    qint64 m_written = 0;     // where the next frame goes
    qint64 m_historyFrom = 0; // the first frame whose copy is kept (the stream's since a flush)
    qint64 m_serverOffset = 0; // the server's index of a frame minus ours (a flush moves it)
    int m_fadeIn = kFadeFrames; // frames of the fade in of a resume written; kFadeFrames: none

    Replace m_asked = Replace::None;
    bool m_answered = false;
    bool m_answerGood = false;
    bool m_paused = false;       // the pause's fade is written: what it took back is kept
    std::vector<float> m_resume; // the frames of the song taken back at the pause
    std::vector<float> m_pending; // frames rendered after a cut that was seen only with them
    quint64 m_pendingCuts = 0;    // and the transport's cuts() they come after
    qint64 m_borrowed = 0; // frames taken back at a cut, written again before the server asks
    std::vector<float> m_buffer; // one chunk, rendered into
    std::vector<float> m_lead;   // the silence that leads a sound on an empty stream (leadFrames)
};
