#pragma once

#include "media/device.h"

#include <QString>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <sndfile.h>
#include <soxr.h>

// The "waveaudio" device: a sound file read by libsndfile. "open" reads only the header; a
// decoder thread of the device keeps about a second of frames ahead in a ring, so neither the
// GUI nor the audio thread ever waits on the file. Played at the output's rate: the decoder
// resamples a file at another rate with libsoxr (images and aliases far below -90 dB), so that
// the output stays open across songs of both devices at one rate; a file at that rate comes
// out sample for sample.
// Mono plays on both channels; of more than two channels the first two are played.
class WaveAudio : public Device
{
public:
    // nullptr with `error` set when the file cannot be read or holds no frames. GUI thread.
    static std::unique_ptr<WaveAudio> open(const QString &path, QString *error);
    ~WaveAudio() override;

    qint64 lengthMs() const override { return m_lengthMs; }
    qint64 positionMs() const override;
    qint64 positionMsAfter(int frames) const override;
    bool ended() const override { return m_ended; }
    std::unique_ptr<Seek> prepareSeek(qint64 ms) override;
    void seek(Seek &seek) override;
    bool render(float *left, float *right, int step, int frames, bool mayWait) override;

private:
    WaveAudio() = default;
    void decode(); // the decoder thread
    // Up to kChunkFrames frames at the output's rate from the file (resampled) into `out`, at
    // the file's end none. Decoder thread.
    qint64 produce(float *out);
    // The next played frame from the ring into `frame`: 1, or 0 when the decoder has not
    // caught up (waits for it with `mayWait`), or -1 at the end.
    int pull(float frame[2], bool mayWait);
    // Hands the frames taken so far back to the decoder. Audio side.
    void releaseRead();

    SNDFILE *m_file = nullptr;
    int m_channels = 0;
    int m_rate = 0;
    qint64 m_frames = 0;
    qint64 m_lengthMs = 0;

    // The decoder's side: the file's frames (the first two channels) waiting to be resampled.
    soxr_t m_resampler = nullptr; // none for a file at the output's rate
    std::vector<float> m_raw;   // a chunk as the file has it, all its channels
    std::vector<float> m_input; // its first two channels
    qint64 m_inputFrames = 0;
    qint64 m_inputUsed = 0;
    bool m_fileEnded = false;

    // A single-producer, single-consumer ring of the two played channels at the output's
    // rate: the decoder fills it, the audio side empties it, and neither ever waits for the
    // other to let go of anything. Frame n is in slot n % m_ringFrames; the decoder publishes
    // m_written, the audio side m_read. A seek on the audio side asks for a new request and
    // reads nothing more until the decoder, which restarts both counts for it, says it is
    // ready. m_ringLock is held only by the decoder (while it publishes or restarts), the
    // destructor and the manual output when it waits for data: never by a real output's
    // thread.
    std::thread m_decoder;
    std::mutex m_ringLock;
    std::condition_variable m_ringChanged;
    std::vector<float> m_ring; // m_ringFrames frames of 2 samples
    size_t m_ringFrames = 0;
    std::atomic<quint64> m_written{0};
    std::atomic<quint64> m_read{0};
    std::atomic<bool> m_endOfFile{false}; // the decoder has read all of the current request
    std::atomic<quint64> m_request{0};       // audio side: the place asked for last
    std::atomic<qint64> m_requestFrame{0};   // and its first frame, set before it
    std::atomic<quint64> m_ready{~quint64(0)}; // decoder: the request the counts are for
    bool m_quit = false;       // under m_ringLock
    bool m_reading = false;    // audio side: the counts are for its request
    quint64 m_readPos = 0;     // audio side: the next frame to take
    quint64 m_readEnd = 0;     // audio side: m_written when last looked at

    // The playing side (the render side).
    qint64 m_startFrame = 0; // file frame at the last seek
    qint64 m_outFrames = 0;  // output frames played since
    bool m_ended = false;
};
