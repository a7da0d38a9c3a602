#include "media/waveaudio.h"

#include "media/samplerate.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace {
constexpr int kChunkFrames = 4096; // what the decoder reads at a time
// What the program plays: up to 7.1 surround (of which the first two channels are heard), at
// up to 768 kHz, the highest rate in use. A header beyond either is broken or not a song; its
// numbers would otherwise size the decoder's buffers.
constexpr int kMaxChannels = 8;
constexpr int kMaxRate = 768000;
// The ring holds about a second of the file, at most 2^18 frames (2 MB; still a quarter of a
// second at the highest rate): plenty for a decoder that reads 4096 frames at a time.
constexpr size_t kMaxRingFrames = size_t(1) << 18;
} // namespace

std::unique_ptr<WaveAudio> WaveAudio::open(const QString &path, QString *error)
{
    // A FIFO or a device would block or never end: only a regular file (a link to one too).
    if (!QFileInfo(path).isFile()) {
        *error = QStringLiteral("not a file");
        return nullptr;
    }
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
    if (info.channels > kMaxChannels || info.samplerate > kMaxRate) {
        sf_close(file);
        *error = QStringLiteral("%1 channels at %2 Hz cannot be played")
                     .arg(info.channels)
                     .arg(info.samplerate);
        return nullptr;
    }
    std::unique_ptr<WaveAudio> wave(new WaveAudio);
    wave->m_file = file;
    wave->m_channels = info.channels;
    wave->m_rate = info.samplerate;
    wave->m_frames = info.frames;
    wave->m_lengthMs = qint64(std::llround(double(info.frames) * 1000.0 / info.samplerate));
    wave->m_ringFrames =
        std::clamp<size_t>(size_t(info.samplerate), 2 * kChunkFrames, kMaxRingFrames);
    wave->m_ring.resize(wave->m_ringFrames * 2);
    wave->m_input.resize(size_t(kChunkFrames) * 2);
    wave->m_raw.resize(size_t(kChunkFrames) * size_t(info.channels));
    if (info.samplerate != kSampleRate) {
        // High quality: 20 bits of precision, well below what -90 dB asks for; the passband
        // reaches 91 % of the file's Nyquist frequency.
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        soxr_error_t soxrError = nullptr;
        wave->m_resampler = soxr_create(double(info.samplerate), double(kSampleRate), 2,
                                        &soxrError, &io, &quality, nullptr);
        if (!wave->m_resampler) {
            *error = QStringLiteral("cannot resample %1 Hz: %2")
                         .arg(info.samplerate)
                         .arg(QString::fromLatin1(soxrError ? soxrError : "unknown"));
            return nullptr;
        }
    }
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
    if (m_resampler)
        soxr_delete(m_resampler);
}

void WaveAudio::decode()
{
    std::vector<float> chunk(size_t(kChunkFrames) * 2);
    quint64 request = ~quint64(0);
    const auto room = [this] {
        return m_ringFrames - size_t(m_written.load(std::memory_order_relaxed)
                                     - m_read.load(std::memory_order_acquire));
    };
    for (;;) {
        qint64 seekTo = -1;
        {
            std::unique_lock<std::mutex> lock(m_ringLock);
            // The audio side tells of room and of a seek without the lock, so a wake-up can be
            // missed; it tells again with every block it plays, long before the ring runs dry.
            m_ringChanged.wait(lock, [&] {
                return m_quit || request != m_request.load(std::memory_order_acquire)
                       || (!m_endOfFile.load(std::memory_order_relaxed) && room() >= kChunkFrames);
            });
            if (m_quit)
                return;
            const quint64 wanted = m_request.load(std::memory_order_acquire);
            if (request != wanted) {
                request = wanted;
                seekTo = m_requestFrame.load(std::memory_order_relaxed);
                // The audio side reads nothing of the ring until it sees this request ready.
                m_written.store(0, std::memory_order_relaxed);
                m_read.store(0, std::memory_order_relaxed);
                m_endOfFile.store(false, std::memory_order_relaxed);
                m_ready.store(request, std::memory_order_release);
            }
        }
        if (seekTo >= 0) {
            m_inputFrames = m_inputUsed = 0;
            m_fileEnded = sf_seek(m_file, seekTo, SEEK_SET) < 0;
            if (m_resampler)
                soxr_clear(m_resampler);
        }
        const qint64 got = produce(chunk.data());
        {
            std::lock_guard<std::mutex> lock(m_ringLock);
            if (request != m_request.load(std::memory_order_acquire))
                continue; // sought meanwhile: this chunk is of the old place
            if (got <= 0) {
                m_endOfFile.store(true, std::memory_order_release);
            } else {
                // Only free slots are written: the audio side reads none of them until the new
                // count is published.
                const quint64 written = m_written.load(std::memory_order_relaxed);
                for (qint64 i = 0; i < got; ++i) {
                    float *to = &m_ring[size_t((written + quint64(i)) % m_ringFrames) * 2];
                    to[0] = chunk[size_t(i) * 2];
                    to[1] = chunk[size_t(i) * 2 + 1];
                }
                m_written.store(written + quint64(got), std::memory_order_release);
            }
        }
        m_ringChanged.notify_all();
    }
}

qint64 WaveAudio::produce(float *out)
{
    std::vector<float> &in = m_input;
    const auto readFile = [&] {
        // The first two channels of the next frames of the file.
        std::vector<float> &raw = m_raw;
        const sf_count_t got = m_fileEnded ? 0 : sf_readf_float(m_file, raw.data(), kChunkFrames);
        const int right = m_channels > 1 ? 1 : 0;
        for (sf_count_t i = 0; i < got; ++i) {
            in[size_t(i) * 2] = raw[size_t(i) * size_t(m_channels)];
            in[size_t(i) * 2 + 1] = raw[size_t(i) * size_t(m_channels) + size_t(right)];
        }
        m_inputFrames = std::max<sf_count_t>(got, 0);
        m_inputUsed = 0;
        m_fileEnded = got <= 0;
    };
    if (!m_resampler) {
        readFile();
        std::copy_n(in.begin(), size_t(m_inputFrames) * 2, out);
        return m_inputFrames;
    }
    qint64 produced = 0;
    while (produced < kChunkFrames) {
        if (m_inputUsed == m_inputFrames && !m_fileEnded)
            readFile();
        size_t used = 0, made = 0;
        if (m_fileEnded) {
            // The file is all in: what the filter still holds comes out.
            soxr_process(m_resampler, nullptr, 0, nullptr, out + produced * 2,
                         size_t(kChunkFrames - produced), &made);
            produced += qint64(made);
            if (made == 0)
                break;
        } else {
            soxr_process(m_resampler, in.data() + m_inputUsed * 2, size_t(m_inputFrames - m_inputUsed),
                         &used, out + produced * 2, size_t(kChunkFrames - produced), &made);
            m_inputUsed += qint64(used);
            produced += qint64(made);
        }
    }
    return produced;
}

int WaveAudio::pull(float frame[2], bool mayWait)
{
    if (!m_reading) {
        // After a seek: the counts are the old place's until the decoder has restarted them.
        const quint64 request = m_request.load(std::memory_order_relaxed);
        if (m_ready.load(std::memory_order_acquire) != request) {
            if (!mayWait)
                return 0;
            std::unique_lock<std::mutex> lock(m_ringLock);
            m_ringChanged.wait(lock, [&] {
                return m_ready.load(std::memory_order_acquire) == request;
            });
        }
        m_reading = true;
        m_readPos = m_readEnd = 0;
    }
    if (m_readPos == m_readEnd) {
        releaseRead();
        // The end is looked at first: once it is set, every frame before it is published.
        bool ended = m_endOfFile.load(std::memory_order_acquire);
        m_readEnd = m_written.load(std::memory_order_acquire);
        if (m_readPos == m_readEnd && !ended && mayWait) {
            std::unique_lock<std::mutex> lock(m_ringLock);
            m_ringChanged.wait(lock, [&] {
                return m_endOfFile.load(std::memory_order_acquire)
                       || m_written.load(std::memory_order_acquire) != m_readPos;
            });
            ended = m_endOfFile.load(std::memory_order_acquire);
            m_readEnd = m_written.load(std::memory_order_acquire);
        }
        if (m_readPos == m_readEnd)
            return ended ? -1 : 0;
    }
    const float *f = &m_ring[size_t(m_readPos % m_ringFrames) * 2];
    frame[0] = f[0];
    frame[1] = f[1];
    ++m_readPos;
    return 1;
}

void WaveAudio::releaseRead()
{
    if (!m_reading) {
        m_ringChanged.notify_one(); // a seek waits for the decoder
        return;
    }
    m_read.store(m_readPos, std::memory_order_release);
    if (m_ringFrames - size_t(m_readEnd - m_readPos) >= kChunkFrames)
        m_ringChanged.notify_one();
}

qint64 WaveAudio::positionMs() const
{
    if (m_ended)
        return m_lengthMs;
    const qint64 frame = m_startFrame + m_outFrames * m_rate / kSampleRate;
    return std::min(m_lengthMs, frame * 1000 / m_rate);
}

namespace {
struct WaveSeek : Device::Seek {
    qint64 frame = 0;
};
} // namespace

std::unique_ptr<Device::Seek> WaveAudio::prepareSeek(qint64 ms)
{
    auto seek = std::make_unique<WaveSeek>();
    seek->frame = std::clamp<qint64>(ms * m_rate / 1000, 0, m_frames);
    seek->positionMs = std::min(m_lengthMs, seek->frame * 1000 / m_rate);
    return seek;
}

qint64 WaveAudio::positionMsAfter(int frames) const
{
    if (m_ended)
        return m_lengthMs;
    const qint64 frame = m_startFrame + (m_outFrames + frames) * m_rate / kSampleRate;
    return std::min(m_lengthMs, frame * 1000 / m_rate);
}

void WaveAudio::seek(Seek &seek)
{
    m_startFrame = static_cast<WaveSeek &>(seek).frame;
    m_outFrames = 0;
    m_ended = false;
    // Nothing more is read of the ring until the decoder has begun the new request.
    m_reading = false;
    m_requestFrame.store(m_startFrame, std::memory_order_relaxed);
    m_request.fetch_add(1, std::memory_order_release);
    m_ringChanged.notify_all();
}

bool WaveAudio::render(float *left, float *right, int step, int frames, bool mayWait)
{
    int i = 0;
    for (; i < frames && !m_ended; ++i) {
        float frame[2];
        const int got = pull(frame, mayWait);
        m_ended = got < 0;
        if (got <= 0)
            break; // the decoder is behind: silence until it catches up, the song waits
        left[i * step] = frame[0];
        right[i * step] = frame[1];
        ++m_outFrames;
    }
    releaseRead();
    for (; i < frames; ++i)
        left[i * step] = right[i * step] = 0.f;
    return !m_ended;
}
