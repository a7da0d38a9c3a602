#include "platform/media/waveaudio.h"

#include "platform/media/mediacontrol.h"

#include <QFile>
#include <algorithm>
#include <cmath>

namespace {
constexpr int kChunkFrames = 4096; // what the decoder reads at a time
} // namespace

std::unique_ptr<WaveAudio> WaveAudio::open(const QString &path, QString *error)
{
    SF_INFO info{};
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file) {
        *error = QString::fromLocal8Bit(sf_strerror(nullptr));
        return nullptr;
    }
    // libsndfile counts the frames that the file really holds, also when a cut-off file's
    // header promises more.
    if (info.channels <= 0 || info.samplerate <= 0 || info.frames <= 0) {
        sf_close(file);
        *error = QStringLiteral("no sound in the file");
        return nullptr;
    }
    std::unique_ptr<WaveAudio> wave(new WaveAudio);
    wave->m_file = file;
    wave->m_channels = info.channels;
    wave->m_rate = info.samplerate;
    wave->m_frames = info.frames;
    wave->m_lengthMs = qint64(std::llround(double(info.frames) * 1000.0 / info.samplerate));
    wave->m_ringFrames = size_t(std::max(info.samplerate, 2 * kChunkFrames));
    wave->m_ring.resize(wave->m_ringFrames * size_t(info.channels));
    wave->m_decoder = std::thread([w = wave.get()] { w->decode(); });
    return wave;
}

WaveAudio::~WaveAudio()
{
    {
        std::lock_guard<std::mutex> lock(m_ringLock);
        m_quit = true;
    }
    m_ringChanged.notify_all();
    if (m_decoder.joinable())
        m_decoder.join();
    if (m_file)
        sf_close(m_file);
}

void WaveAudio::decode()
{
    std::vector<float> chunk(size_t(kChunkFrames) * size_t(m_channels));
    quint64 request = ~quint64(0);
    for (;;) {
        qint64 seekTo = -1;
        {
            std::unique_lock<std::mutex> lock(m_ringLock);
            m_ringChanged.wait(lock, [&] {
                return m_quit || request != m_request
                       || (!m_endOfFile && m_count + kChunkFrames <= m_ringFrames);
            });
            if (m_quit)
                return;
            if (request != m_request) {
                request = m_request;
                seekTo = m_requestFrame;
            }
        }
        if (seekTo >= 0 && sf_seek(m_file, seekTo, SEEK_SET) < 0) {
            {
                std::lock_guard<std::mutex> lock(m_ringLock);
                if (request == m_request)
                    m_endOfFile = true;
            }
            m_ringChanged.notify_all();
            continue;
        }
        const sf_count_t got = sf_readf_float(m_file, chunk.data(), kChunkFrames);
        {
            std::lock_guard<std::mutex> lock(m_ringLock);
            if (request != m_request)
                continue; // sought meanwhile: this chunk is of the old place
            if (got <= 0) {
                m_endOfFile = true;
            } else {
                for (sf_count_t i = 0; i < got; ++i) {
                    const size_t slot = (m_head + m_count) % m_ringFrames;
                    std::copy_n(&chunk[size_t(i) * size_t(m_channels)], m_channels,
                                &m_ring[slot * size_t(m_channels)]);
                    ++m_count;
                }
            }
        }
        m_ringChanged.notify_all();
    }
}

int WaveAudio::pull(float frame[2], bool mayWait)
{
    std::unique_lock<std::mutex> lock(m_ringLock, std::defer_lock);
    if (mayWait) {
        lock.lock();
        m_ringChanged.wait(lock, [&] { return m_count > 0 || m_endOfFile; });
    } else if (!lock.try_lock()) {
        return 0;
    }
    if (m_count == 0)
        return m_endOfFile ? -1 : 0;
    const float *f = &m_ring[m_head * size_t(m_channels)];
    frame[0] = f[0];
    frame[1] = f[m_channels > 1 ? 1 : 0];
    m_head = (m_head + 1) % m_ringFrames;
    const bool roomAgain = --m_count + kChunkFrames == m_ringFrames;
    lock.unlock();
    if (roomAgain)
        m_ringChanged.notify_one();
    return 1;
}

qint64 WaveAudio::positionMs() const
{
    if (m_ended)
        return m_lengthMs;
    const qint64 frame = m_startFrame + m_outFrames * m_rate / MediaControl::sampleRate();
    return std::min(m_lengthMs, frame * 1000 / m_rate);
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
    m_aIndex = m_startFrame - 1;
    m_bReady = false;
    m_ended = false;
    {
        std::lock_guard<std::mutex> lock(m_ringLock);
        ++m_request;
        m_requestFrame = m_startFrame;
        m_head = 0;
        m_count = 0;
        m_endOfFile = false;
    }
    m_ringChanged.notify_all();
}

bool WaveAudio::render(float *left, float *right, int step, int frames, bool mayWait)
{
    const qint64 outRate = MediaControl::sampleRate();
    int i = 0;
    for (; i < frames && !m_ended; ++i) {
        // The output frame's place in the file: a whole frame and a fraction of `outRate`.
        const qint64 scaled = m_outFrames * m_rate;
        const qint64 frame = m_startFrame + scaled / outRate;
        const qint64 rest = scaled % outRate;
        if (frame >= m_frames) {
            m_ended = true;
            break;
        }
        bool waiting = false;
        while (m_aIndex < frame && !m_ended && !waiting) {
            if (!m_bReady) {
                const int got = pull(m_b, mayWait);
                m_ended = got < 0;
                waiting = got == 0;
                m_bReady = got > 0;
            }
            if (m_bReady) {
                std::copy_n(m_b, 2, m_a);
                ++m_aIndex;
                m_bReady = false;
            }
        }
        if (rest != 0 && !m_bReady && !m_ended && !waiting && frame + 1 < m_frames) {
            const int got = pull(m_b, mayWait);
            waiting = got == 0;
            m_bReady = got > 0;
        }
        if (m_ended || waiting)
            break; // the decoder is behind: silence until it catches up, the song waits
        if (rest == 0 || !m_bReady) {
            left[i * step] = m_a[0];
            right[i * step] = m_a[1];
        } else {
            const float t = float(double(rest) / double(outRate));
            left[i * step] = m_a[0] + (m_b[0] - m_a[0]) * t;
            right[i * step] = m_a[1] + (m_b[1] - m_a[1]) * t;
        }
        ++m_outFrames;
    }
    for (; i < frames; ++i)
        left[i * step] = right[i * step] = 0.f;
    return !m_ended;
}
