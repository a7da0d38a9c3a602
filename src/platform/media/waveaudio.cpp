#include "platform/media/waveaudio.h"

#include "platform/media/mediacontrol.h"

#include <QFile>
#include <algorithm>
#include <cmath>

#include <sndfile.h>

std::unique_ptr<WaveAudio> WaveAudio::open(const QString &path, QString *error)
{
    SF_INFO info{};
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file) {
        *error = QString::fromLocal8Bit(sf_strerror(nullptr));
        return nullptr;
    }
    std::unique_ptr<WaveAudio> wave(new WaveAudio);
    if (info.channels > 0 && info.samplerate > 0 && info.frames > 0) {
        wave->m_samples.resize(size_t(info.frames) * size_t(info.channels));
        // A truncated file holds fewer frames than its header says: what is there is the song.
        wave->m_frames = sf_readf_float(file, wave->m_samples.data(), info.frames);
        wave->m_samples.resize(size_t(wave->m_frames) * size_t(info.channels));
    }
    sf_close(file);
    if (wave->m_frames <= 0) {
        *error = QStringLiteral("no sound in the file");
        return nullptr;
    }
    wave->m_channels = info.channels;
    wave->m_rate = info.samplerate;
    wave->m_lengthMs = qint64(std::llround(double(wave->m_frames) * 1000.0 / wave->m_rate));
    return wave;
}

qint64 WaveAudio::sourceFrame() const
{
    return m_startFrame + m_outFrames * m_rate / MediaControl::sampleRate();
}

qint64 WaveAudio::positionMs() const
{
    if (m_ended)
        return m_lengthMs;
    return std::min(m_lengthMs, sourceFrame() * 1000 / m_rate);
}

void WaveAudio::start()
{
    if (m_ended)
        rewind();
}

void WaveAudio::rewind() { seek(0); }

void WaveAudio::seek(qint64 ms)
{
    m_startFrame = std::clamp<qint64>(ms * m_rate / 1000, 0, m_frames);
    m_outFrames = 0;
    m_ended = false;
}

bool WaveAudio::render(float *left, float *right, int step, int frames)
{
    const qint64 outRate = MediaControl::sampleRate();
    const int second = m_channels > 1 ? 1 : 0;
    int i = 0;
    for (; i < frames && !m_ended; ++i) {
        // The output frame's place in the file, as a whole frame and a fraction of `outRate`.
        const qint64 scaled = m_outFrames * m_rate;
        const qint64 frame = m_startFrame + scaled / outRate;
        if (frame >= m_frames) {
            m_ended = true;
            break;
        }
        const float *a = &m_samples[size_t(frame) * size_t(m_channels)];
        const qint64 rest = scaled % outRate;
        if (rest == 0 || frame + 1 >= m_frames) {
            left[i * step] = a[0];
            right[i * step] = a[second];
        } else {
            const float t = float(double(rest) / double(outRate));
            const float *b = a + m_channels;
            left[i * step] = a[0] + (b[0] - a[0]) * t;
            right[i * step] = a[second] + (b[second] - a[second]) * t;
        }
        ++m_outFrames;
    }
    for (; i < frames; ++i)
        left[i * step] = right[i * step] = 0.f;
    return !m_ended;
}
