#pragma once

#include "platform/media/device.h"

#include <QString>
#include <memory>
#include <vector>

// The "waveaudio" device: a sound file read whole by libsndfile at "open" (so the audio thread
// never touches the file), played at the output's rate. A file at another rate is resampled by
// linear interpolation: the output stays open across songs of both devices at one rate, and a
// file at that rate comes out sample for sample. Mono plays on both channels; of more than two
// channels the first two are played.
class WaveAudio : public Device
{
public:
    // nullptr with `error` set when the file cannot be read or holds no frames. GUI thread.
    static std::unique_ptr<WaveAudio> open(const QString &path, QString *error);

    qint64 lengthMs() const override { return m_lengthMs; }
    qint64 positionMs() const override;
    void start() override;
    void pause() override {}
    void rewind() override;
    void seek(qint64 ms) override;
    bool render(float *left, float *right, int step, int frames) override;

    int fileRate() const { return m_rate; }
    qint64 frameCount() const { return m_frames; }

private:
    WaveAudio() = default;
    qint64 sourceFrame() const; // the file frame that plays next

    std::vector<float> m_samples; // interleaved, m_channels per frame
    int m_channels = 0;
    int m_rate = 0;
    qint64 m_frames = 0;
    qint64 m_lengthMs = 0;
    qint64 m_startFrame = 0;  // file frame at the last seek
    qint64 m_outFrames = 0;   // output frames played since
    bool m_ended = false;
};
