#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <vector>

// Records a PulseAudio source (a sink's monitor) with parecord, as 32-bit float stereo at
// 44.1 kHz, and places every recorded frame on the steady clock: parecord hands its frames on
// as they come, and the reading that came soonest after its frames bounds when the recording
// began. So the time a frame was recorded is known, at most a few ms late, and can be set
// beside the time a command was given.
class SinkRecorder
{
public:
    SinkRecorder() = default;
    ~SinkRecorder();

    // Starts recording `source` in fragments of `latencyMs`; false when parecord cannot be
    // started. A recording asks the sink for that latency, or less: a small one gives exact
    // times, a larger one leaves the sink as the player's own stream sets it.
    bool start(const QString &source, int latencyMs = 5);
    // Ends the recording; the frames stay.
    void stop();

    // The steady clock now, in µs; the clock of every time here.
    static qint64 nowUs();

    int frames() const { return int(m_samples.size() / 2); }
    const std::vector<float> &samples() const { return m_samples; } // interleaved L/R
    // When frame `frame` was recorded, on nowUs()'s clock; from the readings so far.
    qint64 frameTimeUs(int frame) const;
    // The frame recorded at `us` on nowUs()'s clock (within [0, frames()]).
    int frameAt(qint64 us) const;
    // The largest change from one sample to the next of either channel in [from, to).
    float largestStep(int from, int to) const;
    // The first frame at or after `from` from which on every frame is below `level`
    // (absolute, both channels); frames() when the sound goes on to the end.
    int silentFrom(int from, float level) const;
    // The first frame at or after `from` at or above `level`; -1 when none is.
    int soundFrom(int from, float level) const;
    double energy(int from, int to) const; // sum of the squares of both channels

private:
    void read();

    QProcess m_process;
    QByteArray m_pending; // bytes of a frame not yet whole
    std::vector<float> m_samples;
    qint64 m_startUs = 0; // the earliest bound yet on when frame 0 was recorded
    bool m_haveStart = false;
};
