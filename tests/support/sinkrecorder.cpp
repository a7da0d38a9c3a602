/*
 * Runs parecord and gathers its raw output as interleaved stereo samples, measured by frame
 * number. Each arrival of data leads to read(), which appends the whole frames and tightens the
 * estimate of when frame 0 was recorded. The conversions between frames and time rest on that
 * estimate, so their results may shift while recording goes on. The measuring methods limit their
 * ranges to the frames present.
 */
#include "support/sinkrecorder.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace {
constexpr int kRate = 44100;
constexpr int kFrameBytes = 2 * int(sizeof(float));
} // namespace

SinkRecorder::~SinkRecorder() { stop(); }

qint64 SinkRecorder::nowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool SinkRecorder::start(const QString &source, int latencyMs)
{
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { read(); });
    m_process.start(QStringLiteral("parecord"),
                    {QStringLiteral("--device=") + source, QStringLiteral("--raw"),
                     QStringLiteral("--format=float32le"), QStringLiteral("--rate=44100"),
                     QStringLiteral("--channels=2"),
                     QStringLiteral("--latency-msec=%1").arg(latencyMs)});
    return m_process.waitForStarted(3000);
}

void SinkRecorder::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Takes in what has already arrived before the process is told to end.
    read();
    m_process.terminate();
    if (!m_process.waitForFinished(3000))
        m_process.kill();
    m_process.waitForFinished(1000);
}

void SinkRecorder::read()
{
    const qint64 now = nowUs();
    m_pending += m_process.readAllStandardOutput();
    // A read can end in the middle of a frame of 8 bytes: of 20 bytes, 2 frames are used and 4
    // bytes wait for the next read.
    const int whole = int(m_pending.size() / kFrameBytes);
    if (whole == 0)
        return;
    const size_t at = m_samples.size();
    m_samples.resize(at + size_t(whole) * 2);
    std::memcpy(m_samples.data() + at, m_pending.constData(), size_t(whole) * kFrameBytes);
    m_pending.remove(0, whole * kFrameBytes);
    // The last frame read was recorded no later than now.
    const qint64 start = now - qint64(frames()) * 1000000 / kRate;
    // Late delivery only makes this bound later, so the earliest one is the closest. With 441
    // frames in all at 1000000 µs, the start is at most 990000 µs.
    if (!m_haveStart || start < m_startUs)
        m_startUs = start;
    m_haveStart = true;
}

qint64 SinkRecorder::frameTimeUs(int frame) const
{
    return m_startUs + qint64(frame) * 1000000 / kRate;
}

int SinkRecorder::frameAt(qint64 us) const
{
    // Times before the recording give 0, times past its end give frames().
    return int(std::clamp<qint64>((us - m_startUs) * kRate / 1000000, 0, frames()));
}

float SinkRecorder::largestStep(int from, int to) const
{
    float largest = 0;
    // Frame 0 has no predecessor, so the comparison starts at 1 at the earliest.
    for (int i = std::max(from, 1); i < std::min(to, frames()); ++i)
        for (int c = 0; c < 2; ++c)
            largest = std::max(largest, std::fabs(m_samples[size_t(i) * 2 + c]
                                                  - m_samples[size_t(i - 1) * 2 + c]));
    return largest;
}

int SinkRecorder::silentFrom(int from, float level) const
{
    int silent = frames();
    // Scans backwards, so a quiet gap between sounds does not count: with 100 frames, the last
    // loud one being 70, the result is 71.
    for (int i = frames() - 1; i >= std::max(from, 0); --i) {
        if (std::fabs(m_samples[size_t(i) * 2]) >= level
            || std::fabs(m_samples[size_t(i) * 2 + 1]) >= level)
            break;
        silent = i;
    }
    return silent;
}

int SinkRecorder::soundFrom(int from, float level) const
{
    for (int i = std::max(from, 0); i < frames(); ++i) {
        if (std::fabs(m_samples[size_t(i) * 2]) >= level
            || std::fabs(m_samples[size_t(i) * 2 + 1]) >= level)
            return i;
    }
    return -1;
}

double SinkRecorder::energy(int from, int to) const
{
    double sum = 0;
    // `i` counts single samples here, two to a frame.
    for (int i = std::max(from, 0) * 2; i < std::min(to, frames()) * 2; ++i)
        sum += double(m_samples[size_t(i)]) * m_samples[size_t(i)];
    return sum;
}
