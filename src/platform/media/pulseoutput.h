#pragma once

#include "platform/media/audiooutput.h"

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
// what is queued never delays a command: a cut (seek, stop, another song while one sounds)
// drops it at the server, and a pause corks the stream, keeping it to play on from the same
// frame. Whenever nothing is left to hear the stream rests, corked, so that the server and
// the card can idle and this program takes no CPU. A sound that starts on an empty stream
// is led by a little silence, and the server starts the stream only once its queue is full,
// so the first frame of a sound is heard.
class PulseOutput : public Output
{
public:
    PulseOutput();
    ~PulseOutput() override;

    bool open(OutputFeed &feed) override;
    void run(OutputFeed &feed) override;
    void close() override;
    void wake() override;

    // Queued at the server: 8192 frames (186 ms at 44.1 kHz).
    static constexpr int kQueueFrames = 8192;

private:
    // How long the loop may sleep after service(): until the server or wake() has news, a
    // moment (the audio lock was busy), or not at all.
    enum class Next { Wait, Soon, Now };
    // One turn of the main loop, sleeping at most `timeoutUs` (-1: until there is news).
    // False when the loop has broken.
    bool turn(long long timeoutUs);
    bool connected() const; // the connection and the stream are ready
    Next service(OutputFeed &feed);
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
    bool m_soundQueued = false; // frames of a song were queued since the last flush
    bool m_empty = true;        // nothing queued since the stream began or was flushed
    qint64 m_silentFrames = 0;  // silence rendered since the last frame of a song
    std::vector<float> m_buffer; // one chunk, rendered into
    std::vector<float> m_lead;   // the silence that leads a sound on an empty stream
};
